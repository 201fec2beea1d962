// The form's drawing surface: a native OpenGL window filling the form's client
// area, below the form's controls. It is the device context of the GL binding.
//
// It fades in with its window's opacity. Where no compositing manager blends the
// window, it blends its frames over a picture of the desktop it took before it
// first mapped, until it is opaque.
#pragma once

#include <QWindow>
#include <cstdint>
#include <memory>

#include "Backdrop.h"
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
  // The window's opacity, 0 (transparent) to 255 (opaque).
  void SetOpacity(std::uint8_t opacity) { opacity_ = opacity; }
  // In the current context, after the frame's own calls and before the swap.
  void BeforeSwap();

 protected:
  bool event(QEvent* event) override;
  void exposeEvent(QExposeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Paint();
  bool Seen();
  // The surface's bounds on the screen, in device pixels.
  QRect ScreenBounds() const;

  TForm* form_;
  bool paintPending_ = false;
  TVisibility visibility_;
  std::uint8_t opacity_ = 255;
  bool shownBefore_ = false;
  std::unique_ptr<TBackdrop> backdrop_;  // while fading in
};
