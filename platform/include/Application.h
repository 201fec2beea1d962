// The application object: the window framework's start, its message loop, its
// title and its standard error report.
//
// Every event the framework delivers (create, destroy, paint, keys, mouse, resize,
// timer ticks, control changes) runs inside one guard: an exception that leaves a
// handler skips the handler's remaining steps, is shown by the standard error
// report, and the program goes on.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Form.h"
#include "Host.h"

struct TPlatformState;

class TApplication final {
 public:
  // Receives each error report, its title and text as shown, in UTF-8; the
  // default (and null) shows a message box with a stop icon and an OK button.
  using TReporter = std::function<void(const std::string& title, const std::string& text)>;

  TApplication();
  ~TApplication();

  void Initialize();
  // Closes the window framework; Run ends with it.
  void Finalize();

  // Creates a form, which the application owns from then on, points `form` at it
  // and runs its start-up; the first form created is the main one.
  template <class T>
  void CreateForm(T*& form) {
    auto created = std::make_unique<T>();
    form = created.get();
    Adopt(std::move(created));
  }

  // Shows the main form, runs the message loop until it closes, then destroys the
  // forms (running their shutdown) and closes the framework.
  void Run();
  // Whether Run's message loop has ended: the forms' shutdown is under way.
  bool Terminated() const;
  // Closes the main form as a close does, once; SIGTERM, SIGINT and SIGHUP come
  // here. Each closes any report that is shown, and reports from then on go to
  // standard error alone.
  void Terminate();
  // Destroys one of the application's forms: its shutdown, then the object.
  void DestroyForm(TForm* form);

  // The program file's name up to its first dot, the first letter as it is and
  // the rest in lower case, in UTF-8; "skyturn" when the path is not known.
  std::string Title() const;
  // The program's own full path, the file system's bytes; empty when it is not
  // known.
  const std::string& ExeName() const { return exeName_; }
  // Where the system cannot tell the program's path (one past its path limit),
  // the path the program was started by (argv[0]) stands for it, made absolute.
  void StartedAs(const char* path);
  void SetExeName(std::string name);

  // The program's icon, a PNG picture for each size that task bars and window
  // switchers choose from; every window the program maps carries it.
  void SetIcon(std::vector<std::span<const std::uint8_t>> pictures);

  TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }

  // The window that forms created from now on are drawn into, owned by another
  // program (Host.h); 0, the default, gives each a top-level window of its own.
  void SetHostWindow(TWindowId window);

  // The standard error report. While one is shown, and once a termination signal
  // came, errors go to standard error instead.
  void ShowException(const std::exception& error);
  void SetReporter(TReporter reporter);

 private:
  void Adopt(std::unique_ptr<TForm> form);
  void ShowTitle();
  // The X display or the Wayland compositor went away: the forms' shutdown runs
  // without it.
  void ShutDownWithoutDisplay();
  // Says the program needs an X display, or (screenMissing) the screen DISPLAY
  // names, and ends with status 1.
  [[noreturn]] void NoDisplay(bool screenMissing) const;
  void ShowIcon() const;

  struct Impl;
  std::unique_ptr<TPlatformState> state_;
  std::unique_ptr<Impl> qt_;
  std::string exeName_;
  std::vector<std::unique_ptr<TForm>> forms_;
  std::vector<std::span<const std::uint8_t>> icon_;
  // The form whose shutdown is running, out of forms_ by then.
  TForm* destroying_ = nullptr;
  bool closing_ = false;
};

extern TApplication* Application;
