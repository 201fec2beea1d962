// The form inside another program's window, as a screen saver's host hands it one.
#include <QWindow>

#include "FormImpl.h"

void TForm::Impl::EmbedIn(TWindowId id) {
  host = std::make_unique<THostWindow>(
      id, [this](QSize size) { widget->setGeometry(host->FormBounds(size)); });
  // Keys and clicks are the host's: they pass through to its window. On the root
  // window the form would be a top-level that a window manager takes over, frames
  // and lists: it stays out of the manager's hands.
  widget->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                         Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint);
  surface->setFlags(surface->flags() | Qt::WindowTransparentForInput |
                    Qt::WindowDoesNotAcceptFocus);
  widget->winId();
  widget->windowHandle()->setParent(host->Window());
  widget->setGeometry(host->FormBounds(host->Size()));
}

bool TForm::Hosted() const { return impl_->host != nullptr; }
