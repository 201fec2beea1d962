#include "Compositor.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "Termination.h"

namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

xcb_atom_t Atom(xcb_connection_t* c, std::string_view name) {
  const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The atoms the window manager says it supports on the root window.
bool WindowManagerSupports(xcb_connection_t* c, std::string_view name) {
  const xcb_atom_t supported = Atom(c, "_NET_SUPPORTED");
  const xcb_atom_t wanted = Atom(c, name);
  if (supported == XCB_ATOM_NONE || wanted == XCB_ATOM_NONE) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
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
  const ReplyPtr<xcb_query_extension_reply_t> extension(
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
