// A panel: a native child window with a lowered inner bevel that holds controls.
// Presses on it are its own; they never reach the form below.
#pragma once

#include <string>

#include "Controls.h"

class TPanel : public TControl, public TWinControl {
 public:
  explicit TPanel(TWinControl* parent);

  void SetCaption(const std::string& caption);
};
