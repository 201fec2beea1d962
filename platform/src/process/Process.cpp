#include "Process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "Termination.h"

namespace {

// Opened onto a closed descriptor, /dev/null takes its number: the lowest free one.
void OpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      static_cast<void>(::open("/dev/null", O_RDWR));
    }
  }
}

}  // namespace

void PrepareProcess() {
  OpenStandardDescriptors();
  // The drawing is GLX: the window framework's platform is X11 whatever the
  // session names (Wayland's, an empty one, a list).
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::signal(SIGPIPE, SIG_IGN);
  CatchTerminationSignals();
}

void EndAsSignalled() {
  const int signal = CaughtSignal();
  if (signal == 0) return;
  std::fflush(nullptr);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}
