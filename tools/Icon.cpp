#include "Icon.h"

#include <cmath>

#include "Image.h"
#include "Png.h"
#include "Sky.h"

namespace {

// The icon is the middle of the sky drawn at twice its size, in a disc with a pale rim, so
// the brighter stars keep a few pixels each.
constexpr int kIconZoom = 2;
constexpr double kIconExposure = 2.5;    // the sky alone is too dark to read at icon sizes
constexpr double kIconRimWidth = 0.035;  // of the icon's size
constexpr Rgb kIconRim{0.55, 0.62, 0.85};

}  // namespace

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
  std::vector<double> alpha;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) alpha.push_back(radius - distance(x, y) + 0.5);
  }
  return EncodePng(icon, alpha);
}
