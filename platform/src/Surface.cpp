#include "Surface.h"

#include <QCoreApplication>
#include <QExposeEvent>
#include <QKeyEvent>
#include <QSurfaceFormat>
#include <QWidget>

#include "FormImpl.h"

namespace {

const QEvent::Type kPaintRequest = static_cast<QEvent::Type>(QEvent::registerEventType());

QSurfaceFormat SurfaceFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);  // fixed-function calls
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setAlphaBufferSize(0);
  format.setDepthBufferSize(0);
  format.setStencilBufferSize(0);
  // The render timer paces the frames; waiting for a vertical blank would only
  // stall the one thread that also handles input.
  format.setSwapInterval(0);
  return format;
}

}  // namespace

TDeviceContext::TDeviceContext(TForm* form) : form_(form) {
  setSurfaceType(QSurface::OpenGLSurface);
  setFormat(SurfaceFormat());
}

void TDeviceContext::Invalidate() {
  if (paintPending_) return;
  paintPending_ = true;
  QCoreApplication::postEvent(this, new QEvent(kPaintRequest));
}

void TDeviceContext::EnsureNative() {
  if (handle()) return;  // every frame binds the context: keep that path short
  TForm::Impl::Of(*form_).widget->winId();
  create();
  // Before the windows are mapped, so that the first change of visibility is heard.
  Seen();
}

bool TDeviceContext::Seen() {
  if (!handle()) return false;
  visibility_.Follow(TForm::Impl::Of(*form_).widget->effectiveWinId(), winId());
  return isExposed() && visibility_.Seen();
}

bool TDeviceContext::event(QEvent* event) {
  if (event->type() == kPaintRequest) {
    paintPending_ = false;
    if (Seen()) Paint();
    return true;
  }
  // Double clicks also arrive as a second press, which is the one that counts.
  if (event->type() == QEvent::MouseButtonDblClick) return true;
  return QWindow::event(event);
}

void TDeviceContext::exposeEvent(QExposeEvent*) {
  if (isExposed()) Paint();
}

// Nothing of the window is on the screen yet: what the screen shows under it is
// the desktop it is about to cover.
void TDeviceContext::showEvent(QShowEvent* event) {
  QWindow::showEvent(event);
  if (shownBefore_) return;
  shownBefore_ = true;
  if (opacity_ < 255) backdrop_ = TBackdrop::Take(ScreenBounds());
}

// Inside a widget's window, where that window goes is the widget's to say: Qt
// hands it on to the native window only as that window maps.
QRect TDeviceContext::ScreenBounds() const {
  QRect bounds = geometry();
  if (const QWindow* holder = parent()) {
    if (const QWidget* widget = QWidget::find(holder->winId())) {
      const QWidget* top = widget->window();
      bounds.translate(top->geometry().topLeft() + widget->mapTo(top, QPoint(0, 0)));
    } else {
      bounds.translate(holder->mapToGlobal(QPoint(0, 0)));
    }
  }
  const qreal ratio = devicePixelRatio();
  return {static_cast<int>(bounds.x() * ratio), static_cast<int>(bounds.y() * ratio),
          static_cast<int>(bounds.width() * ratio), static_cast<int>(bounds.height() * ratio)};
}

// A window moved or resized during the fade no longer covers the picture taken;
// it then shows its frames as they are.
void TDeviceContext::BeforeSwap() {
  if (!backdrop_) return;
  if (opacity_ == 255 || !backdrop_->Under(ScreenBounds())) {
    backdrop_->Release();
    backdrop_.reset();
    return;
  }
  if (!CompositingManagerRuns()) backdrop_->DrawOver(opacity_);
}

void TDeviceContext::Paint() { TForm::Impl::Of(*form_).Paint(); }

void TDeviceContext::mousePressEvent(QMouseEvent* event) {
  TForm::Impl::Of(*form_).MouseDown(event);
}

// Without a window manager the keyboard focus follows the pointer into this
// window, so keys land here rather than on the form.
void TDeviceContext::keyPressEvent(QKeyEvent* event) {
  TForm::Impl::Of(*form_).KeyFromSurface(event);
}
