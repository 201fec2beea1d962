// The session's idle time, for a watcher that opens no window: how long nobody
// has touched the keyboard or the pointer, from what the session offers, asked
// for by protocol rather than by the desktop's name (IdleSources.h lists them),
// and the session's own requests to keep the screen on.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class TIdleWatch {
 public:
  virtual ~TIdleWatch() = default;

  // The protocol the idle time comes from, as the session names it.
  virtual std::string Source() const = 0;
  // From now on, calls Idled once the session has had no input for the delay,
  // counted from now or from the last input, whichever is later; a source that
  // knows the session's own suspension of the screen saver waits it out.
  virtual void Arm() = 0;
  // Calls nothing until the next Arm.
  virtual void Disarm() = 0;

  std::function<void()> Idled;
  // The session is gone (its display or its bus closed): nothing more will come.
  std::function<void()> SessionEnded;
};

// The first idle source the session offers, for this delay; none when it offers
// none.
std::unique_ptr<TIdleWatch> OpenIdleWatch(std::chrono::milliseconds delay);
// The sources looked for, in the words of a message: "a, b or c".
std::string IdleSourceNames();

// org.freedesktop.ScreenSaver's Inhibit on the session bus, which video players
// call to keep the screen on. Where the bus has no owner of that name yet, the
// watcher becomes it and keeps the inhibitions itself (each ends with UnInhibit
// or when its caller leaves the bus); where the desktop owns it, the desktop
// honours them in its own idle time.
class TInhibitions {
 public:
  TInhibitions();
  ~TInhibitions();
  TInhibitions(const TInhibitions&) = delete;
  TInhibitions& operator=(const TInhibitions&) = delete;

  bool Held() const;
  // Called when the last inhibition ends.
  std::function<void()> Released;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
