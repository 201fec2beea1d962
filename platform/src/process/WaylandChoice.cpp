#include "WaylandChoice.h"

#include <wayland-client.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

#include "XConnection.h"

namespace {

void Announced(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  static_cast<std::set<std::string>*>(data)->insert(interface);
}
void Withdrawn(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener = {Announced, Withdrawn};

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

bool XWindowManagerCoversAndBlends() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool does = xcb_connection_has_error(c) == 0 &&
                    WindowManagerSupports(c, "_NET_WM_FULLSCREEN_MONITORS") &&
                    WindowManagerSupports(c, "_NET_WM_WINDOW_OPACITY");
  xcb_disconnect(c);
  return does;
}

// Where the compositor's X window manager covers each output with a full-screen X
// window and blends it by its opacity (KWin, GNOME Shell), the program stays an X
// client: there the X server's keyboard grab keeps the keys when a window that
// opens later is given the focus, which such a compositor does to a Wayland
// client's surface too (KWin to an overlay surface that asked for the keyboard
// alone; GNOME Shell, which also draws black under a full-screen surface).
// Elsewhere every output gets a surface of the program's own: on the overlay layer
// where the layer shell is offered (sway: the desktop showing through the fade,
// above full-screen windows), or full screen on that output through the XDG shell
// (Weston: faded in over black, but its output covered every time, which
// Xwayland's window is not, and Xwayland shows no fade there at all).
bool NativeWaylandFor(const std::set<std::string>& globals, bool xCoversAndBlends) {
  const bool surfacePerOutput =
      globals.contains("zwlr_layer_shell_v1") || globals.contains("xdg_wm_base");
  return surfacePerOutput && !xCoversAndBlends;
}

bool NativeWaylandChosen() {
  const std::set<std::string> globals = WaylandGlobals();
  return !globals.empty() && NativeWaylandFor(globals, XWindowManagerCoversAndBlends());
}

std::string WaylandDisplayName() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return name && *name ? name : "wayland-0";  // libwayland's default
}

bool OnWayland() { return qGuiApp && QGuiApplication::platformName() == QLatin1String("wayland"); }
