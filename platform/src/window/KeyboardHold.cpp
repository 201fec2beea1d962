#include "KeyboardHold.h"

#include <xcb/xcb.h>

#include "Compositor.h"
#include "XConnection.h"

// Asked as the form is made: a round trip while it shows would let the X server map
// its windows before the other monitors' surfaces have taken their pictures of the
// desktop.
TKeyboardHold::TKeyboardHold()
    : underXwayland_(UnderXwayland()),
      windowEvents_([this](const TXEvent& event) { Heard(event); }) {}

void TKeyboardHold::HoldFor(unsigned long window) {
  if (window == window_) return;
  xcb_connection_t* c = XConnection();
  if (window_ != 0 && c) {
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_flush(c);
  }
  window_ = c && underXwayland_ ? window : 0;
  windowEvents_.Follow(static_cast<xcb_window_t>(window_));
}

// Once the window is mapped, and whenever it gets the focus: a window that is not
// viewable cannot take the keyboard.
void TKeyboardHold::Grab() {
  xcb_connection_t* c = XConnection();
  if (window_ == 0 || !c) return;
  const xcb_grab_keyboard_cookie_t grab =
      xcb_grab_keyboard(c, 1, static_cast<xcb_window_t>(window_), XCB_CURRENT_TIME,
                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  xcb_discard_reply(c, grab.sequence);
  xcb_flush(c);
}

void TKeyboardHold::Heard(const TXEvent& event) {
  if (event.type == XCB_MAP_NOTIFY) Grab();
  const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event.event);
  if (event.type == XCB_FOCUS_IN && focus->mode == XCB_NOTIFY_MODE_NORMAL) Grab();
}
