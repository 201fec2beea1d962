// A timer that calls OnTimer every Interval milliseconds while it is enabled and
// the application's message loop has not ended.
#pragma once

#include <functional>
#include <memory>

class TForm;

class TTimer {
 public:
  TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;
  ~TTimer();

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  unsigned Interval() const { return interval_; }
  // Setting the interval it already has changes nothing; a new interval starts
  // a full period from now.
  void SetInterval(unsigned interval);

  std::function<void()> OnTimer;

 private:
  void Update();

  struct Impl;
  std::unique_ptr<Impl> timer_;
  bool enabled_ = true;
  unsigned interval_ = 1000;
};
