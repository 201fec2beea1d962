// An idle source that tells the idle time only when asked (the X server's
// screen saver extension, GNOME's idle monitor), polled here.
#pragma once

#include <QTimer>
#include <chrono>
#include <functional>

#include "Idle.h"

// A source that tells the idle time when asked: it asks again when the delay
// could be reached at the earliest, and at least every few seconds, which is also
// how soon it notices the session's end.
class TPolledIdle : public TIdleWatch {
 public:
  explicit TPolledIdle(std::chrono::milliseconds delay);

  void Arm() override;
  void Disarm() override;

 protected:
  using TAnswer = std::function<void(std::chrono::milliseconds idle)>;
  // Asks for the time since the last input; calls answer with it, or
  // SessionEnded when the session no longer answers.
  virtual void AskIdleTime(TAnswer answer) = 0;
  // Whether the session holds the screen saver off; asked only once the delay
  // is reached.
  virtual bool Suspended() { return false; }

 private:
  void Check();
  void Heard(std::chrono::milliseconds idle);

  std::chrono::milliseconds delay_;
  std::chrono::steady_clock::time_point armedAt_;
  bool armed_ = false;
  QTimer next_;
};
