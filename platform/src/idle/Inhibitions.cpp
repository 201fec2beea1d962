// org.freedesktop.ScreenSaver's inhibitions, kept by the watcher where the
// session bus has no other owner of the name (a bare X11 session: openbox, i3),
// so that a video player's request keeps the sky away there too. Players call it
// at either of two paths. A desktop's own screen saver that starts later may take
// the name over; the watcher then lets go of what it held.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <map>

#include "Idle.h"
#include "IdleSources.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPaths[] = {QStringLiteral("/org/freedesktop/ScreenSaver"),
                          QStringLiteral("/ScreenSaver")};

}  // namespace

struct TInhibitions::Impl final : QDBusVirtualObject {
  explicit Impl(TInhibitions& owner)
      : owner_(owner),
        bus_(SessionBus()),
        leaving_(QString(), bus_, QDBusServiceWatcher::WatchForUnregistration),
        ownerChanges_(QString(), bus_, QDBusServiceWatcher::WatchForOwnerChange) {
    QObject::connect(&leaving_, &QDBusServiceWatcher::serviceUnregistered,
                     [this](const QString& caller) { Left(caller); });
    if (!bus_.isConnected()) return;
    const auto owned =
        bus_.interface()->registerService(kService, QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::AllowReplacement);
    if (owned.value() != QDBusConnectionInterface::ServiceRegistered) return;
    for (const QString& path : kPaths) bus_.registerVirtualObject(path, this);
    ownerChanges_.addWatchedService(kService);
    QObject::connect(&ownerChanges_, &QDBusServiceWatcher::serviceOwnerChanged,
                     [this](const QString&, const QString&, const QString& owner) {
                       if (owner != bus_.baseService()) TakenOver();
                     });
  }

  void TakenOver() {
    ownerChanges_.removeWatchedService(kService);
    for (const QString& path : kPaths) bus_.unregisterObject(path);
    const bool held = !held_.empty();
    held_.clear();
    if (held && owner_.Released) owner_.Released();
  }

  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.freedesktop.ScreenSaver\">"
        "<method name=\"Inhibit\"><arg name=\"application_name\" type=\"s\" direction=\"in\"/>"
        "<arg name=\"reason_for_inhibit\" type=\"s\" direction=\"in\"/>"
        "<arg name=\"cookie\" type=\"u\" direction=\"out\"/></method>"
        "<method name=\"UnInhibit\"><arg name=\"cookie\" type=\"u\" direction=\"in\"/></method>"
        "<method name=\"GetActive\"><arg type=\"b\" direction=\"out\"/></method>"
        "</interface>");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != kService) return false;
    const QString& member = message.member();
    if (member == QLatin1String("Inhibit") && message.signature() == QLatin1String("ss")) {
      const unsigned cookie = ++lastCookie_;
      held_[cookie] = message.service();
      leaving_.addWatchedService(message.service());
      connection.send(message.createReply(QVariant::fromValue(cookie)));
    } else if (member == QLatin1String("UnInhibit") && message.signature() == QLatin1String("u")) {
      Release(message.arguments().front().toUInt());
      connection.send(message.createReply());
    } else if (member == QLatin1String("GetActive") && message.signature().isEmpty()) {
      connection.send(message.createReply(false));
    } else {
      return false;
    }
    return true;
  }

  void Release(unsigned cookie) {
    if (held_.erase(cookie) && held_.empty() && owner_.Released) owner_.Released();
  }

  // A caller that leaves the bus (ends, or crashes) lets go of all it held.
  void Left(const QString& caller) {
    leaving_.removeWatchedService(caller);
    const auto released =
        std::erase_if(held_, [&](const auto& entry) { return entry.second == caller; });
    if (released && held_.empty() && owner_.Released) owner_.Released();
  }

  TInhibitions& owner_;
  QDBusConnection bus_;
  QDBusServiceWatcher leaving_;
  QDBusServiceWatcher ownerChanges_;  // the name, once it is the watcher's
  std::map<unsigned, QString> held_;  // each cookie's caller, by its unique name
  unsigned lastCookie_ = 0;
};

TInhibitions::TInhibitions() : impl_(std::make_unique<Impl>(*this)) {}

TInhibitions::~TInhibitions() = default;

bool TInhibitions::Held() const { return !impl_->held_.empty(); }
