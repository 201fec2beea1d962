#include "XConnection.h"

#include <QGuiApplication>
#include <algorithm>
#include <map>
#include <string>

// Last: Xlib's macros would break Qt's headers.
#include <X11/Xlib.h>

namespace {

QNativeInterface::QX11Application* X11() {
  return qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

// The atoms named so far on one connection; a new connection (a new application
// object, perhaps on another server) starts afresh. Kept for the process, beside
// the connection it is about, which is Qt's: the platform's state is not the
// connection's owner, and may go before it.
struct AtomCache {
  xcb_connection_t* connection = nullptr;
  std::map<std::string, xcb_atom_t, std::less<>> atoms;
};

xcb_atom_t AskAtom(xcb_connection_t* c, std::string_view name) {
  const XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The application's connection through the cache; another (one opened before the
// application) asks the server.
xcb_atom_t AtomOn(xcb_connection_t* c, std::string_view name) {
  return c == XConnection() ? XAtom(name) : AskAtom(c, name);
}

xcb_window_t RootOf(xcb_connection_t* c) {
  return c == XConnection() ? XRoot() : xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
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

std::string DisplayName() {
  const char* name = std::getenv("DISPLAY");
  return name ? name : "";
}

TDisplayAnswer AskDisplay() {
  // Asked for the screen's number, XCB checks that the server has that screen.
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen);
  const int error = xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  if (error == 0) return TDisplayAnswer::kReady;
  return error == XCB_CONN_CLOSED_INVALID_SCREEN ? TDisplayAnswer::kNoSuchScreen
                                                 : TDisplayAnswer::kNone;
}

bool DisplayReachable() { return AskDisplay() != TDisplayAnswer::kNone; }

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

bool WindowManagerSupports(xcb_connection_t* c, std::string_view name) {
  const xcb_atom_t supported = AtomOn(c, "_NET_SUPPORTED");
  const xcb_atom_t wanted = AtomOn(c, name);
  if (supported == XCB_ATOM_NONE || wanted == XCB_ATOM_NONE) return false;
  const XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, RootOf(c), supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::find(atoms, atoms + count, wanted) != atoms + count;
}
