#include "Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Signals.h"
#include "WaylandChoice.h"

namespace {

// Opened onto a closed descriptor, /dev/null takes its number: the lowest free one.
void OpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      static_cast<void>(::open("/dev/null", O_RDWR));
    }
  }
}

// Qt's Wayland platform, as Debian's qt6-wayland installs it.
bool WaylandPlatformInstalled() {
  const std::string plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
  return ::access((plugins + "/platforms/libqwayland-egl.so").c_str(), R_OK) == 0;
}

// A pipe's reader may stop reading (a launcher that never reads what it asked for):
// standard error on a pipe of its own that never waits loses the lines that find
// it full, and the program goes on. The pipe is opened anew for this, as the flag
// on the launcher's own end would change it for every process that shares it.
void StandardErrorNeverWaits() {
  struct stat st {};
  if (::fstat(STDERR_FILENO, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  const int fd = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  ::dup3(fd, STDERR_FILENO, 0);
  ::close(fd);
}

}  // namespace

void PrepareProcess() {
  OpenStandardDescriptors();
  StandardErrorNeverWaits();
  // What the session offers decides, whatever QT_QPA_PLATFORM names: a screen
  // saver's host window is an X window, and so is every window where no Wayland
  // compositor answers or it is not chosen (WaylandChoice.h), or Qt lacks its
  // Wayland platform.
  const char* host = std::getenv("XSCREENSAVER_WINDOW");
  const bool wayland = !(host && *host) && WaylandPlatformInstalled() && NativeWaylandChosen();
  setenv("QT_QPA_PLATFORM", wayland ? "wayland" : "xcb", 1);
  ::signal(SIGPIPE, SIG_IGN);
  CatchTerminationSignals();
}

void UseX11() { setenv("QT_QPA_PLATFORM", "xcb", 1); }

void EndAsSignalled() {
  const int signal = CaughtSignal();
  if (signal == 0) return;
  std::fflush(nullptr);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}
