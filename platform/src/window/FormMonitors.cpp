// The monitors the form covers while it fills the screen: its own, and each
// other's surface (Monitors.h).
#include <QGuiApplication>
#include <QScreen>
#include <vector>

#include "FormImpl.h"

namespace {

TSize DeviceSize(QSize logical, qreal ratio) {
  return {static_cast<int>(logical.width() * ratio), static_cast<int>(logical.height() * ratio)};
}

}  // namespace

// Asked for rather than reached: a frame drawn while the window manager has yet
// to resize the window, or a monitor's surface has yet to appear, still covers
// what they will show.
std::vector<TSize> TForm::DrawingSizes() const {
  const bool coverScreen = !Hosted() && windowState_ == wsMaximized && borderStyle_ == bsNone;
  std::vector<TSize> sizes;
  // Before it is shown, the window's size is the designed one, not the monitor's.
  if (shown_ || !coverScreen) {
    const QSize client = impl_->surface->ClientSize();
    sizes.push_back({client.width(), client.height()});
  }
  for (const auto& surface : impl_->monitors->Surfaces()) {
    sizes.push_back(DeviceSize(surface->size(), surface->devicePixelRatio()));
  }
  if (coverScreen) {
    for (const QScreen* monitor : QGuiApplication::screens()) {
      sizes.push_back(DeviceSize(monitor->geometry().size(), monitor->devicePixelRatio()));
    }
  }
  return sizes;
}

bool TForm::FullScreen() const {
  return shown_ && !Hosted() && windowState_ == wsMaximized && borderStyle_ == bsNone &&
         impl_->widget->isVisible();
}

// The monitor the form is on is the one its window is on now: Qt updates the
// widget's screen only after it has told it of the move.
void TForm::CoverMonitors() {
  QWidget* w = impl_->widget;
  QScreen* own = QGuiApplication::screenAt(w->geometry().center());
  impl_->monitors->Cover(FullScreen() ? (own ? own : w->screen()) : nullptr);
}
