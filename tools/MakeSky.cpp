// make_sky: writes the default sky picture that skyturn shows when nobody supplied one.
//
// Usage: make_sky OUTPUT.bmp [SIZE]
//        make_sky --icon OUTPUT.png [SIZE]
//
// The picture is a SIZE x SIZE (default 1024) 24-bit uncompressed BMP of a night sky: a dark
// blue-black background, a faint mottled Milky Way band with dust lanes, and stars whose counts
// grow with faintness the way real star counts do. Everything comes from one fixed seed, so a
// given SIZE always gives the same bytes. An existing OUTPUT is never replaced: it may be a
// picture the user chose, and the build runs this tool every time.
//
// With --icon it writes the program's icon instead: the middle of the same sky in a disc with a
// pale rim, as a SIZE x SIZE (default 256) RGBA PNG.
//
// The sky is rendered in linear light (floating point, additive) and encoded to sRGB at the end.
// Positions are in unit coordinates (0..1 across the picture), so a smaller SIZE shows the same
// sky at a lower resolution.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// ---- Tuning values ------------------------------------------------------------------------

constexpr int kDefaultSize = 1024;
constexpr int kIconSize = 256;
constexpr int kMinSize = 16;
constexpr int kMaxSize = 8192;
// The size the pixel-based values below were tuned for.
constexpr double kReferenceSize = 1024.0;

constexpr std::uint64_t kSeed = 0x5C17'7E2A'0D15'EA5EULL;

// Linear-light colour.
struct Rgb {
  double r = 0, g = 0, b = 0;
};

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

// ---- Random numbers and noise -------------------------------------------------------------

// splitmix64's output function: a strong 64-bit mixer, also used to hash noise lattice points.
constexpr std::uint64_t Mix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// splitmix64. The library's engines and distributions are avoided on purpose: distributions are
// not specified bit for bit, and the picture must be the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() { return Mix64(state_ += 0x9E3779B97F4A7C15ULL); }
  // Uniform in [0, 1), 53 bits.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // Standard normal by Box-Muller; the second value is dropped to keep the state simple.
  double Gaussian() {
    const double u = 1.0 - Uniform();  // (0, 1], so the log is finite
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * Uniform());
  }

 private:
  std::uint64_t state_;
};

// A lattice value in [0, 1) for integer point (x, y); `key` selects an independent pattern.
double LatticeValue(std::int64_t x, std::int64_t y, std::uint64_t key) {
  const std::uint64_t h = (static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ULL) ^
                          (static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4FULL) ^ key;
  return static_cast<double>(Mix64(h) >> 11) * 0x1.0p-53;
}

// Quintic fade: continuous slope and curvature, so no creases show at lattice lines.
double Fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

double ValueNoise(double x, double y, std::uint64_t key) {
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const auto ix = static_cast<std::int64_t>(fx);
  const auto iy = static_cast<std::int64_t>(fy);
  const double tx = Fade(x - fx);
  const double ty = Fade(y - fy);
  const double bottom = Lerp(LatticeValue(ix, iy, key), LatticeValue(ix + 1, iy, key), tx);
  const double top = Lerp(LatticeValue(ix, iy + 1, key), LatticeValue(ix + 1, iy + 1, key), tx);
  return Lerp(bottom, top, ty);
}

// Fractal sum of value noise, normalised to about [0, 1]. Each octave is rotated so the lattice
// axes of the octaves do not line up into a visible grid when the picture turns.
double Fractal(double x, double y, int octaves, std::uint64_t layer) {
  constexpr double kLacunarity = 2.03;
  constexpr double kGain = 0.52;
  constexpr double kCos = 0.8, kSin = 0.6;  // about 37 degrees per octave
  double sum = 0.0, amplitude = 1.0, total = 0.0;
  for (int octave = 0; octave < octaves; ++octave) {
    const std::uint64_t key = Mix64(kSeed + layer * 16 + static_cast<std::uint64_t>(octave));
    sum += amplitude * ValueNoise(x, y, key);
    total += amplitude;
    amplitude *= kGain;
    const double rx = kCos * x - kSin * y;
    const double ry = kSin * x + kCos * y;
    x = rx * kLacunarity + 17.3;
    y = ry * kLacunarity - 5.9;
  }
  return sum / total;
}

// Noise layers, one per independent pattern.
enum Layer : std::uint64_t {
  kSkyLayer = 1,
  kWanderLayer,
  kWidthLayer,
  kCloudLayer,
  kRiftLayer,
  kRiftEdgeLayer,
  kDustLayer,
  kDitherLayer,
};

// ---- Small helpers ------------------------------------------------------------------------

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

double SmoothStep(double edge0, double edge1, double v) {
  const double t = Clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3.0 - 2.0 * t);
}

double SrgbToLinear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double v) {
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

Rgb Scale(const Rgb& c, double k) { return {c.r * k, c.g * k, c.b * k}; }

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)};
}

double Luminance(const Rgb& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

// Row-major index of (x, y) in a grid `width` wide; also the element count of `y` rows.
std::size_t Index(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

// ---- The picture --------------------------------------------------------------------------

// A point in unit coordinates: 0..1 across the picture, x right, y down, like pixels.
struct Point {
  double x, y;
};

// A square linear-light image. Row 0 is the top.
class Image {
 public:
  explicit Image(int size) : size_(size), pixels_(Index(0, size, size)) {}

  int Size() const { return size_; }
  Rgb& At(int x, int y) { return pixels_[Index(x, y, size_)]; }
  const Rgb& At(int x, int y) const { return pixels_[Index(x, y, size_)]; }

 private:
  int size_;
  std::vector<Rgb> pixels_;
};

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

// ---- Diffuse light on a grid --------------------------------------------------------------

struct Diffuse {
  Rgb light;         // linear sky and Milky Way light
  double starField;  // 0..1, relative density of faint stars
};

Diffuse Lerp(const Diffuse& a, const Diffuse& b, double t) {
  return {Mix(a.light, b.light, t), Lerp(a.starField, b.starField, t)};
}

// The diffuse light is sampled on a fixed grid in unit coordinates and interpolated: it changes
// slowly from pixel to pixel, the noise is the expensive part of the picture, and a grid that
// does not depend on the picture size keeps the sky (and the stars placed from it) the same at
// every size.
class DiffuseGrid {
 public:
  DiffuseGrid() : samples_(Index(0, kCells + 1, kCells + 1)) {
    const Rgb bandColour = Scale(kBandColour, kBandBrightness);
    const Rgb bulgeColour = Scale(kBulgeColour, kBandBrightness);
    for (int j = 0; j <= kCells; ++j) {
      for (int i = 0; i <= kCells; ++i) {
        const Point p{static_cast<double>(i) / kCells, static_cast<double>(j) / kCells};
        const BandSample band = SampleBand(p);
        const Rgb sky = SkyGlow(p);
        const Rgb milkyWay = Scale(Mix(bandColour, bulgeColour, band.bulge), band.light);
        Sample(i, j) = {{sky.r + milkyWay.r, sky.g + milkyWay.g, sky.b + milkyWay.b},
                        band.starField};
      }
    }
  }

  // Bilinear interpolation at a unit-coordinate point.
  Diffuse At(Point p) const {
    const double gx = std::clamp(p.x, 0.0, 1.0) * kCells;
    const double gy = std::clamp(p.y, 0.0, 1.0) * kCells;
    const int i = std::min(kCells - 1, static_cast<int>(gx));
    const int j = std::min(kCells - 1, static_cast<int>(gy));
    const double tx = gx - i, ty = gy - j;
    return Lerp(Lerp(Sample(i, j), Sample(i + 1, j), tx),
                Lerp(Sample(i, j + 1), Sample(i + 1, j + 1), tx), ty);
  }

 private:
  static constexpr int kCells = 512;  // the finest noise detail is about 4 pixels at 1024

  Diffuse& Sample(int i, int j) { return samples_[Index(i, j, kCells + 1)]; }
  const Diffuse& Sample(int i, int j) const { return samples_[Index(i, j, kCells + 1)]; }

  std::vector<Diffuse> samples_;
};

void PaintDiffuse(Image& image, const DiffuseGrid& grid) {
  const int size = image.Size();
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      image.At(x, y) = grid.At({(x + 0.5) / size, (y + 0.5) / size}).light;
    }
  }
}

// ---- Stars --------------------------------------------------------------------------------

struct Star {
  Point position;
  double magnitude;
  Rgb colour;  // luminance 1
};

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

// The star list depends only on the seed and the grid, so every size shows the same stars.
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

// Adds a gaussian of total light `light` centred at pixel coordinates (cx, cy). The weights are
// normalised over the whole footprint, so a star keeps its brightness wherever it falls inside a
// pixel; the part off the picture is simply lost.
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

// ---- Output -------------------------------------------------------------------------------

// sRGB bytes, with a deterministic half-step dither so the dark gradients do not band.
std::uint8_t Encode(double linear, int x, int y, int channel) {
  const std::uint64_t h =
      Mix64(Mix64(kSeed + kDitherLayer) ^ (static_cast<std::uint64_t>(y) << 34) ^
            (static_cast<std::uint64_t>(x) << 4) ^ static_cast<std::uint64_t>(channel));
  const double dither = static_cast<double>(h >> 11) * 0x1.0p-53 - 0.5;
  const double v = std::floor(LinearToSrgb(Clamp01(linear)) * 255.0 + 0.5 + dither);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// BITMAPFILEHEADER + BITMAPINFOHEADER, then bottom-up BGR rows padded to 4 bytes.
std::vector<std::uint8_t> EncodeBmp(const Image& image) {
  constexpr std::uint32_t kHeadersSize = 14 + 40;
  constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dpi
  const auto size = static_cast<std::uint32_t>(image.Size());
  const std::uint32_t rowBytes = (size * 3 + 3) / 4 * 4;
  const std::uint32_t pixelBytes = rowBytes * size;

  std::vector<std::uint8_t> out;
  out.reserve(kHeadersSize + pixelBytes);
  out.push_back('B');
  out.push_back('M');
  PutLe(out, kHeadersSize + pixelBytes, 4);
  PutLe(out, 0, 4);  // reserved
  PutLe(out, kHeadersSize, 4);
  PutLe(out, 40, 4);
  PutLe(out, size, 4);  // width
  PutLe(out, size, 4);  // height, positive: bottom-up
  PutLe(out, 1, 2);     // planes
  PutLe(out, 24, 2);    // bits per pixel
  PutLe(out, 0, 4);     // BI_RGB, uncompressed
  PutLe(out, pixelBytes, 4);
  PutLe(out, kPixelsPerMetre, 4);
  PutLe(out, kPixelsPerMetre, 4);
  PutLe(out, 0, 4);  // palette colours
  PutLe(out, 0, 4);  // important colours

  for (int y = image.Size() - 1; y >= 0; --y) {
    for (int x = 0; x < image.Size(); ++x) {
      const Rgb& p = image.At(x, y);
      out.push_back(Encode(p.b, x, y, 2));
      out.push_back(Encode(p.g, x, y, 1));
      out.push_back(Encode(p.r, x, y, 0));
    }
    for (std::uint32_t pad = size * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return out;
}

// ---- Icon ---------------------------------------------------------------------------------

// The icon is the middle of the sky drawn at twice its size, in a disc with a pale rim, so
// the brighter stars keep a few pixels each.
constexpr int kIconZoom = 2;
constexpr double kIconExposure = 2.5;    // the sky alone is too dark to read at icon sizes
constexpr double kIconRimWidth = 0.035;  // of the icon's size
constexpr Rgb kIconRim{0.55, 0.62, 0.85};

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBe(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
  PutBe(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBe(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored (uncompressed) blocks: an icon is small, and this needs no library.
std::vector<std::uint8_t> ZlibStored(const std::vector<std::uint8_t>& raw) {
  constexpr std::size_t kBlock = 65535;
  std::vector<std::uint8_t> out{0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(kBlock, raw.size() - at);
    out.push_back(at + n == raw.size() ? 1 : 0);  // the last block says so
    PutLe(out, static_cast<std::uint32_t>(n), 2);
    PutLe(out, static_cast<std::uint32_t>(~n & 0xFFFF), 2);
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBe(out, (b << 16) | a);
  return out;
}

// An 8-bit RGBA PNG; alpha(x, y) is the coverage 0..1.
template <class Alpha>
std::vector<std::uint8_t> EncodePng(const Image& image, Alpha alpha) {
  const int size = image.Size();
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < size; ++x) {
      const Rgb& p = image.At(x, y);
      raw.push_back(Encode(p.r, x, y, 0));
      raw.push_back(Encode(p.g, x, y, 1));
      raw.push_back(Encode(p.b, x, y, 2));
      raw.push_back(static_cast<std::uint8_t>(std::lround(Clamp01(alpha(x, y)) * 255.0)));
    }
  }
  std::vector<std::uint8_t> header;
  PutBe(header, static_cast<std::uint32_t>(size));
  PutBe(header, static_cast<std::uint32_t>(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", ZlibStored(raw));
  PutChunk(out, "IEND", {});
  return out;
}

Image RenderSky(int size);

std::vector<std::uint8_t> MakeIcon(int size) {
  const Image sky = RenderSky(size * kIconZoom);
  const int offset = (sky.Size() - size) / 2;
  const double radius = size / 2.0;
  const double rim = kIconRimWidth * size;
  Image icon(size);
  // The distance of a pixel's centre from the icon's centre, in pixels.
  auto distance = [&](int x, int y) { return std::hypot(x + 0.5 - radius, y + 0.5 - radius); };
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double inRim = SmoothStep(radius - rim - 1.0, radius - rim, distance(x, y));
      icon.At(x, y) = Mix(Scale(sky.At(x + offset, y + offset), kIconExposure), kIconRim, inRim);
    }
  }
  // Coverage falls off over the last pixel, so the edge is smooth.
  return EncodePng(icon, [&](int x, int y) { return radius - distance(x, y) + 0.5; });
}

// Creates `path` exclusively and writes `bytes`; a half-written file is removed again.
bool WriteNewFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  std::remove(path.c_str());
  return false;
}

Image RenderSky(int size) {
  const DiffuseGrid grid;
  Image image(size);
  PaintDiffuse(image, grid);
  for (const Star& star : MakeStars(grid)) PaintStar(image, star);
  return image;
}

bool ParseSize(std::string_view text, int& size) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, size);
  return ec == std::errc() && ptr == end && size >= kMinSize && size <= kMaxSize;
}

}  // namespace

int main(int argc, char** argv) {
  const bool icon = argc > 1 && std::string_view(argv[1]) == "--icon";
  if (icon) {
    --argc;
    ++argv;
  }
  int size = icon ? kIconSize : kDefaultSize;
  if (argc < 2 || argc > 3 || (argc == 3 && !ParseSize(argv[2], size))) {
    std::fprintf(stderr,
                 "usage: make_sky OUTPUT.bmp [SIZE]\n       make_sky --icon OUTPUT.png [SIZE]\n"
                 "  SIZE: %d..%d, default %d (the icon: %d)\n",
                 kMinSize, kMaxSize, kDefaultSize, kIconSize);
    return 2;
  }
  const std::string output = argv[1];

  // The file may be a picture the user put there; it is theirs to keep.
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(output, error))) {
    std::printf("%s exists, left as it is\n", output.c_str());
    return 0;
  }

  if (!WriteNewFile(output, icon ? MakeIcon(size) : EncodeBmp(RenderSky(size)))) {
    std::fprintf(stderr, "make_sky: cannot write %s\n", output.c_str());
    return 1;
  }
  std::printf("make_sky: wrote %s (%dx%d)\n", output.c_str(), size, size);
  return 0;
}
