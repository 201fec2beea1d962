/*
 * Tries the Wayland, X11 and Mutter openers in turn and returns the first watch that opens, or
 * null when none does.
 */
#include "Idle.h"

#include "IdleSources.h"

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
