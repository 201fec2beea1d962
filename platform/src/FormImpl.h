// The form's Qt side.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QWidget>
#include <memory>

#include "Form.h"
#include "HostWindow.h"
#include "Monitors.h"

class QKeyEvent;
class QMouseEvent;

class TForm::Impl {
 public:
  explicit Impl(TForm* form);
  ~Impl();

  // A key that arrived on the drawing surface enters the widgets as any other key.
  void KeyFromSurface(QKeyEvent* event);
  void KeyPress(QKeyEvent* event);
  void MouseDown(QMouseEvent* event);
  void Paint();
  void Resized();
  void Moved();
  void Closed();
  // Makes the form a child of the host window that fills it and follows its size.
  void EmbedIn(TWindowId host);
  // The opacity of every window of the form, 0 (transparent) to 255.
  void SetOpacity(std::uint8_t opacity);

  TForm* form;
  QWidget* widget;
  TDeviceContext* surface;
  QWidget* container;
  std::unique_ptr<QAbstractNativeEventFilter> windowDestroyed;
  std::unique_ptr<THostWindow> host;           // set while another program owns the window
  std::unique_ptr<TMonitorSurfaces> monitors;  // the other monitors' surfaces
};
