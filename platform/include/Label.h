// A label: text on its own background, at a fixed size, with a click event.
#pragma once

#include <functional>
#include <string>

#include "Controls.h"

class TLabel : public TControl {
 public:
  explicit TLabel(const TControlSite& site);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  void SetWordWrap(bool wrap);

  std::function<void()> OnClick;

 private:
  std::string caption_;
};
