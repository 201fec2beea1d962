#include "HostWindow.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QWindow>

#include "Termination.h"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>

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
}

THostWindow::~THostWindow() { QCoreApplication::instance()->removeNativeEventFilter(this); }

QSize THostWindow::Size() const {
  Display* display = XDisplay();
  XWindowAttributes attributes{};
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
  const QRect shown = whole.intersected(QRect({-left, -top}, screenSize));
  return shown.isEmpty() ? corner : shown;
}

bool THostWindow::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY) return false;
  const auto* configure = static_cast<const xcb_configure_notify_event_t*>(message);
  if (configure->window == id_) resized_({configure->width, configure->height});
  return false;
}
