// The application's connection to the X server: Qt's own, as Xlib and as XCB see
// it. The layer makes its own requests through XCB (GLX needs Xlib's side, which
// also knows the screen DISPLAY names), names its atoms through the one cache
// here, and makes a request that may fail in its checked form, its error trapped
// by XErrorOf.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

typedef struct _XDisplay Display;  // as Xlib declares it

// None where the window system is not X11, and none once the application is gone.
Display* XDisplay();
xcb_connection_t* XConnection();
// The number of the application's screen on the server, its description and
// its root window; 0, none and 0 without a connection.
int XScreenNumber();
const xcb_screen_t* XScreen();
xcb_window_t XRoot();

// The display the window system would connect to, as DISPLAY names it.
std::string DisplayName();
// How that display answers a connection of its own, made before the
// application's: not at all, without the screen DISPLAY names (":0.7" on a
// server of one screen), or with it.
enum class TDisplayAnswer { kNone, kNoSuchScreen, kReady };
TDisplayAnswer AskDisplay();
// Whether a connection to that display can be made.
bool DisplayReachable();

// XCB's answer to a request, which its receiver frees.
struct XReplyDeleter {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using XReply = std::unique_ptr<Reply, XReplyDeleter>;

// The atom of that name, asked of the server only the first time it is named on a
// connection (atoms last as long as the server); XCB_ATOM_NONE without one.
xcb_atom_t XAtom(std::string_view name);

// Waits for the answer to a request made in its checked form (xcb_..._checked) and
// returns the X error it caused, 0 for none. The error comes to the caller alone:
// an unchecked request's error would go to Qt, which logs it.
std::uint8_t XErrorOf(xcb_void_cookie_t request);

// Whether the window manager lists this atom in _NET_SUPPORTED on the root window
// of a connection: the application's, or one opened before the application (on
// the first screen of its server).
bool WindowManagerSupports(xcb_connection_t* c, std::string_view name);
