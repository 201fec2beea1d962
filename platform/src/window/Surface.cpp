#include "Surface.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QExposeEvent>
#include <QKeyEvent>
#include <QOpenGLContext>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWidget>
#include <algorithm>
#include <array>

#include "Compositor.h"
#include "FadeDrawing.h"
#include "Wayland.h"
#include "WaylandChoice.h"
#include "XConnection.h"

namespace {

const QEvent::Type kPaintRequest = static_cast<QEvent::Type>(QEvent::registerEventType());

QSurfaceFormat SurfaceFormat() {
  QSurfaceFormat format;
  // The Wayland compositor blends each surface over what lies under it by the
  // alpha of its pixels: the fade is drawn in the frame itself.
  const int alpha = OnWayland() ? 8 : 0;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);  // fixed-function calls
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setAlphaBufferSize(alpha);
  format.setDepthBufferSize(0);
  format.setStencilBufferSize(0);
  // The render timer paces the frames; waiting for a vertical blank would only
  // stall the one thread that also handles input.
  format.setSwapInterval(0);
  return format;
}

// A monitor's surface is part of the form's window: task bars and pagers list the
// form alone.
// NOTE: Set before the window maps, where Qt keeps the states it finds when it
// adds its own and the window manager reads them as it takes the window on.
void KeepOutOfWindowLists(WId window) {
  xcb_connection_t* c = XConnection();
  if (!c) return;
  const xcb_atom_t state = XAtom("_NET_WM_STATE");
  const std::array<xcb_atom_t, 2> skipped = {XAtom("_NET_WM_STATE_SKIP_TASKBAR"),
                                             XAtom("_NET_WM_STATE_SKIP_PAGER")};
  if (state == XCB_ATOM_NONE || std::ranges::find(skipped, XCB_ATOM_NONE) != skipped.end()) return;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), state,
                      XCB_ATOM_ATOM, 32, skipped.size(), skipped.data());
}

// The frame drawn, opaque, on a surface with alpha, scaled to show at this opacity:
// the compositor takes its pixels as premultiplied by their alpha. Every state it
// changes is put back.
void ScaleByOpacity(QSize pixels, std::uint8_t opacity) {
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_VIEWPORT_BIT |
               GL_TRANSFORM_BIT);
  glViewport(0, 0, pixels.width(), pixels.height());
  PushIdentityMatrices();
  // Each channel, alpha included, times a: the frame's alpha is 1 throughout.
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ZERO, GL_SRC_COLOR);
  const GLfloat a = static_cast<GLfloat>(opacity) / 255;
  glColor4f(a, a, a, a);
  glRectf(-1, -1, 1, 1);
  PopIdentityMatrices();
  glPopAttrib();
}

}  // namespace

TGLSurface::TGLSurface() {
  setSurfaceType(QSurface::OpenGLSurface);
  setFormat(SurfaceFormat());
}

bool TGLSurface::Seen() {
  if (!handle()) return false;
  visibility_.Follow(TopLevel(), winId());
  return isExposed() && visibility_.Seen();
}

QSize TGLSurface::ClientSize() const {
  const qreal ratio = devicePixelRatio();
  return {static_cast<int>(width() * ratio), static_cast<int>(height() * ratio)};
}

// A surface moved or resized during the fade no longer covers the picture taken;
// it then shows its frames as they are.
TBackdrop* TGLSurface::FadingOver() {
  if (!backdrop_) return nullptr;
  if (opacity_ == 255 || !backdrop_->Under(ScreenBounds())) {
    backdrop_->Release();
    backdrop_.reset();
    return nullptr;
  }
  return CompositingManagerRuns() ? nullptr : backdrop_.get();
}

void TGLSurface::Swap(QOpenGLContext& context, bool mixed) {
  if (!mixed) {
    if (TBackdrop* backdrop = FadingOver()) backdrop->DrawOver(opacity_);
  }
  if (opacity_ < 255 && OnWayland()) {
    const qreal ratio = devicePixelRatio();
    ScaleByOpacity({static_cast<int>(width() * ratio), static_cast<int>(height() * ratio)},
                   opacity_);
  }
  context.swapBuffers(this);
  if (backdrop_ && !mixed) backdrop_->Swapped(opacity_);
}

bool TGLSurface::event(QEvent* event) {
  // Double clicks also arrive as a second press, which is the one that counts.
  if (event->type() == QEvent::MouseButtonDblClick) return true;
  return QWindow::event(event);
}

// Nothing of the window is on the screen yet: what the screen shows under it is
// the desktop it is about to cover.
void TGLSurface::showEvent(QShowEvent* event) {
  QWindow::showEvent(event);
  if (shownBefore_) return;
  shownBefore_ = true;
  if (opacity_ < 255 && FadesInOverDesktop()) {
    backdrop_ = TBackdrop::Take(ScreenBounds(), [this] { Invalidate(); });
  }
}

bool TGLSurface::FadesOverBackdrop() const {
  return backdrop_ && opacity_ < 255 && backdrop_->Under(ScreenBounds());
}

// NOTE: Inside a widget's window, where that window goes is the widget's to say: Qt
// hands it on to the native window only as that window maps. On a scaled screen
// Qt keeps the screen's top left corner where it is natively and scales about it.
QRect TGLSurface::ScreenBounds() const {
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
  const QPoint corner = screen() ? screen()->geometry().topLeft() : QPoint();
  const QPoint offset = bounds.topLeft() - corner;
  return {corner.x() + static_cast<int>(offset.x() * ratio),
          corner.y() + static_cast<int>(offset.y() * ratio),
          static_cast<int>(bounds.width() * ratio), static_cast<int>(bounds.height() * ratio)};
}

TFormSurface::TFormSurface(QWidget& window) : window_(&window) {
  // NOTE: on Wayland, Qt makes a surface inside a widget's window a subsurface above
  // it (and that of a window container one that is never drawn, so never shown):
  // the controls Qt draws in the form's window would lie under the sky. The form's
  // surface is a window of its own there, held by the form's window below it.
  if (OnWayland()) {
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    unheld_ = true;
  }
}

void TFormSurface::Invalidate() {
  if (paintPending_) return;
  paintPending_ = true;
  QCoreApplication::postEvent(this, new QEvent(kPaintRequest));
}

void TFormSurface::EnsureNative() {
  // Every frame binds the context: keep that path short.
  if (handle() && !unheld_) return;
  window_->winId();
  create();
  if (unheld_) {
    setGeometry(QRect(QPoint(0, 0), window_->size()));
    setVisible(true);
    // Drawn again, the form's window takes the surface on.
    unheld_ = !held_.Hold(*this, *window_->windowHandle());
    if (!unheld_) window_->update();
  }
  // Before the windows are mapped, so that the first change of visibility is heard.
  Seen();
}

void TFormSurface::LeaveWindow() {
  if (!OnWayland()) return;
  held_.Release();
  unheld_ = true;
}

std::vector<TCoveringSurface*> TFormSurface::OthersSeen() {
  std::vector<TCoveringSurface*> seen;
  if (!covering_) return seen;
  for (const auto& surface : *covering_) {
    if (surface->Seen()) seen.push_back(surface.get());
  }
  return seen;
}

bool TFormSurface::AnySurfaceSeen() {
  if (Seen()) return true;
  return covering_ && std::any_of(covering_->begin(), covering_->end(),
                                  [](const auto& surface) { return surface->Seen(); });
}

WId TFormSurface::TopLevel() { return window_->effectiveWinId(); }

bool TFormSurface::event(QEvent* event) {
  if (event->type() == kPaintRequest) {
    paintPending_ = false;
    if (AnySurfaceSeen()) OnPaint();
    return true;
  }
  return TGLSurface::event(event);
}

void TFormSurface::exposeEvent(QExposeEvent*) {
  if (isExposed()) OnPaint();
}

void TFormSurface::mousePressEvent(QMouseEvent* event) { OnMouseDown(event); }

void TFormSurface::keyPressEvent(QKeyEvent* event) { OnKeyPress(event); }

// It never takes the keyboard from the form's window: keys typed while the pointer
// is over it still reach it where the focus follows the pointer. Where the window
// manager cannot put a full-screen window on a monitor of its own (sway's puts each
// new one on the focused output, over the form's), it stays out of its hands: the
// compositor shows it where it is, above the managed windows.
TCoveringSurface::TCoveringSurface(TFormSurface& form, QScreen* monitor)
    : form_(form), monitor_(monitor) {
  Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus;
  // On Wayland no role of Qt's own: the surface goes on the overlay layer (Wayland.h).
  if (OnWayland() ? OverlayOffered() : !FullScreenPerMonitor()) {
    flags |= Qt::BypassWindowManagerHint;
  }
  setFlags(flags);
  setScreen(monitor);
  setGeometry(monitor->geometry());
}

void TCoveringSurface::Cover() {
  if (!monitor_) return;
  setScreen(monitor_);
  setGeometry(monitor_->geometry());
  setTitle(form_.Window().windowTitle());  // named as the form's window is
  // The keys stay with the form's window.
  if (OnWayland() && (flags() & Qt::BypassWindowManagerHint)) {
    if (!isVisible()) PutOnOverlay(*this, monitor_, false);
    setVisible(true);
    return;
  }
  // The window manager sizes a full-screen window to its monitor; without one the
  // bounds just set do it. Not showFullScreen: that asks for the keyboard too.
  setWindowStates(Qt::WindowFullScreen);
  if (!isVisible()) KeepOutOfWindowLists(winId());
  setVisible(true);
}

void TCoveringSurface::SetOpacity(std::uint8_t opacity) {
  TGLSurface::SetOpacity(opacity);
  if (!OnWayland()) setOpacity(opacity / 255.0);
}

QOpenGLContext* TCoveringSurface::CopyContext(QOpenGLContext& frames) {
  if (copyContext_ && copyContext_->shareContext() == &frames) return copyContext_.get();
  copyContext_ = std::make_unique<QOpenGLContext>();
  copyContext_->setFormat(frames.format());
  copyContext_->setShareContext(&frames);
  if (!copyContext_->create()) copyContext_.reset();
  return copyContext_.get();
}

// Coming into view, it asks the form for a frame, which the form then draws on all
// of its surfaces.
void TCoveringSurface::exposeEvent(QExposeEvent*) {
  if (isExposed()) Invalidate();
}

// Made once the form's own surface, shown before, no longer fades over its picture
// (it was moved: full screen turned off and on again), it shows the frames as they
// are, as the form's does.
bool TCoveringSurface::FadesInOverDesktop() const {
  return !form_.ShownBefore() || form_.FadesOverBackdrop();
}

void TCoveringSurface::mousePressEvent(QMouseEvent* event) { form_.OnMouseDown(event); }

// Without a window manager the keyboard focus follows the pointer into this
// window, so keys land here rather than on the form.
void TCoveringSurface::keyPressEvent(QKeyEvent* event) { form_.OnKeyPress(event); }
