// Files the program reads, written from C++ for the tests, the fuzzers, the
// benchmarks and the tools: bitmaps in any layout the loader takes, and settings
// records. The standard library only, so that any target may use it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TSettings;

// A colour as the program holds one (TColor): red in the lowest byte, then green
// and blue.
using FixtureColour = std::uint32_t;

// The colour as 24- and 32-bit pixels and palette entries hold it: blue in the
// lowest byte, then green and red.
constexpr std::uint32_t BmpRgb(FixtureColour c) {
  return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// A bitmap's headers as a file holds them.
struct BmpLayout {
  int headerSize = 40;  // 12 (OS/2), 40, 108 (V4) or 124 (V5)
  int width = 0;
  int height = 0;  // negative: top-down
  int bits = 24;
  std::uint32_t compression = 0;     // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
  std::vector<std::uint32_t> masks;  // red, green, blue[, alpha] for bit fields
  std::vector<FixtureColour> palette;
};

// The file: its header, the info header, the bit fields, the palette, then
// `pixels` as they are.
std::string BmpFile(const BmpLayout& layout, const std::string& pixels);

// Uncompressed pixel data for the layout: rows bottom first unless the height is
// negative, each padded to 4 bytes. value(x, y), y counted from the top, gives a
// pixel's bits: a palette index, or the pixel as the file stores it (BmpRgb).
std::string BmpRows(const BmpLayout& layout,
                    const std::function<std::uint32_t(int x, int y)>& value);

// An uncompressed 24-bit bitmap; colour(x, y) counts y from the top.
std::string Bmp24(int width, int height, const std::function<FixtureColour(int x, int y)>& colour,
                  bool topDown = false);

// The settings file's 48 bytes.
std::string SettingsBytes(const TSettings& settings);
// The record a first run saves on a screen as large as the window was designed:
// 5 frames a second, a step of 0.05 degrees, full screen, the designed bounds,
// the centre in the middle.
TSettings DefaultSettings();

// Writes the bytes to the file, replacing it; throws std::runtime_error when it
// cannot.
void WriteFile(const std::string& name, const std::string& bytes);
void WriteBmp24(const std::string& name, int width, int height,
                const std::function<FixtureColour(int x, int y)>& colour, bool topDown = false);
void WriteSettings(const std::string& name, const TSettings& settings);
