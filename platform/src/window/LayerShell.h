// The overlay layer of the compositors that offer wlroots' layer shell (sway and
// KWin do; GNOME Shell and Weston do not): a surface there lies above every
// window, full-screen ones included, and the compositor draws what lies under it,
// so the surface's alpha shows the desktop through. A full-screen window does not
// do that everywhere: sway and Weston draw black under one.
#pragma once

class QScreen;
class QWindow;

// Whether the session's compositor offers the layer shell; asked once, on Wayland.
bool OverlayOffered();
// Makes the window a surface of the overlay layer that covers this output. The
// window is not shown yet and has Qt::BypassWindowManagerHint, for which Qt's
// Wayland platform gives its surface no role of its own. `keys`: it takes the
// keyboard while it shows. Returns once the compositor has sized the surface;
// false where it could not be made.
bool PutOnOverlay(QWindow& window, QScreen* output, bool keys);
