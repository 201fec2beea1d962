/*
 * Gives the local time of day, with milliseconds, from a replaceable source. The source starts as
 * the system clock, and giving SetClockSource an empty one brings the system clock back.
 */
#include "Clock.h"

#include <ctime>

namespace {

TTimeOfDay SystemTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {static_cast<std::uint16_t>(local.tm_hour), static_cast<std::uint16_t>(local.tm_min),
          static_cast<std::uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec),  // leap second
          static_cast<std::uint16_t>(now.tv_nsec / 1'000'000)};
}

TClockSource clockSource = SystemTimeOfDay;

}  // namespace

TTimeOfDay TimeOfDay() { return clockSource(); }

void SetClockSource(TClockSource source) { clockSource = source ? source : SystemTimeOfDay; }
