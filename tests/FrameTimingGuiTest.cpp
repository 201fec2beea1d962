// When frames are drawn: each one raises the opacity by one up to opaque, a tick
// repaints once, the timer draws on its own, uncovering or resizing draws, and
// nothing is drawn without a step or a timer.
#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "ControlsImpl.h"
#include "Form1.h"
#include "Frames.h"
#include "TestSupport.h"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// The frames are the window's own, as a compositing manager receives them.
testing::Environment* const framesAlone = testing::AddGlobalTestEnvironment(new FramesAlone);

TEST(Frame, EachFrameRaisesTheOpacityByOneUpToOpaque) {
  TempDir dir;
  FormHarness harness(dir.path());
  TForm1& form = StartStill(harness, dir, kSmallWindow);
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
  TForm1& form = StartStill(harness, dir, kSmallWindow);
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
  TForm1& form = StartStill(harness, dir, kSmallWindow);
  form.DfiDeg = 1;
  form.Timer1->SetInterval(20);
  EXPECT_TRUE(WaitUntil([&] { return form.AlphaBlendValue() >= 3; }));
  EXPECT_DOUBLE_EQ(form.Fi, form.AlphaBlendValue());
}

TEST(Frame, UncoveringOrResizingDrawsAFrame) {
  TempDir dir;
  FormHarness harness(dir.path());
  TForm1& form = StartStill(harness, dir, kSmallWindow);
  form.DfiDeg = 1;
  form.SetWidth(400);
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
    TForm1& form = StartStill(harness, dir, kSmallWindow);
    form.DfiDeg = c.step;
    form.Timer1->SetEnabled(c.timer);
    form.FormPaint();
    form.Timer1Timer();
    form.SetWidth(400);
    RunEventsFor(100);
    EXPECT_EQ(form.Fi, 0);
    EXPECT_EQ(form.AlphaBlendValue(), 0);
  }
}
