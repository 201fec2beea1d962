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
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Settings.h"

namespace {

using Bytes = std::string;

void Put(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void Save(const std::filesystem::path& name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) {
    std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", name.c_str());
    std::exit(1);
  }
}

struct Layout {
  int headerSize = 40;  // 12 (OS/2), 40, 108 or 124
  int width = 0;
  int height = 0;  // negative: top-down
  int bits = 24;
  std::uint32_t compression = 0;     // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
  std::vector<std::uint32_t> masks;  // red, green, blue[, alpha] for bit fields
  int paletteSize = 0;
};

// The file header and info header, the masks and the palette for `pixels`.
Bytes Bitmap(const Layout& l, const Bytes& pixels) {
  const int entry = l.headerSize == 12 ? 3 : 4;
  const bool maskBlock = l.compression == 3 && l.headerSize == 40;
  const int offset = 14 + l.headerSize + (maskBlock ? 12 : 0) + l.paletteSize * entry;
  Bytes b = "BM";
  Put(b, offset + static_cast<std::uint32_t>(pixels.size()), 4);
  Put(b, 0, 4);
  Put(b, offset, 4);
  Put(b, l.headerSize, 4);
  if (l.headerSize == 12) {
    Put(b, l.width, 2);
    Put(b, l.height, 2);
    Put(b, 1, 2);
    Put(b, l.bits, 2);
  } else {
    Put(b, l.width, 4);
    Put(b, static_cast<std::uint32_t>(l.height), 4);
    Put(b, 1, 2);
    Put(b, l.bits, 2);
    Put(b, l.compression, 4);
    Put(b, static_cast<std::uint32_t>(pixels.size()), 4);
    Put(b, 2835, 4);
    Put(b, 2835, 4);
    Put(b, l.paletteSize, 4);
    Put(b, 0, 4);
    if (l.headerSize > 40) {
      for (int i = 0; i < 4; ++i) Put(b, i < static_cast<int>(l.masks.size()) ? l.masks[i] : 0, 4);
      Put(b, 0x73524742, 4);  // "sRGB"
      b.append(static_cast<std::size_t>(l.headerSize - 40 - 20), '\0');
    } else if (maskBlock) {
      for (int i = 0; i < 3; ++i) Put(b, l.masks[i], 4);
    }
  }
  for (int i = 0; i < l.paletteSize; ++i) {
    Put(b, (i * 37 & 0xFF) | (i * 91 & 0xFF) << 8 | (i * 53 & 0xFF) << 16, entry);
  }
  return b + pixels;
}

// Uncompressed rows, bottom row first unless the height is negative; value(x, y)
// gives the pixel's bits, y counted from the top.
Bytes Rows(const Layout& l, const std::function<std::uint32_t(int, int)>& value) {
  const int h = std::abs(l.height);
  const int rowBytes = (l.width * l.bits + 31) / 32 * 4;
  Bytes out;
  for (int row = 0; row < h; ++row) {
    const int y = l.height < 0 ? row : h - 1 - row;
    Bytes line(static_cast<std::size_t>(rowBytes), '\0');
    for (int x = 0; x < l.width; ++x) {
      const std::uint32_t v = value(x, y);
      if (l.bits < 8) {
        const int bit = x * l.bits;
        line[bit / 8] = static_cast<char>(line[bit / 8] | v << (8 - l.bits - bit % 8));
      } else {
        for (int i = 0; i < l.bits / 8; ++i)
          line[x * l.bits / 8 + i] = static_cast<char>(v >> 8 * i);
      }
    }
    out += line;
  }
  return out;
}

void WriteBitmaps(const std::filesystem::path& dir) {
  const auto pattern = [](int x, int y) { return static_cast<std::uint32_t>(x * 7 + y * 13); };
  const auto rgb = [](int x, int y) {
    return static_cast<std::uint32_t>((x * 40 & 0xFF) | (y * 60 & 0xFF) << 8 | 0x80 << 16);
  };
  struct Case {
    const char* name;
    Layout layout;
    std::function<std::uint32_t(int, int)> value;
  };
  const Case cases[] = {
      {"pal1.bmp", {.width = 19, .height = 5, .bits = 1, .paletteSize = 2}, pattern},
      {"pal4.bmp", {.width = 9, .height = 4, .bits = 4, .paletteSize = 16}, pattern},
      {"pal8.bmp", {.width = 10, .height = 6, .bits = 8, .paletteSize = 256}, pattern},
      {"pal8-topdown.bmp", {.width = 7, .height = -3, .bits = 8, .paletteSize = 20}, pattern},
      {"pal8-os2.bmp",
       {.headerSize = 12, .width = 6, .height = 4, .bits = 8, .paletteSize = 256},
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
  for (const Case& c : cases) Save(dir / c.name, Bitmap(c.layout, Rows(c.layout, c.value)));

  // Run-length encoded: runs, an absolute stretch, a line end, a move and the end.
  const Bytes rle8 = Bytes(
      "\x03\x01\x00\x03\x05\x06\x07\x00\x02\x04\x00\x00\x00\x02\x01\x01"
      "\x02\x09\x00\x01",
      20);
  Save(dir / "pal8-rle.bmp",
       Bitmap({.width = 8, .height = 4, .bits = 8, .compression = 1, .paletteSize = 16}, rle8));
  const Bytes rle4 =
      Bytes("\x04\x12\x00\x04\x34\x56\x00\x00\x06\x78\x00\x02\x01\x01\x02\x9A\x00\x01", 18);
  Save(dir / "pal4-rle.bmp",
       Bitmap({.width = 8, .height = 4, .bits = 4, .compression = 2, .paletteSize = 16}, rle4));
}

TSettings Defaults() {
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

Bytes Record(const TSettings& s) { return Bytes(reinterpret_cast<const char*>(&s), sizeof s); }

void WriteSettings(const std::filesystem::path& dir) {
  Save(dir / "defaults.kvw", Record(Defaults()));

  TSettings window = Defaults();
  window.FullScr = 0;
  window.Border = 1;
  window.WinLeft = -20;
  window.WinWidth = 1;
  window.X0 = 1.0;
  window.Y0 = -1.0;
  std::memset(window.Reserved1, 0xA5, sizeof window.Reserved1);
  std::memset(window.Reserved3, 0x5A, sizeof window.Reserved3);
  Save(dir / "window-reserved.kvw", Record(window));

  TSettings odd = Defaults();
  odd.FrPerSec = 252;  // a negative entry's byte
  odd.Dfi = -4500;
  odd.FullScr = 7;
  odd.X0 = 0.35;
  odd.Y0 = 0.75;
  Save(dir / "odd.kvw", Record(odd));

  TSettings extreme = Defaults();
  extreme.FrPerSec = 0;
  extreme.Dfi = std::numeric_limits<std::int32_t>::min();
  extreme.X0 = std::numeric_limits<double>::quiet_NaN();
  extreme.Y0 = std::numeric_limits<double>::infinity();
  Save(dir / "extreme.kvw", Record(extreme));

  TSettings far = Defaults();
  far.X0 = 3e9;
  far.Y0 = -1e300;
  Save(dir / "far-centre.kvw", Record(far));

  const Bytes record = Record(Defaults());
  Save(dir / "short.kvw", record.substr(0, 20));
  Save(dir / "empty.kvw", "");
  Save(dir / "long-large-sky.kvw", record + "\x01" + Bytes(11, 'x'));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <bitmap folder> <settings folder>\n");
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  std::filesystem::create_directories(argv[2]);
  WriteBitmaps(argv[1]);
  WriteSettings(argv[2]);
  return 0;
}
