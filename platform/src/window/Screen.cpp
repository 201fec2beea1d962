/*
 * Reports the sizes of the desktop and its monitors, asking Qt anew on each call.
 */
#include "Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

TScreen theScreen;

QRect Desktop() {
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->virtualGeometry() : QRect();
}

}  // namespace

TScreen* Screen = &theScreen;

int TScreen::DesktopWidth() const { return Desktop().width(); }
int TScreen::DesktopHeight() const { return Desktop().height(); }

std::vector<TRect> TScreen::MonitorBounds() const {
  std::vector<TRect> bounds;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry();
    // Right and bottom lie one past the last pixel: 1920 for a monitor 1920 wide at 0, where
    // QRect::right() gives 1919.
    bounds.push_back({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
  }
  return bounds;
}
