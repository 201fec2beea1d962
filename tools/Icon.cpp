#include "Icon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Image.h"
#include "MilkyWay.h"
#include "Png.h"
#include "Sky.h"
#include "Stars.h"

namespace {

// The icon is the middle of the sky drawn at twice its size, in a disc with a pale rim, so
// the brighter stars keep a few pixels each.
constexpr int kIconZoom = 2;
constexpr double kIconExposure = 2.5;    // the sky alone is too dark to read at icon sizes
constexpr double kIconRimWidth = 0.035;  // of the icon's size
constexpr Rgb kIconRim{0.55, 0.62, 0.85};

// Up to this size the sky drawn smaller would be a grey blur with the stars gone, so the icon
// is drawn for its pixels: the Milky Way's light averaged over each pixel, a little brighter,
// and only the brightest stars of the same sky in that view, each a crisp point.
constexpr int kLargestDrawnSize = 64;
constexpr double kDrawnExposure = 4.0;
constexpr int kSubsamples = 4;           // a side's samples of the light in each pixel
constexpr double kPixelsPerStar = 3.2;   // a 16-pixel icon shows 5 stars, a 64-pixel one 20
constexpr double kStarGap = 2.0;         // pixels between two stars, at least
constexpr double kFaintestShown = 0.45;  // the last star's brightness; the brightest is 1
constexpr double kGlintGain = 0.35;      // the brightest stars light their four neighbours
constexpr int kGlintSize = 22;           // from this size the brightest star has a glint...
constexpr int kTwoGlintsSize = 48;       // ...and from this size the second too

// The scalable icon is the same design in shapes: the Milky Way's light as a mosaic of cells
// blurred into one another, the brightest stars as dots (the first few with a glow), the rim.
constexpr int kSvgSize = 256;  // its nominal size, for its coordinates
constexpr int kSvgCells = 32;  // a side's cells of the light
constexpr int kSvgStars = 60;
constexpr double kSvgStarGap = 3.0;
constexpr double kSvgLargestDot = 2.4;  // radii, at the nominal size
constexpr double kSvgSmallestDot = 0.7;
constexpr int kSvgGlows = 3;
constexpr double kSvgGlowRadius = 4.0;  // of the dot's
constexpr double kSvgGlowOpacity = 0.35;

// The unit coordinates of the sky that a point of the icon (in pixels) shows: its middle.
Point SkyPoint(double x, double y, int size) {
  constexpr double kMargin = 0.5 - 0.5 / kIconZoom;
  return {kMargin + x / (size * kIconZoom), kMargin + y / (size * kIconZoom)};
}

// The distance of a pixel's centre from the icon's centre, in pixels.
double Distance(int x, int y, int size) {
  const double radius = size / 2.0;
  return std::hypot(x + 0.5 - radius, y + 0.5 - radius);
}

double RimWidth(int size) { return std::max(1.0, kIconRimWidth * size); }

struct IconStar {
  Star star;
  Point at;           // in the icon's pixels; pixel (x, y) spans x..x+1, y..y+1
  double brightness;  // 1 for the brightest, down to kFaintestShown for the last
};

// The brightest stars the icon's view shows inside its rim, at most `count`, each at least
// `gap` pixels from those brighter than it.
std::vector<IconStar> BrightestInView(const DiffuseGrid& grid, int size, std::size_t count,
                                      double gap) {
  std::vector<Star> stars = MakeStars(grid);
  std::stable_sort(stars.begin(), stars.end(),
                   [](const Star& a, const Star& b) { return a.magnitude < b.magnitude; });
  const Point corner = SkyPoint(0, 0, size);
  const double inside = size / 2.0 - RimWidth(size) - 2.0;  // a clear pixel inside the rim
  std::vector<IconStar> shown;
  for (const Star& star : stars) {
    if (shown.size() == count) break;
    const Point at{(star.position.x - corner.x) * size * kIconZoom,
                   (star.position.y - corner.y) * size * kIconZoom};
    if (std::hypot(at.x - size / 2.0, at.y - size / 2.0) > inside) continue;
    const bool crowded = std::any_of(shown.begin(), shown.end(), [&](const IconStar& other) {
      return std::hypot(other.at.x - at.x, other.at.y - at.y) < gap;
    });
    if (!crowded) shown.push_back({star, at, 0.0});
  }
  for (std::size_t rank = 0; rank < shown.size(); ++rank) {
    const double t =
        shown.size() > 1 ? static_cast<double>(rank) / static_cast<double>(shown.size() - 1) : 0.0;
    shown[rank].brightness = Lerp(1.0, kFaintestShown, t);
  }
  return shown;
}

Image DrawnSky(int size) {
  const DiffuseGrid grid;
  Image sky(size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Rgb sum;
      for (int j = 0; j < kSubsamples; ++j) {
        for (int i = 0; i < kSubsamples; ++i) {
          const Rgb light =
              grid.At(SkyPoint(x + (i + 0.5) / kSubsamples, y + (j + 0.5) / kSubsamples, size))
                  .light;
          sum = {sum.r + light.r, sum.g + light.g, sum.b + light.b};
        }
      }
      sky.At(x, y) = Scale(sum, kDrawnExposure / (kSubsamples * kSubsamples));
    }
  }

  const std::vector<IconStar> stars = BrightestInView(
      grid, size, static_cast<std::size_t>(std::lround(size / kPixelsPerStar)), kStarGap);
  const std::size_t glints = size >= kTwoGlintsSize ? 2 : size >= kGlintSize ? 1 : 0;
  for (std::size_t rank = 0; rank < stars.size(); ++rank) {
    const int x = static_cast<int>(std::floor(stars[rank].at.x));
    const int y = static_cast<int>(std::floor(stars[rank].at.y));
    const Rgb light = Scale(stars[rank].star.colour, stars[rank].brightness);
    Rgb& centre = sky.At(x, y);
    centre = {std::max(centre.r, light.r), std::max(centre.g, light.g),
              std::max(centre.b, light.b)};
    if (rank >= glints) continue;
    for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
      Rgb& next = sky.At(x + dx, y + dy);
      next = Mix(next, light, kGlintGain);
    }
  }
  return sky;
}

Image RenderedSky(int size) {
  const Image sky = RenderSky(size * kIconZoom);
  const int offset = (sky.Size() - size) / 2;
  Image middle(size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x)
      middle.At(x, y) = Scale(sky.At(x + offset, y + offset), kIconExposure);
  }
  return middle;
}

}  // namespace

std::vector<std::uint8_t> MakeIcon(int size) {
  const Image sky = size <= kLargestDrawnSize ? DrawnSky(size) : RenderedSky(size);
  const double radius = size / 2.0;
  const double rim = RimWidth(size);
  Image icon(size);
  // Coverage falls off over the last pixel, so the edge is smooth.
  std::vector<double> alpha;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double inRim = SmoothStep(radius - rim - 1.0, radius - rim, Distance(x, y, size));
      icon.At(x, y) = Mix(sky.At(x, y), kIconRim, inRim);
      alpha.push_back(radius - Distance(x, y, size) + 0.5);
    }
  }
  return EncodePng(icon, alpha);
}

namespace {

// An sRGB colour as SVG writes it, without the dither of the pictures.
std::string Hex(const Rgb& linear) {
  const auto byte = [](double v) {
    return static_cast<int>(std::lround(LinearToSrgb(Clamp01(v)) * 255));
  };
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(linear.r), byte(linear.g), byte(linear.b));
  return text;
}

std::string Format(const char* format, auto... values) {
  std::string text(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, values...)), '\0');
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

}  // namespace

std::string MakeIconSvg() {
  const DiffuseGrid grid;
  constexpr double kCell = static_cast<double>(kSvgSize) / kSvgCells;
  constexpr double kMiddle = kSvgSize / 2.0;
  const double rim = RimWidth(kSvgSize);
  std::string svg = Format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
      "viewBox=\"0 0 %d %d\">\n",
      kSvgSize, kSvgSize, kSvgSize, kSvgSize);
  svg += Format(
      "<defs>\n<clipPath id=\"disc\"><circle cx=\"%g\" cy=\"%g\" r=\"%g\"/></clipPath>\n"
      "<filter id=\"blur\" x=\"-10%%\" y=\"-10%%\" width=\"120%%\" height=\"120%%\">"
      "<feGaussianBlur stdDeviation=\"%g\"/></filter>\n"
      "<filter id=\"glow\"><feGaussianBlur stdDeviation=\"%g\"/></filter>\n</defs>\n",
      kMiddle, kMiddle, kMiddle, kCell * 0.7, kSvgLargestDot);
  svg += "<g clip-path=\"url(#disc)\">\n<g filter=\"url(#blur)\">\n";
  // The cells reach a cell beyond the disc, so the blur has light to spread at its edge.
  for (int j = -1; j <= kSvgCells; ++j) {
    for (int i = -1; i <= kSvgCells; ++i) {
      Rgb sum;
      for (int n = 0; n < kSubsamples * kSubsamples; ++n) {
        const int column = n % kSubsamples, row = n / kSubsamples;
        const double u = (i + (column + 0.5) / kSubsamples) * kCell;
        const double v = (j + (row + 0.5) / kSubsamples) * kCell;
        const Rgb light = grid.At(SkyPoint(u, v, kSvgSize)).light;
        sum = {sum.r + light.r, sum.g + light.g, sum.b + light.b};
      }
      const Rgb light = Scale(sum, kIconExposure / (kSubsamples * kSubsamples));
      svg += Format("<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"%s\"/>\n", i * kCell,
                    j * kCell, kCell, kCell, Hex(light).c_str());
    }
  }
  svg += "</g>\n";
  const std::vector<IconStar> stars = BrightestInView(grid, kSvgSize, kSvgStars, kSvgStarGap);
  for (std::size_t rank = 0; rank < stars.size(); ++rank) {
    const IconStar& star = stars[rank];
    const double radius = Lerp(kSvgSmallestDot, kSvgLargestDot, std::pow(star.brightness, 3.0));
    const std::string colour = Hex(Scale(star.star.colour, star.brightness));
    if (rank < kSvgGlows) {
      svg += Format(
          "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"%s\" opacity=\"%g\" "
          "filter=\"url(#glow)\"/>\n",
          star.at.x, star.at.y, radius * kSvgGlowRadius, colour.c_str(), kSvgGlowOpacity);
    }
    svg += Format("<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"%s\"/>\n", star.at.x,
                  star.at.y, radius, colour.c_str());
  }
  svg += "</g>\n";
  svg += Format(
      "<circle cx=\"%g\" cy=\"%g\" r=\"%g\" fill=\"none\" stroke=\"%s\" "
      "stroke-width=\"%g\"/>\n</svg>\n",
      kMiddle, kMiddle, kMiddle - rim / 2, Hex(kIconRim).c_str(), rim);
  return svg;
}
