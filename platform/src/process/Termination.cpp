#include "Termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// After Qt: Xlib's macros would break Qt's headers.
#include <X11/Xlib.h>

namespace {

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

std::function<void()> displayLost;
bool lost = false;

[[noreturn]] void EndForLostDisplay() {
  if (!lost) {
    lost = true;
    if (displayLost) displayLost();
  }
  std::fflush(nullptr);
  // A session's end sends SIGTERM as its X server goes: a run a signal ended
  // ends by it, whichever came first.
  if (caught) {
    ::signal(caught, SIG_DFL);
    ::raise(caught);
  }
  // What is left of the framework would talk to a display that is gone.
  ::_exit(1);
}

int OnXlibConnectionBroken(Display*) { EndForLostDisplay(); }

// The program says in its own words that the display went away.
QtMessageHandler qtMessages = nullptr;
void DropQtConnectionBroken(QtMsgType type, const QMessageLogContext& context,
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
  if (qtMessages) qtMessages(type, context, message);
}

// NOTE: Qt ends the process with exit() when it finds the connection broken.
void OnExit() {
  xcb_connection_t* connection = XConnection();
  if (connection && xcb_connection_has_error(connection)) EndForLostDisplay();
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

void WatchDisplay(std::function<void()> onLost) {
  displayLost = std::move(onLost);
  static bool watching = false;
  if (watching) return;
  if (OnWayland()) {
    watching = true;
    qtMessages = qInstallMessageHandler(DropQtConnectionBroken);
    return;
  }
  if (!XConnection()) return;
  watching = true;
  XSetIOErrorHandler(OnXlibConnectionBroken);
  qtMessages = qInstallMessageHandler(DropQtConnectionBroken);
  std::atexit(OnExit);
}

bool DisplayLost() { return lost; }

int CaughtSignal() { return caught; }

std::string DisplayName() {
  const char* name = std::getenv("DISPLAY");
  return name ? name : "";
}

std::string WaylandDisplayName() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return name && *name ? name : "wayland-0";  // libwayland's default
}

namespace {

QNativeInterface::QX11Application* X11() {
  return qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

}  // namespace

Display* XDisplay() {
  auto* x11 = X11();
  return x11 ? x11->display() : nullptr;
}

xcb_connection_t* XConnection() {
  auto* x11 = X11();
  return x11 ? x11->connection() : nullptr;
}

TDisplayAnswer AskDisplay() {
  // Asked for the screen's number, XCB checks that the server has that screen.
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screen);
  const int error = xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  if (error == 0) return TDisplayAnswer::kReady;
  return error == XCB_CONN_CLOSED_INVALID_SCREEN ? TDisplayAnswer::kNoSuchScreen
                                                 : TDisplayAnswer::kNone;
}

bool DisplayReachable() { return AskDisplay() != TDisplayAnswer::kNone; }

bool WindowManagerSupports(xcb_connection_t* c, std::string_view name) {
  const auto atom = [c](std::string_view atomName) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(atomName.size()), atomName.data()),
        nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return found;
  };
  const xcb_atom_t supported = atom("_NET_SUPPORTED");
  const xcb_atom_t wanted = atom(name);
  if (supported == XCB_ATOM_NONE || wanted == XCB_ATOM_NONE) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
  bool listed = false;
  if (reply && reply->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    listed = std::find(atoms, atoms + count, wanted) != atoms + count;
  }
  std::free(reply);
  return listed;
}

bool OnWayland() { return qGuiApp && QGuiApplication::platformName() == QLatin1String("wayland"); }
