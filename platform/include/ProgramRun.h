// A run of a program file as a person would start it, for the idle watcher's
// sky: no arguments, the same folder, standard input, output and error, and the
// environment, less what would make it another kind of run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TProgramRun final {
 public:
  TProgramRun();
  ~TProgramRun();
  TProgramRun(const TProgramRun&) = delete;
  TProgramRun& operator=(const TProgramRun&) = delete;

  // Starts the file with the environment less these variables; SIGTERM reaches
  // the run when this process ends before it. Ended is called when it has ended,
  // also when it could not start.
  void Start(const std::string& path, const std::vector<std::string>& without);
  bool Running() const;
  // Asks it to end, as SIGTERM does.
  void Terminate();

  std::function<void(int status)> Ended;

 private:
  struct Impl;
  std::unique_ptr<Impl> process_;
};
