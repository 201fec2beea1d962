// The compositor's idle notifications: ext_idle_notifier_v1, or KDE's older
// org_kde_kwin_idle, on a Wayland connection of the watcher's own. Either counts
// the delay from the moment a notification is made, or from the last input after
// it, and holds it off while a window asks the screen to stay on
// (zwp_idle_inhibit_manager_v1).
#include <wayland-client.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "IdleSources.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"

namespace {

// What the registry offers that the watcher needs.
struct TGlobals {
  wl_seat* Seat = nullptr;
  ext_idle_notifier_v1* Notifier = nullptr;
  org_kde_kwin_idle* KdeIdle = nullptr;
};

// Runs once for each global the compositor announces and keeps the first seat, notifier and KDE
// idle object. A pointer already set is not bound again, so a second seat is ignored. Binding asks
// for version 1, the lowest an interface can have.
void Announced(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t) {
  auto& globals = *static_cast<TGlobals*>(data);
  const auto bind = [&](const wl_interface& wanted) {
    return std::strcmp(interface, wanted.name) == 0 ? wl_registry_bind(registry, name, &wanted, 1)
                                                    : nullptr;
  };
  if (!globals.Seat) globals.Seat = static_cast<wl_seat*>(bind(wl_seat_interface));
  if (!globals.Notifier) {
    globals.Notifier = static_cast<ext_idle_notifier_v1*>(bind(ext_idle_notifier_v1_interface));
  }
  if (!globals.KdeIdle) {
    globals.KdeIdle = static_cast<org_kde_kwin_idle*>(bind(org_kde_kwin_idle_interface));
  }
}

// Does nothing, but has to exist: libwayland aborts when an event arrives for a listener entry
// that is null.
void Removed(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener kRegistryListener = {.global = Announced, .global_remove = Removed};

// Owns the connection and all that is bound on it. Qt reports the socket readable, Dispatch reads
// the events, and the listeners call WentIdle, which passes the notice to Idled. At most one of
// notification_ and kdeTimeout_ is set at a time, depending on which protocol was found.
class TWaylandIdle final : public TIdleWatch {
 public:
  TWaylandIdle(std::chrono::milliseconds delay, wl_display* display, wl_registry* registry,
               TGlobals globals)
      : delay_(static_cast<std::uint32_t>(delay.count())),
        display_(display),
        registry_(registry),
        globals_(globals),
        readable_(wl_display_get_fd(display), QSocketNotifier::Read) {
    QObject::connect(&readable_, &QSocketNotifier::activated, [this] { Dispatch(); });
  }
  ~TWaylandIdle() override {
    // The notification goes first and the connection last, since each of these objects needs the
    // display to send its requests. The seat needs no null check because OpenWaylandIdle makes no
    // watch without one.
    Disarm();
    if (globals_.Notifier) ext_idle_notifier_v1_destroy(globals_.Notifier);
    if (globals_.KdeIdle) org_kde_kwin_idle_destroy(globals_.KdeIdle);
    wl_seat_destroy(globals_.Seat);
    wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
  }
  TWaylandIdle(const TWaylandIdle&) = delete;
  TWaylandIdle& operator=(const TWaylandIdle&) = delete;

  std::string Source() const override {
    return globals_.Notifier ? ext_idle_notifier_v1_interface.name
                             : org_kde_kwin_idle_interface.name;
  }

  // A new notification counts the delay afresh.
  void Arm() override {
    // Drops what an earlier Arm left; otherwise its pointer would be overwritten and its notice
    // could still arrive.
    Disarm();
    if (globals_.Notifier) {
      notification_ =
          ext_idle_notifier_v1_get_idle_notification(globals_.Notifier, delay_, globals_.Seat);
      ext_idle_notification_v1_add_listener(notification_, &kNotificationListener, this);
    } else {
      kdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(globals_.KdeIdle, globals_.Seat, delay_);
      org_kde_kwin_idle_timeout_add_listener(kdeTimeout_, &kKdeTimeoutListener, this);
    }
    // Requests wait in the client's buffer until flushed; without this the compositor would not
    // yet start counting.
    Flush();
  }

  void Disarm() override {
    if (notification_) ext_idle_notification_v1_destroy(notification_);
    if (kdeTimeout_) org_kde_kwin_idle_timeout_release(kdeTimeout_);
    // Back to null, so that another Disarm, such as the destructor's after WentIdle, destroys
    // nothing twice.
    notification_ = nullptr;
    kdeTimeout_ = nullptr;
    Flush();
  }

 private:
  static const ext_idle_notification_v1_listener kNotificationListener;
  static const org_kde_kwin_idle_timeout_listener kKdeTimeoutListener;

  void WentIdle() {
    // Comes before the callback, so that a notification armed inside Idled is not destroyed
    // straight after.
    Disarm();
    if (Idled) Idled();
  }

  void Dispatch() {
    if (wl_display_dispatch(display_) < 0) {
      Ended();
      return;
    }
    Flush();
  }

  void Flush() {
    // EAGAIN means that the socket is full for now: the rest stays buffered for a later flush. Any
    // other error means the connection is lost.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) Ended();
  }

  // Reached from both Dispatch and Flush, so the flag keeps SessionEnded to one call. The notifier
  // is switched off because a closed socket stays readable and would fire again and again.
  void Ended() {
    if (ended_) return;
    ended_ = true;
    readable_.setEnabled(false);
    if (SessionEnded) SessionEnded();
  }

  std::uint32_t delay_;
  wl_display* display_;
  wl_registry* registry_;
  TGlobals globals_;
  ext_idle_notification_v1* notification_ = nullptr;
  org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
  bool ended_ = false;
  QSocketNotifier readable_;
};

// Only the idle notice matters: the input that ends it ends the sky too.
const ext_idle_notification_v1_listener TWaylandIdle::kNotificationListener = {
    .idled = [](void* data,
                ext_idle_notification_v1*) { static_cast<TWaylandIdle*>(data)->WentIdle(); },
    .resumed = [](void*, ext_idle_notification_v1*) {}};
// The data pointer is the watch that Arm passed in, so both protocols end in the same WentIdle.
const org_kde_kwin_idle_timeout_listener TWaylandIdle::kKdeTimeoutListener = {
    .idle = [](void* data,
               org_kde_kwin_idle_timeout*) { static_cast<TWaylandIdle*>(data)->WentIdle(); },
    .resumed = [](void*, org_kde_kwin_idle_timeout*) {}};

}  // namespace

std::unique_ptr<TIdleWatch> OpenWaylandIdle(std::chrono::milliseconds delay) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  // Checked here because wl_display_connect(nullptr) falls back to a default socket name when the
  // variable is unset.
  if (!name || !*name) return nullptr;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return nullptr;
  TGlobals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  // The roundtrip waits until the compositor has handled the registry request, so the globals it
  // offers have gone through Announced by the time they are tested. A seat and one of the two idle
  // interfaces are required.
  if (wl_display_roundtrip(display) < 0 || !globals.Seat ||
      (!globals.Notifier && !globals.KdeIdle)) {
    // No watch has taken ownership yet, so whatever was bound is released here, before the
    // connection.
    if (globals.Notifier) ext_idle_notifier_v1_destroy(globals.Notifier);
    if (globals.KdeIdle) org_kde_kwin_idle_destroy(globals.KdeIdle);
    if (globals.Seat) wl_seat_destroy(globals.Seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return nullptr;
  }
  // Only the notifier is needed from now on: the other one goes.
  if (globals.Notifier && globals.KdeIdle) {
    org_kde_kwin_idle_destroy(globals.KdeIdle);
    globals.KdeIdle = nullptr;
  }
  // From here the watch owns the display, the registry and the bound globals, and its destructor
  // releases them.
  return std::make_unique<TWaylandIdle>(delay, display, registry, globals);
}
