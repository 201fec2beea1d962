// Writes the fuzzers' starting inputs: small bitmaps in each of the layouts the
// loader takes (palettes of 1, 4 and 8 bits, RLE, 16, 24 and 32 bits with and
// without bit fields, bottom-up and top-down, the old OS/2 header and the newer
// long ones), and settings records from the defaults to the odd values a file may
// hold. Usage: make_fuzz_seeds <bitmap folder> <settings folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Settings.h"

namespace {

// A palette of `size` colours, none alike.
std::vector<FixtureColour> Palette(int size) {
  std::vector<FixtureColour> palette;
  palette.reserve(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) {
    // Each multiplier is odd, so its low byte does not repeat for i below 256 and the colours stay
    // distinct up to a full 8-bit palette. For i = 7 the bytes are 259 & 0xFF = 3, 637 & 0xFF =
    // 125 and 371 & 0xFF = 115, giving 0x737D03.
    palette.push_back(
        static_cast<FixtureColour>((i * 37 & 0xFF) | (i * 91 & 0xFF) << 8 | (i * 53 & 0xFF) << 16));
  }
  return palette;
}

void WriteBitmaps(const std::filesystem::path& dir) {
  // The value is not reduced to the palette's size here: x = 18, y = 4 gives 178 even for the
  // 1-bit picture.
  const auto pattern = [](int x, int y) { return static_cast<std::uint32_t>(x * 7 + y * 13); };
  // The low byte follows x, the next one y, and the third is fixed: x = 2, y = 1 gives 0x803C50.
  // The low byte wraps from x = 7 on, where 280 becomes 24.
  const auto rgb = [](int x, int y) {
    return static_cast<std::uint32_t>((x * 40 & 0xFF) | (y * 60 & 0xFF) << 8 | 0x80 << 16);
  };
  struct Case {
    const char* name;
    BmpLayout layout;
    std::function<std::uint32_t(int, int)> value;
  };
  // Fields a case leaves out keep BmpLayout's own defaults, so changing those changes these seeds.
  // A negative height asks for top-down rows, and compression 3 goes with explicit masks.
  const Case cases[] = {
      {"pal1.bmp", {.width = 19, .height = 5, .bits = 1, .palette = Palette(2)}, pattern},
      {"pal4.bmp", {.width = 9, .height = 4, .bits = 4, .palette = Palette(16)}, pattern},
      {"pal8.bmp", {.width = 10, .height = 6, .bits = 8, .palette = Palette(256)}, pattern},
      {"pal8-topdown.bmp", {.width = 7, .height = -3, .bits = 8, .palette = Palette(20)}, pattern},
      {"pal8-os2.bmp",
       {.headerSize = 12, .width = 6, .height = 4, .bits = 8, .palette = Palette(256)},
       pattern},
      {"rgb16-555.bmp", {.width = 5, .height = 3, .bits = 16}, rgb},
      {"rgb16-565.bmp",
       {.width = 6, .height = 4, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}},
       rgb},
      {"rgb24.bmp", {.width = 13, .height = 7}, rgb},
      {"rgb24-topdown.bmp", {.width = 8, .height = -5}, rgb},
      {"rgb24-sky-row.bmp", {.width = 512, .height = 1}, rgb},
      {"rgb32.bmp", {.width = 4, .height = 4, .bits = 32}, rgb},
      {"rgb32-fields.bmp",
       {.width = 5,
        .height = 2,
        .bits = 32,
        .compression = 3,
        .masks = {0x00FF0000, 0x0000FF00, 0x000000FF}},
       rgb},
      {"rgba32-v4.bmp",
       {.headerSize = 108,
        .width = 3,
        .height = 3,
        .bits = 32,
        .compression = 3,
        .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
       rgb},
      {"rgb24-v5.bmp", {.headerSize = 124, .width = 4, .height = -2}, rgb},
  };
  for (const Case& c : cases)
    WriteFile(dir / c.name, BmpFile(c.layout, BmpRows(c.layout, c.value)));

  // Run-length encoded: runs, an absolute stretch, a line end, a move and the end.
  const std::string rle8 = std::string(
      "\x03\x01\x00\x03\x05\x06\x07\x00\x02\x04\x00\x00\x00\x02\x01\x01"
      "\x02\x09\x00\x01",
      20);
  // The pixel data is already encoded, so it goes straight to BmpFile without BmpRows. Compression
  // 1 belongs with 8 bits per pixel, as 2 does with 4 bits below.
  WriteFile(dir / "pal8-rle.bmp",
            BmpFile({.width = 8, .height = 4, .bits = 8, .compression = 1, .palette = Palette(16)},
                    rle8));
  // The length is given because the data holds zero bytes; built from the literal alone, the
  // string would end after its first two bytes. It must be updated whenever the bytes change.
  const std::string rle4 =
      std::string("\x04\x12\x00\x04\x34\x56\x00\x00\x06\x78\x00\x02\x01\x01\x02\x9A\x00\x01", 18);
  WriteFile(dir / "pal4-rle.bmp",
            BmpFile({.width = 8, .height = 4, .bits = 4, .compression = 2, .palette = Palette(16)},
                    rle4));
}

// Each variant starts from fresh defaults, so a seed differs only in the fields set for it.
void WriteSettingsSeeds(const std::filesystem::path& dir) {
  WriteFile(dir / "defaults.kvw", SettingsBytes(DefaultSettings()));

  TSettings window = DefaultSettings();
  window.FullScr = 0;
  window.Border = 1;
  window.WinLeft = -20;
  // Narrower than the preferences panel, so start-up has to replace the bounds.
  window.WinWidth = 1;
  // Both centre values sit on the ends of the accepted range -1..1 and must be kept exactly.
  window.X0 = 1.0;
  window.Y0 = -1.0;
  // Non-zero patterns in the reserved bytes reveal a load and save that fails to carry them
  // through unchanged.
  std::memset(window.Reserved1, 0xA5, sizeof window.Reserved1);
  std::memset(window.Reserved3, 0x5A, sizeof window.Reserved3);
  WriteFile(dir / "window-reserved.kvw", SettingsBytes(window));

  TSettings odd = DefaultSettings();
  odd.FrPerSec = 252;  // a negative entry's byte
  // Dfi is in hundredths of a degree, so this is -45 degrees.
  odd.Dfi = -4500;
  // Anything but 0 means full screen, and the byte must be saved as 7, not turned into 1.
  odd.FullScr = 7;
  odd.X0 = 0.35;
  odd.Y0 = 0.75;
  WriteFile(dir / "odd.kvw", SettingsBytes(odd));

  TSettings extreme = DefaultSettings();
  // Below the lowest rate, so it must be raised to 1 before the timer period is worked out as 1000
  // / rate.
  extreme.FrPerSec = 0;
  extreme.Dfi = std::numeric_limits<std::int32_t>::min();
  // Neither NaN nor infinity can be a centre; both must become 0.
  extreme.X0 = std::numeric_limits<double>::quiet_NaN();
  extreme.Y0 = std::numeric_limits<double>::infinity();
  WriteFile(dir / "extreme.kvw", SettingsBytes(extreme));

  TSettings far = DefaultSettings();
  // Finite, but far outside -1..1 and too large for a 32-bit integer, so a conversion made before
  // the range check would show up.
  far.X0 = 3e9;
  far.Y0 = -1e300;
  WriteFile(dir / "far-centre.kvw", SettingsBytes(far));

  const std::string record = SettingsBytes(DefaultSettings());
  // Cuts the record partway: fields not wholly inside these 20 bytes must come out as in a run
  // without a file.
  WriteFile(dir / "short.kvw", record.substr(0, 20));
  WriteFile(dir / "empty.kvw", "");
  // The byte right after the record is odd, which makes the settings fuzzer choose the large sky;
  // the rest is filler that the record's reader leaves alone.
  WriteFile(dir / "long-large-sky.kvw", record + "\x01" + std::string(11, 'x'));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <bitmap folder> <settings folder>\n");
    // Wrong usage exits with 2, a failure while writing the seeds with 1.
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  std::filesystem::create_directories(argv[2]);
  try {
    WriteBitmaps(argv[1]);
    WriteSettingsSeeds(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
