/*
 * Asks the X server afresh on each call and waits for its reply; this code keeps no answer between
 * calls, so a result can go stale once a compositing manager starts or stops.
 */
#include "Compositor.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <string>
#include <string_view>

#include "XConnection.h"

bool UnderXwayland() {
  xcb_connection_t* c = XConnection();
  if (!c) return false;
  constexpr std::string_view kName = "XWAYLAND";
  const XReply<xcb_query_extension_reply_t> extension(
      xcb_query_extension_reply(c, xcb_query_extension(c, kName.size(), kName.data()), nullptr));
  // A failed query leaves a null reply and falls through to the output names, as an absent
  // extension does.
  if (extension && extension->present) return true;
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->name().startsWith(QLatin1String("XWAYLAND"))) return true;
  }
  return false;
}

bool FullScreenPerMonitor() {
  xcb_connection_t* c = XConnection();
  // Without an X connection this is true; the window manager is asked only under Xwayland.
  return !c || !UnderXwayland() || WindowManagerSupports(c, "_NET_WM_FULLSCREEN_MONITORS");
}

// The selection's name numbers the X screen.
std::uint32_t CompositingSelection() {
  // Screen 0 gives _NET_WM_CM_S0.
  return XAtom("_NET_WM_CM_S" + std::to_string(XScreenNumber()));
}

bool CompositingManagerRuns() {
  xcb_connection_t* c = XConnection();
  if (!c) return false;
  const XReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
      c, xcb_get_selection_owner(c, CompositingSelection()), nullptr));
  // A failed request counts as no manager running.
  return owner && owner->owner != XCB_WINDOW_NONE;
}
