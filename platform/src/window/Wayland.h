// What the program asks of a Wayland compositor beside what Qt asks.
//
// The overlay layer of the compositors that offer wlroots' layer shell (sway and
// KWin do; GNOME Shell and Weston do not): a surface there lies above every
// window, full-screen ones included, and the compositor draws what lies under it,
// so the surface's alpha shows the desktop through. A full-screen window does not
// do that everywhere: sway and Weston draw black under one.
#pragma once

class QCursor;
class QScreen;
class QWindow;
struct wl_subsurface;
struct wl_surface;

// The pointer as the program hides it over its windows: blank on X11, a transparent
// picture on Wayland.
// NOTE: Qt 6.4's Wayland platform hides a blank pointer only by taking down the
// pointer picture it set for an earlier, visible one: over a window whose pointer
// was blank from the start it asks the compositor nothing, which then keeps drawing
// its own.
QCursor HiddenPointer();
// Whether the session's compositor offers the layer shell; asked once, on Wayland.
bool OverlayOffered();
// Makes the window a surface of the overlay layer that covers this output. The
// window is not shown yet and has Qt::BypassWindowManagerHint, for which Qt's
// Wayland platform gives its surface no role of its own. `keys`: it takes the
// keyboard while it shows. Returns once the compositor has sized the surface;
// false where it could not be made.
bool PutOnOverlay(QWindow& window, QScreen* output, bool keys);

// The surface of a window without a parent, and with Qt::BypassWindowManagerHint,
// held by the surface of another window, below it, at its corner: the holder's
// own picture (its controls, which Qt draws in it) shows above, and its
// transparent pixels show the held one.
class THeldSurface {
 public:
  THeldSurface() = default;
  ~THeldSurface();
  THeldSurface(const THeldSurface&) = delete;
  THeldSurface& operator=(const THeldSurface&) = delete;

  // Puts the window's surface on the holder's; again after the holder's surface was
  // made anew, nothing when it is there already. The holder must be drawn again for
  // it to take effect. False where it cannot be done.
  bool Hold(QWindow& window, QWindow& holder);
  // Lets go, as the holder's surface is about to go.
  void Release();

 private:
  wl_subsurface* role_ = nullptr;
  wl_surface* holder_ = nullptr;
};
