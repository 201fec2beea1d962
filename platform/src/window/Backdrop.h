// What a window covers on the screen, taken just before the window first maps,
// and laid over the window's frames while it fades in where no compositing
// manager blends it: the screen then shows each frame at the window's opacity
// over the desktop, as a compositing manager would show it.
//
// A compositing manager that stops hands every window back to the X server with
// what was last drawn in it, the frame at full strength, and one that starts
// shows the frame blended once more: until the window is drawn again its frame is
// wrong either way. The picture is therefore taken whether one runs or not, and
// the window is asked to repaint as soon as the selection that says so changes
// hands, rather than at its next frame.
#pragma once

#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "XEvents.h"

class TBackdrop {
 public:
  // Asks the X server for the picture of the screen within a window's bounds
  // (device pixels on the root window) and returns at once: the server takes
  // the picture before it maps the window, and the picture arrives while the
  // first frame is made. None where the screen cannot be read: off the root,
  // or under Xwayland, whose root window is not what the screen shows.
  // `repaint` is called whenever a compositing manager starts or stops.
  static std::unique_ptr<TBackdrop> Take(const QRect& window, std::function<void()> repaint);
  ~TBackdrop();
  TBackdrop(const TBackdrop&) = delete;
  TBackdrop& operator=(const TBackdrop&) = delete;

  // Whether the window is still where the picture was taken.
  bool Under(const QRect& window) const { return window == window_; }
  // Blends the picture over the frame in the current context, so that the frame
  // shows at opacity / 255 over the desktop. Every state it changes is put back.
  void DrawOver(std::uint8_t opacity);
  // Sets texture unit 1 of the current context to mix the picture into what unit
  // 0 makes, so that the frame's own pass shows it at opacity / 255 over the
  // desktop, at the cost of one more texel a pixel instead of a second pass.
  // Unit 1's texture coordinates are then points of the viewport (x, y, GL's
  // viewport: -1..1 across it, as the frame's vertices). False, with nothing
  // changed, where it cannot: no GL 1.3, a window partly off the root, no picture.
  bool BeginMix(std::uint8_t opacity, const int (&viewport)[4]);
  // Puts back every state BeginMix changed.
  void EndMix();
  // Where a compositing manager blends the fade, the second frame pays once what
  // mixing costs the first time, so that the repaint once it stops costs a frame:
  // it is kept to have its polygons worked out (llvmpipe's code for the feedback),
  // and after its swap, in the back buffer the next frame clears, the picture is
  // uploaded and a pixel is drawn mixed (llvmpipe's code for the mix).
  bool WarmsUp() const { return swaps_ == 1; }
  // After each swap of a frame that was not mixed with the picture.
  void Swapped(std::uint8_t opacity);
  // Frees its texture, if it made one, in the current context.
  void Release();

 private:
  TBackdrop(const QRect& window, const QRect& part, unsigned request)
      : window_(window),
        part_(part),
        request_(request),
        rootEvents_([this](const TXEvent& event) { Heard(event); }) {}
  void WatchCompositingManager(std::function<void()> repaint);
  void Heard(const TXEvent& event);
  bool Upload();
  // The picture's texture, uploaded on the active unit if it was not yet.
  bool Bound();
  void Forget();

  QRect window_;                     // the window's bounds when taken
  QRect part_;                       // the part of them that lies on the root
  std::optional<unsigned> request_;  // the X request the picture answers, until uploaded
  unsigned texture_ = 0;             // 0 until uploaded
  float right_ = 1, bottom_ = 1;     // where the picture ends in its texture
  int swaps_ = 0;  // of frames not mixed with it, counted up to the one that warms up
  std::function<void()> repaint_;
  std::uint8_t selectionNotify_ = 0;  // XFixes' selection notify event; 0 without it
  TXWindowEvents rootEvents_;         // where XFixes tells of the selection
};
