// The local time of day with milliseconds.
#pragma once

#include <cstdint>

struct TTimeOfDay {
  std::uint16_t Hour = 0;  // 0..23
  std::uint16_t Min = 0;   // 0..59
  std::uint16_t Sec = 0;   // 0..59
  std::uint16_t MSec = 0;  // 0..999
};

// One reading of the local clock: all four fields come from the same instant.
TTimeOfDay TimeOfDay();

// Replaces the clock (tests); nullptr restores the system clock.
using TClockSource = TTimeOfDay (*)();
void SetClockSource(TClockSource source);
