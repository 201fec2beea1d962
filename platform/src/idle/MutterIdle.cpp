// GNOME's idle time: org.gnome.Mutter.IdleMonitor on the session bus, which GNOME
// Shell offers on Wayland and on X11; and GNOME's requests to stay on.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

#include "IdleSources.h"
#include "PolledIdle.h"

namespace {

const QString kMutterService = QStringLiteral("org.gnome.Mutter.IdleMonitor");
const QString kSessionManager = QStringLiteral("org.gnome.SessionManager");
// The session manager's flag for "do not mark the session idle".
constexpr unsigned kInhibitIdle = 8;
// How long a question may wait for its answer, in milliseconds.
constexpr int kAnswerWait = 2000;

// Answers the questions of TPolledIdle over D-Bus without blocking: the reply comes back through
// the event loop and goes to the answer callback. A failed reply and the service leaving the bus
// both lead to Ended.
class TMutterIdle final : public TPolledIdle {
 public:
  TMutterIdle(std::chrono::milliseconds delay, const QDBusConnection& bus)
      : TPolledIdle(delay),
        bus_(bus),
        gone_(kMutterService, bus_, QDBusServiceWatcher::WatchForUnregistration) {
    QObject::connect(&gone_, &QDBusServiceWatcher::serviceUnregistered, [this] { Ended(); });
  }

  std::string Source() const override { return kMutterService.toStdString(); }

 protected:
  void AskIdleTime(TAnswer answer) override {
    const QDBusMessage question = QDBusMessage::createMethodCall(
        kMutterService, QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"), kMutterService,
        QStringLiteral("GetIdletime"));
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(question, kAnswerWait));
    QObject::connect(pending, &QDBusPendingCallWatcher::finished,
                     [this, answer = std::move(answer)](QDBusPendingCallWatcher* call) {
                       const QDBusPendingReply<qulonglong> reply = *call;
                       // The call watcher has no parent, so it is released here, and only later
                       // because it is still emitting the signal being handled.
                       call->deleteLater();
                       // No answer within kAnswerWait counts as an error too, and so ends the
                       // watch.
                       if (reply.isError()) {
                         Ended();
                       } else {
                         answer(std::chrono::milliseconds(reply.value()));
                       }
                     });
  }

  bool Suspended() override { return SessionManagerInhibits(); }

 private:
  // Both the bus watcher and a failed reply can report the same end, so the flag lets SessionEnded
  // run once. Disarm comes first: it stops the timer, and Heard drops an answer that comes
  // afterwards.
  void Ended() {
    if (ended_) return;
    ended_ = true;
    Disarm();
    if (SessionEnded) SessionEnded();
  }

  // Declared before gone_, which is constructed from it.
  QDBusConnection bus_;
  QDBusServiceWatcher gone_;
  bool ended_ = false;
};

}  // namespace

// Blocks the caller for up to kAnswerWait. An error, a timeout or an empty reply counts as not
// inhibited, so a silent session manager does not hold idleness off.
bool SessionManagerInhibits() {
  const QDBusConnection bus = SessionBus();
  if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kSessionManager)) return false;
  QDBusMessage question =
      QDBusMessage::createMethodCall(kSessionManager, QStringLiteral("/org/gnome/SessionManager"),
                                     kSessionManager, QStringLiteral("IsInhibited"));
  // The argument has to stay unsigned, since its C++ type decides the D-Bus type that is sent.
  question << kInhibitIdle;
  const QDBusMessage reply = bus.call(question, QDBus::Block, kAnswerWait);
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().front().toBool();
}

std::unique_ptr<TIdleWatch> OpenMutterIdle(std::chrono::milliseconds delay) {
  const QDBusConnection bus = SessionBus();
  if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kMutterService)) return nullptr;
  return std::make_unique<TMutterIdle>(delay, bus);
}
