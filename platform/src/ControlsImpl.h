// The Qt side of the controls: the widget each control wraps, and where a window
// places its controls.
#pragma once

#include <QWidget>

#include "Controls.h"

struct TControl::Impl {
  explicit Impl(QWidget* w) : widget(w) {}
  static const Impl& Of(const TControl& control) { return *control.impl_; }

  QWidget* widget;
};

struct TWinControl::Impl {
  static Impl& Of(TWinControl& window) { return *window.impl_; }
  static const Impl& Of(const TWinControl& window) { return *window.impl_; }

  // The widget that the controls are placed in.
  QWidget* container = nullptr;
  // The top-level window's widget, which takes the focus back from hidden controls.
  QWidget* window = nullptr;
};

inline std::unique_ptr<TControl::Impl> Wrapping(QWidget* widget) {
  return std::make_unique<TControl::Impl>(widget);
}
inline QWidget* WidgetOf(const TControl& control) { return TControl::Impl::Of(control).widget; }
inline QWidget* ContainerOf(const TWinControl& window) {
  return TWinControl::Impl::Of(window).container;
}
inline QWidget* WindowOf(const TWinControl& window) { return TWinControl::Impl::Of(window).window; }
