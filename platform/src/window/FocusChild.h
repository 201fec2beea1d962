// A transparent window of the form's own, a child of its window, that takes the
// keyboard while the form covers its output as a full-screen Wayland window, where
// the compositor offers no layer shell (Weston): its keys go on to the form.
//
// NOTE: Weston 10 draws an opaque black surface under a full-screen window while
// that window is on its full-screen layer, so the sky would fade in over black.
// When it activates another window on that output it takes the full-screen window
// down among the ordinary windows, still above those that were there and without
// the black (its own panel then shows above it); and a click on a window that has
// a child activates the child instead. Mapped once the form's window has shown,
// this child is activated, so the desktop shows through the fade, and a click on
// the sky activates it again. Weston's panel is then above the sky. Weston puts a
// full-screen window back on that layer at the first new picture of it after it
// was mapped (later ones only if its size changes), and only once: that one is
// kept for when the form is opaque, so the sky shows above the panel from the end
// of the fade, the black under it hidden, the child still holding the keyboard,
// until a click on the sky takes it down for good. Where Weston has no seat (its
// headless backend) it activates nothing.
#pragma once

#include <QWidget>
#include <functional>

class TFocusChild : public QWidget {
 public:
  using TKeys = std::function<void(QKeyEvent*)>;
  TFocusChild(QWidget& form, TKeys keys);

  // Shown from the form's next picture on while `covers`; hidden otherwise.
  void Follow(bool covers);
  // Whether the form is drawn at full opacity, the fade over.
  void SetFormOpaque(bool opaque);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void Show();
  void LiftForm();

  QWidget& form_;
  TKeys keys_;
  bool wanted_ = false;
  bool formOpaque_ = false;
};
