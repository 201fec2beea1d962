// Text and number helpers for the log and the settings: single-byte strings,
// 8-bit counts and positions, fixed-notation numbers, and clamps.
#pragma once

#include <cstdint>
#include <string>

using AnsiString = std::string;

// How many of the first L characters of s are ch, L being s's length modulo 256.
std::uint8_t CharCount(const AnsiString& s, char ch);
// The 1-based position where the n-th ch among the first L characters stands;
// 0 when n is 0 or there are fewer than n.
std::uint8_t CharPosNth(const AnsiString& s, char ch, std::uint8_t n);

// The directory part of a path, up to and including its last separator; empty
// when it has none. Unlike the 8-bit helpers it counts the whole path, however long.
AnsiString ProgramDir(const AnsiString& path, char separator);

// x in fixed notation without decimals, no padding: 512 gives "512".
AnsiString NumStr(double x);
// x rounded half away from zero to `decimals` places, padded on the left with
// blanks to at least `width` characters: (5, 3, 1.17379) gives "1.174".
AnsiString NumStrFmt(std::uint8_t width, std::uint8_t decimals, double x);
// "-1"/"0" for the ACCESS dialect, "1"/"0" for LOGICAL, else "true"/"false";
// the dialect's case does not matter.
AnsiString BoolStr(bool flag, const AnsiString& dialect);

std::int32_t IfInt(bool flag, std::int32_t a, std::int32_t b);
std::uint8_t MaxByte(std::uint8_t a, std::uint8_t b);
std::int32_t MaxInt32(std::int32_t a, std::int32_t b);
std::int32_t MinInt32(std::int32_t a, std::int32_t b);
// a when a is greater than b, else b: an unordered pair gives b.
double MaxFloat(double a, double b);

// x rounded to the nearest integer, halves to even; raises for values that are
// not numbers or do not fit.
std::int32_t Round(double x);
