/*
 * Gives the Wayland surfaces of Qt's windows a role: a layer surface over a whole output, or a
 * subsurface below another window's surface. Both paths fetch the raw surfaces through Qt's native
 * interface and use compositor globals bound once, over a registry of the program's own on Qt's
 * connection. A global that was not found stays null, and the function that needs it then returns
 * false.
 */
#include "Wayland.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QCursor>
#include <QGuiApplication>
#include <QObject>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <cstring>

#include "WaylandChoice.h"
#include "layer-shell-client-protocol.h"

namespace {

// The protocol's own numbers.
constexpr std::uint32_t kOverlayLayer = 3;
constexpr std::uint32_t kAllEdges = 1 | 2 | 4 | 8;  // top, bottom, left, right
constexpr std::int32_t kIgnoreOtherSurfaces = -1;   // the exclusive zone: panels included
constexpr std::uint32_t kExclusiveKeyboard = 1;

QPlatformNativeInterface* Native() { return QGuiApplication::platformNativeInterface(); }

wl_display* WaylandDisplay() {
  return static_cast<wl_display*>(Native()->nativeResourceForIntegration("wl_display"));
}

// What the program binds of the compositor's globals, besides Qt.
struct Globals {
  zwlr_layer_shell_v1* shell = nullptr;
  wl_subcompositor* subcompositor = nullptr;
};

void Announced(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
    // Bound at version 1 whatever the compositor announces, as the requests made here need no
    // more.
    globals->shell = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
  } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
    globals->subcompositor = static_cast<wl_subcompositor*>(
        wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
  }
}
void Withdrawn(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener = {Announced, Withdrawn};

Globals& TheGlobals() {
  // Runs on the first call and keeps its result, nulls included, for the rest of the process, so
  // the first call must come after Qt has connected.
  static Globals globals = [] {
    Globals found;
    wl_display* display = OnWayland() ? WaylandDisplay() : nullptr;
    if (!display) return found;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &found);
    // Returns once the globals that existed when the registry was requested have gone through
    // Announced.
    wl_display_roundtrip(display);
    // The listener writes to the local `found`, so the registry goes before the function returns;
    // the bound globals outlive it.
    wl_registry_destroy(registry);
    return found;
  }();
  return globals;
}

wl_surface* SurfaceOf(QWindow& window) {
  return static_cast<wl_surface*>(Native()->nativeResourceForWindow("surface", &window));
}

// The window's layer surface, which goes with the window.
class LayerSurface : public QObject {
 public:
  LayerSurface(QWindow& window, zwlr_layer_surface_v1* surface)
      : QObject(&window), surface_(surface) {
    zwlr_layer_surface_v1_add_listener(surface_, &kListener, this);
  }
  ~LayerSurface() override { zwlr_layer_surface_v1_destroy(surface_); }
  LayerSurface(const LayerSurface&) = delete;
  LayerSurface& operator=(const LayerSurface&) = delete;

  bool configured = false;

 private:
  static void Configure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial,
                        std::uint32_t, std::uint32_t) {
    // The compositor expects the serial back before the surface is committed with a picture; the
    // size that came along is not used.
    zwlr_layer_surface_v1_ack_configure(surface, serial);
    static_cast<LayerSurface*>(data)->configured = true;
  }
  // The output went: the window goes with the monitor's surface.
  static void Closed(void*, zwlr_layer_surface_v1*) {}
  static constexpr zwlr_layer_surface_v1_listener kListener = {Configure, Closed};

  zwlr_layer_surface_v1* surface_;
};

}  // namespace

QCursor HiddenPointer() {
  if (!OnWayland()) return QCursor(Qt::BlankCursor);
  QPixmap clear(1, 1);
  clear.fill(Qt::transparent);
  return QCursor(clear, 0, 0);
}

bool OverlayOffered() { return TheGlobals().shell != nullptr; }

bool PutOnOverlay(QWindow& window, QScreen* output, bool keys) {
  zwlr_layer_shell_v1* shell = TheGlobals().shell;
  if (!shell || !output) return false;
  window.create();
  auto* surface = SurfaceOf(window);
  auto* screen = static_cast<wl_output*>(Native()->nativeResourceForScreen("output", output));
  if (!surface || !screen) return false;
  zwlr_layer_surface_v1* role =
      zwlr_layer_shell_v1_get_layer_surface(shell, surface, screen, kOverlayLayer, "skyturn");
  // The window owns this object as its QObject parent. It must exist before the commit below, as
  // its listener catches the compositor's answer.
  const auto* layer = new LayerSurface(window, role);
  zwlr_layer_surface_v1_set_anchor(role, kAllEdges);
  zwlr_layer_surface_v1_set_exclusive_zone(role, kIgnoreOtherSurfaces);
  zwlr_layer_surface_v1_set_keyboard_interactivity(role, keys ? kExclusiveKeyboard : 0);
  // The first commit has no picture: the compositor answers it with the size.
  wl_surface_commit(surface);
  wl_display_roundtrip(WaylandDisplay());
  return layer->configured;
}

THeldSurface::~THeldSurface() { Release(); }

void THeldSurface::Release() {
  if (role_) wl_subsurface_destroy(role_);
  // Cleared so that a second Release does nothing and the next Hold makes a new role, even if a
  // new holder surface has the old one's address.
  role_ = nullptr;
  holder_ = nullptr;
}

bool THeldSurface::Hold(QWindow& window, QWindow& holder) {
  Globals& globals = TheGlobals();
  if (!globals.subcompositor) return false;
  wl_surface* surface = SurfaceOf(window);
  wl_surface* under = SurfaceOf(holder);
  if (!surface || !under) return false;
  if (role_ && under == holder_) return true;
  // A surface can have only one subsurface object at a time, so the old one goes before the new
  // one is asked for.
  Release();
  holder_ = under;
  role_ = wl_subcompositor_get_subsurface(globals.subcompositor, surface, under);
  wl_subsurface_place_below(role_, under);
  // A subsurface starts synchronized, its frames waiting for the holder's next commit;
  // desynchronized, it shows new frames while the holder is not redrawn.
  wl_subsurface_set_desync(role_);
  return true;
}
