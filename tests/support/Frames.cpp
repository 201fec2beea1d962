/*
 * Starts the form with a motionless picture, captures what its canvas shows, and compares
 * captures. StartStill puts the files in place, starts the program and waits until the canvas is
 * exposed at the wanted size; only then is a Shot worth taking. A Shot covers just the part of the
 * window that is on the screen, but is addressed in window coordinates. Difference counts unequal
 * pixels exactly, whereas DifferenceFrom allows small deviations from a stored picture. PixelX and
 * PixelY turn view coordinates into window pixels.
 */
#include "Frames.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "ControlsImpl.h"
#include "Form1.h"
#include "Settings.h"
#include "Surface.h"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Each half starts at 256, so x = 255 is still left and x = 256 is right.
TColor Quadrant(int x, int y) {
  if (y < 256) return x < 256 ? kRed : kGreen;
  return x < 256 ? kBlue : kYellow;
}

std::string Name(TColor c) {
  switch (c) {
    case kRed: return "red";
    case kGreen: return "green";
    case kBlue: return "blue";
    case kYellow: return "yellow";
    default: return "colour " + std::to_string(c);
  }
}

Shot::Shot(TForm1& form) {
  Display* display = XDisplay();
  const WId window = form.Canvas->Handle->winId();
  // The size comes from the X server, in the same pixels that XGetImage counts.
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  width = attributes.width;
  height = attributes.height;
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, attributes.root, 0, 0, &rootX, &rootY, &child);
  // Clips to the screen, because XGetImage fails for a rectangle that reaches beyond it. A window
  // at rootX = -10 starts at left = 10; one 400 wide at rootX = 1000 on a screen of 1280 ends at
  // right = 280.
  left = std::max(0, -rootX);
  top = std::max(0, -rootY);
  right = std::min(width, DisplayWidth(display, DefaultScreen(display)) - rootX);
  bottom = std::min(height, DisplayHeight(display, DefaultScreen(display)) - rootY);
  XImage* image = XGetImage(display, window, left, top, static_cast<unsigned>(right - left),
                            static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
  // A failed capture leaves pixels_ empty, with the size and bounds already set.
  if (!image) return;
  pixels_.resize(static_cast<std::size_t>(right - left) * static_cast<std::size_t>(bottom - top));
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      // The image starts at the clipped corner, so window coordinates are moved by left and top.
      // The shifts below fit a visual with red in bits 16 to 23, green in 8 to 15 and blue in the
      // lowest byte.
      const unsigned long p = XGetPixel(image, x - left, y - top);
      pixels_[Index(x, y)] = RGB(static_cast<std::uint8_t>((p & image->red_mask) >> 16),
                                 static_cast<std::uint8_t>((p & image->green_mask) >> 8),
                                 static_cast<std::uint8_t>(p & image->blue_mask));
    }
  }
  XDestroyImage(image);
}

long Shot::Difference(const Shot& other) const {
  long n = 0;
  // Pixels are paired by index, so both shots need the same visible bounds; at() throws if the
  // other has fewer pixels.
  for (std::size_t i = 0; i < pixels_.size(); ++i) n += pixels_[i] != other.pixels_.at(i);
  return n;
}

namespace {

// TColor has red in its lowest byte and QRgb has blue there, so the channels are taken apart and
// put together again.
QImage ImageOf(const std::vector<TColor>& pixels, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const TColor c = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(x)];
      image.setPixel(x, y,
                     qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                          static_cast<int>((c >> 16) & 0xFF)));
    }
  }
  return image;
}

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= Shot::kChannelTolerance &&
         std::abs(qGreen(a) - qGreen(b)) <= Shot::kChannelTolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= Shot::kChannelTolerance;
}

}  // namespace

std::string Shot::DifferenceFrom(const std::string& png) const {
  const QImage shot = ImageOf(pixels_, right - left, bottom - top);
  const QString file = QString::fromStdString(png);
  const char* write = std::getenv("SKYTURN_WRITE_REFERENCES");
  // Only the exact value "1" switches to writing: the shot then becomes the reference and nothing
  // is compared. An empty result means success here as below.
  if (write && std::string(write) == "1") {
    return shot.save(file, "PNG") ? "" : "cannot write " + png;
  }
  const QImage reference = QImage(file).convertToFormat(QImage::Format_RGB32);
  // A file that is missing and one that cannot be decoded both end here as a null image.
  if (reference.isNull()) return "no reference picture " + png;
  std::string difference;
  if (reference.size() != shot.size()) {
    difference = "the reference is " + std::to_string(reference.width()) + " x " +
                 std::to_string(reference.height()) + ", the shot " + std::to_string(shot.width()) +
                 " x " + std::to_string(shot.height());
  } else {
    long mismatches = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x)
        mismatches += !Near(shot.pixel(x, y), reference.pixel(x, y));
    }
    // The cast rounds down, so a share of less than one pixel allows none.
    const long allowed = static_cast<long>(kMismatchShare * shot.width() * shot.height());
    if (mismatches <= allowed) return "";
    difference = std::to_string(mismatches) + " pixels differ from the reference, " +
                 std::to_string(allowed) + " may";
  }
  // Only the stem is kept, so "refs/sky.png" gives "sky.actual.png" in the working directory and
  // the reference stays untouched.
  const std::string actual = std::filesystem::path(png).stem().string() + ".actual.png";
  shot.save(QString::fromStdString(actual), "PNG");
  return difference + " (the shot: " + (std::filesystem::current_path() / actual).string() + ")";
}

TForm1& StartStill(FormHarness& harness, const TempDir& dir, const Bounds& w,
                   const std::function<TColor(int x, int y)>& picture) {
  // The picture and the settings must be on disk before harness.Start(), since the program reads
  // them from there.
  WriteBmp24(dir / "Sky.bmp", 512, 512, picture);
  TSettings s{};
  s.FrPerSec = 1;
  s.Dfi = 0;
  s.FullScr = w.fullScreen;
  s.WinLeft = w.left;
  s.WinTop = w.top;
  s.WinWidth = w.width;
  s.WinHeight = w.height;
  s.X0 = w.x0;
  s.Y0 = w.y0;
  WriteSettings(dir / kSettingsFileName, s);
  TForm1& form = harness.Start();
  EXPECT_TRUE(harness.reports.empty());
  if (!w.fullScreen) {
    // The file's bounds are kept within the screen; a window larger than the screen
    // gets its size once the program runs, as the window system allows.
    form.SetWidth(w.width);
    form.SetHeight(w.height);
  }
  // The window system applies a new size and exposes the window in its own time, so a shot taken
  // right after the setters could catch the old state.
  EXPECT_TRUE(WaitUntil([&] {
    return form.Canvas->Handle->isExposed() && form.ClientWidth() == w.width &&
           form.ClientHeight() == w.height;
  }));
  // Ticks would draw frames of their own once a test sets a step.
  form.Timer1->SetInterval(3'600'000);
  return form;
}

// Half the longer side is the unit on both axes, which keeps the scale equal. In an 800 x 600
// window x = 0.5 gives 400 + 200 = 600.
int PixelX(const Shot& shot, double x) {
  return static_cast<int>(shot.width / 2.0 + x * std::max(shot.width, shot.height) / 2);
}

// y points up while pixel rows count down, hence the minus: y = 0.5 in that window gives 300 - 200
// = 100.
int PixelY(const Shot& shot, double y) {
  return static_cast<int>(shot.height / 2.0 - y * std::max(shot.width, shot.height) / 2);
}
