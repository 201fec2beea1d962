// The frames: what the window shows after each one, read back from the X server,
// the viewport, the fold of the angle at 180 degrees, the fade-in, and the
// cases that draw nothing.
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
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ControlsImpl.h"
#include "Form1.h"
#include "Settings.h"
#include "Surface.h"
#include "TestSupport.h"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>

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

// What the window's drawing surface shows, as the X server holds it. Only the
// part of the window that lies on the screen can be read back; At takes window
// coordinates inside that part.
class Shot {
 public:
  explicit Shot(TForm1& form) {
    Display* display = XDisplay();
    const WId window = form.Canvas->Handle->winId();
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    width = attributes.width;
    height = attributes.height;
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &rootX, &rootY, &child);
    left = std::max(0, -rootX);
    top = std::max(0, -rootY);
    right = std::min(width, DisplayWidth(display, DefaultScreen(display)) - rootX);
    bottom = std::min(height, DisplayHeight(display, DefaultScreen(display)) - rootY);
    XImage* image =
        XGetImage(display, window, left, top, right - left, bottom - top, AllPlanes, ZPixmap);
    if (!image) return;
    pixels_.resize(static_cast<std::size_t>(right - left) * (bottom - top));
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const unsigned long p = XGetPixel(image, x - left, y - top);
        pixels_[Index(x, y)] =
            RGB((p & image->red_mask) >> 16, (p & image->green_mask) >> 8, p & image->blue_mask);
      }
    }
    XDestroyImage(image);
  }

  TColor At(int x, int y) const { return pixels_.at(Index(x, y)); }

  // How many pixels differ from another shot of the same size.
  long Difference(const Shot& other) const {
    long n = 0;
    for (std::size_t i = 0; i < pixels_.size(); ++i) n += pixels_[i] != other.pixels_.at(i);
    return n;
  }

  int width = 0, height = 0;                     // the whole window
  int left = 0, top = 0, right = 0, bottom = 0;  // the part read back

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y - top) * (right - left) + (x - left);
  }

  std::vector<TColor> pixels_;
};

// The frames read back here are the window's own, as a compositing manager
// receives them; the fade-in's blend without one is FadeGuiTest's.
class FramesAlone : public testing::Environment {
 public:
  void SetUp() override { standIn_ = std::make_unique<CompositingManagerStandIn>(); }
  void TearDown() override { standIn_.reset(); }

 private:
  std::unique_ptr<CompositingManagerStandIn> standIn_;
};
testing::Environment* const framesAlone = testing::AddGlobalTestEnvironment(new FramesAlone);

struct Bounds {
  int width = 800, height = 600;
  double x0 = 0, y0 = 0;    // rotation centre
  bool fullScreen = false;  // then width and height are the screen's
  int left = 0, top = 0;
};

// Starts the program in a window of that size with a still sky, waits until the
// window shows its surface, and keeps the timer from ticking.
TForm1& StartStill(FormHarness& harness, const TempDir& dir, const Bounds& w,
                   const std::function<TColor(int x, int y)>& picture = Quadrant) {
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
  WriteFile(dir / kSettingsFileName, std::string(reinterpret_cast<const char*>(&s), sizeof s));
  TForm1& form = harness.Start();
  EXPECT_TRUE(harness.reports.empty());
  if (!w.fullScreen) {
    // The file's bounds are kept within the screen; a window larger than the screen
    // gets its size once the program runs, as the window system allows.
    form.SetWidth(w.width);
    form.SetHeight(w.height);
  }
  EXPECT_TRUE(WaitUntil([&] {
    return form.Canvas->Handle->isExposed() && form.ClientWidth() == w.width &&
           form.ClientHeight() == w.height;
  }));
  // Ticks would draw frames of their own once a test sets a step.
  form.Timer1->SetInterval(3'600'000);
  return form;
}

// Where a point of the view (y up, -1..1 along the window's longer side, a unit as
// many pixels down as across) is in the window.
int PixelX(const Shot& shot, double x) {
  return static_cast<int>(shot.width / 2.0 + x * std::max(shot.width, shot.height) / 2);
}
int PixelY(const Shot& shot, double y) {
  return static_cast<int>(shot.height / 2.0 - y * std::max(shot.width, shot.height) / 2);
}

const double kD = 0.2;  // a short way from the centre, in view units

std::string Name(TColor c) {
  switch (c) {
    case kRed: return "red";
    case kGreen: return "green";
    case kBlue: return "blue";
    case kYellow: return "yellow";
    default: return "colour " + std::to_string(c);
  }
}

}  // namespace

TEST(Frame, TheContextIsCurrentFromStartUpToTheEndOfTheFirstFrame) {
  TempDir dir;
  FormHarness harness(dir.path());
  TForm1& form = StartStill(harness, dir, {});
  EXPECT_NE(QOpenGLContext::currentContext(), nullptr);
  form.DfiDeg = 1;
  form.FormPaint();
  EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
  form.FormPaint();
  EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

// Start-up binds the context before the window is shown, at a size the window
// does not keep; the first frame must still cover the window.
TEST(Frame, TheFirstFrameCoversTheWholeWindow) {
  const Bounds cases[] = {
      {}, {.width = 1280, .height = 1024, .fullScreen = true}, {.width = 480, .height = 960}};
  for (const Bounds& bounds : cases) {
    SCOPED_TRACE(std::to_string(bounds.width) + " x " + std::to_string(bounds.height));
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

struct Orientation {
  const char* name;
  Bounds window;
  double step;  // degrees a frame
  int frames;
  double fi;  // the angle after them
  // What a point at these view units from the rotation centre shows.
  struct Point {
    double dx, dy;
    TColor colour;
  };
  std::vector<Point> points;
};

void PrintTo(const Orientation& c, std::ostream* os) { *os << c.name; }

class FrameOrientation : public testing::TestWithParam<Orientation> {};

TEST_P(FrameOrientation, ShowsThePictureTurnedByTheAngle) {
  const Orientation& c = GetParam();
  TempDir dir;
  FormHarness harness(dir.path());
  TForm1& form = StartStill(harness, dir, c.window);
  form.DfiDeg = c.step;
  for (int i = 0; i < c.frames; ++i) form.FormPaint();
  EXPECT_DOUBLE_EQ(form.Fi, c.fi);
  const Shot shot(form);
  ASSERT_EQ(shot.width, c.window.width);
  for (const auto& p : c.points) {
    const int x = PixelX(shot, c.window.x0 + p.dx), y = PixelY(shot, c.window.y0 + p.dy);
    EXPECT_EQ(Name(shot.At(x, y)), Name(p.colour))
        << "at " << p.dx << "," << p.dy << " from the centre (pixel " << x << "," << y << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frame, FrameOrientation,
    testing::Values(
        Orientation{"UprightAndUnmirrored",
                    {},
                    0.01,
                    1,
                    0.01,
                    {{-kD, kD, kRed}, {kD, kD, kGreen}, {-kD, -kD, kBlue}, {kD, -kD, kYellow}}},
        Orientation{"AroundAMovedCentre",
                    {.x0 = 0.5, .y0 = 0.3},
                    0.01,
                    1,
                    0.01,
                    {{-0.03, 0.03, kRed},
                     {0.03, 0.03, kGreen},
                     {-0.03, -0.03, kBlue},
                     {0.03, -0.03, kYellow},
                     {-1.2, 0.3, kRed}}},
        Orientation{"PositiveStepTurnsClockwise",
                    {},
                    45,
                    1,
                    45,
                    {{0, kD, kRed}, {kD, 0, kGreen}, {0, -kD, kYellow}, {-kD, 0, kBlue}}},
        Orientation{"NegativeStepTurnsAnticlockwise",
                    {},
                    -45,
                    1,
                    -45,
                    {{0, kD, kGreen}, {kD, 0, kYellow}, {0, -kD, kBlue}, {-kD, 0, kRed}}},
        Orientation{"StepsAddUp",
                    {},
                    45,
                    2,
                    90,
                    {{-kD, kD, kBlue}, {kD, kD, kRed}, {kD, -kD, kGreen}, {-kD, -kD, kYellow}}},
        Orientation{"NegativeAngleGoesPastMinus180",
                    {},
                    -45,
                    6,
                    -270,
                    {{-kD, kD, kBlue}, {kD, kD, kRed}, {kD, -kD, kGreen}, {-kD, -kD, kYellow}}},
        Orientation{"InAWiderWindow",
                    {.width = 600, .height = 400},
                    0.01,
                    1,
                    0.01,
                    {{-kD, kD, kRed}, {kD, kD, kGreen}, {-kD, -kD, kBlue}, {kD, -kD, kYellow}}},
        Orientation{"InATallerWindowAroundAMovedCentre",
                    {.width = 400, .height = 600, .x0 = 0.3, .y0 = 0.5},
                    45,
                    1,
                    45,
                    {{0, kD, kRed}, {kD, 0, kGreen}, {0, -kD, kYellow}, {-kD, 0, kBlue}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Frame, TheViewportIsASquareAsLargeAsTheLongerSideAndCentred) {
  const struct {
    int width, height;
    GLint viewport[4];
  } cases[] = {
      {800, 600, {0, -100, 800, 800}},
      {600, 400, {0, -100, 600, 600}},
      {1024, 768, {0, -128, 1024, 1024}},
      {601, 400, {0, -100, 601, 601}},  // half a pixel lost toward zero
      {480, 960, {-240, 0, 960, 960}},
      {481, 960, {-239, 0, 960, 960}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    TempDir dir;
    FormHarness harness(dir.path());
    TForm1& form = StartStill(harness, dir, {.width = c.width, .height = c.height});
    form.DfiDeg = 1;
    form.FormPaint();
    ASSERT_TRUE(wglMakeCurrent(form.Canvas->Handle, form.hrc));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    wglMakeCurrent(nullptr, nullptr);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4),
              std::vector<GLint>(c.viewport, c.viewport + 4));
  }
}

// A 4:3 window keeps the frame it had when the viewport was one third taller
// than the window, drawn here with plain GL calls.
TEST(Frame, AFourByThreeWindowShowsTheFrameOfTheThirdTallerViewport) {
  TempDir dir;
  FormHarness harness(dir.path());
  const Bounds bounds{.width = 1024, .height = 768, .x0 = 0.3, .y0 = -0.2};
  TForm1& form = StartStill(harness, dir, bounds);
  const double angle = 30;
  const auto half = static_cast<GLfloat>(form.XMax);
  ASSERT_TRUE(wglMakeCurrent(form.Canvas->Handle, form.hrc));
  const double h = bounds.height;
  glViewport(0, -static_cast<GLint>(h / 6), bounds.width, static_cast<GLsizei>(h / 6 * 8));
  glClear(GL_COLOR_BUFFER_BIT);
  glPushMatrix();
  glTranslatef(0.3F, -0.2F, 0);
  glRotated(angle, 0, 0, -1);
  glBegin(GL_QUADS);
  glTexCoord2f(1, 0);
  glVertex3f(-half, -half, 0);
  glTexCoord2f(0, 0);
  glVertex3f(-half, half, 0);
  glTexCoord2f(0, 1);
  glVertex3f(half, half, 0);
  glTexCoord2f(1, 1);
  glVertex3f(half, -half, 0);
  glEnd();
  glPopMatrix();
  glFlush();
  SwapBuffers(form.Canvas->Handle);
  wglMakeCurrent(nullptr, nullptr);
  const Shot before(form);

  form.DfiDeg = 10;
  form.Fi = angle - form.DfiDeg;
  form.FormPaint();
  const Shot now(form);
  ASSERT_EQ(Name(before.At(PixelX(before, 0.3 - kD), PixelY(before, -0.2 + kD))), Name(kRed));
  EXPECT_EQ(now.Difference(before), 0);
}

// A ring in the picture stays round on every shape of screen. The window is
// placed with its middle on the middle of the screen, where the ring is.
TEST(Frame, ARingInThePictureIsRoundOnEveryShape) {
  const struct {
    int width, height;
  } shapes[] = {{1920, 1080}, {1280, 1024}, {2560, 1080}, {1080, 1920}, {1024, 768}};
  Display* display = XDisplay();
  const int screenWidth = DisplayWidth(display, DefaultScreen(display));
  const int screenHeight = DisplayHeight(display, DefaultScreen(display));
  for (const auto& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height));
    TempDir dir;
    FormHarness harness(dir.path());
    // White 56 to 62 texels from the picture's middle, black elsewhere.
    const auto ring = [](int x, int y) {
      const double r = std::hypot(x + 0.5 - 256, y + 0.5 - 256);
      return r >= 56 && r <= 62 ? RGB(255, 255, 255) : RGB(0, 0, 0);
    };
    TForm1& form = StartStill(harness, dir,
                              {.width = shape.width,
                               .height = shape.height,
                               .left = (screenWidth - shape.width) / 2,
                               .top = (screenHeight - shape.height) / 2},
                              ring);
    form.DfiDeg = 90;
    form.FormPaint();
    const Shot shot(form);
    int left = shot.right, right = -1, top = shot.bottom, bottom = -1;
    for (int y = shot.top; y < shot.bottom; ++y) {
      for (int x = shot.left; x < shot.right; ++x) {
        if (shot.At(x, y) != RGB(255, 255, 255)) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    ASSERT_GT(right, left) << "no ring on the screen";
    ASSERT_TRUE(left > shot.left && right < shot.right - 1 && top > shot.top &&
                bottom < shot.bottom - 1)
        << "the ring runs off the screen";
    const double across = right - left + 1, down = bottom - top + 1;
    EXPECT_NEAR(across / down, 1, 0.01) << across << " pixels across, " << down << " down";
  }
}

TEST(Frame, FoldingTheAngleAt180KeepsThePictureTurningSmoothly) {
  TempDir dir;
  FormHarness harness(dir.path());
  const Bounds bounds{.x0 = 0.2, .y0 = -0.1};
  TForm1& form = StartStill(harness, dir, bounds);
  form.DfiDeg = 5;
  form.Fi = 165;
  // Drawn at 170, 175, 180, 185 (after which the angle folds to 5), 190 and 195.
  std::vector<Shot> shots;
  std::vector<double> angles;
  for (int i = 0; i < 6; ++i) {
    form.FormPaint();
    shots.emplace_back(form);
    angles.push_back(form.Fi);
  }
  EXPECT_EQ(angles, (std::vector<double>{170, 175, 180, 5, 10, 15}));
  for (std::size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    const Shot& shot = shots[i];
    // Nearly upside down, about the same centre.
    const auto at = [&](double dx, double dy) {
      return Name(shot.At(PixelX(shot, bounds.x0 + dx), PixelY(shot, bounds.y0 + dy)));
    };
    EXPECT_EQ(at(-kD, kD), Name(kYellow));
    EXPECT_EQ(at(kD, kD), Name(kBlue));
    EXPECT_EQ(at(-kD, -kD), Name(kGreen));
    EXPECT_EQ(at(kD, -kD), Name(kRed));
    if (i < 3) continue;
    // Turning by one step changes about as many pixels at the fold as before it.
    const long before = std::min(shots[1].Difference(shots[0]), shots[2].Difference(shots[1]));
    ASSERT_GT(before, 0);
    EXPECT_LT(shot.Difference(shots[i - 1]), before * 3 / 2);
  }
}

TEST(Frame, EachFrameRaisesTheOpacityByOneUpToOpaque) {
  TempDir dir;
  FormHarness harness(dir.path());
  TForm1& form = StartStill(harness, dir, {.width = 160, .height = 120});
  EXPECT_EQ(form.AlphaBlendValue(), 0);
  form.DfiDeg = 0.01;
  const auto opacityProperty = [&] {
    Display* display = XDisplay();
    const Atom atom = XInternAtom(display, "_NET_WM_WINDOW_OPACITY", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display, WindowOf(form)->winId(), atom, 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &left, &data) == Success &&
        data && count == 1) {
      value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data) XFree(data);
    return value;
  };
  for (int i = 0; i < 3; ++i) form.FormPaint();
  EXPECT_EQ(form.AlphaBlendValue(), 3);
  const unsigned long three = static_cast<unsigned long>(3 / 255.0 * 0xFFFFFFFFu);
  EXPECT_TRUE(WaitUntil([&] {
    return std::labs(static_cast<long>(opacityProperty() - three)) < 2;
  })) << "the window's opacity property is "
      << opacityProperty();
  for (int i = 3; i < 254; ++i) form.FormPaint();
  EXPECT_EQ(form.AlphaBlendValue(), 254);
  for (int i = 254; i < 260; ++i) form.FormPaint();
  EXPECT_EQ(form.AlphaBlendValue(), 255);
}

TEST(Frame, ATickRepaintsTheWindowOnce) {
  TempDir dir;
  FormHarness harness(dir.path());
  TForm1& form = StartStill(harness, dir, {.width = 160, .height = 120});
  form.DfiDeg = 1;
  form.Timer1Timer();
  form.Timer1Timer();  // before the paint: the two requests make one paint
  EXPECT_TRUE(WaitUntil([&] { return form.Fi != 0; }));
  RunEventsFor(50);
  EXPECT_EQ(form.Fi, 1);
  EXPECT_EQ(form.AlphaBlendValue(), 1);
  harness.Destroy();
  const auto log = LogMessages(dir / "!log");
  EXPECT_EQ(std::count(log.begin(), log.end(), "сработал таймер"), 2);
}

TEST(Frame, TheTimerDrawsFramesOnItsOwn) {
  TempDir dir;
  FormHarness harness(dir.path());
  TForm1& form = StartStill(harness, dir, {.width = 160, .height = 120});
  form.DfiDeg = 1;
  form.Timer1->SetInterval(20);
  EXPECT_TRUE(WaitUntil([&] { return form.AlphaBlendValue() >= 3; }));
  EXPECT_DOUBLE_EQ(form.Fi, form.AlphaBlendValue());
}

TEST(Frame, UncoveringOrResizingDrawsAFrame) {
  TempDir dir;
  FormHarness harness(dir.path());
  TForm1& form = StartStill(harness, dir, {.width = 160, .height = 120});
  form.DfiDeg = 1;
  form.SetWidth(240);
  EXPECT_TRUE(WaitUntil([&] { return form.Fi != 0; }));
}

TEST(Frame, NothingIsDrawnWithoutAStepOrATimer) {
  const struct {
    const char* name;
    double step;
    bool timer;
  } cases[] = {{"step 0", 0, true}, {"timer disabled", 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FormHarness harness(dir.path());
    TForm1& form = StartStill(harness, dir, {.width = 160, .height = 120});
    form.DfiDeg = c.step;
    form.Timer1->SetEnabled(c.timer);
    form.FormPaint();
    form.Timer1Timer();
    form.SetWidth(240);
    RunEventsFor(100);
    EXPECT_EQ(form.Fi, 0);
    EXPECT_EQ(form.AlphaBlendValue(), 0);
  }
}

// Another client of the X server, doing what a window manager or a screen saver
// does; the screen saver it may have left on goes off when it goes.
struct OtherClient {
  OtherClient() : display(XOpenDisplay(nullptr)) {}
  ~OtherClient() {
    if (!display) return;
    XResetScreenSaver(display);
    XCloseDisplay(display);
  }
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;
  Display* display;
};

// Ways another client hides the window from everyone, and undoes it.
struct Hiding {
  const char* name;
  std::function<void(Display*, Window topLevel)> hide, undo;
  bool stillSeen;
};

Window Cover(Display* other, int width, int height) {
  const Window cover =
      XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, width, height, 0, 0, 0);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  XChangeWindowAttributes(other, cover, CWOverrideRedirect, &attributes);
  XMapRaised(other, cover);
  return cover;
}

// The render timer turns the sky a degree every 20 ms, and counts its ticks.
void TurnCountingTicks(TForm1& form, int& ticks) {
  form.Timer1->OnTimer = [&] {
    ++ticks;
    form.Timer1Timer();
  };
  form.DfiDeg = 1;
  form.Timer1->SetInterval(20);
}

// The render timer keeps ticking and logging, but no frame is drawn: the angle
// and the opacity stay as they were until the window can be seen again, and then
// the ticks draw again.
TEST(Frame, NoFrameIsDrawnWhileNoOneCanSeeTheWindow) {
  const OtherClient client;
  Display* other = client.display;
  ASSERT_NE(other, nullptr);
  Window cover = 0;
  const Hiding cases[] = {
      {"covered by another window", [&](Display* d, Window) { cover = Cover(d, 1280, 1024); },
       [&](Display* d, Window) { XDestroyWindow(d, cover); }, false},
      {"unmapped", [](Display* d, Window top) { XUnmapWindow(d, top); },
       [](Display* d, Window top) { XMapWindow(d, top); }, false},
      {"under the screen saver", [](Display* d, Window) { XActivateScreenSaver(d); },
       [](Display* d, Window) { XResetScreenSaver(d); }, false},
      {"half covered", [&](Display* d, Window) { cover = Cover(d, 80, 1024); },
       [&](Display* d, Window) { XDestroyWindow(d, cover); }, true},
  };
  for (const Hiding& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FormHarness harness(dir.path());
    TForm1& form = StartStill(harness, dir, {.width = 160, .height = 120});
    int ticks = 0;
    TurnCountingTicks(form, ticks);
    ASSERT_TRUE(WaitUntil([&] { return form.Fi >= 2; }));

    c.hide(other, WindowOf(form)->winId());
    XSync(other, False);
    RunEventsFor(100);  // what the X server tells the program arrives
    const double fi = form.Fi;
    const std::uint8_t opacity = form.AlphaBlendValue();
    const int ticksBefore = ticks;
    ASSERT_TRUE(WaitUntil([&] { return ticks >= ticksBefore + 5; }));
    if (c.stillSeen) {
      EXPECT_GT(form.Fi, fi);
    } else {
      EXPECT_EQ(form.Fi, fi);
      EXPECT_EQ(form.AlphaBlendValue(), opacity);
    }

    c.undo(other, WindowOf(form)->winId());
    XSync(other, False);
    EXPECT_TRUE(WaitUntil([&] { return form.Fi >= fi + 3; })) << "the ticks do not draw again";
    harness.Destroy();
    const auto log = LogMessages(dir / "!log");
    EXPECT_EQ(std::count(log.begin(), log.end(), "сработал таймер"), ticks);
  }
}

TEST(Frame, StartedUnderTheScreenSaverItDrawsOnceTheSaverEnds) {
  const OtherClient client;
  Display* other = client.display;
  ASSERT_NE(other, nullptr);
  XActivateScreenSaver(other);
  XSync(other, False);
  TempDir dir;
  FormHarness harness(dir.path());
  TForm1& form = StartStill(harness, dir, {.width = 160, .height = 120});
  int ticks = 0;
  TurnCountingTicks(form, ticks);
  ASSERT_TRUE(WaitUntil([&] { return ticks >= 5; }));
  EXPECT_EQ(form.Fi, 0);
  XResetScreenSaver(other);
  XSync(other, False);
  EXPECT_TRUE(WaitUntil([&] { return form.Fi >= 3; }));
}
