// The Qt side of the controls: the widget each control wraps, and where a window
// places its controls.
#pragma once

#include <QWidget>
#include <memory>

#include "Controls.h"

struct TControl::Impl {
  explicit Impl(std::unique_ptr<QWidget> w) : widget(std::move(w)) {}
  static const Impl& Of(const TControl& control) { return *control.impl_; }

  // A child of the parent's container, yet the control's own: it goes with the
  // control (also one whose constructor threw), and the control before its parent.
  std::unique_ptr<QWidget> widget;
};

struct TWinControl::Impl {
  static Impl& Of(TWinControl& window) { return *window.impl_; }
  static const Impl& Of(const TWinControl& window) { return *window.impl_; }

  // The widget that the controls are placed in.
  QWidget* container = nullptr;
  // The top-level window's widget, which takes the focus back from hidden controls.
  QWidget* window = nullptr;
};

inline std::unique_ptr<TControl::Impl> Wrapping(std::unique_ptr<QWidget> widget) {
  return std::make_unique<TControl::Impl>(std::move(widget));
}
inline QWidget* WidgetOf(const TControl& control) {
  return TControl::Impl::Of(control).widget.get();
}
inline QWidget* ContainerOf(const TWinControl& window) {
  return TWinControl::Impl::Of(window).container;
}
inline QWidget* WindowOf(const TWinControl& window) { return TWinControl::Impl::Of(window).window; }
