// A drawing surface of the form: a native OpenGL window that is a device context
// of the GL binding. The form's own surface fills its client area, below its
// controls; with full screen on, every other monitor gets a surface of its own, a
// top-level window covering that monitor, that shows the form's frames and hands
// its keys and clicks to the form.
//
// Every surface fades in with the form's opacity. Where no compositing manager
// blends the windows, each blends its frames over a picture of the desktop it
// took under its own bounds before it first mapped, until it is opaque.
#pragma once

#include <QOpenGLContext>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Backdrop.h"
#include "Visibility.h"
#include "Wayland.h"

class QWidget;

class TDeviceContext : public QWindow {
 public:
  // The form's own surface, in the client area of the form's window `window`.
  explicit TDeviceContext(QWidget& window);
  // A surface covering this monitor, for the frames of the form whose own surface
  // is `own`; its paints, clicks and keys are the own surface's.
  TDeviceContext(TDeviceContext& own, QScreen* monitor);

  // What the form gives its own surface: a frame to draw, a press on a surface
  // (in global coordinates), a key that arrived on one, and its other surfaces.
  std::function<void()> OnPaint;
  std::function<void(QMouseEvent* event)> OnMouseDown;
  std::function<void(QKeyEvent* event)> OnKeyPress;
  std::function<const std::vector<std::unique_ptr<TDeviceContext>>&()> OtherSurfaces;

  // The monitor a covering surface is for; null for the form's own surface, or
  // once that monitor has gone.
  QScreen* Monitor() const { return monitor_; }
  // Puts a covering surface over its monitor's bounds, above all other windows.
  void Cover();

  // Asks for one paint as soon as the events that are waiting have been handled;
  // requests made before it arrives are merged into it. While no one can see any
  // of the form's surfaces the request is dropped: nothing is painted.
  void Invalidate();
  // Creates the native windows of the form and the surface if not done yet.
  void EnsureNative();
  // Lets go of the form's window before Qt makes the window's native window anew;
  // EnsureNative takes the new one.
  void LeaveWindow();
  // Whether anyone can see this surface now.
  bool Seen();
  // The form's other surfaces that anyone can see now; none for a covering one.
  std::vector<TDeviceContext*> OthersSeen();
  // The surface's size in device pixels (on a scaled screen, more than its
  // logical size): the form's client area, or the part of it on the desktop.
  QSize ClientSize() const;

  // The opacity the form has given its windows, 0 (transparent) to 255 (opaque);
  // a covering surface sets it on its own window, the form's own surface has it
  // through the form's window.
  void SetOpacity(std::uint8_t opacity);
  std::uint8_t Opacity() const { return opacity_; }
  // The desktop picture the frame being drawn on this surface is to show over: set
  // while the surface fades in without a compositing manager; freed (in the
  // current context) once the surface is opaque or no longer where it was taken.
  TBackdrop* FadingOver();
  // Whether the frame about to be drawn prepares mixing ahead of need (TBackdrop::WarmsUp).
  bool WarmsUpMix() const { return backdrop_ && backdrop_->WarmsUp(); }
  // Shows what the context, current on this surface, drew on it: every frame of
  // every surface of the form goes on the screen through here. While the surface
  // fades in over its desktop picture, the picture is blended over the frame
  // first, unless the frame was `mixed` with it as it was drawn.
  void Swap(QOpenGLContext& context, bool mixed = false);
  // The context that draws the form's frames on a covering surface: its own,
  // sharing textures with the form's context `frames`. Null if none can be made.
  // NOTE: A context of its own is cheaper than the form's moved from surface to
  // surface: Mesa takes each move for a new drawable.
  QOpenGLContext* CopyContext(QOpenGLContext& frames);

 protected:
  bool event(QEvent* event) override;
  void exposeEvent(QExposeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The form's own surface: this one, or the one a covering surface copies.
  TDeviceContext& Own() { return own_ ? *own_ : *this; }
  // Whether anyone can see one of the form's surfaces: only then is a frame drawn.
  bool AnySurfaceSeen();
  void Paint();
  // Whether it still fades in over the picture it took, compositing manager or not.
  bool FadesOverBackdrop() const;
  // The surface's bounds on the screen, in device pixels.
  QRect ScreenBounds() const;

  QWidget* window_;                // the form's window
  TDeviceContext* own_ = nullptr;  // set on a covering surface
  QPointer<QScreen> monitor_;
  bool paintPending_ = false;
  THeldSurface held_;  // on Wayland, by the form's window
  // To be held: it has not been yet, or the form's window was made anew.
  bool unheld_ = false;
  std::unique_ptr<QOpenGLContext> copyContext_;
  TVisibility visibility_;
  std::uint8_t opacity_ = 255;
  bool shownBefore_ = false;
  std::unique_ptr<TBackdrop> backdrop_;  // while fading in
};
