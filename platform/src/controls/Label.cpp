/*
 * Wraps a QLabel that acts as a clickable plain-text caption. The widget keeps a pointer to its
 * TLabel and runs that label's OnClick under the event guard.
 */
#include "Label.h"

#include <QLabel>
#include <QMouseEvent>
#include <memory>

#include "ControlsImpl.h"
#include "EventGuard.h"
#include "Unicode.h"

namespace {

class LabelWidget : public QLabel {
 public:
  LabelWidget(QWidget* parent, TLabel* label) : QLabel(parent), label_(label) {
    // Otherwise Qt would guess the format and could render a caption with tags as rich text.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  // Accepting the press keeps it from the parent and brings the matching release to this label.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
  // A click is a press and a release over the label.
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        label_->OnClick) {
      RunGuarded(label_->OnClick);
    }
  }

 private:
  TLabel* label_;
};

}  // namespace

// The widget gets this before the TLabel is fully built, so its constructor may only store the
// pointer.
TLabel::TLabel(const TControlSite& site)
    : TControl(site, Wrapping(std::make_unique<LabelWidget>(ContainerOf(site.Parent()), this))) {}

void TLabel::SetCaption(const std::string& caption) {
  caption_ = caption;
  static_cast<QLabel*>(WidgetOf(*this))->setText(ToQString(caption));
}

void TLabel::SetWordWrap(bool wrap) { static_cast<QLabel*>(WidgetOf(*this))->setWordWrap(wrap); }
