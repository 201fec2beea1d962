// make_sky: writes the default sky picture that skyturn shows when nobody supplied one.
//
// Usage: make_sky OUTPUT.bmp [SIZE]
//        make_sky --icon OUTPUT.png [SIZE]
//        make_sky --svg OUTPUT.svg
//
// The picture is a SIZE x SIZE (default 1024) 24-bit uncompressed BMP of a night sky: a dark
// blue-black background, a faint mottled Milky Way band with dust lanes, and stars whose counts
// grow with faintness the way real star counts do. Everything comes from one fixed seed, so a
// given SIZE always gives the same bytes. An existing OUTPUT is never replaced: it may be a
// picture the user chose, and the build runs this tool every time.
//
// With --icon it writes the program's icon instead: the middle of the same sky in a disc with a
// pale rim, as a SIZE x SIZE (default 256) RGBA PNG, drawn for its pixels up to 64; with --svg
// the same design as a scalable SVG picture.
//
// The sky is rendered in linear light (floating point, additive) and encoded to sRGB at the end:
// noise and random numbers in Noise, the diffuse light in MilkyWay, the stars in Stars, the
// whole sky in Sky; the files in Bmp and Png; the icon's design in Icon. This file is the
// command line.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Bmp.h"
#include "Icon.h"
#include "Sky.h"

namespace {

constexpr int kDefaultSize = 1024;
constexpr int kIconSize = 256;
constexpr int kMinSize = 16;
constexpr int kMaxSize = 8192;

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

bool ParseSize(std::string_view text, int& size) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, size);
  return ec == std::errc() && ptr == end && size >= kMinSize && size <= kMaxSize;
}

}  // namespace

// What to write: the sky picture, the icon at one size, or the scalable icon.
enum class Kind { Sky, Icon, ScalableIcon };

int main(int argc, char** argv) {
  Kind kind = Kind::Sky;
  if (argc > 1 && std::string_view(argv[1]) == "--icon") kind = Kind::Icon;
  if (argc > 1 && std::string_view(argv[1]) == "--svg") kind = Kind::ScalableIcon;
  if (kind != Kind::Sky) {
    --argc;
    ++argv;
  }
  int size = kind == Kind::Sky ? kDefaultSize : kIconSize;
  const int most = kind == Kind::ScalableIcon ? 2 : 3;
  if (argc < 2 || argc > most || (argc == 3 && !ParseSize(argv[2], size))) {
    std::fprintf(stderr,
                 "usage: make_sky OUTPUT.bmp [SIZE]\n       make_sky --icon OUTPUT.png [SIZE]\n"
                 "       make_sky --svg OUTPUT.svg\n"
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

  std::vector<std::uint8_t> bytes;
  switch (kind) {
    case Kind::Sky: bytes = EncodeBmp(RenderSky(size)); break;
    case Kind::Icon: bytes = MakeIcon(size); break;
    case Kind::ScalableIcon: {
      const std::string svg = MakeIconSvg();
      bytes.assign(svg.begin(), svg.end());
      break;
    }
  }
  if (!WriteNewFile(output, bytes)) {
    std::fprintf(stderr, "make_sky: cannot write %s\n", output.c_str());
    return 1;
  }
  if (kind == Kind::ScalableIcon) {
    std::printf("make_sky: wrote %s\n", output.c_str());
  } else {
    std::printf("make_sky: wrote %s (%dx%d)\n", output.c_str(), size, size);
  }
  return 0;
}
