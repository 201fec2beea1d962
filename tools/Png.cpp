/*
 * Turns an image and its coverage into the bytes of a PNG held in memory. EncodePng lays out the
 * rows as raw RGBA, wraps them in a zlib stream and emits the chunks in the order the format
 * demands. The Put helpers append to the vector they are given, so call order is byte order.
 */
#include "Png.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The mask 0u - (crc & 1u) is all ones when the low bit is set, applying the polynomial without a
// branch.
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

// The length counts only the data, but the CRC also covers the type, so start is taken after the
// length.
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
  // A stored block's length has 16 bits: 70000 bytes become blocks of 65535 and 4465. Testing at
  // the loop's end gives empty input its one final block.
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
  // Adler-32 of the uncompressed bytes; reducing at each step keeps both sums within 16 bits.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBe(out, (b << 16) | a);
  return out;
}

// An 8-bit RGBA PNG; alpha(x, y) is the coverage 0..1.

}  // namespace

std::vector<std::uint8_t> EncodePng(const Image& image, const std::vector<double>& alpha) {
  const int size = image.Size();
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < size; ++x) {
      const Rgb& p = image.At(x, y);
      raw.push_back(EncodeSrgb(p.r, x, y, 0));
      raw.push_back(EncodeSrgb(p.g, x, y, 1));
      raw.push_back(EncodeSrgb(p.b, x, y, 2));
      // Coverage stays linear, without the sRGB curve: 0.5 gives 127.5, rounded to 128.
      raw.push_back(
          static_cast<std::uint8_t>(std::lround(Clamp01(alpha[Index(x, y, size)]) * 255.0)));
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
