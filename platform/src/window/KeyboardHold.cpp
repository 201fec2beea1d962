#include "KeyboardHold.h"

#include <xcb/xcb.h>

#include <QCoreApplication>

#include "Compositor.h"
#include "Termination.h"

// Asked as the form is made: a round trip while it shows would let the X server map
// its windows before the other monitors' surfaces have taken their pictures of the
// desktop.
TKeyboardHold::TKeyboardHold() : underXwayland_(UnderXwayland()) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

TKeyboardHold::~TKeyboardHold() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

void TKeyboardHold::HoldFor(unsigned long window) {
  if (window == window_) return;
  xcb_connection_t* c = XConnection();
  if (window_ != 0 && c) {
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_flush(c);
  }
  window_ = c && underXwayland_ ? window : 0;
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

bool TKeyboardHold::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (window_ == 0 || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  switch (event->response_type & 0x7f) {
    case XCB_MAP_NOTIFY:
      if (static_cast<const xcb_map_notify_event_t*>(message)->window == window_) Grab();
      break;
    case XCB_FOCUS_IN: {
      const auto* e = static_cast<const xcb_focus_in_event_t*>(message);
      if (e->event == window_ && e->mode == XCB_NOTIFY_MODE_NORMAL) Grab();
      break;
    }
    default: break;
  }
  return false;
}
