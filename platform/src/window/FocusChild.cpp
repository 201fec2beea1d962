#include "FocusChild.h"

#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <utility>

TFocusChild::TFocusChild(QWidget& form, TKeys keys)
    : QWidget(&form, Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput),
      form_(form),
      keys_(std::move(keys)) {
  setAttribute(Qt::WA_TranslucentBackground);
  resize(1, 1);
  form_.installEventFilter(this);
}

void TFocusChild::Follow(bool covers) {
  wanted_ = covers;
  if (!covers) hide();
}

// After the form's picture has gone to the compositor: the form's window is then
// mapped, and the child, mapped after it, is the window activated.
bool TFocusChild::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &form_ && event->type() == QEvent::Paint && wanted_ && !isVisible()) {
    QTimer::singleShot(0, this, [this] { Show(); });
  }
  return QWidget::eventFilter(watched, event);
}

void TFocusChild::Show() {
  if (!wanted_ || isVisible() || !form_.isVisible()) return;
  winId();
  windowHandle()->setTransientParent(form_.windowHandle());
  show();
}

void TFocusChild::SetFormOpaque(bool opaque) {
  const bool reached = opaque && !formOpaque_;
  formOpaque_ = opaque;
  if (reached) LiftForm();
}

void TFocusChild::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange) LiftForm();
  QWidget::changeEvent(event);
}

// Once the sky is opaque and this child holds the keyboard, a new picture of the
// form's window puts it back above Weston's panel, where the black under it no
// longer shows.
void TFocusChild::LiftForm() {
  if (formOpaque_ && isVisible() && isActiveWindow()) form_.update();
}

void TFocusChild::keyPressEvent(QKeyEvent* event) { keys_(event); }

void TFocusChild::keyReleaseEvent(QKeyEvent* event) { keys_(event); }
