// The sky picture's way into the texel buffers and the texture, the frame-rate
// ceiling it sets, the pixel-format report, and a start-up that has no picture.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Form1.h"
#include "Settings.h"
#include "TestSupport.h"
#include "Texels.h"
#include "UserDirs.h"

namespace {

// What FirstWrongTexel expects wherever a texel has no pixel behind it. Code never yields it for
// coordinates below 2048, because its blue is then at most 0x40 | 7 | (7 << 3) = 0x7F, so fill and
// picture cannot be confused.
constexpr TColor kWhite = RGB(255, 255, 255);

// Every pixel of a picture up to 2048 wide tells where it is, and none is white.
TColor Code(int x, int y) { return RGB(x & 0xFF, y & 0xFF, 0x40 | (x >> 8) | ((y >> 8) << 3)); }

// Writes a settings file that differs between cases only in its frame rate. The centre stays at 0,
// 0 from the value-initialisation, and the window is small and not full screen. The last line
// calls the overload that takes a path and a whole record, not this function again.
void WriteSettings(const TempDir& dir, std::uint8_t frPerSec) {
  TSettings s{};
  s.FrPerSec = frPerSec;
  s.Dfi = 5;
  s.FullScr = 0;
  s.WinLeft = 0;
  s.WinTop = 0;
  s.WinWidth = 200;
  s.WinHeight = 150;
  WriteSettings(dir / kSettingsFileName, s);
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool AllZero(const std::uint8_t* bytes, std::size_t size) {
  return std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; });
}

// The first texel that differs from what the picture says, or "" when none does.
std::string FirstWrongTexel(const std::uint8_t* texels, int n, int width, int height) {
  for (int x = 0; x < n; ++x) {
    for (int y = 0; y < n; ++y) {
      const TColor want = x < width && y < height ? Code(x, y) : kWhite;
      // The buffer is ordered by column, then row, three bytes a texel: with n = 512, pixel (3, 7)
      // starts at (3 * 512 + 7) * 3 = 4629. The cast makes the product std::size_t instead of int.
      const std::uint8_t* t = texels + (static_cast<std::size_t>(x) * n + y) * 3;
      const TColor got = RGB(t[0], t[1], t[2]);
      if (got != want) {
        return "texel " + std::to_string(x) + "," + std::to_string(y) + " is " +
               std::to_string(got) + ", not " + std::to_string(want);
      }
    }
  }
  return "";
}

}  // namespace

TEST(SkyTexels, APixelLandsAtItsColumnAndRowInRedGreenBlue) {
  TempDir dir;
  // The marked pixels sit off the diagonal and in opposite corners, so swapped axes, a picture
  // read upside down or blue and red exchanged would each move or change a value checked below.
  WriteBmp24(dir / "Sky.bmp", 512, 512, [](int x, int y) {
    if (x == 3 && y == 7) return RGB(10, 20, 30);
    if (x == 511 && y == 0) return RGB(40, 50, 60);  // top right
    if (x == 0 && y == 511) return RGB(70, 80, 90);  // bottom left
    return RGB(1, 2, 3);
  });
  FormHarness harness(dir.path());
  TForm1& form = harness.Create();
  ASSERT_TRUE(harness.reports.empty());
  const auto bytesAt = [&](std::size_t at) {
    return std::vector<int>(form.Tex512 + at, form.Tex512 + at + 3);
  };
  EXPECT_EQ(bytesAt(std::size_t{3 * 512 + 7} * 3), (std::vector<int>{10, 20, 30}));
  // The mirrored position, column 7 and row 3, must hold the background. A row-first copy would
  // put 10, 20, 30 here.
  EXPECT_EQ(bytesAt(std::size_t{7 * 512 + 3} * 3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(bytesAt(std::size_t{511 * 512 + 0} * 3), (std::vector<int>{40, 50, 60}));
  EXPECT_EQ(bytesAt(std::size_t{0 * 512 + 511} * 3), (std::vector<int>{70, 80, 90}));
  EXPECT_EQ(bytesAt(0), (std::vector<int>{1, 2, 3}));
}

// The copy walks tiles of 32 pixels; a side that is not a whole number of tiles
// must stop at the buffer's end. The buffer sits in a larger block whose tail
// would catch a stray write.
TEST(SkyTexels, ASideOfAnyLengthFillsExactlyItsBuffer) {
  TempDir dir;
  WriteBmp24(dir / "Sky.bmp", 40, 20, Code);
  TBitmap sky;
  sky.LoadFromFile(dir / "Sky.bmp");
  constexpr std::uint8_t kUntouched = 0xA5;
  const auto untouched = [](std::uint8_t b) { return b == kUntouched; };
  // Sides below one tile, exactly one tile, one texel more, and three tiles with 4 left over (100
  // = 3 * 32 + 4). The picture is 40 by 20, so from 31 up the white fill below it is checked as
  // well, and at 100 also the fill to its right.
  for (const int n : {1, 31, 32, 33, 100}) {
    SCOPED_TRACE("side " + std::to_string(n));
    const std::size_t size = static_cast<std::size_t>(n) * n * 3;
    // Large enough to take a copy that wrongly finished its last tiles: for n = 1 the buffer
    // proper is 3 bytes and the block 33 * 33 * 3 = 3267. Such a write then fails the check on the
    // tail instead of corrupting the heap.
    std::vector<std::uint8_t> block(static_cast<std::size_t>(n + 32) * (n + 32) * 3, kUntouched);
    CopyTexels(sky, block.data(), n);
    EXPECT_EQ(FirstWrongTexel(block.data(), n, 40, 20), "");
    EXPECT_TRUE(std::all_of(block.begin() + size, block.end(), untouched))
        << "written past the buffer";
  }
}

// One picture and what it must lead to. The name becomes part of the test's name, so it has to be
// unique and made of letters, digits or underscores.
struct SkySize {
  const char* name;
  int width, height;
  int texture;  // the side of the texture it makes
  int ceiling;  // the most frames a second
};

class SkySizes : public testing::TestWithParam<SkySize> {};

TEST_P(SkySizes, FillOneBufferAndTheTextureAndSetTheCeiling) {
  const SkySize& c = GetParam();
  TempDir dir;
  WriteBmp24(dir / "Sky.bmp", c.width, c.height, Code);
  FormHarness harness(dir.path());
  TForm1& form = harness.Create();
  ASSERT_TRUE(harness.reports.empty());

  const bool small = c.texture == 512;
  // The picture goes to one of two buffers, and the other must stay zero. The zero check spans
  // that whole buffer only as long as both members are arrays, since sizeof a pointer would cover
  // just a few bytes.
  const std::uint8_t* filled = small ? form.Tex512 : form.Tex1024;
  EXPECT_EQ(FirstWrongTexel(filled, c.texture, c.width, c.height), "");
  EXPECT_TRUE(small ? AllZero(form.Tex1024, sizeof form.Tex1024)
                    : AllZero(form.Tex512, sizeof form.Tex512));
  EXPECT_EQ(form.spFrPerSec->MaxValue(), c.ceiling);
  // The log gives the picture's width, not the texture's side: the 1000-pixel picture logs 1000
  // although its texture is 1024.
  EXPECT_TRUE(Contains(LogMessages(dir / "!log"), "текстура " + std::to_string(c.width)));

  ASSERT_NE(form.hrc, nullptr);
  // The queries below read the current context's state, so the form's own context has to be
  // current first. It is released again after the last GL call.
  ASSERT_TRUE(wglMakeCurrent(form.Canvas->Handle, form.hrc));
  GLint width = 0, height = 0, internal = 0, mag = 0, min = 0, env = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
  EXPECT_EQ(width, c.texture);
  EXPECT_EQ(height, c.texture);
  EXPECT_EQ(internal, GL_RGBA);
  EXPECT_EQ(mag, GL_NEAREST);
  // GL's default minifying filter needs mipmaps; with only level 0 loaded, the texture would be
  // incomplete and not be applied.
  EXPECT_EQ(min, GL_NEAREST);
  EXPECT_EQ(env, GL_DECAL);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  std::vector<std::uint8_t> texture(static_cast<std::size_t>(c.texture) * c.texture * 3);
  // Rows are read back without padding, to match the buffer byte for byte. The default alignment
  // of 4 would pad any side whose three-byte rows are not a multiple of 4.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texture.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  wglMakeCurrent(nullptr, nullptr);
  // Equal bytes also fix the orientation: the buffer is column-first, so a row of the texture
  // holds a column of the picture.
  EXPECT_TRUE(std::memcmp(texture.data(), filled, texture.size()) == 0)
      << "the texture does not hold the texels";
}

INSTANTIATE_TEST_SUITE_P(
    Sky, SkySizes,
    testing::Values(SkySize{"Sky512", 512, 512, 512, 40}, SkySize{"Sky1024", 1024, 1024, 1024, 20},
                    SkySize{"Sky1000IsWhitePastItsEdges", 1000, 1000, 1024, 20},
                    SkySize{"Sky2048GivesItsTopLeft", 2048, 2048, 1024, 20},
                    SkySize{"Sky512x300IsWhiteBelow", 512, 300, 512, 40}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SkyFrameRate, TheSavedRateIsKeptBetweenOneAndTheCeiling) {
  // The sky's width picks the ceiling, 40 for 512 and 20 for 16, and a saved 0 is raised to 1. A
  // saved 252 is what -4 becomes in a byte, so it ends at the ceiling, not at 1.
  const struct {
    int skyWidth;
    std::uint8_t saved;
    std::uint8_t kept;
  } cases[] = {
      {512, 0, 1},    {512, 7, 7},  {512, 40, 40}, {512, 41, 40},
      {512, 252, 40},  // a negative entry, saved as a byte
      {16, 0, 1},     {16, 20, 20}, {16, 21, 20},  {16, 252, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("sky " + std::to_string(c.skyWidth) + " wide, saved " + std::to_string(c.saved));
    TempDir dir;
    WriteBmp24(dir / "Sky.bmp", c.skyWidth, 1, [](int, int) { return RGB(9, 9, 9); });
    WriteSettings(dir, c.saved);
    FormHarness harness(dir.path());
    TForm1& form = harness.Create();
    ASSERT_TRUE(harness.reports.empty());
    EXPECT_EQ(form.Cfg.FrPerSec, c.kept);
    // Whole milliseconds, rounded down: 7 frames a second give 142, 40 give 25.
    EXPECT_EQ(form.Timer1->Interval(), 1000u / c.kept);
  }
}

TEST(SkyMissing, StartUpIsReportedAndGoesNoFurther) {
  const struct {
    const char* name;
    const char* bytes;  // null: no file at all
    const char* report;
  } cases[] = {
      {"missing", nullptr, nullptr},
      {"not a bitmap", "GIF89a and then some bytes that make no picture",
       "Bitmap image is not valid."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.bytes) WriteFile(dir / "Sky.bmp", c.bytes);
    // The text for a missing file contains the temporary directory's path, so it can only be put
    // together here.
    const std::string report = c.report ? c.report : "Cannot open file " + (dir / "Sky.bmp") + ".";
    {
      FormHarness harness(dir.path());
      TForm1& form = harness.Create();
      EXPECT_EQ(harness.reports, std::vector<std::string>{report});
      EXPECT_EQ(form.hrc, nullptr);
      EXPECT_FALSE(form.Timer1->Enabled());
      form.Show();
      // Gives the shown window time to paint and a timer time to fire, so that a frame drawn in
      // spite of the failure would show in the alpha value.
      RunEventsFor(50);
      EXPECT_EQ(form.AlphaBlendValue(), 0) << "a frame was drawn";
      harness.Destroy();
      EXPECT_EQ(harness.reports.size(), 1u);
    }
    // A folder with neither the picture nor the settings file is none of the
    // program's: its log is in the user's state folder.
    const std::string logDir = c.bytes ? dir.path() : StateHome() + "/skyturn";
    const auto log = LogMessages(logDir + "/!log");
    // The log is read before this, as it may lie in the folder removed here. Both folders are
    // outside the temporary directory and would otherwise remain for later tests.
    std::filesystem::remove_all(StateHome() + "/skyturn");
    std::filesystem::remove_all(ConfigHome() + "/skyturn");
    EXPECT_TRUE(Contains(log, "form create. настройка OGL"));
    EXPECT_FALSE(Contains(log, "form create. загружено, нач значения"));
    EXPECT_FALSE(Contains(log, "form create. все"));
    EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                             [](const std::string& l) { return l.starts_with("текстура"); }));
    EXPECT_EQ(log.back(), "form destroy. все");
  }
}

TEST(PixelFormatReport, DescribesTheRequestInFiftyEightLines) {
  // Lines 2 to 58, one a line; the first holds the chosen format's number.
  std::vector<std::string> expected;
  std::istringstream fixture(ReadFile(FIXTURES_DIR "/pixel-format-report.txt"));
  for (std::string line; std::getline(fixture, line);) expected.push_back(line);
  ASSERT_EQ(expected.size(), 57u);
  // Checks the fixture itself: its blank lines count as report lines, and an editor that strips
  // them would shift the comparison.
  ASSERT_EQ(std::count(expected.begin(), expected.end(), ""), 9);

  TempDir dir;
  WriteBmp24(dir / "Sky.bmp", 512, 1, [](int, int) { return RGB(9, 9, 9); });
  {
    FormHarness harness(dir.path());
    harness.Create();
    ASSERT_TRUE(harness.reports.empty());
  }
  const auto log = LogMessages(dir / "!log");
  const auto first = std::find_if(
      log.begin(), log.end(), [](const std::string& l) { return l.starts_with("nPixelFormat"); });
  ASSERT_NE(first, log.end());
  // Needed before first[-1] is read.
  ASSERT_GT(first, log.begin());
  EXPECT_EQ(first[-1], "form create. загружено, нач значения");
  // The number depends on the GL driver, so only its form is checked: positive, without a leading
  // zero.
  EXPECT_TRUE(std::regex_match(*first, std::regex(R"(nPixelFormat \.{18} = [1-9][0-9]*)")))
      << *first;
  // The 58 report lines and the one after them, which first[58] reads.
  ASSERT_GE(log.end() - first, 59);
  EXPECT_EQ(std::vector<std::string>(first + 1, first + 58), expected);
  EXPECT_EQ(first[58], "form create. настроено, загрузка текстуры");
}
