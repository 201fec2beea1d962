// The controls' life on a form: every control is destroyed while the widget it
// wraps still stands, so a control may use its widget to the end.
#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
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
  Looking(TWinControl* parent, std::string name) : Control(parent), name_(std::move(name)) {}
  ~Looking() override {
    QWidget* widget = WidgetOf(*this);
    lastLooks.push_back(name_ + (widget->isVisible() ? " shown" : " hidden"));
  }

 private:
  std::string name_;
};

TEST(ControlsTest, ControlsUseTheirWidgetsWhileTheFormIsDestroyed) {
  lastLooks.clear();
  auto* form = new TForm;
  new Looking<TLabel>(form, "label");
  new Looking<TCheckBox>(form, "check box");
  new Looking<TSpinEdit>(form, "spin edit");
  auto* panel = new Looking<TPanel>(form, "panel");
  new Looking<TLabel>(panel, "label in the panel");
  form->Show();
  ASSERT_TRUE(WaitUntil([&] { return WidgetOf(*panel)->isVisible(); }));

  delete form;

  std::sort(lastLooks.begin(), lastLooks.end());
  const std::vector<std::string> expected = {"check box shown", "label in the panel shown",
                                             "label shown", "panel shown", "spin edit shown"};
  EXPECT_EQ(lastLooks, expected);
}

}  // namespace
