// Colours, fonts and pointers as the program's controls describe them.
#pragma once

#include <cstdint>
#include <string>

// A colour with red in the lowest byte, green in the next and blue in the third.
using TColor = std::uint32_t;

constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return r | (g << 8) | (b << 16);
}

inline constexpr TColor clBlack = RGB(0, 0, 0);
inline constexpr TColor clMoneyGreen = RGB(192, 220, 192);
// The colour returned for a pixel outside a picture.
inline constexpr TColor clInvalid = 0xFFFFFFFF;
// Stands for the desktop's tool-tip background colour; resolved when drawn.
inline constexpr TColor clInfoBk = 0xFF000018;
// Stands for the desktop's text colour (black on a default desktop).
inline constexpr TColor clWindowText = 0xFF000008;

enum class TFontPitch { Default, Variable, Fixed };

struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;  // negative: character height in pixels
  TColor Color = clWindowText;
  bool Bold = false;
  TFontPitch Pitch = TFontPitch::Default;
};

enum TCursor { crNone = -1, crDefault = 0 };
