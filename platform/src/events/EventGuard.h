// The guard every event handler of the framework runs in (Application.h says what
// it does), the standard error report it shows, and whether the run is over. The
// application makes the process's one guard with its platform state and tells it
// its title, where reports go and when its message loop has ended; the forms,
// controls and timers only run their handlers in it.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "Current.h"

class TEventGuard final : public TCurrent<TEventGuard> {
 public:
  // Receives each report, its title and text as shown, in UTF-8.
  using TReporter = std::function<void(const std::string& title, const std::string& text)>;

  TEventGuard();

  // The standard error report: the error's text in a message box, and the file it
  // is about beside it on standard error. While one is shown, once the reports are
  // silenced and once the display is gone, the text goes to standard error instead.
  void Report(const std::exception& error);
  // The reports' title, UTF-8.
  void SetTitle(std::string title) { title_ = std::move(title); }
  // Null restores the message box.
  void SetReporter(TReporter reporter);
  // A termination signal came: a report waiting for its OK would hold the end up.
  void Silence() { silenced_ = true; }

  // The message loop has ended: the forms' shutdown is under way.
  void EndRun() { runOver_ = true; }
  bool RunIsOver() const { return runOver_; }

 private:
  std::string title_ = "skyturn";
  TReporter reporter_;
  bool reporting_ = false;
  bool silenced_ = false;
  bool runOver_ = false;
};

// Runs one event handler under the guard; without one, an error that leaves the
// handler is dropped.
void RunGuarded(const std::function<void()>& handler) noexcept;
// Whether the guard's run is over; never without one.
bool RunIsOver();
