// The text and number helpers: 8-bit counts and positions, the program's
// directory, number texts and truth-value texts in any locale, and the clamps.
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "Util/Util.h"

namespace {

// One row serves both helpers: count is what CharCount gives, n and position are the question to
// CharPosNth and its answer. Positions start at 1, so 0 is free to mean that there is no such
// occurrence.
struct CharCase {
  std::string s;
  char ch;
  std::uint8_t count;
  std::uint8_t n;
  std::uint8_t position;  // of the n-th ch
};

TEST(CharCountAndPosNth, CountAndFindTheNthOccurrence) {
  const CharCase cases[] = {
      {"", '\\', 0, 1, 0},
      {"abc", '\\', 0, 1, 0},
      {"a\\b\\c", '\\', 2, 1, 2},
      {"a\\b\\c", '\\', 2, 2, 4},
      {"a\\b\\c", '\\', 2, 0, 0},  // n = 0 is 0 although s holds ch
      {"a\\b\\c", '\\', 2, 3, 0},  // more than there are
      {"\\", '\\', 1, 1, 1},
      {"xxx", 'x', 3, 3, 3},
      {"\xE0\xE0\xFF", '\xFF', 1, 1, 3},  // bytes above 127 are characters too
  };
  for (const CharCase& c : cases) {
    SCOPED_TRACE("\"" + c.s + "\" n=" + std::to_string(c.n));
    EXPECT_EQ(CharCount(c.s, c.ch), c.count);
    EXPECT_EQ(CharPosNth(c.s, c.ch, c.n), c.position);
  }
}

TEST(CharCountAndPosNth, ScanOnlyTheLengthModulo256) {
  // 256 wraps to 0 in eight bits, so nothing is scanned, although each character matches.
  const std::string all256(256, 'x');  // length 0 as a byte
  EXPECT_EQ(CharCount(all256, 'x'), 0);
  EXPECT_EQ(CharPosNth(all256, 'x', 1), 0);

  // The longest text whose length still fits a byte: count and last position both reach 255
  // without wrapping.
  const std::string all255(255, 'x');
  EXPECT_EQ(CharCount(all255, 'x'), 255);
  EXPECT_EQ(CharPosNth(all255, 'x', 255), 255);

  // 260 characters scan as 4: of the separators at 3 and 200 only the first counts.
  std::string s(260, 'a');
  // Index 2 is position 3 and index 199 is position 200, since the helpers count from 1.
  s[2] = '\\';
  s[199] = '\\';
  EXPECT_EQ(CharCount(s, '\\'), 1);
  EXPECT_EQ(CharPosNth(s, '\\', 1), 3);
  // The second separator lies beyond the four scanned characters, so it is not found.
  EXPECT_EQ(CharPosNth(s, '\\', 2), 0);
}

// The separator itself stays in the result, and a path without one gives an empty text. It is
// passed in, so both path styles are tested on one system; the other slash is then an ordinary
// character, as in "a\b/c\d", which gives "a\b/" for '/'.
TEST(ProgramDir, IsThePathUpToItsLastSeparator) {
  const std::string longName = std::string(250, 'a');
  const struct {
    std::string path;
    char separator;
    std::string dir;
  } cases[] = {
      {"skyturn", '/', ""},
      {"", '/', ""},
      {"/", '/', "/"},
      {"/usr/local/bin/skyturn", '/', "/usr/local/bin/"},
      {"/usr/local/bin/skyturn", '\\', ""},
      {"./skyturn", '/', "./"},
      {"dir/", '/', "dir/"},
      {"C:\\Games\\Sky\\skyturn.exe", '\\', "C:\\Games\\Sky\\"},
      {"C:\\Games\\Sky\\skyturn.exe", '/', ""},
      {"a\\b/c\\d", '/', "a\\b/"},
      {longName + "/b", '/', longName + "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " with " + c.separator);
    EXPECT_EQ(ProgramDir(c.path, c.separator), c.dir);
  }
}

TEST(ProgramDir, HandlesPathsLongerThan255Characters) {
  // 5 + 150 + 1 + 150 + 1 = 307 characters. With the name added it is 314, which is 58 modulo 256:
  // a scan of that length would stop among the d's and give only "/tmp/".
  const std::string dir = "/tmp/" + std::string(150, 'd') + "/" + std::string(150, 'e') + "/";
  ASSERT_GT(dir.size(), 300u);
  EXPECT_EQ(ProgramDir(dir + "skyturn", '/'), dir);
  // 256 separators would count as none for the 8-bit helpers.
  std::string slashes;
  // The result is 512 characters long with its last separator at 511, so the expected directory is
  // everything except the final letter.
  for (int i = 0; i < 256; ++i) slashes += "/a";
  EXPECT_EQ(ProgramDir(slashes, '/'), slashes.substr(0, slashes.size() - 1));
}

// The helpers' texts are the same whatever the C library's locale. Qt sets it
// from the environment when it starts; Russian and German write a decimal comma,
// and Turkish upper-cases i to a letter outside ASCII.
struct Locale {
  const char* name;
  const char* half;  // 0.5 as the C library writes it there
};

// Runs each test under one locale of the list and puts the former one back afterwards. SetUp also
// proves that the locale took effect, as a test of the decimal comma would otherwise pass without
// meeting one.
class UnderLocale : public testing::TestWithParam<Locale> {
 protected:
  void SetUp() override {
    // A null name only asks for the current locale. The answer is copied at once, because a later
    // setlocale call may overwrite the C library's buffer.
    previous_ = std::setlocale(LC_ALL, nullptr);
    // setlocale gives null for a locale that is not installed. The failed assertion ends SetUp and
    // googletest then skips the test body, but still runs TearDown.
    ASSERT_NE(std::setlocale(LC_ALL, GetParam().name), nullptr)
        << GetParam().name << " is missing: scripts/install-deps.sh generates it";
    char half[8];
    std::snprintf(half, sizeof half, "%.1f", 0.5);
    ASSERT_STREQ(half, GetParam().half) << "the C library does not follow the locale";
  }
  // The locale belongs to the whole process, so later tests would inherit it. previous_ is filled
  // before either assertion in SetUp can fail, so there is a valid name to restore.
  void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

 private:
  std::string previous_;
};

// googletest finds this by the argument's type, so it has to stay in the namespace of Locale;
// without it, failures would show the struct as raw bytes.
void PrintTo(const Locale& locale, std::ostream* os) { *os << locale.name; }

const Locale kLocales[] = {
    {"C", "0.5"}, {"ru_RU.UTF-8", "0,5"}, {"de_DE.UTF-8", "0,5"}, {"tr_TR.UTF-8", "0,5"}};

// googletest accepts only letters, digits and underscores in a parameter's name, so "ru_RU.UTF-8"
// becomes "ru_RU_UTF_8". The names must also stay distinct after the replacement.
std::string LocaleName(const testing::TestParamInfo<Locale>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    // isalnum is undefined for negative values other than EOF, which a plain char may hold; hence
    // the cast.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// Empty classes that give each helper a suite name of its own; each suite needs its own
// instantiation below to run.
class NumStrInAnyLocale : public UnderLocale {};
class NumStrFmtInAnyLocale : public UnderLocale {};
class BoolStrInAnyLocale : public UnderLocale {};
INSTANTIATE_TEST_SUITE_P(Locales, NumStrInAnyLocale, testing::ValuesIn(kLocales), LocaleName);
INSTANTIATE_TEST_SUITE_P(Locales, NumStrFmtInAnyLocale, testing::ValuesIn(kLocales), LocaleName);
INSTANTIATE_TEST_SUITE_P(Locales, BoolStrInAnyLocale, testing::ValuesIn(kLocales), LocaleName);

// 4294967295 does not fit a signed 32-bit integer, and 1024 shows that no thousands separator is
// added in any of the locales.
TEST_P(NumStrInAnyLocale, IsTheBareWholeNumber) {
  const struct {
    double x;
    const char* text;
  } cases[] = {{512, "512"}, {0, "0"}, {4294967295.0, "4294967295"}, {1024, "1024"}, {-7, "-7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NumStr(c.x), c.text);
  }
}

// 0.0625 is exactly 1/16 in binary, a true half at the third decimal: rounding to even would give
// 0.062, not 0.063. The sign does not matter, as -0.0625 moves away from zero to -0.063.
TEST_P(NumStrFmtInAnyLocale, RoundsHalfAwayFromZeroAndPadsToTheWidth) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {1.17379, "1.174"},
      {0, "0.000"},
      {-0.5, "-0.500"},
      {3, "3.000"},
      {12.5, "12.500"},
      {0.0625, "0.063"},
      {-0.0625, "-0.063"},
      {0.1, "0.100"},
      {0.9995, "1.000"},
      {2.348, "2.348"},
      {0.0005, "0.001"},
      {99.9996, "100.000"},
      {0.83 * std::sqrt(8.0), "2.348"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NumStrFmt(5, 3, c.x), c.text);
  }
  EXPECT_EQ(NumStrFmt(8, 3, 1.5), "   1.500");  // padded on the left
  EXPECT_EQ(NumStrFmt(5, 3, -1), "-1.000");     // never cut
  // Another exact half, where rounding to even would give 2. With no decimals the point is left
  // out as well.
  EXPECT_EQ(NumStrFmt(0, 0, 2.5), "3");
}

// The text of the largest doubles with the most decimals the width allows.
TEST_P(NumStrFmtInAnyLocale, TakesAnyDoubleWithUpTo255Decimals) {
  const std::string zeros(255, '0');
  // The double nearest to 1e300 is not a power of ten. These are its exact digits, so a text that
  // stops at 17 significant digits and fills up with zeros would fail.
  const std::string exact1e300 =
      "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371"
      "3750804478640437044438328838781769425232353604305756447921847867069828483872009265758037"
      "3783023379478809005936895323497079994508111903896764088007465274278014249457925878882005"
      "6842838115669472196386865459400540160";
  EXPECT_EQ(NumStrFmt(0, 255, 1e300), exact1e300 + "." + zeros);
  EXPECT_EQ(NumStrFmt(0, 255, -1e300), "-" + exact1e300 + "." + zeros);
  const std::string max = NumStrFmt(0, 255, std::numeric_limits<double>::max());
  // 309 digits before the point, the point, and 255 decimals.
  EXPECT_EQ(max.size(), 309u + 1 + 255);
  EXPECT_EQ(max.substr(0, 20), "17976931348623157081");
  // The smallest positive double is about 4.9e-324: its first digit other than zero comes long
  // after the 255th decimal.
  EXPECT_EQ(NumStrFmt(0, 255, std::numeric_limits<double>::denorm_min()), "0." + zeros);
  // 2^-100 ends in a 5 at its hundredth decimal: a true half, rounded up.
  EXPECT_EQ(NumStrFmt(0, 99, std::ldexp(1.0, -100)),
            "0.000000000000000000000000000000788860905221011805411728565282786229673206435109"
            "023004770278930664063");
}

TEST_P(BoolStrInAnyLocale, DialectIsComparedIgnoringCase) {
  const struct {
    const char* dialect;
    const char* whenTrue;
    const char* whenFalse;
  } cases[] = {
      {"ACCESS", "-1", "0"},       {"access", "-1", "0"},        {"AcCeSs", "-1", "0"},
      {"LOGICAL", "1", "0"},       {"logical", "1", "0"},        {"", "true", "false"},
      {"pascal", "true", "false"}, {"ACCESS ", "true", "false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialect);
    EXPECT_EQ(BoolStr(true, c.dialect), c.whenTrue);
    EXPECT_EQ(BoolStr(false, c.dialect), c.whenFalse);
  }
}

TEST(Clamps, CompareAsTheirTypes) {
  EXPECT_EQ(IfInt(true, 7, -7), 7);
  EXPECT_EQ(IfInt(false, 7, -7), -7);

  EXPECT_EQ(MaxByte(252, 1), 252);  // unsigned: 252 is not -4
  EXPECT_EQ(MaxByte(0, 1), 1);
  EXPECT_EQ(MaxByte(255, 254), 255);

  // The extremes rule out comparing by subtraction, since kLow - kHigh overflows 32 bits.
  constexpr std::int32_t kLow = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kHigh = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(MaxInt32(-4, 1), 1);  // signed
  EXPECT_EQ(MaxInt32(kLow, kHigh), kHigh);
  EXPECT_EQ(MaxInt32(kHigh, kLow), kHigh);
  EXPECT_EQ(MinInt32(252, 40), 40);
  EXPECT_EQ(MinInt32(-4, 40), -4);
  EXPECT_EQ(MinInt32(kLow, kHigh), kLow);
}

// Each comparison with NaN is false, so a plain a > b ? a : b gives b whichever side the NaN is
// on. std::max would give the first instead.
TEST(Clamps, MaxFloatGivesTheSecondOfAnUnorderedPair) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(MaxFloat(1.5, 2.5), 2.5);
  EXPECT_EQ(MaxFloat(2.5, 1.5), 2.5);
  EXPECT_EQ(MaxFloat(nan, 1.0), 1.0);
  // NaN is unequal even to itself, so EXPECT_EQ could not check this.
  EXPECT_TRUE(std::isnan(MaxFloat(1.0, nan)));
}

}  // namespace
