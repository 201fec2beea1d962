/*
 * Encodes one linear channel as an sRGB byte, with dither hashed from its position.
 */
#include "Image.h"

#include "Noise.h"

std::uint8_t EncodeSrgb(double linear, int x, int y, int channel) {
  const std::uint64_t h =
      Mix64(Mix64(kSeed + kDitherLayer) ^ (static_cast<std::uint64_t>(y) << 34) ^
            (static_cast<std::uint64_t>(x) << 4) ^ static_cast<std::uint64_t>(channel));
  // Ranges from -0.5 up to 0.5, so 10.3 becomes 11 in about 30% of pixels.
  const double dither = static_cast<double>(h >> 11) * 0x1.0p-53 - 0.5;
  const double v = std::floor(LinearToSrgb(Clamp01(linear)) * 255.0 + 0.5 + dither);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}
