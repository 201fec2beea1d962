// The form's drawing surfaces: native OpenGL windows. The form's own surface, the
// device context of the GL binding, fills its client area, below its controls;
// with full screen on, every other monitor gets a covering surface, a top-level
// window covering that monitor, that shows the form's frames and hands its keys
// and clicks to the form.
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

// What every surface of the form does: a native OpenGL window that the frames are
// swapped onto, that knows whether anyone sees it, and that fades in with the
// form's opacity, over the desktop picture it took where nothing else blends it.
class TGLSurface : public QWindow {
 public:
  // Whether anyone can see this surface now.
  bool Seen();
  // Asks the form for one paint, drawn on all of its surfaces, as soon as the
  // events that are waiting have been handled; requests made before it arrives are
  // merged into it. While no one can see any of the form's surfaces the request is
  // dropped: nothing is painted.
  virtual void Invalidate() = 0;
  // The surface's size in device pixels (on a scaled screen, more than its
  // logical size): the form's client area, or the part of it on the desktop.
  QSize ClientSize() const;

  // The opacity the form has given its windows, 0 (transparent) to 255 (opaque).
  virtual void SetOpacity(std::uint8_t opacity) { opacity_ = opacity; }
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

  // Whether it has been on the screen, and whether it still fades in over the
  // picture it took then, compositing manager or not.
  bool ShownBefore() const { return shownBefore_; }
  bool FadesOverBackdrop() const;

 protected:
  TGLSurface();

  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

  // The top-level window whose visibility is this surface's.
  virtual WId TopLevel() = 0;
  // Whether, about to show for the first time below full opacity, it fades in over
  // a picture of the desktop it is about to cover.
  virtual bool FadesInOverDesktop() const = 0;

 private:
  // The surface's bounds on the screen, in device pixels.
  QRect ScreenBounds() const;

  TVisibility visibility_;
  std::uint8_t opacity_ = 255;
  bool shownBefore_ = false;
  std::unique_ptr<TBackdrop> backdrop_;  // while fading in
};

class TCoveringSurface;
using TCoveringSurfaces = std::vector<std::unique_ptr<TCoveringSurface>>;

// The form's own surface: it fills the form's client area, below its controls,
// and paints the frames that every surface of the form shows.
class TFormSurface : public TGLSurface {
 public:
  // In the client area of the form's window `window`.
  explicit TFormSurface(QWidget& window);

  // What the form gives it: a frame to draw, a press on a surface (in global
  // coordinates), a key that arrived on one.
  std::function<void()> OnPaint;
  std::function<void(QMouseEvent* event)> OnMouseDown;
  std::function<void(QKeyEvent* event)> OnKeyPress;

  // The surfaces covering the other monitors, which show its frames too; the list
  // is their owner's, and outlives this surface.
  void ShowAlsoOn(const TCoveringSurfaces& covering) { covering_ = &covering; }

  QWidget& Window() const { return *window_; }
  void Invalidate() override;
  // Creates the native windows of the form and the surface if not done yet.
  void EnsureNative();
  // Lets go of the form's window before Qt makes the window's native window anew;
  // EnsureNative takes the new one.
  void LeaveWindow();
  // The covering surfaces that anyone can see now.
  std::vector<TCoveringSurface*> OthersSeen();

 protected:
  bool event(QEvent* event) override;
  void exposeEvent(QExposeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  WId TopLevel() override;
  bool FadesInOverDesktop() const override { return true; }

 private:
  // Whether anyone can see one of the form's surfaces: only then is a frame drawn.
  bool AnySurfaceSeen();

  QWidget* window_;
  const TCoveringSurfaces* covering_ = nullptr;
  bool paintPending_ = false;
  THeldSurface held_;  // on Wayland, by the form's window
  // To be held: it has not been yet, or the form's window was made anew.
  bool unheld_ = false;
};

// With full screen on, a surface of its own for every other monitor: a top-level
// window covering that monitor, that shows the form's frames and hands its
// paints, keys and clicks to the form's own surface.
class TCoveringSurface : public TGLSurface {
 public:
  TCoveringSurface(TFormSurface& form, QScreen* monitor);

  // The monitor it is for; null once that monitor has gone.
  QScreen* Monitor() const { return monitor_; }
  void Invalidate() override { form_.Invalidate(); }
  // Puts it over its monitor's bounds, above all other windows.
  void Cover();
  // Its own window takes the opacity (the form's surface has it through the form's
  // window).
  void SetOpacity(std::uint8_t opacity) override;
  // The context that draws the form's frames here: its own, sharing textures with
  // the form's context `frames`. Null if none can be made.
  // NOTE: A context of its own is cheaper than the form's moved from surface to
  // surface: Mesa takes each move for a new drawable.
  QOpenGLContext* CopyContext(QOpenGLContext& frames);

 protected:
  void exposeEvent(QExposeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  WId TopLevel() override { return winId(); }
  bool FadesInOverDesktop() const override;

 private:
  TFormSurface& form_;
  QPointer<QScreen> monitor_;
  std::unique_ptr<QOpenGLContext> copyContext_;
};
