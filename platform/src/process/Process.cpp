#include "Process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <cerrno>
#include <cstdlib>
#include <string>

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

// Qt's Wayland platform, as Debian's qt6-wayland installs it.
bool WaylandPlatformInstalled() {
  const std::string plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
  return ::access((plugins + "/platforms/libqwayland-egl.so").c_str(), R_OK) == 0;
}

}  // namespace

void PrepareProcess() {
  OpenStandardDescriptors();
  // What the session offers decides, whatever QT_QPA_PLATFORM names: a screen
  // saver's host window is an X window, and so is every window where no Wayland
  // compositor answers (an X session, or Qt without its Wayland platform).
  const char* host = std::getenv("XSCREENSAVER_WINDOW");
  const bool wayland = !(host && *host) && WaylandPlatformInstalled() && WaylandAnswers();
  setenv("QT_QPA_PLATFORM", wayland ? "wayland" : "xcb", 1);
  ::signal(SIGPIPE, SIG_IGN);
  CatchTerminationSignals();
}

void UseX11() { setenv("QT_QPA_PLATFORM", "xcb", 1); }
