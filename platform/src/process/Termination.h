// The ends that do not come through the main form's own events: the termination
// signals, and the X display going away or never being there.
#pragma once

#include <functional>
#include <string>
#include <string_view>

typedef struct _XDisplay Display;  // as Xlib declares it
struct xcb_connection_t;

// From now on SIGTERM, SIGINT and SIGHUP end the process at once, by that signal,
// until WatchTerminationSignals.
void CatchTerminationSignals();
// Calls onSignal from the event loop for every SIGTERM, SIGINT and SIGHUP from now
// on, those that came before included. The signal handler itself only writes to a
// pipe that the loop watches.
void WatchTerminationSignals(std::function<void()> onSignal);
// The first of those signals the loop was told of; 0 for none.
int CaughtSignal();

// Calls onLost once when the connection to the X display breaks, wherever that is
// noticed (in Xlib, or in Qt, which would end the process there), or, on Wayland,
// when Qt finds the compositor gone, then ends the process with status 1. Nothing
// may be asked of the display from onLost on.
void WatchDisplay(std::function<void()> onLost);
bool DisplayLost();

// The display the window system would connect to, as DISPLAY names it.
std::string DisplayName();
// The Wayland display the window system connects to, as WAYLAND_DISPLAY names it.
std::string WaylandDisplayName();
// How that display answers a connection: not at all, without the screen DISPLAY
// names (":0.7" on a server of one screen), or with it.
enum class TDisplayAnswer { kNone, kNoSuchScreen, kReady };
TDisplayAnswer AskDisplay();
// Whether a connection to that display can be made.
bool DisplayReachable();
// Whether the application runs on Wayland itself, not on X11 (or Xwayland).
bool OnWayland();
// The application's own connection to it, as Xlib and as XCB see it; none where
// the window system is not X11, and none once the application is gone.
Display* XDisplay();
xcb_connection_t* XConnection();
// Whether the window manager of the connection's first screen lists this atom in
// _NET_SUPPORTED on its root window.
bool WindowManagerSupports(xcb_connection_t* c, std::string_view name);
