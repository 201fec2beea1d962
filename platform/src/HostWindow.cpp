/*
 * Watches an X11 window, given by its id, for changes of size. The constructor asks the X server
 * for the window's structure events and installs the object as a native event filter; the filter
 * then picks that window's configure events out of Qt's stream and hands the new size to the
 * callback. Size and OnScreen ask the server afresh on each call.
 */
#include "HostWindow.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>

namespace {

Display* XDisplay() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}

}  // namespace

THostWindow::THostWindow(TWindowId id, std::function<void(QSize)> resized)
    : id_(id), window_(QWindow::fromWinId(id)), resized_(std::move(resized)) {
  // Each client has its own event mask on a window: adding to ours leaves the
  // host's untouched, and keeps what Qt may have asked for (on the root window).
  if (Display* display = XDisplay()) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, id_, &attributes)) {
      XSelectInput(display, id_, attributes.your_event_mask | StructureNotifyMask);
      // Xlib only queues the request; unflushed, it could wait there while the events are already
      // needed.
      XFlush(display);
    }
  }
  QCoreApplication::instance()->installNativeEventFilter(this);
}

THostWindow::~THostWindow() { QCoreApplication::instance()->removeNativeEventFilter(this); }

QSize THostWindow::Size() const {
  Display* display = XDisplay();
  XWindowAttributes attributes{};
  if (!display || !XGetWindowAttributes(display, id_, &attributes)) return {};
  return {attributes.width, attributes.height};
}

QRect THostWindow::OnScreen(QSize size) const {
  const QRect whole({0, 0}, size);
  Display* display = XDisplay();
  if (!display) return whole;
  const ::Window root = DefaultRootWindow(display);
  XWindowAttributes screen{};
  int left = 0, top = 0;
  ::Window child = None;
  if (!XGetWindowAttributes(display, root, &screen) ||
      !XTranslateCoordinates(display, id_, root, 0, 0, &left, &top, &child)) {
    return whole;
  }
  // The screen in the window's own coordinates: with left at -100, an 800 wide window shows its
  // columns 100 to 799.
  const QRect shown = whole.intersected(QRect(-left, -top, screen.width, screen.height));
  if (!shown.isEmpty()) return shown;
  return {{0, 0}, size.boundedTo({screen.width, screen.height})};
}

bool THostWindow::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client; masked off, those count as well.
  if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY) return false;
  const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
  if (configure->window == id_) resized_({configure->width, configure->height});
  // False lets Qt handle the event too.
  return false;
}
