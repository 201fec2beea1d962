#include "MilkyWay.h"

#include <algorithm>
#include <cmath>

#include "Noise.h"

namespace {

// Background sky, linear RGB. Dark navy rather than black, so the picture never looks like a
// hole in the screen; the variation is slow so it reads as airglow, not as noise.
constexpr Rgb kSkyColour{0.0020, 0.0027, 0.0068};
constexpr double kSkyGradient = 0.30;      // relative brightening towards one side
constexpr double kSkyGradientAngle = 2.2;  // radians; direction of the brighter side
constexpr double kSkyMottle = 0.35;        // relative amplitude of the slow cloudy variation
constexpr double kSkyMottleScale = 2.5;    // noise frequency, cycles per picture

// Milky Way band. Its centre line crosses the picture diagonally, a little off centre, and
// wanders so it does not look ruled.
constexpr double kBandAngle = 0.62;         // radians from the x axis (x right, y up)
constexpr double kBandOffset = 0.07;        // centre line distance from the picture centre
constexpr double kBandWidth = 0.095;        // gaussian sigma across the band
constexpr double kBandWidthVary = 0.45;     // relative variation of the width along the band
constexpr double kBandWander = 0.05;        // sideways wandering of the centre line
constexpr double kBandWanderScale = 2.2;    // noise frequency of the wandering, along the band
constexpr double kBandWidthScale = 3.0;     // noise frequency of the width, along the band
constexpr double kBandBrightness = 0.032;   // linear peak of the diffuse light
constexpr double kBandCloudScale = 7.0;     // star-cloud noise frequency
constexpr double kBandCloudContrast = 2.2;  // exponent sharpening the star clouds
// The bright, warmer bulge towards one end of the band.
constexpr double kBulgeAt = -0.22;  // position along the band
constexpr double kBulgeLength = 0.30;
constexpr double kBulgeBoost = 0.9;
constexpr Rgb kBandColour{0.82, 0.88, 1.00};
constexpr Rgb kBulgeColour{1.00, 0.90, 0.74};

// Dust: a long rift following the band just beside its centre, plus scattered dark clouds.
constexpr double kRiftOffset = -0.018;  // across the band, from the centre line
constexpr double kRiftWidth = 0.028;
constexpr double kRiftDepth = 0.85;      // fraction of light removed at the rift's heart
constexpr double kRiftGapScale = 4.0;    // how often the rift breaks off along the band
constexpr double kRiftEdgeScale = 18.0;  // fine fraying of its edges
constexpr double kDustScale = 5.0;
constexpr double kDustDepth = 0.75;
constexpr double kMinTransmission = 0.12;

// ---- Milky Way ----------------------------------------------------------------------------

struct BandSample {
  double light;      // diffuse light, 0..1 before kBandBrightness
  double bulge;      // 0..1, how much of the warm bulge colour to use
  double starField;  // 0..1, relative density of faint stars
};

BandSample SampleBand(Point unit) {
  // Centred, y up, so the angle reads the usual way.
  const Point p{unit.x - 0.5, 0.5 - unit.y};
  const double along = p.x * std::cos(kBandAngle) + p.y * std::sin(kBandAngle);
  double across = -p.x * std::sin(kBandAngle) + p.y * std::cos(kBandAngle) - kBandOffset;
  across += kBandWander * (Fractal(along * kBandWanderScale, 0.5, 3, kWanderLayer) - 0.5) * 2.0;

  const double widthNoise = Fractal(along * kBandWidthScale, 4.5, 3, kWidthLayer) - 0.5;
  const double width = kBandWidth * (1.0 + kBandWidthVary * 2.0 * widthNoise);
  const double profile = std::exp(-0.5 * (across / width) * (across / width));

  // Star clouds: the band is a patchwork of brighter clumps, not a smooth glow.
  const double clouds = Fractal(p.x * kBandCloudScale, p.y * kBandCloudScale, 6, kCloudLayer);
  const double clumps = std::pow(SmoothStep(0.2, 0.8, clouds), kBandCloudContrast);

  const double bulgeT = (along - kBulgeAt) / kBulgeLength;
  const double bulge = std::exp(-bulgeT * bulgeT);

  // The rift comes and goes along its length, and frays at the edges.
  const double riftAcross = across - kRiftOffset;
  const double riftGate = SmoothStep(0.35, 0.6, Fractal(along * kRiftGapScale, 9.1, 4, kRiftLayer));
  const double riftEdge = Fractal(p.x * kRiftEdgeScale, p.y * kRiftEdgeScale, 3, kRiftEdgeLayer);
  const double rift = std::exp(-0.5 * (riftAcross / kRiftWidth) * (riftAcross / kRiftWidth)) *
                      riftGate * (0.6 + 0.4 * riftEdge);
  const double dustClouds =
      SmoothStep(0.52, 0.74, Fractal(p.x * kDustScale, p.y * kDustScale, 5, kDustLayer));
  const double transmission =
      std::max(kMinTransmission, 1.0 - kRiftDepth * rift - kDustDepth * dustClouds * profile);

  // Divided by the bulge's peak so that kBandBrightness is the brightest the band gets.
  const double light = profile * (0.15 + 0.85 * clumps) * (1.0 + kBulgeBoost * bulge);
  return {light * transmission / (1.0 + kBulgeBoost), bulge,
          profile * (0.4 + 0.6 * clumps) * transmission};
}

// ---- Background ---------------------------------------------------------------------------

Rgb SkyGlow(Point unit) {
  const Point p{unit.x - 0.5, 0.5 - unit.y};
  const double gradient =  // -1..1 across the picture's diagonal
      (p.x * std::cos(kSkyGradientAngle) + p.y * std::sin(kSkyGradientAngle)) * std::sqrt(2.0);
  const double mottle = Fractal(p.x * kSkyMottleScale, p.y * kSkyMottleScale, 4, kSkyLayer) - 0.5;
  return Scale(kSkyColour, (1.0 + kSkyGradient * gradient) * (1.0 + kSkyMottle * mottle));
}

using ::Lerp;  // the numbers' own, beside this one
Diffuse Lerp(const Diffuse& a, const Diffuse& b, double t) {
  return {Mix(a.light, b.light, t), Lerp(a.starField, b.starField, t)};
}

// The diffuse light is sampled on a fixed grid in unit coordinates and interpolated: it changes
// slowly from pixel to pixel, the noise is the expensive part of the picture, and a grid that
// does not depend on the picture size keeps the sky (and the stars placed from it) the same at
// every size.

}  // namespace

DiffuseGrid::DiffuseGrid() : samples_(Index(0, kCells + 1, kCells + 1)) {
  const Rgb bandColour = Scale(kBandColour, kBandBrightness);
  const Rgb bulgeColour = Scale(kBulgeColour, kBandBrightness);
  for (int j = 0; j <= kCells; ++j) {
    for (int i = 0; i <= kCells; ++i) {
      const Point p{static_cast<double>(i) / kCells, static_cast<double>(j) / kCells};
      const BandSample band = SampleBand(p);
      const Rgb sky = SkyGlow(p);
      const Rgb milkyWay = Scale(Mix(bandColour, bulgeColour, band.bulge), band.light);
      Sample(i, j) = {{sky.r + milkyWay.r, sky.g + milkyWay.g, sky.b + milkyWay.b}, band.starField};
    }
  }
}

Diffuse DiffuseGrid::At(Point p) const {
  const double gx = std::clamp(p.x, 0.0, 1.0) * kCells;
  const double gy = std::clamp(p.y, 0.0, 1.0) * kCells;
  const int i = std::min(kCells - 1, static_cast<int>(gx));
  const int j = std::min(kCells - 1, static_cast<int>(gy));
  const double tx = gx - i, ty = gy - j;
  return Lerp(Lerp(Sample(i, j), Sample(i + 1, j), tx),
              Lerp(Sample(i, j + 1), Sample(i + 1, j + 1), tx), ty);
}

void PaintDiffuse(Image& image, const DiffuseGrid& grid) {
  const int size = image.Size();
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      image.At(x, y) = grid.At({(x + 0.5) / size, (y + 0.5) / size}).light;
    }
  }
}
