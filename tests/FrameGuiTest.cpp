// The frames: what the window shows after each one, read back from the X server.
//
// The program is started with a rotation step of 0, which draws nothing, so the
// frames a test draws itself (calling FormPaint, as a paint of the window does)
// are the only ones, and it knows the angle of each.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Form1.h"
#include "Settings.h"
#include "Surface.h"
#include "TestSupport.h"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kGreen = RGB(0, 255, 0);
constexpr TColor kBlue = RGB(0, 0, 255);
constexpr TColor kYellow = RGB(255, 255, 0);

// The picture's quadrants: top left red, top right green, bottom left blue,
// bottom right yellow.
TColor Quadrant(int x, int y) {
  if (y < 256) return x < 256 ? kRed : kGreen;
  return x < 256 ? kBlue : kYellow;
}

Display* XDisplay() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
}

// What the window's drawing surface shows, as the X server holds it.
class Shot {
 public:
  explicit Shot(TForm1& form) {
    const WId window = form.Canvas->Handle->winId();
    XWindowAttributes attributes{};
    XGetWindowAttributes(XDisplay(), window, &attributes);
    width = attributes.width;
    height = attributes.height;
    XImage* image = XGetImage(XDisplay(), window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return;
    pixels_.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        pixels_[static_cast<std::size_t>(y) * width + x] =
            RGB((p & image->red_mask) >> 16, (p & image->green_mask) >> 8, p & image->blue_mask);
      }
    }
    XDestroyImage(image);
  }

  TColor At(int x, int y) const { return pixels_.at(static_cast<std::size_t>(y) * width + x); }

  // How many pixels differ from another shot of the same size.
  long Difference(const Shot& other) const {
    long n = 0;
    for (std::size_t i = 0; i < pixels_.size(); ++i) n += pixels_[i] != other.pixels_.at(i);
    return n;
  }

  int width = 0, height = 0;

 private:
  std::vector<TColor> pixels_;
};

struct Bounds {
  int width = 800, height = 600;
  double x0 = 0, y0 = 0;    // rotation centre
  bool fullScreen = false;  // then width and height are the screen's
};

// Starts the program in a window of that size with a still sky, waits until the
// window shows its surface, and keeps the timer from ticking.
TForm1& StartStill(FormHarness& harness, const TempDir& dir, const Bounds& w) {
  WriteBmp24(dir / "Sky.bmp", 512, 512, Quadrant);
  TSettings s{};
  s.FrPerSec = 1;
  s.Dfi = 0;
  s.FullScr = w.fullScreen;
  s.WinWidth = w.width;
  s.WinHeight = w.height;
  s.X0 = w.x0;
  s.Y0 = w.y0;
  WriteFile(dir / kSettingsFileName, std::string(reinterpret_cast<const char*>(&s), sizeof s));
  TForm1& form = harness.Start();
  EXPECT_TRUE(harness.reports.empty());
  EXPECT_TRUE(WaitUntil([&] {
    return form.Canvas->Handle->isExposed() && form.ClientWidth() == w.width &&
           form.ClientHeight() == w.height;
  }));
  // Ticks would draw frames of their own once a test sets a step.
  form.Timer1->SetInterval(3'600'000);
  return form;
}

// Where a point of the view (x from -1 to 1, y up) is in the window, for a window
// whose viewport is one third taller than it.
int PixelX(const Shot& shot, double x) {
  return static_cast<int>((x + 1) / 2 * shot.width);
}
int PixelY(const Shot& shot, double y) {
  return static_cast<int>(shot.height / 2.0 - y * shot.height * 4 / 6);
}

const double kD = 0.2;  // a short way from the centre, in view units

std::string Name(TColor c) {
  switch (c) {
    case kRed:
      return "red";
    case kGreen:
      return "green";
    case kBlue:
      return "blue";
    case kYellow:
      return "yellow";
    default:
      return "colour " + std::to_string(c);
  }
}

}  // namespace

// does not keep; the first frame must still cover the window.
TEST(Frame, TheFirstFrameCoversTheWholeWindow) {
  const Bounds cases[] = {{}, {.width = 1280, .height = 1024, .fullScreen = true}};
  for (const Bounds& bounds : cases) {
    SCOPED_TRACE(bounds.fullScreen ? "full screen" : "window");
    TempDir dir;
    FormHarness harness(dir.path());
    TForm1& form = StartStill(harness, dir, bounds);
    form.DfiDeg = 0.01;
    form.FormPaint();
    const Shot shot(form);
    ASSERT_EQ(shot.width, bounds.width);
    ASSERT_EQ(shot.height, bounds.height);
    EXPECT_EQ(Name(shot.At(0, 0)), Name(kRed));
    EXPECT_EQ(Name(shot.At(shot.width - 1, 0)), Name(kGreen));
    EXPECT_EQ(Name(shot.At(0, shot.height - 1)), Name(kBlue));
    EXPECT_EQ(Name(shot.At(shot.width - 1, shot.height - 1)), Name(kYellow));
  }
}
