#include "Application.h"

#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "Form.h"
#include "PlatformState.h"
#include "Signals.h"
#include "Unicode.h"
#include "Visibility.h"
#include "WaylandChoice.h"
#include "XConnection.h"

namespace {

TApplication theApplication;

std::string OwnPath() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// The class desktops match the program's windows to its menu entry by, whatever
// the program file is called: the instance name, then the class name.
constexpr const char* kWindowInstance = "skyturn";
constexpr const char* kWindowClass = "Skyturn";

// The environment the program's window needs, unless the user chose otherwise
// (the program's own main chooses the platform by the session, Process.h).
void PrepareEnvironment() {
  setenv("QT_QPA_PLATFORM", "xcb", 0);
  setenv("QT_XCB_GL_INTEGRATION", "xcb_glx", 0);
  // On Wayland, a window with Qt::BypassWindowManagerHint gets a surface without a
  // role, which the program gives one of its own (Wayland.h).
  setenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1", 0);
  // NOTE: One textured square a frame: llvmpipe's thread per core costs more CPU in
  // hand-offs than it saves in drawing.
  setenv("LP_NUM_THREADS", "1", 0);
  // NOTE: With no session bus D-Bus would start one (dbus-launch, on a process of its
  // own) when Qt's accessibility first looks for the AT-SPI bus: a wait on every
  // start, and where dbus-x11 is installed a bus that nobody asked for.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

}  // namespace

struct TApplication::Impl : QApplication {
  using QApplication::QApplication;
};

TApplication* Application = &theApplication;

// The forms and controls run their handlers under this application's guard, and
// every form made from now on is told its window and its name.
TApplication::TApplication() : state_(std::make_unique<TPlatformState>()), exeName_(OwnPath()) {
  ShowTitle();
}

// Run ends with Finalize. Destroying Qt here, after its own static objects, would
// crash the exit, so a framework still open at this point is left to the system,
// with the forms still in it (as when the display went away).
TApplication::~TApplication() {
  for (auto& form : forms_) static_cast<void>(form.release());
  static_cast<void>(qt_.release());
}

void TApplication::Initialize() {
  if (qt_) return;
  PrepareEnvironment();
  // Qt would abort without one; the program says so and leaves every file alone.
  if (std::string(std::getenv("QT_QPA_PLATFORM")) == "xcb") {
    if (const TDisplayAnswer answer = AskDisplay(); answer != TDisplayAnswer::kReady) {
      NoDisplay(answer == TDisplayAnswer::kNoSuchScreen);
    }
  }
  // Qt takes the windows' class (WM_CLASS) from -name and the application name.
  static int argc = 3;
  static std::string instance = kWindowInstance, nameOption = "-name";
  static char* argv[] = {instance.data(), nameOption.data(), instance.data(), nullptr};
  qt_ = std::make_unique<Impl>(argc, argv);
  // NOTE: A new thread waits while another loads a library. Qt's accessibility makes
  // one (D-Bus's) on first use, the first label's text; asked for now, it need
  // not wait for the driver. The driver's load holds the dynamic loader's lock,
  // so it starts once Qt has loaded its own plugins, which would otherwise wait.
  QAccessible::isActive();
  state_->mesa.Preload();
  QApplication::setApplicationName(QString::fromLatin1(kWindowClass));
  ShowIcon();
  // The main form's closing ends the loop, not the last window's: an error report
  // shown before the form appears must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
  state_->display.Watch([this] { ShutDownWithoutDisplay(); });
}

void TApplication::SetIcon(std::vector<std::span<const std::uint8_t>> pictures) {
  icon_ = std::move(pictures);
  if (qt_) ShowIcon();
}

// Qt puts the application's icon, every size of it, on each window it makes.
void TApplication::ShowIcon() const {
  QIcon icon;
  for (const std::span<const std::uint8_t> picture : icon_) {
    QPixmap pixmap;
    if (pixmap.loadFromData(picture.data(), static_cast<uint>(picture.size()), "PNG")) {
      icon.addPixmap(pixmap);
    }
  }
  QApplication::setWindowIcon(icon);
}

void TApplication::NoDisplay(bool screenMissing) const {
  const std::string display = DisplayName();
  if (display.empty()) {
    std::fprintf(stderr, "%s: needs an X display, and DISPLAY names none\n", Title().c_str());
  } else if (screenMissing) {
    std::fprintf(stderr, "%s: needs an X display, and the one at DISPLAY=%s has no such screen\n",
                 Title().c_str(), display.c_str());
  } else {
    std::fprintf(stderr, "%s: needs an X display, and none answers at DISPLAY=%s\n",
                 Title().c_str(), display.c_str());
  }
  std::exit(1);
}

// A signal that comes from the main form's start-up on closes it, so the
// shutdown runs; before, it ends the process at once (Process.h).
void TApplication::Adopt(std::unique_ptr<TForm> form) {
  WatchTerminationSignals([this] { Terminate(); });
  forms_.push_back(std::move(form));
  state_->forms.mainForm = MainForm();
  forms_.back()->DoCreate();
}

void TApplication::Run() {
  TForm* main = MainForm();
  if (main && !closing_) {
    // A screen saver's host blanks and unblanks the screen itself.
    if (!state_->forms.hostWindow) EndScreenSaverBlanking();
    main->Show();
    QApplication::exec();
  }
  state_->guard.EndRun();
  while (!forms_.empty()) DestroyForm(forms_.back().get());
  Finalize();
}

// NOTE: Qt must go before the static objects it relies on, so not at exit.
void TApplication::Finalize() { qt_.reset(); }

void TApplication::Terminate() {
  // A report waiting for its OK would hold the end up, the shutdown's too; the
  // reports from now on go to standard error alone.
  state_->guard.Silence();
  if (QWidget* report = QApplication::activeModalWidget()) report->close();
  if (closing_ || Terminated()) return;
  closing_ = true;
  if (TForm* main = MainForm()) main->Close();
  QCoreApplication::quit();
}

void TApplication::ShutDownWithoutDisplay() {
  if (OnWayland()) {
    std::fprintf(stderr, "%s: the Wayland display %s went away\n", Title().c_str(),
                 WaylandDisplayName().c_str());
    // A display that still answers closed this client's connection, as xkill has it do.
  } else if (DisplayReachable()) {
    std::fprintf(stderr, "%s: the connection to the X display %s was closed\n", Title().c_str(),
                 DisplayName().c_str());
  } else {
    std::fprintf(stderr, "%s: the X display %s went away\n", Title().c_str(),
                 DisplayName().c_str());
  }
  state_->guard.EndRun();
  // A shutdown under way when the display went (a session's end sends SIGTERM as
  // its X server goes) goes on after the step it was in.
  if (destroying_) destroying_->DoDestroy();
  // The forms stay: destroying their windows would need the display.
  for (auto form = forms_.rbegin(); form != forms_.rend(); ++form) (*form)->DoDestroy();
}

bool TApplication::Terminated() const { return state_->guard.RunIsOver(); }

void TApplication::DestroyForm(TForm* form) {
  const auto owned =
      std::ranges::find_if(forms_, [form](const auto& f) { return f.get() == form; });
  if (owned == forms_.end()) return;
  // Out of the list while its shutdown runs: it is the main form no longer.
  const std::unique_ptr<TForm> destroyed = std::move(*owned);
  forms_.erase(owned);
  state_->forms.mainForm = MainForm();
  destroying_ = destroyed.get();
  destroyed->DoDestroy();
  destroying_ = nullptr;
}

void TApplication::StartedAs(const char* path) {
  if (!exeName_.empty() || !path || !std::strchr(path, '/')) return;
  if (path[0] == '/') {
    SetExeName(path);
    return;
  }
  // glibc finds a current folder longer than PATH_MAX too, but a folder that long
  // cannot be opened by its name: the path as given, relative to the current
  // folder that the program never leaves, still reaches it.
  std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
  const std::string absolute = here ? std::string(here.get()) + "/" + path : path;
  SetExeName(absolute.rfind('/') < PATH_MAX ? absolute : path);
}

void TApplication::SetExeName(std::string name) {
  exeName_ = std::move(name);
  ShowTitle();
}

// The reports and the forms' window lists show the title.
void TApplication::ShowTitle() {
  state_->guard.SetTitle(Title());
  state_->forms.listedName = Title();
}

void TApplication::SetHostWindow(TWindowId window) { state_->forms.hostWindow = window; }

void TApplication::SetReporter(TReporter reporter) {
  state_->guard.SetReporter(std::move(reporter));
}

std::string TApplication::Title() const {
  if (exeName_.empty()) return "skyturn";
  QString name = ShownFileName(std::string_view(exeName_).substr(exeName_.rfind('/') + 1));
  if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) name.truncate(dot);
  return (name.left(1) + name.mid(1).toLower()).toStdString();
}

void TApplication::ShowException(const std::exception& error) { state_->guard.Report(error); }
