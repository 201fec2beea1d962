// Windows-1251 text for the program's literals.
//
// The program's strings are single-byte windows-1251 text (the log's bytes are
// windows-1251). Sources stay UTF-8 so the Russian reads as Russian; the `_cp1251`
// literal converts at compile time, and a character outside the code page fails
// the build instead of turning into '?' at run time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace cp1251 {

// Code points of bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
inline constexpr char32_t kHighHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

constexpr char32_t ToUnicode(unsigned char byte) {
  if (byte < 0x80) return byte;
  if (byte >= 0xC0) return 0x0410 + (byte - 0xC0);
  return kHighHalf[byte - 0x80];
}

// The byte for a code point, or -1 when the code page has none.
constexpr int FromUnicode(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(0xC0 + (cp - 0x0410));
  for (int i = 0; i < 64; ++i) {
    if (kHighHalf[i] == cp && cp != 0xFFFD) return 0x80 + i;
  }
  return -1;
}

template <std::size_t N>
struct Utf8Literal {
  char32_t text[N]{};
  std::size_t length = 0;

  consteval Utf8Literal(const char (&utf8)[N]) {  // NOLINT: implicit by design
    for (std::size_t i = 0; i + 1 < N;) {
      const auto lead = static_cast<unsigned char>(utf8[i]);
      const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
      char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
      i += extra + 1;
      text[length++] = cp;
    }
  }
};

template <std::size_t N>
struct Bytes {
  char data[N]{};
  std::size_t length = 0;
  constexpr operator std::string_view() const { return {data, length}; }  // NOLINT
  operator std::string() const { return {data, length}; }                 // NOLINT
  constexpr std::string_view view() const { return *this; }
};

template <std::size_t N>
std::string operator+(const Bytes<N>& a, std::string_view b) {
  return std::string(a.view()).append(b);
}

template <std::size_t N>
std::string operator+(std::string a, const Bytes<N>& b) {
  return a.append(b.view());
}

}  // namespace cp1251

template <cp1251::Utf8Literal S>
consteval auto operator""_cp1251() {
  cp1251::Bytes<sizeof(S.text) / sizeof(char32_t)> out;
  for (std::size_t i = 0; i < S.length; ++i) {
    const int byte = cp1251::FromUnicode(S.text[i]);
    if (byte < 0) throw "character outside windows-1251";  // stops the build
    out.data[out.length++] = static_cast<char>(byte);
  }
  return out;
}
