// The command line, through the real program run with no display at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

// Runs the built program as a child process and checks its exit status, its two output streams and
// the files it leaves. Each test first copies the program into a fresh folder, because RunProgram
// starts the copy named skyturn there and makes that folder the working directory. RunProgram
// passes on the test's own environment without the display variables and returns an Outcome once
// the child has ended.
extern char** environ;

namespace {

struct Outcome {
  // Stays -1 when the program could not be started, a value no ended process gives.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a copy of the program in `dir` with these arguments and without DISPLAY or
// WAYLAND_DISPLAY: a program that tried to open a window would fail.
Outcome RunProgram(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=")) {
      env.push_back(entry);
    }
  }
  std::vector<std::string> argv{dir / "skyturn"};
  argv.insert(argv.end(), args.begin(), args.end());
  // posix_spawn takes arrays of writable pointers ended by a null one. The pointers lead into the
  // strings themselves, so argv and env must neither change nor go away before the call.
  auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  std::vector<char*> argp = pointers(argv);
  std::vector<char*> envp = pointers(env);

  // A folder of its own, so that the captured streams do not count among the files the program
  // left. Files also cannot fill up and block the child as a pipe could, so reading them after
  // waitpid is enough.
  const TempDir outputs;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (outputs / "out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (outputs / "err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  pid_t pid = 0;
  Outcome outcome;
  const int spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return outcome;
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is reported as a shell does, SIGABRT (6) as 134, so a crash never matches
  // the expected 0 or 2.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.out = ReadFile(outputs / "out");
  outcome.err = ReadFile(outputs / "err");
  return outcome;
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(CommandLine, AnswersWithoutADisplayAndLeavesNoFiles) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string outStart;  // what standard output begins with
    std::string errStart;  // and standard error
  } cases[] = {
      {{"--help"}, 0, "Usage: skyturn [OPTION]\n", ""},
      {{"--version"}, 0, "skyturn 2.06\n", ""},
      // The first that answers wins; arguments after it are not read.
      {{"--version", "--help"}, 0, "skyturn 2.06\n", ""},
      {{"--help", "--no-such"}, 0, "Usage: skyturn", ""},
      {{"--no-such"}, 2, "", "skyturn: unknown argument '--no-such'\nUsage: skyturn [OPTION]\n"},
      {{"--no-such", "--help"}, 2, "", "skyturn: unknown argument '--no-such'\n"},
      {{"-help"}, 2, "", "skyturn: unknown argument '-help'\n"},
      {{"--HELP"}, 2, "", "skyturn: unknown argument '--HELP'\n"},
      {{""}, 2, "", "skyturn: unknown argument ''\n"},
      {{"Sky.bmp"}, 2, "", "skyturn: unknown argument 'Sky.bmp'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const TempDir dir;
    std::filesystem::copy_file(SKYTURN_BINARY, dir / "skyturn");
    const Outcome outcome = RunProgram(dir, c.args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_TRUE(outcome.out.starts_with(c.outStart)) << outcome.out;
    EXPECT_TRUE(outcome.err.starts_with(c.errStart)) << outcome.err;
    // Every string starts with an empty one, so a stream that must stay silent needs this exact
    // comparison.
    if (c.outStart.empty()) EXPECT_EQ(outcome.out, "");
    if (c.errStart.empty()) EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"skyturn"});
  }
}

TEST(CommandLine, UsageListsEveryOptionAndTheErrorShowsTheSameUsage) {
  const TempDir dir;
  std::filesystem::copy_file(SKYTURN_BINARY, dir / "skyturn");
  const std::string usage = RunProgram(dir, {"--help"}).out;
  for (const char* option : {"--help", "--version"}) {
    // The line break and indent tie the option to the start of a line, and the space after it
    // rules out a longer option that merely begins the same way.
    EXPECT_NE(usage.find(std::string("\n  ") + option + " "), std::string::npos) << option;
  }
  const std::string refused = RunProgram(dir, {"-x"}).err;
  EXPECT_EQ(refused, "skyturn: unknown argument '-x'\n" + usage);
}

}  // namespace
