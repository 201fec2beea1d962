// The spin edit on its own, on a bare form: what its text reads as, how setting
// clamps, the buttons and arrow keys, when its change event runs (re-entrantly
// too), and what may be typed into it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "ControlsImpl.h"
#include "Form.h"
#include "SpinEdit.h"
#include "TestSupport.h"

namespace {

void SendKey(QWidget* target, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &release);
}

// Types ASCII text key by key; Qt's key codes of ASCII characters are their
// upper-case codes.
void Type(QWidget* target, const std::string& text) {
  for (const char c : text) SendKey(target, QChar(c).toUpper().unicode(), QString(QChar(c)));
}

void ClickLeft(QWidget* target) {
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  const QPointF global = target->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(target, &release);
}

class SpinEditTest : public testing::Test {
 protected:
  SpinEditTest() : spin(&form.Make<TSpinEdit>()) {
    spin->SetBounds(10, 10, 65, 22);
    spin->SetMinValue(-5);
    spin->SetMaxValue(100);
    spin->SetValue(1);
    spin->OnChange = [this] {
      changes.push_back(spin->Text());
      if (whenChanged) whenChanged();
    };
    form.Show();
    EXPECT_TRUE(WaitUntil([this] { return WidgetOf(*spin)->isVisible(); }));
    edit = WidgetOf(*spin)->findChild<QLineEdit*>();
    for (QToolButton* b : WidgetOf(*spin)->findChildren<QToolButton*>()) {
      (b->arrowType() == Qt::UpArrow ? up : down) = b;
    }
  }

  // Puts a text into the field as the program would, then forgets that change.
  void Start(const std::string& text) {
    spin->SetText(text);
    changes.clear();
  }

  TForm form;
  TSpinEdit* spin;
  QLineEdit* edit = nullptr;
  QToolButton* up = nullptr;
  QToolButton* down = nullptr;
  std::vector<std::string> changes;  // the text each change event saw
  std::function<void()> whenChanged;
};

TEST_F(SpinEditTest, ValueIsTheIntegerInTheTextOrElseTheMinimum) {
  ASSERT_TRUE(edit);
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"12", 12},   {"-3", -3},  {"+7", 7},   {"0", 0},           {"007", 7},
      {"999", 999},  // reading does not clamp
      {"-99", -99}, {"", -5},    {"-", -5},   {"+", -5},          {"12a", -5},
      {"1-2", -5},  {"+-3", -5}, {"--3", -5}, {"2147483648", -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    spin->SetText(c.text);
    EXPECT_EQ(spin->Value(), c.value);
  }
}

TEST_F(SpinEditTest, SetValueClampsAndWritesTheText) {
  const struct {
    int value;
    const char* text;
  } cases[] = {{42, "42"}, {100, "100"},    {101, "100"},    {-5, "-5"},
               {-6, "-5"}, {INT_MIN, "-5"}, {INT_MAX, "100"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    spin->SetValue(c.value);
    EXPECT_EQ(spin->Text(), c.text);
    EXPECT_EQ(edit->text().toStdString(), c.text);
  }
  // Equal limits mean no limits at all.
  spin->SetMinValue(0);
  spin->SetMaxValue(0);
  spin->SetValue(-777);
  EXPECT_EQ(spin->Text(), "-777");
}

TEST_F(SpinEditTest, ButtonsAndArrowKeysStepThroughTheSetter) {
  ASSERT_TRUE(up && down && edit);
  const struct {
    const char* name;
    std::function<void()> press;
    const char* from;
    const char* to;
  } cases[] = {
      {"up button", [&] { ClickLeft(up); }, "7", "8"},
      {"down button", [&] { ClickLeft(down); }, "7", "6"},
      {"up button at the maximum", [&] { ClickLeft(up); }, "100", "100"},
      {"down button at the minimum", [&] { ClickLeft(down); }, "-5", "-5"},
      {"up button above the maximum", [&] { ClickLeft(up); }, "150", "100"},
      // An empty field reads as the minimum, so a step starts from there.
      {"up button on an empty field", [&] { ClickLeft(up); }, "", "-4"},
      {"down button on an empty field", [&] { ClickLeft(down); }, "", "-5"},
      {"up key", [&] { SendKey(edit, Qt::Key_Up); }, "7", "8"},
      {"down key", [&] { SendKey(edit, Qt::Key_Down); }, "7", "6"},
      {"down key at -4", [&] { SendKey(edit, Qt::Key_Down); }, "-4", "-5"},
      {"up key at the maximum", [&] { SendKey(edit, Qt::Key_Up); }, "100", "100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.from);
    c.press();
    EXPECT_EQ(spin->Text(), c.to);
    // The change event runs exactly when the text changed.
    if (std::string(c.from) == c.to) {
      EXPECT_TRUE(changes.empty());
    } else {
      EXPECT_EQ(changes, std::vector<std::string>{c.to});
    }
  }
}

TEST_F(SpinEditTest, ChangeRunsOnTypingButtonsAndCodeButNotOnTheSameText) {
  ASSERT_TRUE(up && edit);
  Start("1");
  Type(edit, "2");
  ClickLeft(up);
  spin->SetValue(50);
  spin->SetValue(50);
  spin->SetValue(500);  // clamped to 100: a change
  spin->SetValue(100);  // already the text
  spin->SetText("100");
  spin->SetText("abc");
  EXPECT_EQ(changes, (std::vector<std::string>{"12", "13", "50", "100", "abc"}));
}

// A setter called from inside the change event runs the event again, inside the
// first run: the frames field's handler turns a lone "-" into 0 that way.
TEST_F(SpinEditTest, SetterInsideTheChangeEventRunsItAgainInside) {
  ASSERT_TRUE(edit);
  Start("");
  std::vector<std::string> trace;
  spin->OnChange = [&] {
    trace.push_back("enter " + spin->Text() + " reads " + std::to_string(spin->Value()));
    const int v = spin->Value();
    spin->SetValue(v == spin->MinValue() ? 0 : v);
    trace.push_back("leave " + spin->Text());
  };
  Type(edit, "-");
  EXPECT_EQ(trace, (std::vector<std::string>{"enter - reads -5", "enter 0 reads 0", "leave 0",
                                             "leave 0"}));
  EXPECT_EQ(spin->Text(), "0");
}

TEST_F(SpinEditTest, MaxLengthLimitsTypingButNotTheSetter) {
  ASSERT_TRUE(edit);
  spin->SetMinValue(-15);
  spin->SetMaxValue(10);
  spin->SetMaxLength(2);
  spin->SetValue(-15);
  EXPECT_EQ(spin->Text(), "-15");
  const struct {
    const char* from;
    const char* typed;
    const char* text;
  } cases[] = {{"", "123", "12"}, {"", "-15", "-1"}, {"-15", "3", "-15"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " + typed " + c.typed);
    Start(c.from);
    Type(edit, c.typed);
    EXPECT_EQ(spin->Text(), c.text);
  }
}

TEST_F(SpinEditTest, OnlyDigitsAndSignsCanBeTyped) {
  ASSERT_TRUE(edit);
  Start("");
  Type(edit, "a1.b2 ,x3e");
  EXPECT_EQ(spin->Text(), "123");
  Start("");
  Type(edit, "+-9");
  EXPECT_EQ(spin->Text(), "+-9");
  // Only what was let through changed the text.
  EXPECT_EQ(changes, (std::vector<std::string>{"+", "+-", "+-9"}));
}

}  // namespace

// Until it is first shown a spin edit has no field of its own; its text, its
// value and its change event behave the same, and the field shows that text.
TEST(SpinEditNotYetShown, KeepsItsTextAndChangesUntilItsFieldIsMade) {
  TForm form;
  auto* spin = &form.Make<TSpinEdit>();
  spin->SetBounds(10, 10, 65, 22);
  spin->SetMinValue(-5);
  spin->SetMaxValue(100);
  std::vector<std::string> changes;
  spin->OnChange = [&] { changes.push_back(spin->Text()); };
  spin->SetValue(7);
  spin->SetValue(7);
  spin->SetText("-");
  spin->UpClick();
  EXPECT_EQ(changes, (std::vector<std::string>{"7", "-", "-4"}));
  EXPECT_EQ(spin->Value(), -4);
  EXPECT_EQ(WidgetOf(*spin)->findChild<QLineEdit*>(), nullptr);

  form.Show();
  ASSERT_TRUE(WaitUntil([&] { return WidgetOf(*spin)->isVisible(); }));
  auto* edit = WidgetOf(*spin)->findChild<QLineEdit*>();
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->text(), QString("-4"));
  EXPECT_TRUE(edit->isVisible());
  EXPECT_EQ(edit->geometry(), QRect(0, 0, 50, 22));
  spin->SetValue(3);
  EXPECT_EQ(edit->text(), QString("3"));
  EXPECT_EQ(changes.back(), "3");
  EXPECT_EQ(changes.size(), 4u);
}
