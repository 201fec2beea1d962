// What the frame tests share: the main window started with a still sky, and what
// its drawing surface shows, read back from the X server and compared with a
// reference picture.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Graphics.h"
#include "TestSupport.h"
#include "XConnection.h"

class TForm1;

inline constexpr TColor kRed = RGB(255, 0, 0);
inline constexpr TColor kGreen = RGB(0, 255, 0);
inline constexpr TColor kBlue = RGB(0, 0, 255);
inline constexpr TColor kYellow = RGB(255, 255, 0);

// The picture's quadrants: top left red, top right green, bottom left blue,
// bottom right yellow.
TColor Quadrant(int x, int y);
// A colour's name in a failure's message.
std::string Name(TColor c);

// Frame tests read back the window's own frames, as a compositing manager
// receives them; the fade-in's blend without one is FadeGuiTest's. Each frame
// test program adds this environment.
class FramesAlone : public testing::Environment {
 public:
  void SetUp() override { standIn_ = std::make_unique<CompositingManagerStandIn>(); }
  void TearDown() override { standIn_.reset(); }

 private:
  std::unique_ptr<CompositingManagerStandIn> standIn_;
};

// What the window's drawing surface shows, as the X server holds it. Only the
// part of the window that lies on the screen can be read back; At takes window
// coordinates inside that part.
class Shot {
 public:
  explicit Shot(TForm1& form);

  TColor At(int x, int y) const { return pixels_.at(Index(x, y)); }
  // How many pixels differ from another shot of the same size.
  long Difference(const Shot& other) const;

  // How the shot differs from the reference picture in `png`, empty when it
  // matches it: a pixel matches when each channel is within kChannelTolerance of
  // the reference's, and at most kMismatchShare of them may not (the edges
  // between the picture's colours, which another rasteriser may round the other
  // way). With SKYTURN_WRITE_REFERENCES=1 in the environment it writes the shot
  // there instead, for a reviewed run to make the reference. A shot that does not
  // match is saved as <the reference's name>.actual.png in the working folder.
  std::string DifferenceFrom(const std::string& png) const;
  static constexpr int kChannelTolerance = 24;
  static constexpr double kMismatchShare = 0.01;

  int width = 0, height = 0;                     // the whole window
  int left = 0, top = 0, right = 0, bottom = 0;  // the part read back

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y - top) * static_cast<std::size_t>(right - left) +
           static_cast<std::size_t>(x - left);
  }

  std::vector<TColor> pixels_;
};

struct Bounds {
  int width = 800, height = 600;
  double x0 = 0, y0 = 0;    // rotation centre
  bool fullScreen = false;  // then width and height are the screen's
  int left = 0, top = 0;
};

// A small window, for tests that only count frames: the panel still fits in it.
inline constexpr Bounds kSmallWindow{.width = 320, .height = 240};

// Starts the program in a window of that size with a still sky (a rotation step
// of 0 draws nothing, so the frames a test draws itself by calling FormPaint are
// the only ones), waits until the window shows its surface, and keeps the timer
// from ticking.
TForm1& StartStill(FormHarness& harness, const TempDir& dir, const Bounds& w,
                   const std::function<TColor(int x, int y)>& picture = Quadrant);

// Where a point of the view (y up, -1..1 along the window's longer side, a unit as
// many pixels down as across) is in the window.
int PixelX(const Shot& shot, double x);
int PixelY(const Shot& shot, double y);

inline constexpr double kD = 0.2;  // a short way from the centre, in view units
