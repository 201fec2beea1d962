#include "Compositor.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <string>
#include <string_view>

#include "XConnection.h"

namespace {

// The atoms the window manager says it supports on the root window.
bool WindowManagerSupports(xcb_connection_t* c, std::string_view name) {
  const xcb_atom_t supported = XAtom("_NET_SUPPORTED");
  const xcb_atom_t wanted = XAtom(name);
  if (supported == XCB_ATOM_NONE || wanted == XCB_ATOM_NONE) return false;
  const XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, XRoot(), supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  for (int i = 0; i < count; ++i) {
    if (atoms[i] == wanted) return true;
  }
  return false;
}

}  // namespace

bool UnderXwayland() {
  xcb_connection_t* c = XConnection();
  if (!c) return false;
  constexpr std::string_view kName = "XWAYLAND";
  const XReply<xcb_query_extension_reply_t> extension(
      xcb_query_extension_reply(c, xcb_query_extension(c, kName.size(), kName.data()), nullptr));
  if (extension && extension->present) return true;
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->name().startsWith(QLatin1String("XWAYLAND"))) return true;
  }
  return false;
}

bool FullScreenPerMonitor() {
  xcb_connection_t* c = XConnection();
  return !c || !UnderXwayland() || WindowManagerSupports(c, "_NET_WM_FULLSCREEN_MONITORS");
}

bool CompositingManagerRuns() {
  xcb_connection_t* c = XConnection();
  if (!c) return false;
  // The selection's name numbers the X screen.
  const xcb_atom_t selection = XAtom("_NET_WM_CM_S" + std::to_string(XScreenNumber()));
  const XReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
  return owner && owner->owner != XCB_WINDOW_NONE;
}
