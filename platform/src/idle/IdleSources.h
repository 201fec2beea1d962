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
#include <chrono>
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
