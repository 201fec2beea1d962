#include "Visibility.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <cstdint>

#include "Compositor.h"
#include "XConnection.h"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

namespace {

// Adds to what this client already hears from the window (Qt's own selection).
void Hear(Display* display, unsigned long window, long events) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return;
  XSelectInput(display, window, attributes.your_event_mask | events);
}

}  // namespace

void EndScreenSaverBlanking() {
  Display* display = XDisplay();
  int eventBase = 0, errorBase = 0;
  if (!display || !XScreenSaverQueryExtension(display, &eventBase, &errorBase)) return;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info) return;
  if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) &&
      info->state == ScreenSaverOn) {
    XResetScreenSaver(display);
    XFlush(display);
  }
  XFree(info);
}

TVisibility::TVisibility() { QCoreApplication::instance()->installNativeEventFilter(this); }

TVisibility::~TVisibility() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

void TVisibility::Follow(unsigned long topLevel, unsigned long surface) {
  if (topLevel == topLevel_ && surface == surface_) return;
  Display* display = XDisplay();
  if (!display || !topLevel || !surface) return;
  FollowTheScreen();
  if (topLevel != topLevel_) {
    topLevel_ = topLevel;
    topLevelMapped_ = true;
    Hear(display, topLevel, StructureNotifyMask);
  }
  if (surface != surface_) {
    surface_ = surface;
    surfaceMapped_ = true;
    covered_ = false;
    Hear(display, surface, StructureNotifyMask | VisibilityChangeMask);
  }
  XFlush(display);
}

void TVisibility::FollowTheScreen() {
  Display* display = XDisplay();
  if (screenFollowed_ || !display) return;
  screenFollowed_ = true;
  stackingSeen_ = !UnderXwayland();
  const Window root = DefaultRootWindow(display);
  int eventBase = 0, errorBase = 0;
  if (XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
    saverEvent_ = eventBase + ScreenSaverNotify;
    XScreenSaverSelectInput(display, root, ScreenSaverNotifyMask);
    if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
      if (XScreenSaverQueryInfo(display, root, info)) saverOn_ = info->state == ScreenSaverOn;
      XFree(info);
    }
  }
  dpms_ = DPMSQueryExtension(display, &eventBase, &errorBase) && DPMSCapable(display);
}

bool TVisibility::Seen() const {
  if (!topLevelMapped_ || !surfaceMapped_ || covered_ || saverOn_) return false;
  if (!dpms_) return true;
  // The extension sends no events here, so the power level is asked for.
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  Display* display = XDisplay();
  return !display || !DPMSInfo(display, &level, &enabled) || !enabled || level == DPMSModeOn;
}

bool TVisibility::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const int type = event->response_type & 0x7f;
  switch (type) {
    case XCB_VISIBILITY_NOTIFY: {
      const auto* e = static_cast<const xcb_visibility_notify_event_t*>(message);
      if (e->window == surface_) {
        covered_ = stackingSeen_ && e->state == XCB_VISIBILITY_FULLY_OBSCURED;
      }
      break;
    }
    case XCB_UNMAP_NOTIFY:
    case XCB_MAP_NOTIFY: {
      // Both events start alike: the window heard from, then the one (un)mapped.
      const auto* e = static_cast<const xcb_map_notify_event_t*>(message);
      const bool mapped = type == XCB_MAP_NOTIFY;
      if (e->window == topLevel_) topLevelMapped_ = mapped;
      if (e->window == surface_) surfaceMapped_ = mapped;
      break;
    }
    default:
      // The screen saver's notify carries its state in the byte after the type.
      if (type == saverEvent_) {
        saverOn_ = reinterpret_cast<const std::uint8_t*>(message)[1] != ScreenSaverOff;
      }
  }
  return false;
}
