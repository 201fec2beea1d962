// The form's keys and mouse presses, in the program's terms.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "EventGuard.h"
#include "FormImpl.h"
#include "Keys.h"

namespace {

TMouseButton ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton: return mbLeft;
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    case Qt::BackButton: return mbExtra1;
    default: return mbExtra2;
  }
}

TShiftState ShiftOf(const QMouseEvent* event) {
  const auto m = event->modifiers();
  return (m & Qt::ShiftModifier ? ssShift : 0) | (m & Qt::AltModifier ? ssAlt : 0) |
         (m & Qt::ControlModifier ? ssCtrl : 0) |
         (event->type() == QEvent::MouseButtonDblClick ? ssDouble : 0);
}

}  // namespace

// The surface holds the keyboard while the sky shows; its keys go where the form's
// own keys go, and FormWidget::keyPressEvent sorts out whose they are.
void TForm::Impl::KeyFromSurface(QKeyEvent* event) {
  QWidget* focus = widget->focusWidget();
  QCoreApplication::sendEvent(focus ? focus : widget, event);
}

void TForm::Impl::KeyPress(QKeyEvent* event) {
  char key = 0;
  if (!CharacterOf(event, key) || !form->OnKeyPress) return;
  RunGuarded([&] { form->OnKeyPress(key); });
}

void TForm::Impl::MouseDown(QMouseEvent* event) {
  if (!form->OnMouseDown) return;
  const QPoint at = widget->mapFromGlobal(event->globalPosition().toPoint());
  RunGuarded([&] { form->OnMouseDown(ButtonOf(event->button()), ShiftOf(event), at.x(), at.y()); });
}
