// The message loop of a process that opens no window: the idle watcher's.
#pragma once

#include <functional>
#include <memory>

class TEventLoop final {
 public:
  TEventLoop();
  ~TEventLoop();
  TEventLoop(const TEventLoop&) = delete;
  TEventLoop& operator=(const TEventLoop&) = delete;

  // Runs until Quit; returns the status Quit gave. SIGTERM, SIGINT and SIGHUP
  // call OnTerminate from inside it, those that came before it ran included.
  int Run();
  void Quit(int status);

  std::function<void()> OnTerminate;

 private:
  struct Impl;
  std::unique_ptr<Impl> core_;
};
