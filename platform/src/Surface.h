// The form's drawing surface: a native OpenGL window filling the form's client
// area, below the form's controls. It is the device context of the GL binding.
#pragma once

#include <QWindow>

#include "Visibility.h"

class TForm;

class TDeviceContext : public QWindow {
 public:
  explicit TDeviceContext(TForm* form);

  // Asks for one paint as soon as the events that are waiting have been handled;
  // requests made before it arrives are merged into it. While no one can see the
  // window the request is dropped: nothing is painted.
  void Invalidate();
  // Creates the native windows of the form and the surface if not done yet.
  void EnsureNative();

 protected:
  bool event(QEvent* event) override;
  void exposeEvent(QExposeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Paint();
  bool Seen();

  TForm* form_;
  bool paintPending_ = false;
  TVisibility visibility_;
};
