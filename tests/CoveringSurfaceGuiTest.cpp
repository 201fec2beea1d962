// A surface that covers a monitor (here Xvfb's one): the frame drawn for the
// form's own surface is drawn again on it, its polygons as the frame's view
// clipped them, with the frame's texture, texturing and clear colour, in a square
// viewport as large as the covering surface's longer side, centred on it, and the
// frame's context is left as the frame left it; and it fades in over the desktop
// it covered. (The end-to-end suite shows the same on an X server of several
// monitors, which needs root; this needs none.)
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FrameCopies.h"
#include "Frames.h"
#include "Surface.h"
#include "TestSupport.h"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The form's own view: wider than high, unlike the square it is copied into.
constexpr int kOwnWidth = 400, kOwnHeight = 200;

// A 2 x 2 texture, bottom row first as GL has it: red and green, blue and yellow.
GLuint QuadrantTexture() {
  const unsigned char texels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
  return texture;
}

// A frame as the program draws one: it turns the model-view matrix on from where
// the last frame left it, then draws a textured square over the middle of the view.
void DrawFrame() {
  glViewport(0, 0, kOwnWidth, kOwnHeight);
  glClear(GL_COLOR_BUFFER_BIT);
  glRotatef(90, 0, 0, 1);
  glColor4f(0.5F, 0.5F, 0.5F, 1);  // GL_REPLACE leaves the texels as they are
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(-0.5F, -0.5F);
  glTexCoord2f(1, 0);
  glVertex2f(0.5F, -0.5F);
  glTexCoord2f(1, 1);
  glVertex2f(0.5F, 0.5F);
  glTexCoord2f(0, 1);
  glVertex2f(-0.5F, 0.5F);
  glEnd();
}

// What a window shows, read back from the X server (24 bits a pixel).
TColor PixelOf(WId window, int x, int y) {
  Display* display = XDisplay();
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xFFFFFFFF;
  const unsigned long p = XGetPixel(image, 0, 0);
  const TColor colour = RGB(static_cast<std::uint8_t>((p & image->red_mask) >> 16),
                            static_cast<std::uint8_t>((p & image->green_mask) >> 8),
                            static_cast<std::uint8_t>(p & image->blue_mask));
  XDestroyImage(image);
  return colour;
}

// The bright window's side.
constexpr int kBrightSide = 300;

// The form's own surface, which is never shown, a surface covering the screen for
// it, and a context for the form's frames, current on an offscreen surface.
class CoveringSurface : public testing::Test {
 protected:
  CoveringSurface() : own(window), covering(own, QGuiApplication::primaryScreen()) {
    own.OnPaint = [] {};
  }

  void SetUp() override {
    frames.setFormat(covering.format());
    ASSERT_TRUE(frames.create());
    offscreen.setFormat(frames.format());
    offscreen.create();
  }

  // Shows the covering surface and waits until it is on the screen.
  void Cover() {
    covering.Cover();
    ASSERT_TRUE(WaitUntil([&] { return covering.isExposed(); }));
  }

  QWidget window;
  TFormSurface own;
  TCoveringSurface covering;
  QOpenGLContext frames;
  QOffscreenSurface offscreen;
};

TEST_F(CoveringSurface, ShowsTheFrameInASquareViewport) {
  Cover();
  ASSERT_TRUE(frames.makeCurrent(&offscreen));
  glBindTexture(GL_TEXTURE_2D, QuadrantTexture());
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glClearColor(0, 0, 0.5F, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(90, 0, 0, 1);  // where the last frame left it

  TFrameCopies copies;
  copies.Begin(true);
  DrawFrame();
  copies.Show(frames, nullptr, {&covering});
  ASSERT_EQ(QOpenGLContext::currentContext(), &frames);
  GLdouble after[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, after);
  EXPECT_NEAR(after[0], -1, 1e-6) << "the frame's context is not left turned by 180 degrees";
  EXPECT_NEAR(after[5], -1, 1e-6);
  frames.doneCurrent();
  XSync(XDisplay(), False);

  // Where a point of the view (-1..1, y up) falls on the covering surface.
  const int width = covering.width(), height = covering.height();
  const int side = std::max(width, height);
  const auto at = [&](double x, double y) {
    const int column = (width - side) / 2 + static_cast<int>(std::lround((x + 1) / 2 * side));
    const int row = (height - side) / 2 + static_cast<int>(std::lround((1 - y) / 2 * side));
    return PixelOf(covering.winId(), column, row);
  };
  // The square turned by 180 degrees from its texture: its bottom left (red) at
  // the top right.
  const struct {
    double x, y;
    TColor colour;
  } points[] = {
      {0.25, 0.25, kRed},      {-0.25, 0.25, kGreen},     {0.25, -0.25, kBlue},
      {-0.25, -0.25, kYellow}, {0.75, 0, RGB(0, 0, 128)}, {0, -0.75, RGB(0, 0, 128)},
      {-0.45, 0.45, kGreen},   {0.45, -0.45, kBlue},
  };
  for (const auto& p : points) {
    EXPECT_EQ(Name(at(p.x, p.y)), Name(p.colour)) << "at " << p.x << ", " << p.y;
  }
}

// A frame kept without being drawn (no one sees the form's own surface) still
// leaves the frame's context as drawing it would: turned on by its turn.
TEST_F(CoveringSurface, AFrameKeptWithoutDrawingLeavesTheContextAsDrawingItWould) {
  Cover();
  ASSERT_TRUE(frames.makeCurrent(&offscreen));
  glBindTexture(GL_TEXTURE_2D, QuadrantTexture());
  glEnable(GL_TEXTURE_2D);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(90, 0, 0, 1);  // where the last frame left it
  TFrameCopies copies;
  copies.Begin(false);
  DrawFrame();
  copies.Show(frames, nullptr, {&covering});
  GLdouble after[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, after);
  EXPECT_NEAR(after[0], -1, 1e-6) << "the frame's turn was lost with its drawing";
  EXPECT_NEAR(after[5], -1, 1e-6);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4),
            (std::vector<GLint>{0, 0, kOwnWidth, kOwnHeight}));
  frames.doneCurrent();
}

// Where no compositing manager runs, a covering surface that maps at an opacity
// below 255 shows its frames blended over what it covered, as the form's own
// surface does, until it is opaque.
TEST_F(CoveringSurface, FadesInOverTheDesktopItCovered) {
  const BrightWindow bright(kBrightSide, kBrightSide);
  covering.SetOpacity(128);
  Cover();
  QOpenGLContext* context = covering.CopyContext(frames);
  ASSERT_NE(context, nullptr);
  const auto swapBlackFrame = [&](std::uint8_t opacity) {
    covering.SetOpacity(opacity);
    ASSERT_TRUE(context->makeCurrent(&covering));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    covering.Swap(*context);
    context->doneCurrent();
    XSync(XDisplay(), False);
  };
  const int inside = kBrightSide / 2;
  swapBlackFrame(128);
  const TColor blended = PixelOf(covering.winId(), inside, inside);
  const double under = 1 - 128 / 255.0;
  const std::array<int, 3> desktop = BrightWindow::Bright().rgb;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR((blended >> (8 * i)) & 0xFF, desktop[i] * under, 2)
        << "channel " << i << " of " << Name(blended);
  }
  swapBlackFrame(255);
  EXPECT_EQ(Name(PixelOf(covering.winId(), inside, inside)), Name(RGB(0, 0, 0)));
}

}  // namespace
