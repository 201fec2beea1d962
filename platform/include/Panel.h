// A panel: a native child window with a lowered inner bevel that holds controls.
// Presses on it are its own; they never reach the form below.
#pragma once

#include <string>

#include "Controls.h"

// Its controls (the TWinControl part, destroyed first) go before the widget of its
// own that holds theirs.
class TPanel : public TControl, public TWinControl {
 public:
  explicit TPanel(const TControlSite& site);

  void SetCaption(const std::string& caption);
};
