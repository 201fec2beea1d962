/*
 * Builds the whole BMP in memory, headers first and then the pixel rows, turning each linear
 * channel into a byte through EncodeSrgb.
 */
#include "Bmp.h"

namespace {

// The low byte goes first whatever the machine's byte order: 2835 in four bytes becomes 13 0B 00
// 00 in hex.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp(const Image& image) {
  constexpr std::uint32_t kHeadersSize = 14 + 40;
  constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dpi
  const auto size = static_cast<std::uint32_t>(image.Size());
  // Rounds up to a multiple of 4: 17 pixels take 51 bytes, so a row is 52 with one byte of
  // padding.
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
      // Bytes go out as blue, green, red, while the last argument keeps the channel's own number
      // for the dither.
      out.push_back(EncodeSrgb(p.b, x, y, 2));
      out.push_back(EncodeSrgb(p.g, x, y, 1));
      out.push_back(EncodeSrgb(p.r, x, y, 0));
    }
    for (std::uint32_t pad = size * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return out;
}
