// The base of the program's controls: bounds, visibility, colour and font, and the
// window that holds them. A window makes its controls and owns them to its end
// (TWinControl::Make); the program keeps references to them.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "Graphics.h"

class TWinControl;

// The window a control is being made in. Only a window hands one out, so no
// control can be made but by the window that owns it.
class TControlSite {
 public:
  TWinControl& Parent() const { return parent_; }

 private:
  friend class TWinControl;
  explicit TControlSite(TWinControl& parent) : parent_(parent) {}

  TWinControl& parent_;
};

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
  TControl(const TControlSite& site, std::unique_ptr<Impl> impl);
  // Runs when the control may come into sight: it, or a window that holds it, is
  // shown. Parts that matter only once seen are made here.
  virtual void Shown() {}

 private:
  friend class TWinControl;
  void ApplyLook();

  std::unique_ptr<Impl> impl_;
  TWinControl& parent_;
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

  // Makes a control of this window, which owns it from then on. A control whose
  // constructor throws is freed on the spot and never joins the window.
  template <class T, class... Args>
  T& Make(Args&&... args) {
    auto control = std::make_unique<T>(TControlSite(*this), std::forward<Args>(args)...);
    T& made = *control;
    controls_.push_back(std::move(control));
    return made;
  }

  // Where its controls' widgets go, known only inside the layer.
  struct Impl;

 protected:
  void DestroyControls() { controls_.clear(); }
  // The controls that are not hidden, and theirs, may now come into sight.
  void ShowControls();

 private:
  friend class TControl;
  void UpdateTabOrder();

  std::unique_ptr<Impl> impl_;
  std::vector<std::unique_ptr<TControl>> controls_;
};
