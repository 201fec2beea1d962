/*
 * Passes changes of a control on to the Qt widget it wraps, which itself holds the position,
 * visibility and enabled state; colour, font and tab order are kept here and applied to the widget
 * again when set. Showing a control that holds others walks down through its visible ones, calls
 * Shown() on each so that it can make what it had put off, and then links the tab order anew.
 */
#include "Controls.h"

#include <QPalette>
#include <QWidget>
#include <algorithm>

#include "ControlsImpl.h"
#include "QtLook.h"

TControl::TControl(const TControlSite& site, std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)), parent_(site.Parent()) {
  ApplyLook();
}

TControl::~TControl() = default;

TWinControl::TWinControl() : impl_(std::make_unique<Impl>()) {}

int TControl::Left() const { return impl_->widget->x(); }
int TControl::Top() const { return impl_->widget->y(); }
int TControl::Width() const { return impl_->widget->width(); }
int TControl::Height() const { return impl_->widget->height(); }
void TControl::SetLeft(int left) { impl_->widget->move(left, Top()); }
void TControl::SetTop(int top) { impl_->widget->move(Left(), top); }
void TControl::SetBounds(int left, int top, int width, int height) {
  impl_->widget->setGeometry(left, top, width, height);
}

// isHidden() is about the control itself, so one inside a hidden window can still count as
// visible.
bool TControl::Visible() const { return !impl_->widget->isHidden(); }

void TControl::SetVisible(bool visible) {
  if (visible == Visible()) return;
  // A hidden control gives the keyboard focus back to its window. The window's own
  // focus counts, also while the window is not active.
  QWidget* focus = impl_->widget->window()->focusWidget();
  // Worked out before the hide, which can itself move the focus elsewhere.
  const bool hadFocus =
      focus && (focus == impl_->widget.get() || impl_->widget->isAncestorOf(focus));
  impl_->widget->setVisible(visible);
  if (visible) {
    impl_->widget->raise();
    Shown();
    if (auto* window = dynamic_cast<TWinControl*>(this)) window->ShowControls();
  }
  if (!visible && hadFocus) WindowOf(parent_)->setFocus(Qt::OtherFocusReason);
}

bool TControl::Enabled() const { return impl_->widget->isEnabled(); }
void TControl::SetEnabled(bool enabled) { impl_->widget->setEnabled(enabled); }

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
  impl_->widget->setFocusPolicy(Qt::StrongFocus);
  parent_.UpdateTabOrder();
}

void TControl::ApplyLook() {
  QPalette palette = impl_->widget->palette();
  const QColor background = ToQColor(color_);
  const QColor text = ToQColor(font_.Color);
  for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
    palette.setColor(role, background);
  }
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    // The background goes to every colour group, the text only to these two: the Disabled text
    // colour stays as it was, so a disabled control can still look different.
    palette.setColor(QPalette::Active, role, text);
    palette.setColor(QPalette::Inactive, role, text);
  }
  impl_->widget->setPalette(palette);
  impl_->widget->setAutoFillBackground(true);
  impl_->widget->setFont(ToQFont(font_));
}

TWinControl::~TWinControl() = default;

void TWinControl::ShowControls() {
  for (const auto& c : controls_) {
    // A hidden control is passed over with everything in it; SetVisible reaches them once it is
    // shown. Shown() can run more than once for a control, so it must bear repeating.
    if (!c->Visible()) continue;
    c->Shown();
    if (auto* window = dynamic_cast<TWinControl*>(c.get())) window->ShowControls();
  }
  // Controls made only now join the order they were given.
  UpdateTabOrder();
}

void TWinControl::UpdateTabOrder() {
  std::vector<TControl*> chain;
  for (const auto& c : controls_) {
    if (c->TabOrder() >= 0) chain.push_back(c.get());
  }
  std::stable_sort(chain.begin(), chain.end(), [](const TControl* a, const TControl* b) {
    return a->TabOrder() < b->TabOrder();
  });
  // Each call puts one widget right after another, so the pairs must go from first to last: orders
  // 2, 0, 1 for A, B, C link B to C, then C to A.
  for (std::size_t i = 1; i < chain.size(); ++i) {
    QWidget::setTabOrder(WidgetOf(*chain[i - 1]), WidgetOf(*chain[i]));
  }
}
