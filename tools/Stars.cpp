#include "Stars.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "Noise.h"

namespace {

// The size the pixel-based values below were tuned for.
constexpr double kReferenceSize = 1024.0;

// Stars. Magnitudes follow log10 N(<m) = 0.5 m + const: each magnitude fainter has about three
// times as many stars. The bright ones (brighter than kBrightLimitMag) get a glow; their count is
// fixed and the faint count follows from the law, so the ratio is the real one.
constexpr double kBrightestMag = -1.2;
constexpr double kBrightLimitMag = 1.6;
constexpr double kFaintestMag = 7.8;
constexpr double kCountSlope = 0.5;  // d log10 N / d m
constexpr int kBrightStarCount = 18;
// Linear flux (summed over the pixels) of a magnitude-0 star at the reference size.
constexpr double kFluxAtMag0 = 13.0;
// Stars just below the limit are drawn only inside the Milky Way, where there are so many that
// they give the band its grain. kGrainShare is the part of the picture the band covers.
constexpr double kGrainMag = 9.2;
constexpr double kGrainShare = 0.3;

// Where a group of stars may lie. The chance of keeping a uniformly drawn point is
// uniformShare + (1 - uniformShare) * field^fieldPower, with field the Milky Way star density.
struct Placement {
  double uniformShare;
  double fieldPower;
  double radius;  // from the centre, in picture widths
};
// Bright stars are near and only slightly concentrated to the Milky Way, and stay inside the
// circle that remains on screen however the picture is turned. Faint stars crowd into the band;
// the grain lies only in it.
constexpr Placement kBrightPlacement{0.55, 1.0, 0.46};
constexpr Placement kFaintPlacement{0.14, 1.0, 1.0};
constexpr Placement kGrainPlacement{0.0, 1.5, 1.0};

// Star images: a gaussian core holding the star's light; bright stars add two wider, fainter
// gaussian glows, as light scattered in the eye or a lens would. The glows are extra light
// (gains relative to the core) so that they show without dimming the core; they fade in over
// kGlowFadeMags so no visible step separates the stars with and without one.
constexpr double kCoreSigma = 0.62;         // pixels at the reference size
constexpr double kMinCoreSigma = 0.45;      // never sharper than this, whatever the size
constexpr double kCoreGrowthPerMag = 0.22;  // bright cores are a little wider
constexpr double kGlowSigma = 2.6;
constexpr double kGlowGain = 0.30;
constexpr double kWideGlowSigma = 8.5;
constexpr double kWideGlowGain = 0.45;
constexpr double kGlowFadeMags = 1.0;
constexpr double kPsfExtent = 3.5;  // gaussians are cut off at this many sigmas

// Star colours: B-V colour index, a mix of hot blue-white stars and cool orange giants as in a
// naked-eye star list. The saturation pulls the table towards white, more so for faint stars
// whose colour the eye hardly makes out.
struct Population {
  double share, meanBv, sigmaBv;
};
constexpr std::array<Population, 3> kPopulations{{
    {0.36, 0.02, 0.20},  // B and A stars
    {0.28, 0.55, 0.18},  // F and G stars
    {0.36, 1.10, 0.25},  // K and M giants
}};
constexpr double kMinBv = -0.33;
constexpr double kMaxBv = 1.95;
constexpr double kBrightSaturation = 0.95;
constexpr double kFaintSaturation = 0.55;

// Approximate display colours (sRGB, 0..255) of stars by B-V index, blue-white to orange.
struct ColourStop {
  double bv;
  int r, g, b;
};
constexpr std::array<ColourStop, 10> kColourTable{{
    {-0.33, 155, 178, 255},
    {-0.15, 170, 191, 255},
    {0.00, 202, 215, 255},
    {0.30, 241, 241, 255},
    {0.58, 255, 244, 232},
    {0.81, 255, 229, 200},
    {1.15, 255, 210, 158},
    {1.40, 255, 196, 132},
    {1.65, 255, 182, 108},
    {1.95, 255, 168, 84},
}};

// A magnitude in [lo, hi] drawn so that N(<m) grows as 10^(kCountSlope m).
double DrawMagnitude(Random& random, double lo, double hi) {
  const double a = std::pow(10.0, kCountSlope * lo);
  const double b = std::pow(10.0, kCountSlope * hi);
  return std::log10(a + (b - a) * random.Uniform()) / kCountSlope;
}

double DrawColourIndex(Random& random) {
  double pick = random.Uniform();
  const Population* population = &kPopulations.back();
  for (const Population& candidate : kPopulations) {
    if (pick < candidate.share) {
      population = &candidate;
      break;
    }
    pick -= candidate.share;
  }
  const double bv = population->meanBv + population->sigmaBv * random.Gaussian();
  return std::clamp(bv, kMinBv, kMaxBv);
}

// Star colour for a B-V index, linear RGB scaled to luminance 1 so magnitude alone sets the
// brightness.
Rgb StarColour(double bv, double saturation) {
  std::size_t i = 1;
  while (i + 1 < kColourTable.size() && kColourTable[i].bv < bv) ++i;
  const ColourStop& lo = kColourTable[i - 1];
  const ColourStop& hi = kColourTable[i];
  const double t = Clamp01((bv - lo.bv) / (hi.bv - lo.bv));
  const auto channel = [t](int a, int b) { return SrgbToLinear(Lerp(a, b, t) / 255.0); };
  Rgb c{channel(lo.r, hi.r), channel(lo.g, hi.g), channel(lo.b, hi.b)};
  c = Scale(c, 1.0 / Luminance(c));
  c = Mix({1.0, 1.0, 1.0}, c, saturation);
  return Scale(c, 1.0 / Luminance(c));
}

Point DrawPosition(Random& random, const DiffuseGrid& grid, const Placement& placement) {
  for (;;) {
    const Point p{random.Uniform(), random.Uniform()};
    if (std::hypot(p.x - 0.5, p.y - 0.5) > placement.radius) continue;
    const double field = grid.At(p).starField;
    const double accept = Lerp(std::pow(field, placement.fieldPower), 1.0, placement.uniformShare);
    if (random.Uniform() < accept) return p;
  }
}

// Number of stars between two magnitudes, from the law and the fixed bright count.
int StarCount(double brightMag, double faintMag) {
  const auto n = [](double m) { return std::pow(10.0, kCountSlope * m); };
  const double perUnit = kBrightStarCount / (n(kBrightLimitMag) - n(kBrightestMag));
  return static_cast<int>(std::lround(perUnit * (n(faintMag) - n(brightMag))));
}

void AddStars(std::vector<Star>& stars, Random& random, const DiffuseGrid& grid, int count,
              double brightMag, double faintMag, const Placement& placement) {
  for (int i = 0; i < count; ++i) {
    Star star;
    star.magnitude = DrawMagnitude(random, brightMag, faintMag);
    star.position = DrawPosition(random, grid, placement);
    const double faintness =
        Clamp01((star.magnitude - kBrightLimitMag) / (kFaintestMag - kBrightLimitMag));
    star.colour =
        StarColour(DrawColourIndex(random), Lerp(kBrightSaturation, kFaintSaturation, faintness));
    stars.push_back(star);
  }
}

}  // namespace

std::vector<Star> MakeStars(const DiffuseGrid& grid) {
  Random random(kSeed);
  std::vector<Star> stars;
  AddStars(stars, random, grid, kBrightStarCount, kBrightestMag, kBrightLimitMag, kBrightPlacement);
  AddStars(stars, random, grid, StarCount(kBrightLimitMag, kFaintestMag), kBrightLimitMag,
           kFaintestMag, kFaintPlacement);
  const int grainCount =
      static_cast<int>(std::lround(StarCount(kFaintestMag, kGrainMag) * kGrainShare));
  AddStars(stars, random, grid, grainCount, kFaintestMag, kGrainMag, kGrainPlacement);
  return stars;
}

// The weights are normalised over the whole footprint, so a star keeps its brightness wherever it
// falls inside a pixel; the part off the picture is simply lost.
void AddGaussian(Image& image, double cx, double cy, double sigma, const Rgb& light) {
  const int size = image.Size();
  const int radius = static_cast<int>(std::ceil(kPsfExtent * sigma));
  const int x0 = static_cast<int>(std::floor(cx)) - radius;
  const int y0 = static_cast<int>(std::floor(cy)) - radius;
  const int span = 2 * radius + 1;
  // Separable: the 2-D weight is the product of the two 1-D ones.
  std::vector<double> wx, wy;
  double sx = 0.0, sy = 0.0;
  for (int i = 0; i < span; ++i) {
    const double dx = (x0 + i + 0.5 - cx) / sigma;
    const double dy = (y0 + i + 0.5 - cy) / sigma;
    sx += wx.emplace_back(std::exp(-0.5 * dx * dx));
    sy += wy.emplace_back(std::exp(-0.5 * dy * dy));
  }
  const double norm = 1.0 / (sx * sy);
  for (int j = std::max(0, -y0); j < std::min(span, size - y0); ++j) {
    const double wj = wy[static_cast<std::size_t>(j)] * norm;
    for (int i = std::max(0, -x0); i < std::min(span, size - x0); ++i) {
      const double w = wx[static_cast<std::size_t>(i)] * wj;
      Rgb& pixel = image.At(x0 + i, y0 + j);
      pixel.r += light.r * w;
      pixel.g += light.g * w;
      pixel.b += light.b * w;
    }
  }
}

void PaintStar(Image& image, const Star& star) {
  const double scale = image.Size() / kReferenceSize;
  // Same light per unit area at any size: a pixel covering more sky collects more.
  const double flux = kFluxAtMag0 * std::pow(10.0, -0.4 * star.magnitude) * scale * scale;
  const Rgb light = Scale(star.colour, flux);
  const double cx = star.position.x * image.Size();
  const double cy = star.position.y * image.Size();
  const double growth = 1.0 + kCoreGrowthPerMag * std::max(0.0, kBrightLimitMag - star.magnitude);
  const double core = std::max(kMinCoreSigma, kCoreSigma * growth * scale);
  AddGaussian(image, cx, cy, core, light);
  const double glow = Clamp01((kBrightLimitMag - star.magnitude) / kGlowFadeMags);
  if (glow <= 0.0) return;
  AddGaussian(image, cx, cy, kGlowSigma * scale, Scale(light, kGlowGain * glow));
  AddGaussian(image, cx, cy, kWideGlowSigma * scale, Scale(light, kWideGlowGain * glow));
}
