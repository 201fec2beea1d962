// The form's Qt side, shared by the files of its concerns, each calling only those
// after it: its life, events and looks (Form.cpp), its window's state and bounds
// (FormBounds.cpp), the monitors it covers (FormMonitors.cpp), its window's
// names (FormProperties.cpp), its keys and mouse (FormInput.cpp), its place in a
// host's window (FormHost.cpp).
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "FocusChild.h"
#include "Form.h"
#include "HostWindow.h"
#include "KeyboardHold.h"
#include "Monitors.h"
#include "Surface.h"
#include "XEvents.h"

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
  // Where the drawing surface goes in the client area.
  QRect SurfaceBounds() const;
  void PlaceSurface();
  void Closed();
  // Qt gave the form's widget another native window, or none.
  void WindowChanged();
  // Makes the form a child of the host window that fills it and follows its size.
  void EmbedIn(TWindowId host);
  // The focus child shown while `needed`, made the first time it is.
  void FollowWithFocusChild(bool needed);
  // The opacity of every window of the form, 0 (transparent) to 255.
  void SetOpacity(std::uint8_t opacity);

  TForm* form;
  QWidget* widget;
  TFormSurface* surface;
  QWidget* container = nullptr;  // holds the surface, but on Wayland
  // NOTE: Another client may destroy the form's window; Qt does not notice and goes
  // on with a form that shows nothing.
  TXWindowEvents windowEvents;
  std::unique_ptr<THostWindow> host;           // set while another program owns the window
  std::unique_ptr<TMonitorSurfaces> monitors;  // the other monitors' surfaces
  TKeyboardHold keyboard;                      // while it covers the screen
  TFocusChild* focusChild = nullptr;           // made where a full-screen window needs one
};
