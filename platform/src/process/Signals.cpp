#include "Signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>

namespace {

// What the signal handler touches stays here, file-scope and plain, and not in
// the platform's state: a handler may come at any moment, before the application
// is made or after it has gone, and may only touch an open descriptor and
// sig_atomic_t flags, never an object that is being built or torn down.
int signalPipe[2] = {-1, -1};
// Set once the event loop hears the pipe; until then nothing needs shutting down.
volatile sig_atomic_t watched = 0;
// The first termination signal that came, to end by once the shutdown is over.
volatile sig_atomic_t caught = 0;

void OnTerminationSignal(int signal) {
  if (!watched) {
    // Blocked while its handler runs, it ends the process as the handler returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  if (!caught) caught = signal;
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  // A full pipe already holds a wake-up; one more byte would tell nothing new.
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void CatchTerminationSignals() {
  if (signalPipe[0] >= 0) return;
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("skyturn: cannot watch for termination signals");
    return;
  }
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void WatchTerminationSignals(std::function<void()> onSignal) {
  CatchTerminationSignals();
  if (watched || signalPipe[0] < 0) return;
  auto* notifier =
      new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [onSignal = std::move(onSignal)] {
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    onSignal();
  });
  watched = 1;
}

int CaughtSignal() { return caught; }
