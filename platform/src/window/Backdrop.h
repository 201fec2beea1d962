// What a window covers on the screen, taken just before the window first maps,
// and laid over the window's frames while it fades in where no compositing
// manager blends it: the screen then shows each frame at the window's opacity
// over the desktop, as a compositing manager would show it.
#pragma once

#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

class TBackdrop {
 public:
  // The picture of the screen within a window's bounds (device pixels on the
  // root window), or none where the screen cannot be read: off the root, or
  // under Xwayland, whose root window is not what the screen shows.
  static std::unique_ptr<TBackdrop> Take(const QRect& window);

  // Whether the window is still where the picture was taken.
  bool Under(const QRect& window) const { return window == window_; }
  // Blends the picture over the frame in the current context, so that the frame
  // shows at opacity / 255 over the desktop. Every state it changes is put back.
  void DrawOver(std::uint8_t opacity);
  // Frees its texture, if it made one, in the current context.
  void Release();

 private:
  TBackdrop(const QRect& window, const QRect& part) : window_(window), part_(part) {}
  bool Upload();

  QRect window_;                    // the window's bounds when taken
  QRect part_;                      // the part of them that lies on the root
  std::vector<std::uint8_t> rgba_;  // the picture, top row first, until uploaded
  unsigned texture_ = 0;            // 0 until uploaded
  float right_ = 1, bottom_ = 1;    // where the picture ends in its texture
};

// Whether a compositing manager blends the windows of the program's screen now.
bool CompositingManagerRuns();
