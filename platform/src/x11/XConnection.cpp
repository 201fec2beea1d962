#include "XConnection.h"

#include <QGuiApplication>
#include <map>
#include <string>

// Last: Xlib's macros would break Qt's headers.
#include <X11/Xlib.h>

namespace {

QNativeInterface::QX11Application* X11() {
  return qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

// The atoms named so far on one connection; a new connection (a new application
// object, perhaps on another server) starts afresh.
struct AtomCache {
  xcb_connection_t* connection = nullptr;
  std::map<std::string, xcb_atom_t, std::less<>> atoms;
};

xcb_atom_t AskAtom(xcb_connection_t* c, std::string_view name) {
  const XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

Display* XDisplay() {
  auto* x11 = X11();
  return x11 ? x11->display() : nullptr;
}

xcb_connection_t* XConnection() {
  auto* x11 = X11();
  return x11 ? x11->connection() : nullptr;
}

// Xlib keeps which of the server's screens DISPLAY named, and asks nothing for it.
int XScreenNumber() {
  Display* display = XDisplay();
  return display ? XDefaultScreen(display) : 0;
}

const xcb_screen_t* XScreen() {
  xcb_connection_t* c = XConnection();
  if (!c) return nullptr;
  xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = XScreenNumber(); i > 0 && screen.rem > 0; --i) xcb_screen_next(&screen);
  return screen.rem > 0 ? screen.data : nullptr;
}

xcb_window_t XRoot() {
  const xcb_screen_t* screen = XScreen();
  return screen ? screen->root : 0;
}

xcb_atom_t XAtom(std::string_view name) {
  xcb_connection_t* c = XConnection();
  if (!c) return XCB_ATOM_NONE;
  static AtomCache cache;
  if (cache.connection != c) cache = {c, {}};
  if (const auto known = cache.atoms.find(name); known != cache.atoms.end()) return known->second;
  const xcb_atom_t atom = AskAtom(c, name);
  if (atom != XCB_ATOM_NONE) cache.atoms.emplace(name, atom);
  return atom;
}

std::uint8_t XErrorOf(xcb_void_cookie_t request) {
  xcb_connection_t* c = XConnection();
  if (!c) return 0;
  const XReply<xcb_generic_error_t> error(xcb_request_check(c, request));
  return error ? error->error_code : 0;
}
