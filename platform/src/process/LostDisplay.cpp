#include "LostDisplay.h"

#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "Signals.h"
#include "WaylandChoice.h"
#include "XConnection.h"

// After Qt: Xlib's macros would break Qt's headers.
#include <X11/Xlib.h>

struct TDisplayHooks {
  [[noreturn]] static void EndForLostDisplay() {
    if (TDisplayWatch* watch = TDisplayWatch::Current(); watch && !watch->lost_) {
      watch->lost_ = true;
      if (watch->onLost_) watch->onLost_();
    }
    std::fflush(nullptr);
    // A session's end sends SIGTERM as its X server goes: a run a signal ended
    // ends by it, whichever came first.
    if (const int signal = CaughtSignal()) {
      ::signal(signal, SIG_DFL);
      ::raise(signal);
    }
    // What is left of the framework would talk to a display that is gone.
    ::_exit(1);
  }

  static int OnXlibConnectionBroken(Display*) { EndForLostDisplay(); }

  // The program says in its own words that the display went away.
  static void DropQtConnectionBroken(QtMsgType type, const QMessageLogContext& context,
                                     const QString& message) {
    if (message.startsWith(QLatin1String("The X11 connection broke"))) return;
    // NOTE: Qt ends the process with exit() once it has said that the Wayland
    // compositor went away, on whichever thread found it. The shutdown runs on the
    // main thread, and no other thread ends the process meanwhile.
    if (message.startsWith(QLatin1String("The Wayland connection broke"))) {
      QCoreApplication* application = QCoreApplication::instance();
      if (QThread::currentThread() == application->thread()) EndForLostDisplay();
      QMetaObject::invokeMethod(
          application, [] { EndForLostDisplay(); }, Qt::QueuedConnection);
      for (;;) ::pause();
    }
    const TDisplayWatch* watch = TDisplayWatch::Current();
    if (watch && watch->qtBefore_) watch->qtBefore_(type, context, message);
  }

  // NOTE: Qt ends the process with exit() when it finds the connection broken.
  static void OnExit() {
    const TDisplayWatch* watch = TDisplayWatch::Current();
    xcb_connection_t* connection = XConnection();
    if (watch && watch->hooked_ && connection && xcb_connection_has_error(connection)) {
      EndForLostDisplay();
    }
  }

  static void Hook(TDisplayWatch& watch, bool onX11) {
    watch.hooked_ = true;
    watch.qtBefore_ = qInstallMessageHandler(DropQtConnectionBroken);
    if (!onX11) return;
    watch.xlibBefore_ = XSetIOErrorHandler(OnXlibConnectionBroken);
    // What exit() is to do cannot be taken back: once for the process, and only
    // a watch that hooked in acts on it.
    static const bool exitHooked = std::atexit(OnExit) == 0;
    static_cast<void>(exitHooked);
  }

  static void Unhook(TDisplayWatch& watch) {
    qInstallMessageHandler(watch.qtBefore_);
    if (watch.xlibBefore_) XSetIOErrorHandler(watch.xlibBefore_);
    watch.hooked_ = false;
  }
};

TDisplayWatch::~TDisplayWatch() {
  if (hooked_) TDisplayHooks::Unhook(*this);
}

void TDisplayWatch::Watch(std::function<void()> onLost) {
  onLost_ = std::move(onLost);
  if (hooked_) return;
  if (OnWayland()) {
    TDisplayHooks::Hook(*this, false);
  } else if (XConnection()) {
    TDisplayHooks::Hook(*this, true);
  }
}

bool DisplayLost() {
  const TDisplayWatch* watch = TDisplayWatch::Current();
  return watch && watch->Lost();
}
