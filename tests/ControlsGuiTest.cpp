// The controls' life on a form: the form makes and owns them, every control is
// destroyed while the widget it wraps still stands, so a control may use its
// widget to the end, and one whose constructor throws is gone at once.
#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CheckBox.h"
#include "ControlsImpl.h"
#include "Form.h"
#include "Label.h"
#include "Panel.h"
#include "SpinEdit.h"
#include "TestSupport.h"

namespace {

// What each control saw of its widget while it was being destroyed.
std::vector<std::string> lastLooks;

// A control that reads its widget in its destructor.
template <class Control>
class Looking : public Control {
 public:
  Looking(const TControlSite& site, std::string name) : Control(site), name_(std::move(name)) {}
  ~Looking() override {
    QWidget* widget = WidgetOf(*this);
    lastLooks.push_back(name_ + (widget->isVisible() ? " shown" : " hidden"));
  }

 private:
  std::string name_;
};

TEST(ControlsTest, ControlsUseTheirWidgetsWhileTheFormIsDestroyed) {
  lastLooks.clear();
  auto form = std::make_unique<TForm>();
  form->Make<Looking<TLabel>>("label");
  form->Make<Looking<TCheckBox>>("check box");
  form->Make<Looking<TSpinEdit>>("spin edit");
  auto& panel = form->Make<Looking<TPanel>>("panel");
  panel.Make<Looking<TLabel>>("label in the panel");
  form->Show();
  ASSERT_TRUE(WaitUntil([&] { return WidgetOf(panel)->isVisible(); }));

  form.reset();

  std::sort(lastLooks.begin(), lastLooks.end());
  const std::vector<std::string> expected = {"check box shown", "label in the panel shown",
                                             "label shown", "panel shown", "spin edit shown"};
  EXPECT_EQ(lastLooks, expected);
}

// Counts its destructions.
struct Tally {
  explicit Tally(int& count) : count_(count) {}
  ~Tally() { ++count_; }
  int& count_;
};

// A control whose constructor fails after its base and a member of its own
// were made.
template <class Control>
class Refusing : public Control {
 public:
  Refusing(const TControlSite& site, int& destroyed) : Control(site), tally_(destroyed) {
    throw std::runtime_error("refused");
  }

 private:
  Tally tally_;
};

// A control whose constructor throws is freed there, once, with its widget: the
// window it was to join neither keeps its widget nor frees it again when it goes.
template <class Control>
void ExpectRefusedControlGone(TWinControl& window, const char* kind) {
  SCOPED_TRACE(kind);
  const auto widgets = [&] {
    return ContainerOf(window)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size();
  };
  const auto before = widgets();
  int destroyed = 0;
  EXPECT_THROW(window.Make<Refusing<Control>>(destroyed), std::runtime_error);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(widgets(), before);
}

TEST(ControlsTest, AControlWhoseConstructorThrowsIsFreedOnce) {
  TForm form;
  TPanel& panel = form.Make<TPanel>();
  form.Show();
  ASSERT_TRUE(WaitUntil([&] { return WidgetOf(panel)->isVisible(); }));
  ExpectRefusedControlGone<TLabel>(form, "label");
  ExpectRefusedControlGone<TCheckBox>(form, "check box");
  ExpectRefusedControlGone<TSpinEdit>(form, "spin edit");
  ExpectRefusedControlGone<TPanel>(form, "panel");
  ExpectRefusedControlGone<TLabel>(panel, "label in a panel");
}

}  // namespace
