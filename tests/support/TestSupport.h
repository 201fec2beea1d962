// Shared pieces of the tests: temporary program directories, reading files back
// (Fixtures.h writes them), waiting on the event loop, and the main window in a
// harness.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Graphics.h"

class TForm1;

// A fresh directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& name);

// The log's lines, without the time stamps ("h:m:s:ms : "), as UTF-8.
std::vector<std::string> LogMessages(const std::string& logName);
// The windows-1251 bytes of a UTF-8 text.
std::string Cp1251(const std::string& utf8);

// The unprivileged user, for what root's privileges would let through.
inline constexpr unsigned kNobody = 65534;
inline constexpr unsigned kNogroup = 65534;

bool CanRunAsNobody();
// Runs `body` in a child process as the unprivileged user and returns what it
// returned; nullopt when the user cannot be taken on.
std::optional<std::string> AsNobody(const std::function<std::string()>& body);

// A small tmpfs mounted on a directory for the life of the object, in a mount
// namespace of the calling thread's own, so it never outlives the test program.
// Needs root; `error` says why it could not be had.
class TinyTmpfs {
 public:
  TinyTmpfs(const std::string& dir, int kilobytes);
  ~TinyTmpfs();
  TinyTmpfs(const TinyTmpfs&) = delete;
  TinyTmpfs& operator=(const TinyTmpfs&) = delete;

  bool mounted() const { return error.empty(); }
  // Takes up all the space that is left with a file named `name` in the directory.
  void Fill(const std::string& name = "filler");

  std::string error;

 private:
  std::string dir_;
};

// Runs every test, with the XDG variables naming folders of the test program's
// own. A run whose tests all passed but some were skipped ends with
// status 77, which tests/CMakeLists.txt tells CTest to count as skipped.
int RunAllTests();

// Handles events until the condition holds or the time is up; says whether it held.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
void RunEventsFor(int ms);

// Owns the screen's compositing manager selection while it lives, as a
// compositing manager does: the program then leaves the blending of its fade-in
// to it, and what a window's surface holds is its frame alone.
class CompositingManagerStandIn {
 public:
  CompositingManagerStandIn();
  ~CompositingManagerStandIn();
  CompositingManagerStandIn(const CompositingManagerStandIn&) = delete;
  CompositingManagerStandIn& operator=(const CompositingManagerStandIn&) = delete;

 private:
  unsigned long window_;
};

// A window of one bright colour, (250, 210, 160), in the screen's top left corner,
// painted by the X server itself: the desktop that a fade blends over.
class BrightWindow {
 public:
  // The colour as the screen holds it: its pixel, and its red, green and blue on
  // 0..255, which a screen of fewer bits rounds.
  struct Colour {
    unsigned long pixel;
    std::array<int, 3> rgb;
  };
  static const Colour& Bright();

  // Mapped, and drawn before it returns.
  BrightWindow(int width, int height);
  ~BrightWindow();
  BrightWindow(const BrightWindow&) = delete;
  BrightWindow& operator=(const BrightWindow&) = delete;

 private:
  unsigned long window_;
};

// The main window run from a program directory, with its error reports caught.
class FormHarness {
 public:
  // Makes the program believe it lives in `dir`.
  explicit FormHarness(const std::string& dir);
  ~FormHarness();

  // Creates the window and runs its start-up.
  TForm1& Create();
  // Creates, runs start-up and shows it, and waits until it is on the screen.
  TForm1& Start();
  // Runs the shutdown and destroys the window.
  void Destroy();

  std::unique_ptr<TForm1> form;
  std::vector<std::string> reports;  // texts of the error reports, as UTF-8
};
