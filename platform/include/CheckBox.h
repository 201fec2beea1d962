// A check box with its text left of the box. OnClick runs on every change of the
// checked state, whether the user or the program made it.
#pragma once

#include <functional>
#include <string>

#include "Controls.h"

class TCheckBox : public TControl {
 public:
  explicit TCheckBox(const TControlSite& site);

  void SetCaption(const std::string& caption);
  bool Checked() const;
  void SetChecked(bool checked);

  std::function<void()> OnClick;
};
