// The screens windows may go on: the desktop that all monitors make together, and
// each monitor's bounds, in screen pixels.
#pragma once

#include <vector>

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // Right and Bottom just outside

  bool Overlaps(const TRect& other) const {
    return Left < other.Right && other.Left < Right && Top < other.Bottom && other.Top < Bottom;
  }
};

class TScreen {
 public:
  int DesktopWidth() const;
  int DesktopHeight() const;
  std::vector<TRect> MonitorBounds() const;
};

extern TScreen* Screen;
