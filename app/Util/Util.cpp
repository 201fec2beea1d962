#include "Util.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>

#include "SysUtils.h"

namespace {

// The scans behind CharCount, CharPosNth and ProgramDir, for a given width of
// counter: the 8-bit helpers scan only length modulo 256 characters.
template <class Count>
Count CountOf(const AnsiString& s, char ch) {
  const auto length = static_cast<Count>(s.size());
  Count n = 0;
  for (Count i = 0; i < length; ++i) {
    if (s[i] == ch) ++n;
  }
  return n;
}

template <class Count>
Count PosNthOf(const AnsiString& s, char ch, Count n) {
  if (n == 0) return 0;
  const auto length = static_cast<Count>(s.size());
  Count seen = 0;
  for (Count i = 0; i < length; ++i) {
    if (s[i] == ch && ++seen == n) return static_cast<Count>(i + 1);
  }
  return 0;
}

// Digits enough for any double: the largest has 309 before the point, and
// every one's exact decimal expansion ends within 1074 after it.
constexpr int kMaxIntegerDigits = std::numeric_limits<double>::max_exponent10 + 1;
constexpr int kExactDecimals =
    std::numeric_limits<double>::digits - std::numeric_limits<double>::min_exponent;

// x's exact decimal expansion, rounded by hand half away from zero: printf would
// round halves to even, and it follows the locale's decimal separator.
AnsiString Fixed(double x, std::uint8_t decimals) {
  if (std::isnan(x)) return "Nan";
  if (std::isinf(x)) return x > 0 ? "+Inf" : "-Inf";
  std::array<char, kMaxIntegerDigits + 1 + kExactDecimals> exact;
  const auto [end, error] = std::to_chars(exact.data(), exact.data() + exact.size(), std::fabs(x),
                                          std::chars_format::fixed, kExactDecimals);
  assert(error == std::errc() && "the buffer holds every double's expansion");
  AnsiString text(exact.data(), end);
  const std::size_t dot = text.find('.');
  const std::size_t firstDropped = dot + 1 + decimals;
  const bool roundUp = text[firstDropped] >= '5';
  text.resize(decimals > 0 ? firstDropped : dot);
  if (roundUp) {
    int i = static_cast<int>(text.size()) - 1;
    for (; i >= 0; --i) {
      if (text[i] == '.') continue;
      if (text[i] != '9') {
        ++text[i];
        break;
      }
      text[i] = '0';
    }
    if (i < 0) text = "1" + text;
  }
  const bool zero = text.find_first_not_of("0.") == AnsiString::npos;
  return std::signbit(x) && !zero ? "-" + text : text;
}

}  // namespace

std::uint8_t CharCount(const AnsiString& s, char ch) { return CountOf<std::uint8_t>(s, ch); }

std::uint8_t CharPosNth(const AnsiString& s, char ch, std::uint8_t n) {
  return PosNthOf<std::uint8_t>(s, ch, n);
}

AnsiString ProgramDir(const AnsiString& path, char separator) {
  const std::size_t n = CountOf<std::size_t>(path, separator);
  return path.substr(0, PosNthOf<std::size_t>(path, separator, n));
}

// Right-aligned in 20 characters and then stripped of blanks is the bare text.
AnsiString NumStr(double x) { return Fixed(x, 0); }

AnsiString NumStrFmt(std::uint8_t width, std::uint8_t decimals, double x) {
  AnsiString text = Fixed(x, decimals);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

AnsiString BoolStr(bool flag, const AnsiString& dialect) {
  AnsiString upper = dialect;
  // By hand: the C library's upper case follows the locale, and Turkish has no
  // capital of i among the single bytes.
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "ACCESS") return flag ? "-1" : "0";
  if (upper == "LOGICAL") return flag ? "1" : "0";
  return flag ? "true" : "false";
}

std::int32_t IfInt(bool flag, std::int32_t a, std::int32_t b) { return flag ? a : b; }
std::uint8_t MaxByte(std::uint8_t a, std::uint8_t b) { return b < a ? a : b; }
std::int32_t MaxInt32(std::int32_t a, std::int32_t b) { return b < a ? a : b; }
std::int32_t MinInt32(std::int32_t a, std::int32_t b) { return b > a ? a : b; }
double MaxFloat(double a, double b) { return a > b ? a : b; }

std::int32_t Round(double x) {
  const double r = std::nearbyint(x);
  if (!(r >= INT32_MIN && r <= INT32_MAX)) throw Exception("Invalid floating point operation");
  return static_cast<std::int32_t>(r);
}
