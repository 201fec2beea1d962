// Loading BMP files of every common kind into TBitmap, and refusing files that are
// no bitmap without crashing or allocating for a size the file cannot hold.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "SysUtils.h"
#include "TestSupport.h"

namespace {

// Writes BMP files into temporary folders, or takes them from a separately configured suite, and
// checks what TBitmap makes of them. A Format drives the encoding: Encode sets the size and
// palette, Pixels produces plain rows or run-length codes, and IndexAt gives the colour at each
// point both for the file and for the expected result. LoadError turns the outcome of a load into
// one string, so a refusal, a wrong exception and an unwanted success are compared alike. The
// suite tests skip themselves when the suite's folder is not there.
const std::string kNotValid = "Bitmap image is not valid";

// A file header and a 40-byte info header, the palette, then the pixel data.
std::string Bmp(int width, int height, int bits, int compression,
                const std::vector<TColor>& palette, const std::string& pixels) {
  // The size goes in as given and need not match the pixel data: the tests of invalid files pass
  // zero, negative and huge sizes through here.
  return BmpFile({.width = width,
                  .height = height,
                  .bits = bits,
                  .compression = static_cast<std::uint32_t>(compression),
                  .palette = palette},
                 pixels);
}

constexpr int kBiRgb = 0;
constexpr int kBiRle8 = 1;

// A small picture that is neither symmetric nor a multiple of 4 wide, in colours
// that 5 bits a channel hold exactly, so every format can store it as it is.
constexpr int kW = 13;
// At 24 bits a row takes 39 bytes and is padded to 40, at 8 bits 13 are padded to 16, so a reader
// that forgets the padding shifts the rows.
constexpr int kH = 7;
// Each channel is a multiple of 8 below 32. In 5 bits 24 becomes 3 and comes back as 24, even from
// a reader that fills the low bits with the top ones, as 3 >> 2 is 0; 248 would come back from it
// as 255.
const std::vector<TColor> kPalette = {RGB(24, 0, 0), RGB(0, 24, 8), RGB(8, 16, 24), RGB(16, 8, 0)};

// For the indexed formats `colours` must fit the bits, so at most 2 at 1 bit, and it may never
// exceed the size of kPalette.
struct Format {
  const char* name;
  int bits;
  int compression;
  // Stored as a negative height. Rle8Pixels writes the bottom row first whatever this says, so a
  // run-length format must leave it false.
  bool topDown;
  int colours;  // how many of the palette's colours the picture uses
};

// Blocks of three pixels that move on by one colour a row: with 4 colours row 0 is 0001112223330
// and row 1 is 1112223330001. A mirrored, flipped or shifted picture therefore differs.
int IndexAt(const Format& f, int x, int y) { return (x / 3 + y) % f.colours; }

// The picture run-length encoded: even rows as runs, odd rows in absolute mode
// (padded to a 16-bit word).
std::string Rle8Pixels(const Format& f) {
  std::string out;
  for (int row = 0; row < kH; ++row) {
    // The file holds the bottom row first: row 0 of the data is y = 6 and row 6 is y = 0.
    const int y = kH - 1 - row;
    if (y % 2 == 0) {
      for (int x = 0; x < kW;) {
        int run = 1;
        while (x + run < kW && IndexAt(f, x + run, y) == IndexAt(f, x, y)) ++run;
        // A count, then the index: y = 0 with 4 colours gives 3 0, 3 1, 3 2, 3 3, 1 0. The count
        // has to stay within one byte, which the width of 13 ensures, and a count of 0 would start
        // an escape.
        out.push_back(static_cast<char>(run));
        out.push_back(static_cast<char>(IndexAt(f, x, y)));
        x += run;
      }
    } else {
      // A zero followed by a count of 3 or more announces that many plain indices; 0, 1 and 2
      // there are the codes for end of line, end of bitmap and a jump, so kW must not drop below
      // 3.
      out.push_back(0);
      out.push_back(static_cast<char>(kW));
      for (int x = 0; x < kW; ++x) out.push_back(static_cast<char>(IndexAt(f, x, y)));
      if (kW % 2) out.push_back(0);
    }
    // The length is given because the literal, taken as a C string, would end at its first zero
    // and append nothing.
    out.append("\0\0", 2);  // end of line
  }
  out.append("\0\1", 2);  // end of bitmap
  return out;
}

// The pixel data of the picture in the format.
std::string Pixels(const Format& f) {
  if (f.compression == kBiRle8) return Rle8Pixels(f);
  // The sign of the height sets the row order here and goes into the header in Encode; the two
  // must agree, or the picture would be read upside down.
  return BmpRows({.width = kW, .height = f.topDown ? -kH : kH, .bits = f.bits},
                 [&](int x, int y) -> std::uint32_t {
                   const TColor c = kPalette[IndexAt(f, x, y)];
                   switch (f.bits) {
                     case 32:
                     case 24: return BmpRgb(c);
                     case 16: {  // 5 bits a channel
                       // TColor keeps red in the low byte while the 16-bit pixel has it on top:
                       // RGB(8, 16, 24) gives 1, 2 and 3, packed as 1 << 10 | 2 << 5 | 3 = 1091.
                       const std::uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
                       return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
                     }
                     default: return static_cast<std::uint32_t>(IndexAt(f, x, y));
                   }
                 });
}

std::string Encode(const Format& f) {
  // Only indexed files carry a palette, cut to the colours in use because 1 bit can address just
  // two.
  const bool indexed = f.bits <= 8;
  return Bmp(kW, f.topDown ? -kH : kH, f.bits, f.compression,
             indexed ? std::vector<TColor>(kPalette.begin(), kPalette.begin() + f.colours)
                     : std::vector<TColor>{},
             Pixels(f));
}

// The message of the E that loading `name` raises, or why there is none.
template <class E>
std::string LoadError(const std::string& name) {
  TBitmap bmp;
  try {
    bmp.LoadFromFile(name);
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    // The prefix keeps an exception of the wrong type from passing when its text happens to be the
    // expected one.
    return std::string("another exception: ") + e.what();
  }
  return "loaded " + std::to_string(bmp.Width()) + " x " + std::to_string(bmp.Height());
}

}  // namespace

TEST(BitmapPixels, RedIsTheLowestByte) {
  TempDir dir;
  WriteBmp24(dir / "a.bmp", 3, 2, [](int x, int y) {
    return x == 2 && y == 1 ? RGB(0x12, 0x34, 0x56) : RGB(0xFE, 0xDC, 0xBA);
  });
  TBitmap bmp;
  bmp.LoadFromFile(dir / "a.bmp");
  EXPECT_EQ(bmp.Width(), 3);
  EXPECT_EQ(bmp.Height(), 2);
  // Red 0x12 ends up lowest and blue 0x56 third; swapped channels would read 0x123456. The odd
  // pixel is in the bottom right corner, so a flipped picture is noticed too.
  EXPECT_EQ(bmp.Pixel(2, 1), 0x563412u);
  EXPECT_EQ(bmp.Pixel(0, 0), 0xBADCFEu);
}

// The sky's pixels are freed once copied; its size is still asked for.
TEST(BitmapPixels, FreedPixelsReadInvalidAndTheSizeStays) {
  TempDir dir;
  WriteBmp24(dir / "a.bmp", 3, 2, [](int, int) { return RGB(1, 2, 3); });
  TBitmap bmp;
  bmp.LoadFromFile(dir / "a.bmp");
  bmp.FreeImage();
  EXPECT_EQ(bmp.Width(), 3);
  EXPECT_EQ(bmp.Height(), 2);
  // Both points lie within the size still reported, so the size alone cannot tell whether a pixel
  // may be read.
  EXPECT_EQ(bmp.Pixel(0, 0), clInvalid);
  EXPECT_EQ(bmp.Pixel(2, 1), clInvalid);
}

TEST(BitmapPixels, ReadsOutsideThePictureAreInvalid) {
  TBitmap empty;
  EXPECT_EQ(empty.Pixel(0, 0), clInvalid);

  TempDir dir;
  WriteBmp24(dir / "a.bmp", 4, 3, [](int, int) { return RGB(1, 2, 3); });
  TBitmap bmp;
  bmp.LoadFromFile(dir / "a.bmp");
  // All bits set can never equal a colour, whose top byte is zero; the suite test at the end
  // relies on this.
  EXPECT_EQ(clInvalid, 0xFFFFFFFFu);
  // The last entry is the far corner, which is inside: it shows that the limits are not one too
  // tight.
  const int outside[][2] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {4, 3}, {1000, 1000}, {3, 2}};
  for (const auto& at : outside) {
    SCOPED_TRACE(std::to_string(at[0]) + "," + std::to_string(at[1]));
    const bool inside = at[0] == 3 && at[1] == 2;
    EXPECT_EQ(bmp.Pixel(at[0], at[1]), inside ? RGB(1, 2, 3) : clInvalid);
  }
}

class BitmapFormats : public testing::TestWithParam<Format> {};

TEST_P(BitmapFormats, GiveTheSamePixelsAsTwentyFourBits) {
  const Format& f = GetParam();
  TempDir dir;
  WriteFile(dir / "a.bmp", Encode(f));
  WriteBmp24(dir / "ref.bmp", kW, kH, [&](int x, int y) { return kPalette[IndexAt(f, x, y)]; });
  TBitmap bmp, ref;
  bmp.LoadFromFile(dir / "a.bmp");
  ref.LoadFromFile(dir / "ref.bmp");
  ASSERT_EQ(bmp.Width(), kW);
  ASSERT_EQ(bmp.Height(), kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      ASSERT_EQ(bmp.Pixel(x, y), ref.Pixel(x, y)) << "at " << x << "," << y;
      // Comparing the two files alone would miss a mistake made in reading both, such as swapped
      // axes, so the reference is held against the palette as well.
      ASSERT_EQ(ref.Pixel(x, y), kPalette[IndexAt(f, x, y)]) << "at " << x << "," << y;
    }
  }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Bitmap, BitmapFormats,
                         testing::Values(Format{"Bits24", 24, kBiRgb, false, 4},
                                         Format{"Bits24TopDown", 24, kBiRgb, true, 4},
                                         Format{"Bits32", 32, kBiRgb, false, 4},
                                         Format{"Bits16", 16, kBiRgb, false, 4},
                                         Format{"Palette8", 8, kBiRgb, false, 4},
                                         Format{"Palette8TopDown", 8, kBiRgb, true, 4},
                                         Format{"Palette4", 4, kBiRgb, false, 4},
                                         Format{"Palette1", 1, kBiRgb, false, 2},
                                         Format{"Rle8", 8, kBiRle8, false, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapErrors, AMissingFileCannotBeOpened) {
  TempDir dir;
  EXPECT_EQ(LoadError<EFOpenError>(dir / "Sky.bmp"), "Cannot open file " + (dir / "Sky.bmp"));
  // A folder exists and Linux lets it be opened for reading, so a successful open is not enough to
  // accept a name.
  std::filesystem::create_directory(dir / "folder.bmp");
  EXPECT_EQ(LoadError<EFOpenError>(dir / "folder.bmp"), "Cannot open file " + (dir / "folder.bmp"));
}

// A file name is the file system's bytes: UTF-8 as a rule, but any bytes will do.
TEST(BitmapNames, LoadsFromAFolderOfAnyName) {
  TempDir dir;
  // The last name is not valid UTF-8: a path converted to Unicode text and back would lose its
  // byte 0xE9 and no longer find the folder.
  for (const std::string folder : {"Загрузки/Моё небо", "Café", "Caf\xE9"}) {
    SCOPED_TRACE(folder);
    std::filesystem::create_directories(dir / folder);
    const std::string name = dir / (folder + "/Sky.bmp");
    WriteBmp24(name, 3, 2, [](int x, int y) { return RGB(x, y, 7); });
    TBitmap bmp;
    bmp.LoadFromFile(name);
    EXPECT_EQ(bmp.Width(), 3);
    EXPECT_EQ(bmp.Pixel(2, 1), RGB(2, 1, 7));
    const std::string missing = dir / (folder + "/Нет.bmp");
    try {
      bmp.LoadFromFile(missing);
      // Without this a load that wrongly succeeds would skip the checks in the handler and pass.
      ADD_FAILURE() << "a missing file loaded";
    } catch (const EFOpenError& e) {
      EXPECT_EQ(e.what(), "Cannot open file " + missing);
      EXPECT_EQ(e.FileName(), missing) << "the name is told apart from the text";
    }
  }
}

// Only a regular file is read, links to one included: a FIFO is refused without
// waiting for a writer, and a device such as /dev/zero without reading from it.
TEST(BitmapErrors, OnlyARegularFileIsOpened) {
  using namespace std::chrono_literals;
  TempDir dir;
  const Format bits24{"", 24, kBiRgb, false, 4};
  WriteFile(dir / "real.bmp", Encode(bits24));
  ASSERT_EQ(::mkfifo((dir / "fifo.bmp").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.bmp").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir / "null.bmp").c_str()), 0);
  // The relative target is looked up in the link's own folder, whatever the working directory is.
  ASSERT_EQ(::symlink("real.bmp", (dir / "link.bmp").c_str()), 0);
  const struct {
    const char* name;
    std::string error;  // empty: it loads
  } cases[] = {
      {"fifo.bmp", "Cannot open file " + (dir / "fifo.bmp")},
      {"zero.bmp", "Cannot open file " + (dir / "zero.bmp")},
      {"null.bmp", "Cannot open file " + (dir / "null.bmp")},
      {"link.bmp", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening a FIFO to read can block until a writer comes, so the load runs on its own thread.
    // The async policy is needed: a deferred call would run only inside get(), with no time limit.
    auto load =
        std::async(std::launch::async, [&] { return LoadError<EFOpenError>(dir / c.name); });
    // The failure must not end the test here: the blocked thread has to be released first, as
    // get() and the future's destructor both wait for it.
    if (load.wait_for(5s) == std::future_status::timeout) {
      ADD_FAILURE() << "the load waits for a writer";
      ::close(::open((dir / c.name).c_str(), O_WRONLY | O_NONBLOCK));  // lets it go
    }
    const std::string result = load.get();
    if (c.error.empty()) {
      EXPECT_EQ(result.rfind("loaded ", 0), 0u) << result;
    } else {
      EXPECT_EQ(result, c.error);
    }
  }
}

// A file of /proc says it holds nothing and gives bytes without end (pagemap,
// 8 bytes for every page the process could map): reading stops past the largest
// picture the program shows.
TEST(BitmapErrors, AFileWhoseSizeSaysNothingIsReadNoFurtherThanAPicture) {
  TempDir dir;
  ASSERT_EQ(::symlink("/proc/self/pagemap", (dir / "Sky.bmp").c_str()), 0);
  EXPECT_EQ(LoadError<EInvalidGraphic>(dir / "Sky.bmp"), kNotValid);
}

TEST(BitmapErrors, FilesThatAreNoBitmapAreNotValid) {
  const Format bits24{"", 24, kBiRgb, false, 4};
  // The headers take 14 + 40 = 54 bytes and the seven padded rows 280. Cutting at 54 leaves no
  // pixels, at 30 a broken info header, and at half, 167 bytes, only some of the rows.
  const std::string good = Encode(bits24);
  QByteArray png;
  QBuffer pngFile(&png);
  pngFile.open(QIODevice::WriteOnly);
  // The pixels are left unset, as they do not matter: Qt could decode this file, yet it must be
  // refused for not being a BMP.
  ASSERT_TRUE(QImage(kW, kH, QImage::Format_RGB32).save(&pngFile, "PNG"));
  // 100000 x 100000 at 24 bits would need 30,000,000,000 bytes, more than 32 bits can count. A
  // negative height alone is legal and means top-down; a negative width is not.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"two bytes", "BM"},
      {"garbage", std::string(200, '\x5a')},
      {"text", "This is not a picture, only some text that happens to be long enough."},
      {"png renamed", png.toStdString()},
      {"header only", good.substr(0, 54)},
      {"header cut short", good.substr(0, 30)},
      {"pixels cut short", good.substr(0, good.size() / 2)},
      {"100000 x 100000, 24 bits", Bmp(100000, 100000, 24, kBiRgb, {}, std::string(64, '\0'))},
      {"100000 x 100000, RLE8", Bmp(100000, 100000, 8, kBiRle8, kPalette, std::string("\0\1", 2))},
      {"100000 x -100000", Bmp(100000, -100000, 24, kBiRgb, {}, std::string(64, '\0'))},
      {"zero width", Bmp(0, 7, 24, kBiRgb, {}, std::string(64, '\0'))},
      {"zero height", Bmp(13, 0, 24, kBiRgb, {}, std::string(64, '\0'))},
      {"negative width", Bmp(-13, 7, 24, kBiRgb, {}, Pixels(bits24))},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "Sky.bmp", c.bytes);
    EXPECT_EQ(LoadError<EInvalidGraphic>(dir / "Sky.bmp"), kNotValid);
  }
}

namespace {

std::string Suite(const std::string& folder) { return std::string(BMPSUITE_DIR) + "/" + folder; }

std::vector<std::string> SuiteFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Suite(folder))) {
    if (entry.path().extension() == ".bmp") names.push_back(entry.path().string());
  }
  // Directory order is unspecified; sorting keeps the order of failures the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

// Why the suite's files cannot be read, or "" when they can; they are never part
// of the project.
std::string NoSuite() {
  if (std::string(BMPSUITE_DIR).empty()) return "no BMP suite was given";
  // Only g is looked for. A missing b or q makes SuiteFiles throw, which fails the test instead of
  // skipping it.
  if (!std::filesystem::is_directory(Suite("g"))) return "no BMP suite at " + Suite("");
  return "";
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would go on.
#define SKIP_WITHOUT_SUITE()                                                              \
  if (const std::string why = NoSuite(); !why.empty()) {                                  \
    GTEST_SKIP() << why << ": configure with -DSKYTURN_BMPSUITE_DIR=<the folder holding " \
                 << "the suite's g, q and b folders>";                                    \
  }

}  // namespace

TEST(BitmapSuite, EveryGoodFileLoads) {
  SKIP_WITHOUT_SUITE();
  const auto files = SuiteFiles("g");
  // Keeps a nearly empty folder from passing without having tested much.
  EXPECT_GE(files.size(), 20u);
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    TBitmap bmp;
    EXPECT_NO_THROW(bmp.LoadFromFile(name));
    EXPECT_GE(bmp.Width(), 124);
    EXPECT_GE(bmp.Height(), 32);
  }
}

TEST(BitmapSuite, GoodFilesOfOnePictureAgree) {
  SKIP_WITHOUT_SUITE();
  // Each group holds one picture in different encodings.
  const std::vector<std::vector<std::string>> groups = {
      {"rgb24", "rgb24pal", "rgb32", "rgb32bf", "rgb32bfdef"},
      {"pal8", "pal8-0", "pal8os2", "pal8rle", "pal8topdown", "pal8v4", "pal8v5"},
      {"pal4", "pal4rle"},
  };
  for (const auto& group : groups) {
    TBitmap ref;
    ref.LoadFromFile(Suite("g/" + group[0] + ".bmp"));
    for (const std::string& other : group) {
      SCOPED_TRACE(other);
      TBitmap bmp;
      bmp.LoadFromFile(Suite("g/" + other + ".bmp"));
      ASSERT_EQ(bmp.Width(), 127);
      ASSERT_EQ(bmp.Height(), 64);
      for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 127; ++x) ASSERT_EQ(bmp.Pixel(x, y), ref.Pixel(x, y)) << x << "," << y;
      }
    }
  }
  // A few pixels as another decoder reads them.
  TBitmap rgb24, pal8;
  rgb24.LoadFromFile(Suite("g/rgb24.bmp"));
  pal8.LoadFromFile(Suite("g/pal8.bmp"));
  // The groups show only that files agree with one another. Fixed values catch a mistake common to
  // all: with the rows flipped, the red at (0, 0) would read black.
  EXPECT_EQ(rgb24.Pixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(rgb24.Pixel(126, 0), RGB(159, 159, 189));
  EXPECT_EQ(rgb24.Pixel(0, 63), RGB(0, 0, 0));
  EXPECT_EQ(rgb24.Pixel(126, 63), RGB(96, 96, 126));
  EXPECT_EQ(rgb24.Pixel(64, 32), RGB(255, 255, 255));
  EXPECT_EQ(rgb24.Pixel(10, 50), RGB(53, 82, 82));
  EXPECT_EQ(pal8.Pixel(126, 0), RGB(153, 170, 204));
  EXPECT_EQ(pal8.Pixel(126, 63), RGB(102, 85, 102));
}

TEST(BitmapSuite, BadAndQuestionableFilesLoadOrAreNotValid) {
  SKIP_WITHOUT_SUITE();
  for (const char* folder : {"b", "q"}) {
    const auto files = SuiteFiles(folder);
    EXPECT_FALSE(files.empty());
    for (const std::string& name : files) {
      SCOPED_TRACE(name);
      TBitmap bmp;
      try {
        bmp.LoadFromFile(name);
      } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.what(), kNotValid);
        continue;
      }
      // A picture that loads can be read everywhere (the sanitizer build watches).
      ASSERT_GT(bmp.Width(), 0);
      ASSERT_GT(bmp.Height(), 0);
      // One clInvalid among the pixels sets the top byte of the combined value, while colours
      // leave it zero, so a single check after the loops covers the whole picture.
      TColor all = 0;
      for (int y = 0; y < bmp.Height(); ++y) {
        for (int x = 0; x < bmp.Width(); ++x) all |= bmp.Pixel(x, y);
      }
      EXPECT_EQ(all >> 24, 0u) << "a pixel inside the picture read as invalid";
    }
  }
}
