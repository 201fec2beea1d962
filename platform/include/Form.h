// The form: a top-level window whose client area is an OpenGL drawing surface,
// with the program's controls above it.
//
// Bounds (Left, Top, Width, Height) are the window's outer bounds; ClientWidth and
// ClientHeight its inner size. On Wayland, where the compositor places windows and
// tells no one where, Left and Top read back as they were set. "Maximized" for a window without a
// border means covering the whole screen it is on, panels and docks included. Properties set before
// the form is shown take effect when it is shown.
//
// A form created while the application has a host window (Application.h) is
// instead a child of that window, filling it and following its size: the frame,
// stacking, state, bounds and opacity are the host's and setting them changes
// nothing, and keys and clicks pass through to the host.
//
// Maximized without a border is full screen: the form's window covers its
// monitor, and a drawing surface of the form covers each other monitor, above all
// other windows, with the form's opacity and pointer, showing the form's frames
// and handing its keys and clicks to the form. Those surfaces follow monitors that
// come and go; when the form's own monitor goes, the form covers the one it is
// moved to.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Controls.h"
#include "Graphics.h"

class TFormSurface;
using HDC = TFormSurface*;

enum TBorderStyle { bsNone, bsSizeable };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TWindowState { wsNormal, wsMaximized };
enum TMouseButton { mbLeft, mbRight, mbMiddle, mbExtra1, mbExtra2 };

using TShiftState = unsigned;
inline constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssDouble = 8;

struct TSize {
  int Width = 0, Height = 0;
};

struct TCanvas {
  HDC Handle = nullptr;  // the drawing surface's device context
};

class TForm : public TWinControl {
 public:
  TForm();
  ~TForm() override;

  // Runs OnCreate (the start-up sequence) and OnDestroy (the shutdown sequence),
  // each once. A shutdown that the X display's going cuts short (from inside one
  // of its calls to the display) runs again, there: a handler that takes each of
  // its steps once goes on after the one it was in.
  void DoCreate();
  void DoDestroy();
  void Show();
  // Whether the form lives in a window that another program owns.
  bool Hosted() const;
  // Closes the window; closing the main form ends the message loop.
  void Close();

  // The name a window frame shows; without a frame, the window is named by what
  // task bars list it as: the application's title.
  void SetCaption(const std::string& caption);

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientWidth(int width);
  void SetClientHeight(int height);
  // The smallest client area the window takes, whatever bounds it is given; the
  // window manager is told it too (the window's size hints).
  void SetMinClientSize(int width, int height);

  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle style);
  void SetFormStyle(TFormStyle style);
  // Once shown, the window's real state: the window manager may maximize it, or
  // make it normal again, on its own.
  TWindowState WindowState() const;
  void SetWindowState(TWindowState state);

  void SetColor(TColor color);
  void SetFont(const TFont& font);
  void SetCursor(TCursor cursor);
  TCursor Cursor() const { return cursor_; }

  // Per-window opacity, 0 (transparent) to 255 (opaque); read back as set.
  void SetAlphaBlend(bool on);
  std::uint8_t AlphaBlendValue() const { return alphaBlendValue_; }
  void SetAlphaBlendValue(std::uint8_t value);

  // The sizes, in device pixels, of the surfaces the form's frames are shown on,
  // or are about to be: its client area (or the monitor it is about to cover),
  // then, while full screen is asked for, every monitor. Each surface shows the
  // frame in a square viewport as large as its longer side.
  std::vector<TSize> DrawingSizes() const;

  // The window handle that the GL binding's calls take.
  TForm* Handle() { return this; }
  TCanvas* Canvas;

  std::function<void()> OnCreate;
  std::function<void()> OnDestroy;
  std::function<void()> OnPaint;
  std::function<void()> OnResize;
  // Only keys that produce a character, and only while the form itself has the
  // keyboard focus; Key is the windows-1251 character.
  std::function<void(char& Key)> OnKeyPress;
  // Presses on the form's own surface, in client coordinates.
  std::function<void(TMouseButton Button, TShiftState Shift, int X, int Y)> OnMouseDown;

  // The window's Qt side, known only inside the layer.
  class Impl;

 private:
  // Whether it showed the window anew, in its state.
  bool ApplyWindowFlags();
  bool Overlaid() const;
  void NameForWindowLists();
  void ShowName();
  void ShowInState();
  void ApplyBounds();
  void FrameMayHaveArrived();
  void ApplyOpacity();
  bool FullScreen() const;
  void CoverMonitors();
  void MonitorsChanged();

  std::unique_ptr<Impl> impl_;
  TCanvas canvas_;
  std::string caption_;
  TCursor cursor_ = crDefault;
  TBorderStyle borderStyle_ = bsSizeable;
  bool stayOnTop_ = false;
  TWindowState windowState_ = wsNormal;  // the state asked for
  bool alphaBlend_ = false;
  std::uint8_t alphaBlendValue_ = 255;
  bool shown_ = false;
  // Bounds applied while the window manager had not yet framed the window.
  bool awaitingFrame_ = false;
  bool created_ = false;
  bool destroyed_ = false;
  bool destroying_ = false;
  // Outer bounds used while the window is not shown or not in the normal state.
  int left_ = 0, top_ = 0, width_ = 320, height_ = 240;
};
