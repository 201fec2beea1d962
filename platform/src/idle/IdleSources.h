// The idle sources behind OpenIdleWatch, tried in this order:
//   - Wayland's ext_idle_notifier_v1, then KDE's older org_kde_kwin_idle, where
//     WAYLAND_DISPLAY names a compositor that offers one (sway, KWin); their
//     notifications already honour the compositor's idle inhibitors;
//   - the X server's MIT-SCREEN-SAVER extension, where DISPLAY names a server
//     that has it (Xwayland has not);
//   - GNOME's org.gnome.Mutter.IdleMonitor on the session bus.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "Idle.h"

// The session bus; where the environment names none, the user's bus in the
// runtime folder, where systemd's user manager keeps it, or none. Unnamed, D-Bus
// would start a bus of its own (dbus-launch) that no desktop service is on.
QDBusConnection SessionBus();

// Whether GNOME's session manager holds idleness off: it keeps GNOME's requests to
// stay on, and org.freedesktop.ScreenSaver's, which GNOME forwards to it. False
// where there is none.
bool SessionManagerInhibits();

std::unique_ptr<TIdleWatch> OpenWaylandIdle(std::chrono::milliseconds delay);
std::unique_ptr<TIdleWatch> OpenX11Idle(std::chrono::milliseconds delay);
std::unique_ptr<TIdleWatch> OpenMutterIdle(std::chrono::milliseconds delay);

// A source that tells the idle time when asked: it asks again when the delay
// could be reached at the earliest, and at least every few seconds, which is also
// how soon it notices the session's end.
class TPolledIdle : public TIdleWatch {
 public:
  explicit TPolledIdle(std::chrono::milliseconds delay);

  void Arm() override;
  void Disarm() override;

 protected:
  using TAnswer = std::function<void(std::chrono::milliseconds idle)>;
  // Asks for the time since the last input; calls answer with it, or
  // SessionEnded when the session no longer answers.
  virtual void AskIdleTime(TAnswer answer) = 0;
  // Whether the session holds the screen saver off; asked only once the delay
  // is reached.
  virtual bool Suspended() { return false; }

 private:
  void Check();
  void Heard(std::chrono::milliseconds idle);

  std::chrono::milliseconds delay_;
  std::chrono::steady_clock::time_point armedAt_;
  bool armed_ = false;
  QTimer next_;
};
