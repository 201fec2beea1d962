/*
 * Keeps one covering surface on each monitor that the form's own monitor does not already cover.
 * Screen changes only restart a timer; when it runs out, the `changed` callback runs, and new
 * surfaces appear once `Cover` is called with the form's monitor. `Cover` then brings the list in
 * line with the present screens, giving new surfaces the opacity and cursor remembered from
 * earlier calls.
 */
#include "Monitors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace {

constexpr int kSettleMs = 100;

}  // namespace

TMonitorSurfaces::TMonitorSurfaces(TFormSurface& own, std::function<void()> changed) : own_(own) {
  own.ShowAlsoOn(surfaces_);
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  // `connections_` is the context of each connection: destroying it disconnects them, so no
  // handler runs on a dead object.
  QObject::connect(&settle_, &QTimer::timeout, &connections_, std::move(changed));
  auto* app = qGuiApp;
  QObject::connect(app, &QGuiApplication::screenAdded, &connections_, [this](QScreen* screen) {
    Follow(screen);
    // Starting a running timer begins its wait again: changes at 0 and 60 ms give one call, at
    // about 160 ms.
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

// A monitor that shows what another shows (a clone, as for a projector) needs no
// surface of its own: one there would hide the form's window and its panel.
std::vector<std::size_t> MonitorsToCover(const QRect& own, const std::vector<QRect>& monitors) {
  std::vector<std::size_t> uncovered;
  std::vector<QRect> covered = {own};
  // With `own` 1920x1080 at (0,0) and monitors of 1920x1080 at (0,0), 1280x720 at (0,0) and
  // 1920x1080 at (1920,0), only index 2 is returned.
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (std::none_of(covered.begin(), covered.end(),
                     [&](const QRect& c) { return c.contains(monitors[i]); })) {
      covered.push_back(monitors[i]);
      uncovered.push_back(i);
    }
  }
  return uncovered;
}

std::vector<QScreen*> TMonitorSurfaces::Uncovered(const QScreen* own) {
  std::vector<QScreen*> screens;
  if (!own) return screens;
  const QList<QScreen*> all = QGuiApplication::screens();
  std::vector<QRect> bounds;
  for (const QScreen* screen : all) bounds.push_back(screen->geometry());
  for (const std::size_t i : MonitorsToCover(own->geometry(), bounds)) {
    screens.push_back(all[static_cast<qsizetype>(i)]);
  }
  return screens;
}

void TMonitorSurfaces::Cover(const QScreen* own) {
  const std::vector<QScreen*> screens = Uncovered(own);
  // What stays has its monitor in `screens`, so the last loop can dereference `Monitor()`. A null
  // `own` empties the list.
  std::erase_if(surfaces_, [&](const std::unique_ptr<TCoveringSurface>& surface) {
    return std::find(screens.begin(), screens.end(), surface->Monitor()) == screens.end();
  });
  for (QScreen* screen : screens) {
    const auto covering = std::find_if(surfaces_.begin(), surfaces_.end(),
                                       [screen](const auto& s) { return s->Monitor() == screen; });
    if (covering != surfaces_.end()) continue;
    auto surface = std::make_unique<TCoveringSurface>(own_, screen);
    surface->SetOpacity(opacity_);
    if (cursor_) surface->setCursor(*cursor_);
    surfaces_.push_back(std::move(surface));
  }
  for (const auto& surface : surfaces_) {
    // A surface already in place is left alone; one hidden by `Hide`, or whose monitor changed its
    // geometry, is placed again.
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
  // The copy outlives the caller's cursor, for surfaces made later.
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
