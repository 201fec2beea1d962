// The keyboard held by the full-screen form's window under Xwayland.
//
// A Wayland compositor's window manager may hand the focus to a window that opens
// while the sky covers the screen (KWin does, for a window with no user time of
// its own), and a key must still end the sky. While held, keys reach the form's
// window wherever the X focus is; keys for one of its own controls, while the
// focus is the form's, reach that control as before.
//
// NOTE: Only under Xwayland: there the compositor reads the keys before the X
// server does, so its own shortcuts still work. On an X server a grab would take
// the window manager's shortcuts as well.
#pragma once

#include "XEvents.h"

class TKeyboardHold {
 public:
  TKeyboardHold();
  TKeyboardHold(const TKeyboardHold&) = delete;
  TKeyboardHold& operator=(const TKeyboardHold&) = delete;

  // Holds the keyboard for this native window while it is mapped, from now on, under
  // Xwayland; 0 lets it go.
  void HoldFor(unsigned long window);

 private:
  void Heard(const TXEvent& event);
  void Grab();

  unsigned long window_ = 0;
  const bool underXwayland_;
  TXWindowEvents windowEvents_;  // the held window's
};
