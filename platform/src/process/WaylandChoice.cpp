#include "WaylandChoice.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstdlib>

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

// Every output is covered by a surface of the program's own: on the overlay layer,
// where the layer shell is offered (the desktop showing through the fade, above
// full-screen windows), or full screen on that output through the XDG shell.
bool NativeWaylandFor(const std::set<std::string>& globals) {
  return globals.contains("zwlr_layer_shell_v1") || globals.contains("xdg_wm_base");
}
