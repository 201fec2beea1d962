// Whether anyone can see the drawing surface: its windows are mapped, it is not
// wholly covered by other windows, the screen saver is off and, where the X
// server has the DPMS extension, the monitor is on.
// NOTE: Qt on xcb keeps a window exposed through all of these, so the X events are
// read here directly.
//
// A compositing manager draws every window off the screen, so the X server never
// reports one as covered: a covered window then counts as seen.
#pragma once

#include <cstdint>

#include "XEvents.h"

// When the X screen saver is blanking the screen, resets it, as input would: a
// program that an idle watcher starts late, once the screen saver has come on,
// is then seen. The screen's power saving is left to the session.
void EndScreenSaverBlanking();

class TVisibility final {
 public:
  TVisibility();
  TVisibility(const TVisibility&) = delete;
  TVisibility& operator=(const TVisibility&) = delete;

  // Follows these native windows from now on; does nothing when they are the ones
  // followed already. A change of border style gives the form a new top-level.
  void Follow(unsigned long topLevel, unsigned long surface);
  bool Seen() const;

 private:
  void FollowTheScreen();
  void TopLevelEvent(const TXEvent& event);
  void SurfaceEvent(const TXEvent& event);
  void ScreenEvent(const TXEvent& event);

  TXWindowEvents topLevel_;
  TXWindowEvents surface_;
  TXWindowEvents screen_;
  bool topLevelMapped_ = true;
  bool surfaceMapped_ = true;
  bool covered_ = false;
  std::uint8_t saverNotify_ = 0;  // the screen saver extension's notify; 0 without it
  bool saverOn_ = false;
  bool dpms_ = false;
  // Under Xwayland the X server's stacking says nothing of what the compositor
  // shows: a window it calls covered may be the one on the screen.
  bool stackingSeen_ = true;
};
