/*
 * Wraps a sunken frame with a centred caption that can hold other controls. The panel's widget
 * serves as the container its children are placed in.
 */
#include "Panel.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <memory>

#include "ControlsImpl.h"
#include "Unicode.h"

namespace {

class PanelWidget : public QFrame {
 public:
  explicit PanelWidget(QWidget* parent) : QFrame(parent) {
    // Native, so that it stays above the form's OpenGL surface.
    setAttribute(Qt::WA_NativeWindow);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // The form hides the pointer over itself; over the panel it shows.
    setCursor(Qt::ArrowCursor);
  }
  QString caption;

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The frame goes first, so the caption is drawn over it.
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignCenter, caption);
  }
  // Accepted so that clicks on the panel do not travel on to the parent widget.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

}  // namespace

TPanel::TPanel(const TControlSite& site)
    : TControl(site, Wrapping(std::make_unique<PanelWidget>(ContainerOf(site.Parent())))) {
  // The window comes from the parent, so controls in nested panels still return the focus to the
  // top-level window.
  TWinControl::Impl::Of(*this) = {WidgetOf(*this), WindowOf(site.Parent())};
}

void TPanel::SetCaption(const std::string& caption) {
  auto* panel = static_cast<PanelWidget*>(WidgetOf(*this));
  panel->caption = ToQString(caption);
  // The caption is a plain field, so Qt has to be asked for the repaint.
  panel->update();
}
