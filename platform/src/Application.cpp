#include "Application.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "Form.h"
#include "Unicode.h"

namespace {

TApplication theApplication;

std::string OwnPath() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// The environment the program's window needs, unless the user chose otherwise.
void PrepareEnvironment() {
  // The drawing is X11 and GLX; under Wayland it runs through XWayland.
  setenv("QT_QPA_PLATFORM", "xcb", 0);
  setenv("QT_XCB_GL_INTEGRATION", "xcb_glx", 0);
  // One textured square a frame: llvmpipe's thread per core costs more CPU in
  // hand-offs than it saves in drawing.
  setenv("LP_NUM_THREADS", "1", 0);
}

void ShowMessageBox(const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, ToQString(title), ToQString(text), QMessageBox::Ok);
  // The program's window stays on top of everything; its reports must show above it.
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

// A stop asked for by signal reaches the message loop through this pipe: the
// handler may only write, and the loop ends as after the main form's closing.
int stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
  const char byte = 0;
  static_cast<void>(::write(stopPipe[1], &byte, 1));
}

}  // namespace

struct TApplication::Impl : QApplication {
  Impl(int& argc, char** argv) : QApplication(argc, argv) { EndOnStopSignal(); }

  // SIGTERM, the way a screen saver's host ends the program, shuts it down as
  // closing the main form does.
  void EndOnStopSignal() {
    if (stopPipe[0] < 0 && ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    stopNotifier = std::make_unique<QSocketNotifier>(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, [] {
      char bytes[16];
      while (::read(stopPipe[0], bytes, sizeof bytes) > 0) {
      }
      // Not quit(): Qt refuses it while a window that is not top-level (a form in
      // a host's window) is open.
      if (TForm* main = Application->MainForm()) main->Close();
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
  }

  std::unique_ptr<QSocketNotifier> stopNotifier;
};

TApplication* Application = &theApplication;

TApplication::TApplication() : exeName_(OwnPath()), reporter_(ShowMessageBox) {}

// Run ends with Finalize. Destroying Qt here, after its own static objects, would
// crash the exit, so a framework still open at this point is left to the system.
TApplication::~TApplication() { static_cast<void>(qt_.release()); }

void TApplication::Initialize() {
  if (qt_) return;
  PrepareEnvironment();
  static int argc = 1;
  static char name[] = "skyturn";
  static char* argv[] = {name, nullptr};
  qt_ = std::make_unique<Impl>(argc, argv);
  QApplication::setApplicationName(ToQString(Title()));
  // The main form's closing ends the loop, not the last window's: an error report
  // shown before the form appears must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
}

void TApplication::Adopt(TForm* form) {
  forms_.push_back(form);
  form->DoCreate();
}

void TApplication::Run() {
  if (TForm* main = MainForm()) {
    main->Show();
    QApplication::exec();
  }
  terminated_ = true;
  while (!forms_.empty()) DestroyForm(forms_.back());
  Finalize();
}

// Qt must go before the static objects it relies on, so not at exit.
void TApplication::Finalize() { qt_.reset(); }

void TApplication::ProcessMessages() { QApplication::processEvents(QEventLoop::AllEvents); }

void TApplication::DestroyForm(TForm* form) {
  std::erase(forms_, form);
  form->DoDestroy();
  delete form;
}

std::string TApplication::Title() const {
  std::string name = exeName_.substr(exeName_.rfind('/') + 1);
  name = name.substr(0, name.find('.'));
  for (std::size_t i = 1; i < name.size(); ++i) {
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  return name;
}

void TApplication::ShowException(const std::exception& error) {
  std::string text = error.what();
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  // Timers go on while a report waits for its OK; a fault that repeats on every
  // tick would otherwise stack reports faster than anyone can close them.
  if (reporting_) {
    std::fprintf(stderr, "%s: %s\n", Title().c_str(), text.c_str());
    return;
  }
  reporting_ = true;
  reporter_(Title(), text);
  reporting_ = false;
}
