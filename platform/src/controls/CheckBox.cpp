/*
 * Wraps a QCheckBox that paints itself with the caption on the left and the box on the right.
 * Clicks and keys stay with Qt, and each change of state reaches OnClick through the event guard.
 */
#include "CheckBox.h"

#include <QCheckBox>
#include <QPainter>
#include <QStyleOptionButton>
#include <memory>

#include "ControlsImpl.h"
#include "EventGuard.h"
#include "Unicode.h"

namespace {

class CheckBoxWidget : public QCheckBox {
 public:
  explicit CheckBoxWidget(QWidget* parent) : QCheckBox(parent) {}

 protected:
  // The caption starts at the left edge and the box sits at the right edge.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const int side = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this);
    // One pixel stays free at the right. With a width of 100 and a side of 13 the box starts at
    // 86, and the text area below is 83 wide, which leaves a gap of three pixels.
    option.rect = QRect(width() - side - 1, (height() - side) / 2, side, side);
    // The box itself stays a white box with a dark mark, whatever the control's colours.
    const QColor box = isEnabled() ? Qt::white : Qt::gray;
    option.palette.setColor(QPalette::Base, box);
    option.palette.setColor(QPalette::Window, box);
    option.palette.setColor(QPalette::Text, Qt::black);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
    const QRect textArea(0, 0, width() - side - 4, height());
    // ApplyLook sets the text colour for the active and inactive groups only, so the active one is
    // read here and darkened for a disabled box.
    const QColor ink = palette().color(QPalette::Active, QPalette::WindowText);
    painter.setPen(isEnabled() ? ink : ink.darker(170));
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      focus.rect = painter.boundingRect(textArea, Qt::AlignLeft | Qt::AlignVCenter, text());
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
  }
  // The whole widget takes the click, since Qt's own test follows the style's layout and not the
  // one painted here.
  bool hitButton(const QPoint& at) const override { return rect().contains(at); }
};

QCheckBox* BoxOf(const TCheckBox& box) { return static_cast<QCheckBox*>(WidgetOf(box)); }

}  // namespace

TCheckBox::TCheckBox(const TControlSite& site)
    : TControl(site, Wrapping(std::make_unique<CheckBoxWidget>(ContainerOf(site.Parent())))) {
  // toggled also fires when SetChecked changes the state, so OnClick runs for the program's
  // changes too, but not when the value stays the same.
  QObject::connect(BoxOf(*this), &QCheckBox::toggled, [this] {
    if (OnClick) RunGuarded(OnClick);
  });
}

void TCheckBox::SetCaption(const std::string& caption) {
  BoxOf(*this)->setText(ToQString(caption));
}

bool TCheckBox::Checked() const { return BoxOf(*this)->isChecked(); }

void TCheckBox::SetChecked(bool checked) { BoxOf(*this)->setChecked(checked); }
