/*
 * Builds bitmap files and settings records as byte strings and writes them to disk. BmpRows turns
 * a pixel function into padded rows, BmpFile puts the headers, masks and palette in front of them,
 * and Bmp24 chains the two. Both steps need the same layout, because BmpFile does not compare the
 * pixels with the sizes it writes. Bitmap numbers are put byte by byte and so do not depend on the
 * host, while a settings record is copied as it lies in memory.
 */
#include "Fixtures.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "Settings.h"

namespace {

// `bytes` bytes of the value, the lowest first.
void Put(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dots an inch
constexpr std::uint32_t kSrgb = 0x73524742;      // "sRGB"

}  // namespace

std::string BmpFile(const BmpLayout& l, const std::string& pixels) {
  // Palette entries have three bytes after the 12-byte header, otherwise four, the last being 0
  // from BmpRgb.
  const int entry = l.headerSize == 12 ? 3 : 4;
  // A 40-byte header has no room for masks, so they follow it as 12 extra bytes; longer headers
  // hold them inside.
  const bool maskBlock = l.compression == 3 && l.headerSize == 40;
  // With a 40-byte header and 256 palette entries: 14 + 40 + 0 + 1024 = 1078.
  const auto offset = static_cast<std::uint32_t>(14 + l.headerSize + (maskBlock ? 12 : 0) +
                                                 static_cast<int>(l.palette.size()) * entry);
  const auto size = static_cast<std::uint32_t>(pixels.size());
  std::string b = "BM";
  Put(b, offset + size, 4);
  Put(b, 0, 4);
  Put(b, offset, 4);
  Put(b, static_cast<std::uint32_t>(l.headerSize), 4);
  const int side = l.headerSize == 12 ? 2 : 4;
  Put(b, static_cast<std::uint32_t>(l.width), side);
  // The cast keeps a negative height in two's complement: -2 is stored as FE FF FF FF.
  Put(b, static_cast<std::uint32_t>(l.height), side);
  Put(b, 1, 2);
  Put(b, static_cast<std::uint32_t>(l.bits), 2);
  if (l.headerSize != 12) {
    Put(b, l.compression, 4);
    Put(b, size, 4);
    Put(b, kPixelsPerMetre, 4);
    Put(b, kPixelsPerMetre, 4);
    Put(b, static_cast<std::uint32_t>(l.palette.size()), 4);
    Put(b, 0, 4);  // colours important: all
  }
  if (l.headerSize > 40) {
    for (std::size_t i = 0; i < 4; ++i) Put(b, i < l.masks.size() ? l.masks[i] : 0, 4);
    Put(b, kSrgb, 4);
    // Zeros fill the header up to its stated size, after 16 bytes of masks and 4 of colour space:
    // 48 bytes for V4, 64 for V5.
    b.append(static_cast<std::size_t>(l.headerSize - 40 - 20), '\0');
  } else if (maskBlock) {
    for (std::size_t i = 0; i < 3; ++i) Put(b, i < l.masks.size() ? l.masks[i] : 0, 4);
  }
  for (const FixtureColour c : l.palette) Put(b, BmpRgb(c), entry);
  return b + pixels;
}

std::string BmpRows(const BmpLayout& l, const std::function<std::uint32_t(int, int)>& value) {
  const int h = std::abs(l.height);
  const std::size_t width = static_cast<std::size_t>(l.width),
                    bits = static_cast<std::size_t>(l.bits);
  // Rounds up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 units, 12
  // bytes.
  const std::size_t rowBytes = (width * bits + 31) / 32 * 4;
  // Keeps an index within its pixel, 15 for 4 bits. The shift stops at 8 because shifting by 32
  // would be undefined.
  const std::uint32_t small = (1U << (l.bits < 8 ? l.bits : 8)) - 1;
  std::string out;
  for (int row = 0; row < h; ++row) {
    const int y = l.height < 0 ? row : h - 1 - row;
    std::string line(rowBytes, '\0');
    for (int x = 0; x < l.width; ++x) {
      const std::uint32_t v = value(x, y);
      if (l.bits < 8) {
        // The leftmost pixel in the highest bits.
        const int bit = x * l.bits;
        const auto at = static_cast<std::size_t>(bit / 8);
        // At 4 bits, pixel 0 is shifted by 4 and pixel 1 by 0, so they share a byte.
        line[at] = static_cast<char>(static_cast<std::uint8_t>(line[at]) |
                                     (v & small) << (8 - l.bits - bit % 8));
      } else {
        for (std::size_t i = 0; i < bits / 8; ++i) {
          line[static_cast<std::size_t>(x) * (bits / 8) + i] = static_cast<char>(v >> 8 * i);
        }
      }
    }
    out += line;
  }
  return out;
}

std::string Bmp24(int width, int height, const std::function<FixtureColour(int, int)>& colour,
                  bool topDown) {
  const BmpLayout layout{.width = width, .height = topDown ? -height : height};
  return BmpFile(layout, BmpRows(layout, [&](int x, int y) { return BmpRgb(colour(x, y)); }));
}

std::string SettingsBytes(const TSettings& settings) {
  return std::string(reinterpret_cast<const char*>(&settings), sizeof settings);
}

TSettings DefaultSettings() {
  // The braces zero the fields not set below.
  TSettings s{};
  s.FrPerSec = 5;
  s.Dfi = 5;
  s.FullScr = 1;
  s.WinLeft = 386;
  s.WinTop = 269;
  s.WinWidth = 600;
  s.WinHeight = 400;
  return s;
}

void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Closing flushes the buffer, so a write that fails only then is still seen by the check.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + name);
}

void WriteBmp24(const std::string& name, int width, int height,
                const std::function<FixtureColour(int, int)>& colour, bool topDown) {
  WriteFile(name, Bmp24(width, height, colour, topDown));
}

void WriteSettings(const std::string& name, const TSettings& settings) {
  WriteFile(name, SettingsBytes(settings));
}
