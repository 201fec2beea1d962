#include "Host.h"

#include <charconv>

#include "Termination.h"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr TWindowId kMaxWindowId = 0xFFFFFFFF;

std::optional<Window> VirtualRootNamedBy(Display* display, Window child) {
  const Atom vroot = XInternAtom(display, "__SWM_VROOT", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, child, vroot, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data);
  std::optional<Window> found;
  if (status == Success && type == XA_WINDOW && format == 32 && count == 1) {
    found = *reinterpret_cast<Window*>(data);
  }
  if (data) XFree(data);
  return found;
}

}  // namespace

std::optional<TWindowId> ParseWindowId(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  TWindowId id = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, id, base);
  if (text.empty() || error != std::errc() || stop != end || id == 0) return std::nullopt;
  // X window ids are 32 bits on the wire: a longer one would name another window.
  if (id > kMaxWindowId) return std::nullopt;
  return id;
}

TWindowId RealRootWindow() {
  Display* display = XDisplay();
  return display ? DefaultRootWindow(display) : 0;
}

std::optional<TWindowId> VirtualRootWindow() {
  Display* display = XDisplay();
  if (!display) return std::nullopt;
  const Window root = DefaultRootWindow(display);
  Window rootReturn = None, parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  std::optional<Window> vroot;
  if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !vroot; ++i) vroot = VirtualRootNamedBy(display, children[i]);
  }
  if (children) XFree(children);
  return vroot;
}

bool WindowExists(TWindowId window) {
  Display* display = XDisplay();
  XWindowAttributes attributes{};
  // A window that is not there is an X error, which Qt's handler keeps quiet;
  // the request's status tells.
  return display && XGetWindowAttributes(display, window, &attributes) != 0;
}
