/*
 * While armed, runs a chain of questions: Check asks for the idle time, and Heard either starts
 * the single-shot timer for the next Check or disarms and reports Idled.
 */
#include "PolledIdle.h"

#include <algorithm>

namespace {

// The longest wait between two questions.
constexpr std::chrono::milliseconds kLongestWait{5000};
// How often a session that holds the screen saver off is asked again.
constexpr std::chrono::milliseconds kSuspendedWait{1000};

}  // namespace

TPolledIdle::TPolledIdle(std::chrono::milliseconds delay) : delay_(delay) {
  next_.setSingleShot(true);
  next_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&next_, &QTimer::timeout, [this] { Check(); });
}

void TPolledIdle::Arm() {
  armed_ = true;
  armedAt_ = std::chrono::steady_clock::now();
  Check();
}

void TPolledIdle::Disarm() {
  armed_ = false;
  next_.stop();
}

void TPolledIdle::Check() {
  if (armed_) AskIdleTime([this](std::chrono::milliseconds idle) { Heard(idle); });
}

void TPolledIdle::Heard(std::chrono::milliseconds idle) {
  if (!armed_) return;
  const auto sinceArmed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - armedAt_);
  // Idle time from before Arm does not count. With a delay of 60000 ms, 90000 idle and 10000 since
  // arming give 10000; 50000 remain, so the next question comes after the 5000 cap.
  const std::chrono::milliseconds quiet = std::min(idle, sinceArmed);
  if (quiet < delay_) {
    next_.start(std::min(delay_ - quiet, kLongestWait));
  } else if (Suspended()) {
    next_.start(kSuspendedWait);
  } else {
    // Disarmed before the callback, so that an Arm made inside Idled stays in force.
    Disarm();
    if (Idled) Idled();
  }
}
