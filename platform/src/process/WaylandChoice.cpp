#include "WaylandChoice.h"

#include <wayland-client.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

void Announced(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  static_cast<std::set<std::string>*>(data)->insert(interface);
}
void Withdrawn(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener = {Announced, Withdrawn};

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

bool Supported(xcb_connection_t* c, std::string_view name) {
  const xcb_atom_t supported = Atom(c, "_NET_SUPPORTED");
  const xcb_atom_t wanted = Atom(c, name);
  if (supported == XCB_ATOM_NONE || wanted == XCB_ATOM_NONE) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr));
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const auto* end = atoms + xcb_get_property_value_length(reply.get()) / 4;
  return std::find(atoms, end, wanted) != end;
}

}  // namespace

std::set<std::string> WaylandGlobals() {
  std::set<std::string> globals;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return globals;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  wl_display_roundtrip(display);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return globals;
}

bool XOpacityShown() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool shown = xcb_connection_has_error(c) == 0 && Supported(c, "_NET_WM_WINDOW_OPACITY");
  xcb_disconnect(c);
  return shown;
}

// On the overlay layer of the layer shell (sway, KWin) the sky lies above every
// window and the desktop shows through its fade. Without it a full-screen surface
// of its own is faded in over black (GNOME Shell, Weston), and on GNOME Shell a
// window that opens later takes the keys from it: where Xwayland's window manager
// shows a window's opacity (GNOME Shell), the fade is true through Xwayland and the
// keys stay. Where it does not (Weston), a surface of its own still fades in and
// covers its output every time, which Xwayland's window does not.
bool NativeWaylandFor(const std::set<std::string>& globals, bool xOpacityShown) {
  if (globals.contains("zwlr_layer_shell_v1")) return true;
  return globals.contains("xdg_wm_base") && !xOpacityShown;
}

bool NativeWaylandChosen() {
  const std::set<std::string> globals = WaylandGlobals();
  return !globals.empty() && NativeWaylandFor(globals, XOpacityShown());
}
