#include "Util.h"

#include <cctype>
#include <cmath>
#include <cstdio>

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

AnsiString Fixed(double x, int decimals) {
  if (std::isnan(x)) return "Nan";
  if (std::isinf(x)) return x > 0 ? "+Inf" : "-Inf";
  // Enough digits to tell a true half from a value just below it, then round
  // the decimal text by hand: printf would round halves to even.
  char exact[512];
  std::snprintf(exact, sizeof exact, "%.*f", decimals + 40, std::fabs(x));
  AnsiString text(exact);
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
    if (i < 0) text.insert(0, "1");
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
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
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
