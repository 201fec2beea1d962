// A spin edit: an integer edit field with up and down buttons.
//
// Its value is the integer in its text; a text that is no integer (empty, a lone
// minus sign) reads as MinValue. Setting the value clamps it to MinValue..MaxValue
// (unless both are equal) and writes it as text. The buttons and the arrow keys
// add and subtract 1 through the same setter. OnChange runs on every change
// of the text, typed or set, even from inside OnChange itself. Only digits and
// signs can be typed, at most MaxLength characters when MaxLength is not 0.
#pragma once

#include <functional>
#include <string>

#include "Controls.h"

class TSpinEdit : public TControl {
 public:
  explicit TSpinEdit(const TControlSite& site);

  int Value() const;
  void SetValue(int value);
  int MinValue() const { return minValue_; }
  int MaxValue() const { return maxValue_; }
  void SetMinValue(int value) { minValue_ = value; }
  void SetMaxValue(int value) { maxValue_ = value; }
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int length) { maxLength_ = length; }

  std::string Text() const;
  void SetText(const std::string& text);

  void UpClick() { Step(1); }
  void DownClick() { Step(-1); }

  std::function<void()> OnChange;

 protected:
  void Shown() override;

 private:
  int CheckValue(int value) const;
  void Step(int delta);

  std::string text_;  // the text until the field is made

  int minValue_ = 0;
  int maxValue_ = 0;
  int maxLength_ = 0;
};
