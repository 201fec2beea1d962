/*
 * Wraps Qt widgets as child controls. Position, visibility and enabled state live in the widget
 * itself, while colour, font and tab order are kept in the control and pushed to Qt when set. A
 * new tab order makes the parent relink all its ordered controls.
 */
#include "Controls.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <algorithm>

#include "QtLook.h"

TControl::TControl(TWinControl* parent, QWidget* widget) : widget_(widget), parent_(parent) {
  // The derived part is not built yet, so Adopt and ApplyLook must not rely on it.
  parent->Adopt(this);
  ApplyLook();
}

TControl::~TControl() = default;

int TControl::Left() const { return widget_->x(); }
int TControl::Top() const { return widget_->y(); }
int TControl::Width() const { return widget_->width(); }
int TControl::Height() const { return widget_->height(); }
void TControl::SetLeft(int left) { widget_->move(left, Top()); }
void TControl::SetTop(int top) { widget_->move(Left(), top); }
void TControl::SetBounds(int left, int top, int width, int height) {
  widget_->setGeometry(left, top, width, height);
}

// Asks about the control's own state: one that was not hidden counts as visible even while its
// window is not shown.
bool TControl::Visible() const { return !widget_->isHidden(); }

void TControl::SetVisible(bool visible) {
  if (visible == Visible()) return;
  // A hidden control gives the keyboard focus back to its window.
  QWidget* focus = QApplication::focusWidget();
  // Worked out before hiding, because Qt moves the focus away from a widget as it hides.
  // isAncestorOf does not count the widget itself, hence the separate comparison.
  const bool hadFocus = focus && (focus == widget_ || widget_->isAncestorOf(focus));
  widget_->setVisible(visible);
  if (visible) widget_->raise();
  if (!visible && hadFocus) parent_->WindowWidget()->setFocus(Qt::OtherFocusReason);
  VisibilityChanged(visible);
}

bool TControl::Enabled() const { return widget_->isEnabled(); }
void TControl::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }

void TControl::SetColor(TColor color) {
  color_ = color;
  ApplyLook();
}

void TControl::SetFont(const TFont& font) {
  font_ = font;
  ApplyLook();
}

void TControl::SetTabOrder(int order) {
  tabOrder_ = order;
  widget_->setFocusPolicy(Qt::StrongFocus);
  parent_->UpdateTabOrder();
}

void TControl::ApplyLook() {
  QPalette palette = widget_->palette();
  const QColor background = ToQColor(color_);
  const QColor text = ToQColor(font_.Color);
  for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
    palette.setColor(role, background);
  }
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    // The disabled group is left alone, so a disabled control keeps its own text colour.
    palette.setColor(QPalette::Active, role, text);
    palette.setColor(QPalette::Inactive, role, text);
  }
  widget_->setPalette(palette);
  widget_->setAutoFillBackground(true);
  widget_->setFont(ToQFont(font_));
}

TWinControl::~TWinControl() = default;

void TWinControl::UpdateTabOrder() {
  std::vector<TControl*> chain;
  for (const auto& c : controls_) {
    // A negative order keeps a control out of the chain.
    if (c->TabOrder() >= 0) chain.push_back(c.get());
  }
  // Stable, so controls with equal orders keep their order in controls_.
  std::stable_sort(chain.begin(), chain.end(),
                   [](const TControl* a, const TControl* b) { return a->TabOrder() < b->TabOrder(); });
  // Links neighbours: orders 2, 0, -1, 1 give the links 0 to 1 and 1 to 2.
  for (std::size_t i = 1; i < chain.size(); ++i) {
    QWidget::setTabOrder(chain[i - 1]->Widget(), chain[i]->Widget());
  }
}
