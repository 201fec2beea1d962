// The settings record: its bytes in memory are the bytes of the settings file,
// 48 of them, little-endian, with the alignment gaps carried through unchanged.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

inline constexpr const char* kSettingsFileName = "kvw206.kvw";

struct TSettings {
  std::uint8_t FrPerSec;  // frames per second of the render timer
  std::uint8_t Reserved1[3];
  std::int32_t Dfi;      // rotation step, hundredths of a degree per frame; > 0 turns clockwise
  std::uint8_t FullScr;  // non-zero: full screen
  std::uint8_t Border;   // non-zero: a sizeable frame (never restored at start-up)
  std::uint8_t Reserved2[2];
  std::int32_t WinLeft;  // window bounds when not full screen, outer, in screen pixels
  std::int32_t WinTop;
  std::int32_t WinWidth;
  std::int32_t WinHeight;
  std::uint8_t Reserved3[4];
  double X0;  // rotation centre in view units: -1 left edge, 1 right edge
  double Y0;  // 0 at the centre, positive upwards
};

static_assert(std::endian::native == std::endian::little, "the file is little-endian");
static_assert(sizeof(TSettings) == 48);
static_assert(offsetof(TSettings, FrPerSec) == 0);
static_assert(offsetof(TSettings, Reserved1) == 1);
static_assert(offsetof(TSettings, Dfi) == 4);
static_assert(offsetof(TSettings, FullScr) == 8);
static_assert(offsetof(TSettings, Border) == 9);
static_assert(offsetof(TSettings, Reserved2) == 10);
static_assert(offsetof(TSettings, WinLeft) == 12);
static_assert(offsetof(TSettings, WinTop) == 16);
static_assert(offsetof(TSettings, WinWidth) == 20);
static_assert(offsetof(TSettings, WinHeight) == 24);
static_assert(offsetof(TSettings, Reserved3) == 28);
static_assert(offsetof(TSettings, X0) == 32);
static_assert(offsetof(TSettings, Y0) == 40);
