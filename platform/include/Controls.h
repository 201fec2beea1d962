// The base of the program's controls: bounds, visibility, colour and font, and the
// parent that owns them.
#pragma once

#include <memory>
#include <vector>

#include "Graphics.h"

class TWinControl;

class TControl {
 public:
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;
  virtual ~TControl();

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int left);
  void SetTop(int top);
  void SetBounds(int left, int top, int width, int height);

  bool Visible() const;
  void SetVisible(bool visible);
  bool Enabled() const;
  void SetEnabled(bool enabled);

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  void SetFont(const TFont& font);

  // Position among the parent's controls that take the focus with Tab.
  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order);

  // The widget the control wraps, known only inside the layer.
  struct Impl;

 protected:
  // Registers the control with its parent, which owns it from then on.
  TControl(TWinControl* parent, std::unique_ptr<Impl> impl);
  virtual void VisibilityChanged(bool /*visible*/) {}
  // Runs when the control may come into sight: it, or a window that holds it, is
  // shown. Parts that matter only once seen are made here.
  virtual void Shown() {}

 private:
  friend class TWinControl;
  void ApplyLook();

  std::unique_ptr<Impl> impl_;
  TWinControl* parent_;
  TColor color_ = clBlack;
  TFont font_;
  int tabOrder_ = -1;
};

// A window that holds controls: the form and the panel.
class TWinControl {
 public:
  TWinControl();
  TWinControl(const TWinControl&) = delete;
  TWinControl& operator=(const TWinControl&) = delete;
  virtual ~TWinControl();

  // Where its controls' widgets go, known only inside the layer.
  struct Impl;

 protected:
  void DestroyControls() { controls_.clear(); }
  // The controls that are not hidden, and theirs, may now come into sight.
  void ShowControls();

 private:
  friend class TControl;
  void Adopt(TControl* control) { controls_.emplace_back(control); }
  void UpdateTabOrder();

  std::unique_ptr<Impl> impl_;
  std::vector<std::unique_ptr<TControl>> controls_;
};
