// How the program shows itself where a Wayland compositor answers: as a Wayland
// client of its own (a surface an output, the fade drawn as the frame's own alpha),
// or as an X client of Xwayland. Asked of the session by protocol, not by name.
#pragma once

#include <set>
#include <string>

// The interfaces of the globals the compositor that WAYLAND_DISPLAY names offers;
// none where it names none or none answers.
std::set<std::string> WaylandGlobals();
// Whether the window manager of the X server that DISPLAY names (under Xwayland the
// compositor's own), asked on a connection of its own, puts a full-screen window on
// each monitor it is asked to and blends a window by its opacity.
bool XWindowManagerCoversAndBlends();
// Whether a compositor offering these globals gets a Wayland client of its own.
bool NativeWaylandFor(const std::set<std::string>& globals, bool xCoversAndBlends);
// The choice for this session; false where no Wayland compositor answers.
bool NativeWaylandChosen();

// The Wayland display the window system connects to, as WAYLAND_DISPLAY names it.
std::string WaylandDisplayName();
// Whether the application runs as a Wayland client of its own, as chosen, not on
// X11 (or Xwayland).
bool OnWayland();
