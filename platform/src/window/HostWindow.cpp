#include "HostWindow.h"

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <QWindow>
#include <atomic>

#include "XConnection.h"

namespace {

// Whether the application draws into a host's window: none of its windows is then
// the window manager's to place or stack. File-scope: XCB's stand-in below reads
// it, and Qt's plugin calls that with nothing of ours to reach a state by.
std::atomic<bool> hosting{false};

bool IsWindowStateRequest(xcb_connection_t* c, const char* event) {
  const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
  if (XEventType(*reinterpret_cast<const xcb_generic_event_t*>(event)) != XCB_CLIENT_MESSAGE) {
    return false;
  }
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
    : id_(id),
      window_(QWindow::fromWinId(id)),
      events_([resized = std::move(resized)](const TXEvent& event) {
        if (event.type != XCB_CONFIGURE_NOTIFY) return;
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event.event);
        resized({configure->width, configure->height});
      }) {
  events_.Follow(static_cast<xcb_window_t>(id_));
  // Each client has its own event mask on a window: adding to ours leaves the
  // host's untouched, and keeps what Qt may have asked for (on the root window).
  // The host may be gone already: then there is nothing to hear.
  if (xcb_connection_t* c = XConnection()) {
    const XReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id_), nullptr));
    if (attributes) {
      const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      XErrorOf(xcb_change_window_attributes_checked(c, id_, XCB_CW_EVENT_MASK, &mask));
    }
  }
  hosting = true;
}

THostWindow::~THostWindow() { hosting = false; }

namespace {

QSize SizeOf(xcb_connection_t* c, xcb_window_t window) {
  const XReply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

}  // namespace

QSize THostWindow::Size() const {
  xcb_connection_t* c = XConnection();
  return c ? SizeOf(c, id_) : QSize();
}

QRect THostWindow::FormBounds(QSize size) const {
  const QRect whole({0, 0}, size);
  xcb_connection_t* c = XConnection();
  const QSize screenSize = c ? SizeOf(c, XRoot()) : QSize();
  if (!screenSize.isValid()) return whole;
  if (size.width() <= screenSize.width() && size.height() <= screenSize.height()) return whole;
  const QRect corner({0, 0}, size.boundedTo(screenSize));
  const XReply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, id_, XRoot(), 0, 0), nullptr));
  if (!at || !at->same_screen) return corner;
  const QRect shown = whole.intersected(QRect({-at->dst_x, -at->dst_y}, screenSize));
  return shown.isEmpty() ? corner : shown;
}
