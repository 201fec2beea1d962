#include "HostWindow.h"

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QWindow>
#include <atomic>

#include "XConnection.h"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>

namespace {

// Whether the application draws into a host's window: none of its windows is then
// the window manager's to place or stack.
std::atomic<bool> hosting{false};

bool IsWindowStateRequest(xcb_connection_t* c, const char* event) {
  const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
  if ((message->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  return c == XConnection() && message->type == XAtom("_NET_WM_STATE");
}

}  // namespace

// NOTE: Qt sends the window manager two _NET_WM_STATE requests (above, below) to
// the root window for every native window it makes, even a child window, even
// one inside another program's window. A host that watches the root (xsecurelock)
// takes them for requests about its own windows and logs each one. The program
// links this in place of XCB's own (the platform's link option exports it to Qt's
// plugin), and drops those requests while it draws into a host's window.
extern "C" xcb_void_cookie_t xcb_send_event(xcb_connection_t* c, uint8_t propagate,
                                            xcb_window_t destination, uint32_t event_mask,
                                            const char* event) {
  using Send =
      xcb_void_cookie_t (*)(xcb_connection_t*, uint8_t, xcb_window_t, uint32_t, const char*);
  static const auto send = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "xcb_send_event"));
  if (hosting && IsWindowStateRequest(c, event)) return {};
  return send(c, propagate, destination, event_mask, event);
}

THostWindow::THostWindow(TWindowId id, std::function<void(QSize)> resized)
    : id_(id), window_(QWindow::fromWinId(id)), resized_(std::move(resized)) {
  // Each client has its own event mask on a window: adding to ours leaves the
  // host's untouched, and keeps what Qt may have asked for (on the root window).
  if (Display* display = XDisplay()) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, id_, &attributes)) {
      XSelectInput(display, id_, attributes.your_event_mask | StructureNotifyMask);
      XFlush(display);
    }
  }
  QCoreApplication::instance()->installNativeEventFilter(this);
  hosting = true;
}

THostWindow::~THostWindow() {
  hosting = false;
  QCoreApplication::instance()->removeNativeEventFilter(this);
}

QSize THostWindow::Size() const {
  Display* display = XDisplay();
  XWindowAttributes attributes{};
  // The default QSize is invalid (-1 by -1); FormBounds turns it into an empty rectangle.
  if (!display || !XGetWindowAttributes(display, id_, &attributes)) return {};
  return {attributes.width, attributes.height};
}

QRect THostWindow::FormBounds(QSize size) const {
  const QRect whole({0, 0}, size);
  Display* display = XDisplay();
  XWindowAttributes screen{};
  if (!display || !XGetWindowAttributes(display, DefaultRootWindow(display), &screen)) {
    return whole;
  }
  const QSize screenSize(screen.width, screen.height);
  if (size.width() <= screenSize.width() && size.height() <= screenSize.height()) return whole;
  int left = 0, top = 0;
  ::Window child = None;
  const QRect corner({0, 0}, size.boundedTo(screenSize));
  if (!XTranslateCoordinates(display, id_, DefaultRootWindow(display), 0, 0, &left, &top, &child)) {
    return corner;
  }
  // The screen's rectangle in the window's coordinates: a 5000x1080 window at x = -1000 on a
  // 1920x1080 screen gives 1920x1080 at (1000, 0).
  const QRect shown = whole.intersected(QRect({-left, -top}, screenSize));
  return shown.isEmpty() ? corner : shown;
}

bool THostWindow::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client; masked off, those count too.
  if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY) return false;
  const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
  // Moves and restacking also arrive here, so the size may be unchanged.
  if (configure->window == id_) resized_({configure->width, configure->height});
  return false;
}
