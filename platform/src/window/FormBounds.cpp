// The form's window: its state (normal, or maximized: full screen without a
// frame), its border and its bounds, inner and outer.
#include <QScreen>
#include <algorithm>

#include "FormImpl.h"
#include "Wayland.h"
#include "WaylandChoice.h"

// On Wayland the form's window holds the surface at its corner (Surface.h).
void TForm::Impl::PlaceSurface() {
  if (container) {
    container->setGeometry(SurfaceBounds());
  } else {
    surface->resize(SurfaceBounds().size());
  }
}

// The whole client area, unless it is larger than the desktop (another client
// may make it 32767 pixels square); then, as in a host's window, the part on the
// desktop (or, when none is, its top-left corner no larger than the desktop): the
// X server takes no frame of 4 GB, and a surface that size would cost its memory
// for nothing anyone can see.
QRect TForm::Impl::SurfaceBounds() const {
  const QRect whole = widget->rect();
  const QScreen* screen = widget->screen();
  if (host || !screen) return whole;
  const QRect desktop = screen->virtualGeometry();
  if (whole.width() <= desktop.width() && whole.height() <= desktop.height()) return whole;
  const QRect shown = whole.intersected(desktop.translated(-widget->mapToGlobal(QPoint(0, 0))));
  return shown.isEmpty() ? QRect({0, 0}, whole.size().boundedTo(desktop.size())) : shown;
}

// A Wayland client neither places its windows nor learns where they are: the
// bounds it was given stand.
int TForm::Left() const {
  return shown_ && !OnWayland() ? impl_->widget->frameGeometry().x() : left_;
}

int TForm::Top() const {
  return shown_ && !OnWayland() ? impl_->widget->frameGeometry().y() : top_;
}

int TForm::Width() const { return shown_ ? impl_->widget->frameGeometry().width() : width_; }

int TForm::Height() const { return shown_ ? impl_->widget->frameGeometry().height() : height_; }

int TForm::ClientWidth() const { return impl_->widget->width(); }

int TForm::ClientHeight() const { return impl_->widget->height(); }

void TForm::SetLeft(int left) {
  left_ = left;
  ApplyBounds();
}

void TForm::SetTop(int top) {
  top_ = top;
  ApplyBounds();
}

void TForm::SetWidth(int width) {
  width_ = width;
  ApplyBounds();
}

void TForm::SetHeight(int height) {
  height_ = height;
  ApplyBounds();
}

void TForm::SetClientWidth(int width) {
  const QWidget* w = impl_->widget;
  SetWidth(width + (shown_ ? w->frameGeometry().width() - w->width() : 0));
}

void TForm::SetClientHeight(int height) {
  const QWidget* w = impl_->widget;
  SetHeight(height + (shown_ ? w->frameGeometry().height() - w->height() : 0));
}

void TForm::SetMinClientSize(int width, int height) {
  if (Hosted()) return;
  impl_->widget->setMinimumSize(width, height);
}

void TForm::ApplyBounds() {
  if (Hosted()) return;
  QWidget* w = impl_->widget;
  if (!shown_) {
    w->resize(width_, height_);
    return;
  }
  if (WindowState() != wsNormal) return;
  // NOTE: A frameless window's bounds are its own, whatever frame Qt still counts from
  // before the frame was switched off.
  if (borderStyle_ == bsNone) {
    awaitingFrame_ = false;
    w->setGeometry(left_, top_, std::max(1, width_), std::max(1, height_));
    return;
  }
  const QSize frame = w->frameGeometry().size() - w->size();
  // The bounds are outer bounds; a frame the window manager has not drawn yet has
  // no size, so they are applied again once it has one.
  awaitingFrame_ = frame.isNull();
  w->move(left_, top_);
  w->resize(std::max(1, width_ - frame.width()), std::max(1, height_ - frame.height()));
}

void TForm::FrameMayHaveArrived() {
  const QWidget* w = impl_->widget;
  if (!awaitingFrame_ || w->frameGeometry().size() == w->size()) return;
  ApplyBounds();
}

void TForm::SetBorderStyle(TBorderStyle style) {
  if (style == borderStyle_) return;
  borderStyle_ = style;
  ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle style) {
  if ((style == fsStayOnTop) == stayOnTop_) return;
  stayOnTop_ = style == fsStayOnTop;
  ApplyWindowFlags();
}

bool TForm::ApplyWindowFlags() {
  if (Hosted()) return false;
  Qt::WindowFlags flags = Qt::Window;
  if (borderStyle_ == bsNone) flags |= Qt::FramelessWindowHint;
  if (stayOnTop_) flags |= Qt::WindowStaysOnTopHint;
  // No role of Qt's own: the window goes on the overlay layer (Wayland.h).
  if (Overlaid()) flags |= Qt::BypassWindowManagerHint;
  QWidget* w = impl_->widget;
  if (w->windowFlags() == flags) return false;
  ShowName();
  // NOTE: Qt hides a window whose flags change and makes its native window anew; the
  // window manager reads the new decorations when it is shown again.
  const bool wasVisible = w->isVisible();
  impl_->surface->LeaveWindow();
  w->setWindowFlags(flags);
  if (!wasVisible) return false;
  ShowInState();
  NameForWindowLists();
  w->activateWindow();
  return true;
}

// Full screen on Wayland, where the compositor offers an overlay layer: there the
// desktop shows through the fade, full-screen windows included.
bool TForm::Overlaid() const {
  return !Hosted() && windowState_ == wsMaximized && borderStyle_ == bsNone && OnWayland() &&
         OverlayOffered();
}

TWindowState TForm::WindowState() const {
  if (!shown_ || Hosted()) return windowState_;
  const Qt::WindowStates state = impl_->widget->windowState();
  return state & (Qt::WindowMaximized | Qt::WindowFullScreen) ? wsMaximized : wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
  const bool changes = state != WindowState();
  windowState_ = state;
  if (shown_ && changes) ShowInState();
}

void TForm::ShowInState() {
  if (Hosted() || ApplyWindowFlags()) return;
  QWidget* w = impl_->widget;
  if (windowState_ == wsMaximized) {
    // Without a window manager nobody else resizes the window, so cover the
    // screen ourselves; with one, the full-screen state does the same.
    if (borderStyle_ == bsNone) {
      w->setGeometry(w->screen()->geometry());
      if (Overlaid() && !w->isVisible()) {
        w->winId();
        PutOnOverlay(*w->windowHandle(), w->screen(), true);
      }
      w->showFullScreen();
    } else {
      w->setGeometry(w->screen()->availableGeometry());
      w->showMaximized();
    }
  } else {
    if (w->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized)) {
      w->showNormal();
    } else {
      w->show();
    }
    ApplyBounds();
  }
  CoverMonitors();
  impl_->keyboard.HoldFor(FullScreen() ? w->internalWinId() : 0);
  // A full-screen window on Wayland without the layer shell (FocusChild.h).
  impl_->FollowWithFocusChild(FullScreen() && OnWayland() && !OverlayOffered());
}

void TForm::Impl::FollowWithFocusChild(bool needed) {
  if (needed && !focusChild) {
    focusChild = new TFocusChild(*widget, [this](QKeyEvent* event) { KeyFromSurface(event); });
    focusChild->SetFormOpaque(surface->Opacity() == 255);
  }
  if (focusChild) focusChild->Follow(needed);
}
