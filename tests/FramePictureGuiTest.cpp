// What a frame shows, read back from the X server: the picture upright and
// unmirrored, turned by the angle about the centre, over the whole window and
// round on every shape, the viewport, the stored reference frames, and the fold
// of the angle at 180 degrees.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ControlsImpl.h"
#include "Form1.h"
#include "Frames.h"
#include "Surface.h"
#include "TestSupport.h"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>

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

// The turning square must reach every corner the window shows at every angle: on
// 4:3, 5:4 and tall windows, and once the centre moves, the farthest corner lies
// beyond 0.83 of the -1..1 square's. Where that share reaches (16:9 and wider,
// the centre in the middle) the square keeps it, so the picture keeps its scale.
TEST(Frame, TheTurningSquareCoversEveryCornerOfTheWindow) {
  const struct {
    Bounds window;
    const char* xMax;  // as logged
  } cases[] = {
      {{.width = 640, .height = 360}, "1.174"},
      {{.width = 320, .height = 240}, "1.250"},
      {{.width = 320, .height = 256}, "1.281"},
      {{.width = 480, .height = 640}, "1.250"},
      {{.width = 360, .height = 640}, "1.174"},
      {{.width = 640, .height = 360, .x0 = 0.5, .y0 = -0.4}, "1.782"},
      {{.width = 480, .height = 640, .x0 = -0.3, .y0 = 1}, "2.259"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.window.width) + " x " + std::to_string(c.window.height) +
                 ", centre " + std::to_string(c.window.x0) + ", " + std::to_string(c.window.y0));
    TempDir dir;
    FormHarness harness(dir.path());
    TForm1& form = StartStill(harness, dir, c.window);
    form.DfiDeg = 5;
    for (int frame = 0; frame < 36; ++frame) {
      form.FormPaint();
      const Shot shot(form);
      for (const auto& [x, y] : {std::pair{0, 0},
                                 {shot.width - 1, 0},
                                 {0, shot.height - 1},
                                 {shot.width - 1, shot.height - 1}}) {
        ASSERT_NE(shot.At(x, y), clBlack) << "corner " << x << "," << y << " at " << form.Fi;
      }
    }
    EXPECT_EQ(NumStrFmt(5, 3, form.XMax), c.xMax);
    EXPECT_EQ(form.YMax, form.XMax);
  }
}

// A window that changes shape gets a square for its new shape at the next frame,
// and the log says which size is drawn from then on.
TEST(Frame, ASquareForTheNewShapeOnceTheWindowIsResized) {
  TempDir dir;
  {
    FormHarness harness(dir.path());
    TForm1& form = StartStill(harness, dir, {.width = 640, .height = 360});
    form.DfiDeg = 45;
    form.FormPaint();
    EXPECT_EQ(NumStrFmt(5, 3, form.HalfX), "1.174");
    form.SetHeight(480);
    ASSERT_TRUE(WaitUntil([&] { return form.ClientHeight() == 480; }));
    form.FormPaint();
    EXPECT_EQ(NumStrFmt(5, 3, form.HalfX), "1.250");
    EXPECT_EQ(form.HalfY, form.HalfX);
    const Shot shot(form);
    EXPECT_NE(shot.At(0, 0), clBlack);
  }
  std::vector<std::string> sizes;
  const std::string prefix = std::string(37, '=') + "xmax ";
  for (const std::string& m : LogMessages(dir / "!log")) {
    if (m.rfind(prefix, 0) == 0) sizes.push_back(m.substr(prefix.size()));
  }
  EXPECT_EQ(sizes, (std::vector<std::string>{"1.174", "1.250"}));
}

namespace {

testing::Environment* const framesAlone = testing::AddGlobalTestEnvironment(new FramesAlone);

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

}  // namespace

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

namespace {

// The whole frame, compared with a picture stored from a reviewed run: a fault in
// the quad's corners, its texture coordinates, the turn's direction, the centre
// or the viewport moves most of the window's pixels. The picture has a black line
// every 64 texels over its quadrants, so the scale shows too.
TColor Grid(int x, int y) { return x % 64 < 8 || y % 64 < 8 ? RGB(0, 0, 0) : Quadrant(x, y); }

struct Reference {
  const char* name;  // tests/fixtures/frame-<name>.png
  Bounds window;
  double fi;  // the angle the frame is drawn at
};

void PrintTo(const Reference& c, std::ostream* os) { *os << c.name; }

class FrameReference : public testing::TestWithParam<Reference> {};

TEST_P(FrameReference, ShowsTheStoredPicture) {
  const Reference& c = GetParam();
  TempDir dir;
  FormHarness harness(dir.path());
  TForm1& form = StartStill(harness, dir, c.window, Grid);
  form.DfiDeg = 0.01;
  form.Fi = c.fi - form.DfiDeg;
  form.FormPaint();
  const Shot shot(form);
  ASSERT_EQ(shot.width, c.window.width);
  ASSERT_EQ(shot.height, c.window.height);
  EXPECT_EQ(shot.DifferenceFrom(std::string(FIXTURES_DIR) + "/frame-" + c.name + ".png"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Frame, FrameReference,
    testing::Values(
        Reference{"upright", {.width = 320, .height = 240}, 0.01},
        // A 4:3 window shows the frame of a square viewport one third taller than it.
        Reference{
            "four-by-three-turned-30", {.width = 320, .height = 240, .x0 = 0.3, .y0 = -0.2}, 30},
        Reference{
            "tall-turned-minus-100", {.width = 320, .height = 568, .x0 = -0.4, .y0 = 0.5}, -100},
        Reference{"wide-turned-170", {.width = 600, .height = 240, .x0 = 0.6, .y0 = 0.1}, 170}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace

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
