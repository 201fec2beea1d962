// The fade-in where no compositing manager blends the window: the drawing surface
// lays the desktop it covered over each frame before the swap, leaves every GL
// state the frames rely on as it was, follows a compositing manager that comes or
// goes, and once opaque frees the picture. FadeGuiTest16 runs the same on a
// 16-bit screen, whose pixels the picture converts.
//
// The program is started with a rotation step of 0, so that no tick draws; each
// test binds the context and swaps itself, as a frame does.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Form1.h"
#include "FormOwner.h"
#include "Settings.h"
#include "Surface.h"
#include "TestSupport.h"
#include "XConnection.h"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kLeft = 200, kTop = 150, kWidth = 640, kHeight = 480;
// The bright window's bottom edge, in the program's window rows: the picture is
// checked row by row at it.
constexpr int kBrightRows = 300;

// How far a channel may be off: the blend's rounding, and on a screen of fewer
// bits than 8 a channel also half a step of its own.
int Tolerance() {
  static const int tolerance = DefaultDepth(XDisplay(), DefaultScreen(XDisplay())) >= 24 ? 2 : 6;
  return tolerance;
}

// The bright window under the top left of the program's; the rest covers the
// black root.
class BrightDesktop : BrightWindow {
 public:
  BrightDesktop() : BrightWindow(kLeft + kWidth / 2, kTop + kBrightRows) {}
};

// Starts the program in a window over the bright one, still, at opacity 0, with
// a sky of one colour.
TForm1& StartOverTheDesktop(FormHarness& harness, const TempDir& dir, TColor sky = clBlack) {
  WriteBmp24(dir / "Sky.bmp", 512, 512, [sky](int, int) { return sky; });
  TSettings s{};
  s.FrPerSec = 1;
  s.Dfi = 0;
  s.FullScr = false;
  s.WinLeft = kLeft;
  s.WinTop = kTop;
  s.WinWidth = kWidth;
  s.WinHeight = kHeight;
  WriteFile(dir / kSettingsFileName, std::string(reinterpret_cast<const char*>(&s), sizeof s));
  TForm1& form = harness.Start();
  EXPECT_TRUE(harness.reports.empty());
  EXPECT_TRUE(WaitUntil([&] { return form.Canvas->Handle->isExposed(); }));
  form.Timer1->SetInterval(3'600'000);
  return form;
}

// One colour of a pixel, scaled to 0..255.
int ChannelOf(unsigned long pixel, unsigned long mask) {
  const int shift = std::countr_zero(mask);
  return static_cast<int>(((pixel & mask) >> shift) * 255 / (mask >> shift));
}

// One pixel of what the window shows, as the X server holds it.
std::array<int, 3> PixelOf(TForm1& form, int x, int y) {
  Display* display = XDisplay();
  XImage* image = XGetImage(display, form.Canvas->Handle->winId(), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return {-1, -1, -1};
  const unsigned long p = XGetPixel(image, 0, 0);
  const std::array<int, 3> rgb = {ChannelOf(p, image->red_mask), ChannelOf(p, image->green_mask),
                                  ChannelOf(p, image->blue_mask)};
  XDestroyImage(image);
  return rgb;
}

// A square over the whole viewport, as every frame's covers the window.
void DrawCoveringSquare() {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(-1, -1);
  glTexCoord2f(1, 0);
  glVertex2f(1, -1);
  glTexCoord2f(1, 1);
  glVertex2f(1, 1);
  glTexCoord2f(0, 1);
  glVertex2f(-1, 1);
  glEnd();
}

// A frame of the black sky swapped at this opacity; what the window then shows in
// the middle of its left half, over the bright window.
std::array<int, 3> SwapBlackFrameAt(TForm1& form, std::uint8_t opacity) {
  form.SetAlphaBlendValue(opacity);
  const HDC dc = form.Canvas->Handle;
  wglMakeCurrent(dc, form.hrc);
  glViewport(0, 0, kWidth, kHeight);
  glClear(GL_COLOR_BUFFER_BIT);
  DrawCoveringSquare();
  SwapBuffers(dc);
  wglMakeCurrent(nullptr, nullptr);
  RunEventsFor(50);
  return PixelOf(form, kWidth / 4, kHeight / 2);
}

// The bright desktop at 1 - opacity / 255 under a frame of this colour.
std::array<int, 3> Blended(std::uint8_t opacity, const std::array<int, 3>& frame = {0, 0, 0}) {
  const double under = 1 - opacity / 255.0;
  std::array<int, 3> blended{};
  for (int i = 0; i < 3; ++i) {
    blended[i] = static_cast<int>(
        std::lround(BrightWindow::Bright().rgb[i] * under + frame[i] * (1 - under)));
  }
  return blended;
}

void ExpectNear(const std::array<int, 3>& seen, const std::array<int, 3>& expected) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(seen[i], expected[i], Tolerance()) << "channel " << i;
}

// Every state the frames rely on, or that the blend touches.
struct GLState {
  GLint texture = 0, envMode = 0, matrixMode = 0, blendSrc = 0, blendDst = 0;
  GLint minFilter = 0, magFilter = 0;
  std::array<GLint, 4> viewport{};
  std::array<GLfloat, 4> colour{};
  std::array<GLfloat, 16> modelView{}, projection{}, textureMatrix{};
  bool texturing = false, blending = false;

  static GLState Now() {
    GLState s;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &s.envMode);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
    glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
    glGetIntegerv(GL_BLEND_DST, &s.blendDst);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &s.minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &s.magFilter);
    glGetIntegerv(GL_VIEWPORT, s.viewport.data());
    glGetFloatv(GL_CURRENT_COLOR, s.colour.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelView.data());
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection.data());
    glGetFloatv(GL_TEXTURE_MATRIX, s.textureMatrix.data());
    s.texturing = glIsEnabled(GL_TEXTURE_2D);
    s.blending = glIsEnabled(GL_BLEND);
    return s;
  }
  bool operator==(const GLState&) const = default;
};

// The names glGenTextures hands out first, but the sky's (the one bound): the
// picture's texture is among them.
std::vector<GLuint> TexturesInUse() {
  GLint sky = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &sky);
  std::vector<GLuint> names;
  for (GLuint name = 1; name <= 64; ++name) {
    if (glIsTexture(name) && name != static_cast<GLuint>(sky)) names.push_back(name);
  }
  return names;
}

}  // namespace

TEST(Fade, EachFrameShowsOverTheDesktopAtTheWindowsOpacity) {
  const BrightDesktop desktop;
  TempDir dir;
  FormHarness harness(dir.path());
  TForm1& form = StartOverTheDesktop(harness, dir);
  for (const std::uint8_t opacity : {1, 10, 128, 200, 254}) {
    SCOPED_TRACE("opacity " + std::to_string(opacity));
    ExpectNear(SwapBlackFrameAt(form, opacity), Blended(opacity));
    // Each part of the picture over the part of the window it was under.
    ExpectNear(PixelOf(form, kWidth / 2 - 2, kHeight / 2), Blended(opacity));
    ExpectNear(PixelOf(form, kWidth / 2 + 2, kHeight / 2), {0, 0, 0});
    ExpectNear(PixelOf(form, kWidth / 4, 0), Blended(opacity));
    ExpectNear(PixelOf(form, kWidth / 4, kBrightRows - 1), Blended(opacity));
    ExpectNear(PixelOf(form, kWidth / 4, kBrightRows), {0, 0, 0});
    ExpectNear(PixelOf(form, kWidth / 4, kHeight - 1), {0, 0, 0});
  }
  ExpectNear(SwapBlackFrameAt(form, 255), {0, 0, 0});
}

// The frame is mixed with the picture as it is drawn again at the swap: every
// state is then as the frame's own calls left it, on either texture unit.
TEST(Fade, TheBlendPutsBackEveryStateTheFramesRelyOn) {
  const BrightDesktop desktop;
  TempDir dir;
  FormHarness harness(dir.path());
  TForm1& form = StartOverTheDesktop(harness, dir, RGB(20, 40, 90));
  const HDC dc = form.Canvas->Handle;
  form.SetAlphaBlendValue(60);
  wglMakeCurrent(dc, form.hrc);
  const GLState start = GLState::Now();
  EXPECT_NE(start.texture, 0) << "the sky's texture is not a named one of its own";
  EXPECT_EQ(start.envMode, GL_DECAL);
  EXPECT_TRUE(start.texturing);
  EXPECT_FALSE(start.blending);
  // A frame: a square viewport, the model-view matrix moved and turned, the sky's
  // texture on a square over the whole window.
  glViewport(0, -80, kWidth, kWidth);
  glClear(GL_COLOR_BUFFER_BIT);
  glTranslatef(0.25F, -0.125F, 0);
  glRotated(33, 0, 0, -1);
  glPushMatrix();
  glLoadIdentity();
  DrawCoveringSquare();
  glPopMatrix();
  SwapBuffers(dc);
  GLState after = GLState::Now();
  EXPECT_EQ(after.viewport, (std::array<GLint, 4>{0, -80, kWidth, kWidth}));
  const double turn = 33 * std::acos(-1.0) / 180;
  const std::array<double, 16> moved = {
      std::cos(turn), -std::sin(turn), 0, 0, std::sin(turn), std::cos(turn), 0, 0, 0, 0, 1, 0,
      0.25,           -0.125,          0, 1};
  for (std::size_t i = 0; i < moved.size(); ++i) {
    EXPECT_NEAR(after.modelView[i], moved[i], 1e-6) << "model-view element " << i;
  }
  after.viewport = start.viewport;
  after.modelView = start.modelView;
  EXPECT_TRUE(after == start) << "the blend left a state changed";
  glActiveTexture(GL_TEXTURE1);
  GLint unitTexture = -1, unitMode = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &unitTexture);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &unitMode);
  std::array<GLfloat, 16> unitMatrix{};
  glGetFloatv(GL_TEXTURE_MATRIX, unitMatrix.data());
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "the second texture unit left on";
  EXPECT_EQ(unitTexture, 0);
  EXPECT_EQ(unitMode, GL_MODULATE);
  EXPECT_EQ(unitMatrix, (std::array<GLfloat, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  wglMakeCurrent(nullptr, nullptr);
  RunEventsFor(50);
  ExpectNear(PixelOf(form, kWidth / 4, kHeight / 2), Blended(60, {20, 40, 90}));
  // The sky at 60 / 255 over the black root.
  ExpectNear(PixelOf(form, kWidth * 3 / 4, kHeight / 2), {5, 9, 21});
}

TEST(Fade, OnceOpaqueThePictureIsFreedAndFramesAreTheirOwn) {
  const BrightDesktop desktop;
  TempDir dir;
  FormHarness harness(dir.path());
  TForm1& form = StartOverTheDesktop(harness, dir);
  const HDC dc = form.Canvas->Handle;
  SwapBlackFrameAt(form, 254);
  wglMakeCurrent(dc, form.hrc);
  const std::vector<GLuint> fading = TexturesInUse();
  wglMakeCurrent(nullptr, nullptr);
  EXPECT_EQ(fading.size(), 1U) << "the picture is not a texture of its own";
  ExpectNear(SwapBlackFrameAt(form, 255), {0, 0, 0});
  wglMakeCurrent(dc, form.hrc);
  EXPECT_TRUE(TexturesInUse().empty()) << "the picture's texture outlived the fade-in";
  wglMakeCurrent(nullptr, nullptr);
  // Made transparent again, the window has no picture any more: frames stay their own.
  ExpectNear(SwapBlackFrameAt(form, 100), {0, 0, 0});
}

TEST(Fade, AWindowMovedDuringTheFadeShowsItsFramesAsTheyAre) {
  const BrightDesktop desktop;
  TempDir dir;
  FormHarness harness(dir.path());
  TForm1& form = StartOverTheDesktop(harness, dir);
  ExpectNear(SwapBlackFrameAt(form, 50), Blended(50));
  form.SetLeft(kLeft + 40);
  ASSERT_TRUE(WaitUntil([&] { return form.Left() == kLeft + 40; }));
  ExpectNear(SwapBlackFrameAt(form, 51), {0, 0, 0});
}

TEST(Fade, ACompositingManagerThatComesOrGoesIsFollowed) {
  const BrightDesktop desktop;
  TempDir dir;
  FormHarness harness(dir.path());
  TForm1& form = StartOverTheDesktop(harness, dir);
  ExpectNear(SwapBlackFrameAt(form, 20), Blended(20));
  {
    const CompositingManagerStandIn compositor;
    // It blends the window by its opacity; the window's own frames are the frame alone.
    ExpectNear(SwapBlackFrameAt(form, 21), {0, 0, 0});
    ExpectNear(SwapBlackFrameAt(form, 22), {0, 0, 0});
  }
  ExpectNear(SwapBlackFrameAt(form, 23), Blended(23));
}

TEST(Fade, AWindowThatStartsWithACompositingManagerBlendsOnceItGoes) {
  const BrightDesktop desktop;
  TempDir dir;
  FormHarness harness(dir.path());
  auto compositor = std::make_unique<CompositingManagerStandIn>();
  TForm1& form = StartOverTheDesktop(harness, dir);
  ExpectNear(SwapBlackFrameAt(form, 30), {0, 0, 0});
  compositor.reset();
  ExpectNear(SwapBlackFrameAt(form, 31), Blended(31));
}

// In a host's window (a screen saver's) the host does any fading: the frames show
// at full strength from the first.
TEST(Fade, InAHostsWindowFramesAreAtFullStrengthFromTheFirst) {
  Display* display = XDisplay();
  const Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), kLeft, kTop, kWidth,
                                          kHeight, 0, 0, BrightWindow::Bright().pixel);
  XMapWindow(display, host);
  XSync(display, False);
  RunEventsFor(100);
  {
    TFormOwner hosting;
    hosting.hostWindow = host;
    TempDir dir;
    FormHarness harness(dir.path());
    TForm1& form = StartOverTheDesktop(harness, dir);
    ExpectNear(SwapBlackFrameAt(form, 1), {0, 0, 0});
  }
  XDestroyWindow(display, host);
  XSync(display, False);
}
