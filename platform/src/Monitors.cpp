/*
 * Keeps a drawing surface on each screen but the form's own, and notices when the screens change.
 * Screen signals only start a timer; when it runs out, the callback given at construction is
 * called. Cover brings the surfaces in line with the current screens. Opacity and cursor are
 * remembered, so that surfaces made later get them too.
 */
#include "Monitors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace {

constexpr int kSettleMs = 100;

}  // namespace

TMonitorSurfaces::TMonitorSurfaces(TForm* form, std::function<void()> changed) : form_(form) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  QObject::connect(&settle_, &QTimer::timeout, &connections_, std::move(changed));
  auto* app = qGuiApp;
  QObject::connect(app, &QGuiApplication::screenAdded, &connections_, [this](QScreen* screen) {
    Follow(screen);
    // Starting a running timer begins its wait again, so signals at 0, 60 and 120 ms lead to one
    // call, at about 220 ms.
    settle_.start();
  });
  QObject::connect(app, &QGuiApplication::screenRemoved, &connections_,
                   [this] { settle_.start(); });
  QObject::connect(app, &QGuiApplication::primaryScreenChanged, &connections_,
                   [this] { settle_.start(); });
  for (QScreen* screen : QGuiApplication::screens()) Follow(screen);
}

TMonitorSurfaces::~TMonitorSurfaces() = default;

void TMonitorSurfaces::Follow(QScreen* screen) {
  QObject::connect(screen, &QScreen::geometryChanged, &connections_, [this] { settle_.start(); });
}

void TMonitorSurfaces::Cover(const QScreen* own) {
  // Surfaces without a monitor go as well, which lets the last loop use Monitor() unchecked. With
  // no own screen, all go.
  std::erase_if(surfaces_, [own](const std::unique_ptr<TDeviceContext>& surface) {
    return !own || !surface->Monitor() || surface->Monitor() == own;
  });
  if (!own) return;
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen == own) continue;
    const auto covering = std::find_if(surfaces_.begin(), surfaces_.end(),
                                       [screen](const auto& s) { return s->Monitor() == screen; });
    if (covering == surfaces_.end()) {
      auto surface = std::make_unique<TDeviceContext>(form_, screen);
      surface->SetOpacity(opacity_);
      if (cursor_) surface->setCursor(*cursor_);
      surfaces_.push_back(std::move(surface));
    }
  }
  for (const auto& surface : surfaces_) {
    // Surfaces already in place are left alone; those that Hide hid are shown again here.
    if (surface->geometry() != surface->Monitor()->geometry() || !surface->isVisible()) {
      surface->Cover();
    }
  }
}

void TMonitorSurfaces::SetOpacity(std::uint8_t opacity) {
  opacity_ = opacity;
  for (const auto& surface : surfaces_) surface->SetOpacity(opacity);
}

void TMonitorSurfaces::SetCursor(const QCursor* cursor) {
  cursor_ = cursor ? std::make_unique<QCursor>(*cursor) : nullptr;
  for (const auto& surface : surfaces_) {
    if (cursor) {
      surface->setCursor(*cursor);
    } else {
      surface->unsetCursor();
    }
  }
}

void TMonitorSurfaces::Hide() {
  for (const auto& surface : surfaces_) surface->hide();
}
