// No frame is drawn while no one can see the window (covered, unmapped, under the
// screen saver), and the ticks draw again once it can be seen.
#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "ControlsImpl.h"
#include "Form1.h"
#include "Frames.h"
#include "TestSupport.h"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>

namespace {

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

}  // namespace

// The render timer keeps ticking and logging, but no frame is drawn: the angle
// and the opacity stay as they were until the window can be seen again, and then
// the ticks draw again.
// The frames are the window's own, as a compositing manager receives them.
testing::Environment* const framesAlone = testing::AddGlobalTestEnvironment(new FramesAlone);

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
      {"half covered", [&](Display* d, Window) { cover = Cover(d, 160, 1024); },
       [&](Display* d, Window) { XDestroyWindow(d, cover); }, true},
  };
  for (const Hiding& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FormHarness harness(dir.path());
    TForm1& form = StartStill(harness, dir, kSmallWindow);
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
  TForm1& form = StartStill(harness, dir, kSmallWindow);
  int ticks = 0;
  TurnCountingTicks(form, ticks);
  ASSERT_TRUE(WaitUntil([&] { return ticks >= 5; }));
  EXPECT_EQ(form.Fi, 0);
  XResetScreenSaver(other);
  XSync(other, False);
  EXPECT_TRUE(WaitUntil([&] { return form.Fi >= 3; }));
}
