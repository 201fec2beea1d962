// Keys and mouse buttons through the real window system: xdotool presses them
// on the test's own X server, and the shown main window reacts.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <optional>
#include <string>

#include "ControlsImpl.h"
#include "Form1.h"
#include "TestSupport.h"

namespace {

// Runs xdotool against the display this test program was given.
bool XDoTool(const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; }

std::string At(const QPoint& global) {
  return std::to_string(global.x()) + " " + std::to_string(global.y());
}

// The middle of a control on the screen.
QPoint CentreOf(const TControl& control) {
  const QWidget* w = WidgetOf(control);
  return w->mapToGlobal(w->rect().center());
}

class InputTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is missing";
    WriteBmp24(dir / "Sky.bmp", 512, 512, [](int x, int y) { return RGB(x / 2, y / 2, 64); });
  }

  // Shows a fresh main window (full screen, as without settings) and records
  // the character keys that reach it; they still close it.
  TForm1& Start() {
    harness.emplace(dir.path());
    TForm1& form = harness->Start();
    EXPECT_TRUE(WaitUntil([&] { return WindowOf(form)->windowHandle()->isExposed(); }));
    keys.clear();
    form.OnKeyPress = [this, &form](char& key) {
      keys.push_back(key);
      form.FormKeyPress(key);
    };
    // Without a window manager the keyboard focus follows the pointer.
    EXPECT_TRUE(XDoTool("mousemove 640 512"));
    return form;
  }

  bool Open(const TForm1& form) const { return WindowOf(form)->isVisible(); }

  TempDir dir;
  std::optional<FormHarness> harness;
  std::string keys;
};

TEST_F(InputTest, CharacterKeysCloseTheProgramOthersDoNot) {
  const struct {
    const char* key;
    const char* typed;  // what reaches the key handler; empty: nothing
  } cases[] = {
      {"a", "a"},
      {"7", "7"},
      {"space", " "},
      {"Return", "\r"},
      {"Escape", "\x1b"},
      {"BackSpace", "\b"},
      {"ctrl+a", "\x01"},
      {"Tab", ""},
      {"Left", ""},
      {"Right", ""},
      {"Up", ""},
      {"Down", ""},
      {"F1", ""},
      {"alt+a", ""},
      {"Shift_L", ""},
      {"Control_L", ""},
      {"Delete", ""},
      {"KP_Delete", ""},
      // With Ctrl only a letter types a character.
      {"ctrl+z", "\x1a"},
      {"ctrl+shift+b", "\x02"},
      {"ctrl+1", ""},
      {"ctrl+minus", ""},
      {"ctrl+equal", ""},
      {"ctrl+period", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    TForm1& form = Start();
    // A character key follows the one under test: the first key that arrives
    // is the one that closed the window.
    ASSERT_TRUE(XDoTool(std::string("key ") + c.key + " x"));
    ASSERT_TRUE(WaitUntil([&] { return !Open(form); }));
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.substr(0, 1), *c.typed ? c.typed : "x");
  }
}

TEST_F(InputTest, LeftClickClosesTheProgram) {
  TForm1& form = Start();
  ASSERT_TRUE(XDoTool("click 1"));
  EXPECT_TRUE(WaitUntil([&] { return !Open(form); }));
  EXPECT_FALSE(form.P->Visible());
}

TEST_F(InputTest, OtherButtonsOpenThePanelCentredWithThePointerShown) {
  for (const char* button : {"3", "2"}) {
    SCOPED_TRACE(std::string("button ") + button);
    TForm1& form = Start();
    ASSERT_EQ(form.Cursor(), crNone);
    ASSERT_TRUE(XDoTool(std::string("click ") + button));
    ASSERT_TRUE(WaitUntil([&] { return form.P->Visible(); }));
    EXPECT_EQ(form.P->Left(), (1280 - 313) / 2);
    EXPECT_EQ(form.P->Top(), (1024 - 217) / 2);
    EXPECT_EQ(form.Cursor(), crDefault);
    EXPECT_NE(WindowOf(form)->cursor().shape(), Qt::BlankCursor);
    EXPECT_TRUE(form.Timer2->Enabled());
    EXPECT_TRUE(Open(form));
  }
}

// Inside the open panel keys and clicks belong to its controls; only the OK
// label closes it, and then a character key closes the program again.
TEST_F(InputTest, ThePanelKeepsItsKeysAndClicks) {
  TForm1& form = Start();
  ASSERT_TRUE(XDoTool("click 3"));
  ASSERT_TRUE(WaitUntil([&] { return form.P->Visible(); }));

  auto* edit = WidgetOf(*form.spFrPerSec)->findChild<QLineEdit*>();
  ASSERT_TRUE(edit);
  ASSERT_EQ(form.spFrPerSec->Text(), "5");
  ASSERT_TRUE(XDoTool("mousemove " + At(edit->mapToGlobal(edit->rect().center())) + " click 1"));
  ASSERT_TRUE(WaitUntil([&] { return edit->hasFocus(); }));
  // Back to an empty field (which the handler makes 0), then 1 and 2.
  ASSERT_TRUE(XDoTool("key End BackSpace"));
  ASSERT_TRUE(XDoTool("type 12"));
  ASSERT_TRUE(WaitUntil([&] { return form.spFrPerSec->Text() == "12"; }))
      << form.spFrPerSec->Text();
  EXPECT_EQ(form.Cfg.FrPerSec, 12);
  EXPECT_EQ(form.Timer1->Interval(), 83u);

  // Keys that would close the program stay in the field; a digit typed after
  // them shows they were handled, and 123 is clamped to the ceiling.
  ASSERT_TRUE(XDoTool("key Escape Return space a"));
  ASSERT_TRUE(XDoTool("type 3"));
  ASSERT_TRUE(WaitUntil([&] { return form.spFrPerSec->Text() == "40"; }))
      << form.spFrPerSec->Text();
  EXPECT_TRUE(keys.empty());

  // Clicks on the panel's background and on a label are the panel's.
  const QPoint panel = WidgetOf(*form.P)->mapToGlobal(QPoint(0, 0));
  ASSERT_TRUE(XDoTool("mousemove " + At(panel + QPoint(300, 60)) + " click 1"));
  ASSERT_TRUE(XDoTool("mousemove " + At(CentreOf(*form.Label1)) + " click 1"));
  ASSERT_TRUE(XDoTool("mousemove " + At(CentreOf(*form.lbClosePrefs)) + " click 1"));
  ASSERT_TRUE(WaitUntil([&] { return !form.P->Visible(); }));
  EXPECT_TRUE(Open(form));
  EXPECT_FALSE(form.Timer2->Enabled());
  EXPECT_EQ(form.Cursor(), crNone);

  ASSERT_TRUE(XDoTool("key b"));
  EXPECT_TRUE(WaitUntil([&] { return !Open(form); }));
  EXPECT_EQ(keys, "b");
}

TEST_F(InputTest, MovingTheMouseNeverClosesTheProgram) {
  TForm1& form = Start();
  ASSERT_TRUE(XDoTool("mousemove 0 0 mousemove 1279 1023 mousemove 100 900 mousemove 640 512"));
  // Over the open panel and its controls too.
  ASSERT_TRUE(XDoTool("click 3"));
  ASSERT_TRUE(WaitUntil([&] { return form.P->Visible(); }));
  ASSERT_TRUE(XDoTool("mousemove " + At(CentreOf(*form.spDfi)) + " mousemove " +
                      At(CentreOf(*form.FullScreen)) + " mousemove 5 5"));
  // A last click ends the run: everything before it was handled by then.
  ASSERT_TRUE(XDoTool("mousemove " + At(CentreOf(*form.lbClosePrefs)) + " click 1"));
  ASSERT_TRUE(WaitUntil([&] { return !form.P->Visible(); }));
  EXPECT_TRUE(Open(form));
  EXPECT_TRUE(keys.empty());
}

}  // namespace
