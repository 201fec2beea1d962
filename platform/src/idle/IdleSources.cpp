/*
 * Settles the session bus address before Qt connects to it, and picks the first idle source that
 * opens.
 */
#include "IdleSources.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "Idle.h"

QDBusConnection SessionBus() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string bus = runtime && *runtime == '/' ? std::string(runtime) + "/bus" : "";
  struct stat status {};
  const bool there = !bus.empty() && ::stat(bus.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
  // The final 0 keeps an address the environment already has. This has to come before
  // sessionBus(), which connects on first use and returns that same connection afterwards.
  setenv("DBUS_SESSION_BUS_ADDRESS", there ? ("unix:path=" + bus).c_str() : "disabled:", 0);
  return QDBusConnection::sessionBus();
}

std::unique_ptr<TIdleWatch> OpenIdleWatch(std::chrono::milliseconds delay) {
  for (const auto open : {OpenWaylandIdle, OpenX11Idle, OpenMutterIdle}) {
    if (auto watch = open(delay)) return watch;
  }
  return nullptr;
}

std::string IdleSourceNames() {
  return "ext_idle_notifier_v1, org_kde_kwin_idle, MIT-SCREEN-SAVER or "
         "org.gnome.Mutter.IdleMonitor";
}
