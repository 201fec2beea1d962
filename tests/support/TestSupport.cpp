/*
 * Sets up and takes down what the tests run against: scratch directories, a size-limited file
 * system, X windows, the main form, and a child process with fewer rights. Most of it is tied to
 * an object's lifetime, so a test that ends early through a failed assertion still cleans up.
 * WaitUntil and RunEventsFor pump Qt's event loop on the calling thread, and the form and window
 * helpers rely on them to let pending events through. RunAllTests wraps the whole run and
 * redirects the user's folders before the first test starts.
 */
#include "TestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Application.h"
#include "ControlsImpl.h"
#include "Form1.h"
#include "Unicode.h"
#include "XConnection.h"

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "skyturn-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable string, and path_ is taken from it
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken the owner's rights from the directory, and without them its entries
  // could not be deleted. Both calls take an error code because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

TinyTmpfs::TinyTmpfs(const std::string& dir, int kilobytes) : dir_(dir) {
  if (geteuid() != 0) {
    error = "mounting a tmpfs needs root";
    return;
  }
  // Private propagation, so that the mount is seen by nobody outside.
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    error = std::string("no mount namespace of our own: ") + std::strerror(errno);
    return;
  }
  const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    error = std::string("mount -t tmpfs failed: ") + std::strerror(errno);
  }
}

TinyTmpfs::~TinyTmpfs() {
  // MNT_DETACH takes the mount away even while a file on it is still open.
  if (mounted()) umount2(dir_.c_str(), MNT_DETACH);
}

void TinyTmpfs::Fill(const std::string& name) {
  const int fd =
      ::open((dir_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create the filler");
  // Whole blocks fill the space quickly until a write fails; the single bytes after them use up
  // the rest.
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // Whatever is left is less than a block.
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

std::vector<std::string> LogMessages(const std::string& logName) {
  const std::string bytes = ReadFile(logName);
  std::vector<std::string> messages;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    const std::size_t mark = line.find(" : ");
    // Only the first " : " ends the time stamp, so "1:2:3:4 : a : b" gives "a : b". A line without
    // the mark is kept whole.
    const std::string message = mark == std::string::npos ? line : line.substr(mark + 3);
    messages.push_back(ToQString(message).toStdString());
    start = end + 2;
  }
  return messages;
}

std::string Cp1251(const std::string& utf8) { return FromQString(QString::fromStdString(utf8)); }

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the clock, so one that already holds succeeds even with a
  // timeout of 0, and it is tested once more after the last batch of events.
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void RunEventsFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

CompositingManagerStandIn::CompositingManagerStandIn() {
  Display* display = XDisplay();
  // This window is never mapped; it exists only to own the selection.
  window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, XInternAtom(display, "_NET_WM_CM_S0", False), window_, CurrentTime);
  // Waits until the server has handled the requests, so the owner is in place for whatever asks
  // next.
  XSync(display, False);
}

// The selection goes with its owner's window.
CompositingManagerStandIn::~CompositingManagerStandIn() {
  XDestroyWindow(XDisplay(), window_);
  XSync(XDisplay(), False);
}

const BrightWindow::Colour& BrightWindow::Bright() {
  static const Colour bright = [] {
    Display* display = XDisplay();
    XColor colour{};
    // X channels have 16 bits: 250 * 257 is 64250, and shifting that right by 8 gives 250 again.
    // XAllocColor overwrites the fields with what the screen can really show.
    colour.red = 250 * 257;
    colour.green = 210 * 257;
    colour.blue = 160 * 257;
    XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &colour);
    return Colour{colour.pixel, {colour.red >> 8, colour.green >> 8, colour.blue >> 8}};
  }();
  return bright;
}

BrightWindow::BrightWindow(int width, int height) {
  Display* display = XDisplay();
  window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0,
                                Bright().pixel);
  XMapWindow(display, window_);
  XSync(display, False);
  RunEventsFor(100);
}

BrightWindow::~BrightWindow() {
  XDestroyWindow(XDisplay(), window_);
  XSync(XDisplay(), False);
}

FormHarness::FormHarness(const std::string& dir) {
  Application->SetExeName(dir + "/skyturn");
  Application->SetReporter(
      [this](const std::string&, const std::string& text) { reports.push_back(text); });
}

FormHarness::~FormHarness() {
  // The form goes first, so reports made during its shutdown are still caught; the reporter is
  // then cleared because it holds this object's address.
  Destroy();
  Application->SetReporter(nullptr);
}

TForm1& FormHarness::Create() {
  form = std::make_unique<TForm1>();
  form->DoCreate();
  return *form;
}

TForm1& FormHarness::Start() {
  Create();
  form->Show();
  WaitUntil([this] { return WindowOf(*form)->isVisible(); });
  RunEventsFor(50);
  return *form;
}

void FormHarness::Destroy() {
  // Lets a test call Destroy itself before the destructor does.
  if (!form) return;
  form->DoDestroy();
  form.reset();
}

bool CanRunAsNobody() { return geteuid() == 0 || geteuid() == kNobody; }

std::optional<std::string> AsNobody(const std::function<std::string()>& body) {
  if (!CanRunAsNobody()) return std::nullopt;
  int channel[2];
  if (pipe(channel) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string result = "cannot become nobody";
    // The groups must be dropped before the user, since after setuid the process no longer has the
    // right to change them.
    if (geteuid() == kNobody ||
        (setgroups(0, nullptr) == 0 && setgid(kNogroup) == 0 && setuid(kNobody) == 0)) {
      result = body();
    }
    const ssize_t ignored = write(channel[1], result.data(), result.size());
    (void)ignored;
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(0);
  }
  // While the parent held its own write end open, read would never report the end of the data.
  close(channel[1]);
  std::string result;
  char buffer[256];
  ssize_t n;
  while ((n = read(channel[0], buffer, sizeof buffer)) > 0) result.append(buffer, n);
  close(channel[0]);
  int status = 0;
  // Waits only after reading everything, since a child with more output than the pipe holds blocks
  // until it is read.
  waitpid(child, &status, 0);
  return result;
}

int RunAllTests() {
  // The user's folders are the test program's own, so that neither the tester's
  // files nor an installed program's picture come into any test.
  const TempDir userFolders;
  for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
    setenv(variable, (userFolders / variable).c_str(), 1);
  }
  setenv("XDG_DATA_DIRS", (userFolders / "XDG_DATA_DIRS").c_str(), 1);
  const int result = RUN_ALL_TESTS();
  if (result != 0) return result;
  // A failure keeps its own status, so 77 is returned only when nothing failed.
  return testing::UnitTest::GetInstance()->skipped_test_count() > 0 ? 77 : 0;
}
