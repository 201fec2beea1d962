// What places the X server's windows on the screen. Under Xwayland it is a Wayland
// compositor: the root window is not what the screen shows, and some compositors
// (sway) put every new window on the focused output, one full-screen window each.
#pragma once

#include <cstdint>

// Whether the X server is Xwayland: it announces an extension of that name, or
// (before it did) names its outputs XWAYLAND0, XWAYLAND1...
bool UnderXwayland();
// Whether a full-screen window can be put on a monitor of its own: on X11 any
// window manager takes a window's position for that, but under Xwayland only one
// that the monitors can be named to (_NET_WM_FULLSCREEN_MONITORS).
bool FullScreenPerMonitor();
// The selection a compositing manager of the program's screen owns.
std::uint32_t CompositingSelection();
// Whether a compositing manager blends the windows of the program's screen now.
bool CompositingManagerRuns();
