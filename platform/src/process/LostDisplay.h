// The display going away while the program runs: the X server's connection
// breaking (noticed in Xlib, or in Qt, which would end the process there), or, on
// Wayland, the compositor going away.
#pragma once

#include <QtGlobal>
#include <functional>

#include "Current.h"

// The watch on the application's display, a piece of the platform's state
// (PlatformState.h). It hooks into Xlib, Qt's messages and exit() while it lives.
class TDisplayWatch final : public TCurrent<TDisplayWatch> {
 public:
  TDisplayWatch() = default;
  ~TDisplayWatch();

  // Calls onLost once when the display goes, then ends the process with status 1,
  // or by the termination signal that came first (Signals.h). Nothing may be
  // asked of the display from onLost on.
  void Watch(std::function<void()> onLost);
  bool Lost() const { return lost_; }

 private:
  // The hooks, which take no argument of ours, reach the current watch.
  friend struct TDisplayHooks;
  using TXlibHandler = int (*)(struct _XDisplay*);

  std::function<void()> onLost_;
  bool lost_ = false;
  bool hooked_ = false;
  // Those that heard Xlib's broken connection and Qt's messages before.
  TXlibHandler xlibBefore_ = nullptr;
  QtMessageHandler qtBefore_ = nullptr;
};

// Whether the application's display went away; never without a watch.
bool DisplayLost();
