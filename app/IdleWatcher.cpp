#include "IdleWatcher.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Application.h"
#include "CommandLine.h"
#include "EventLoop.h"
#include "Idle.h"
#include "ProgramRun.h"
#include "SessionLock.h"

namespace {

// Status for a watcher that cannot watch: another one runs, or the session tells
// no idle time.
constexpr int kCannotWatch = 1;
// What would make the sky another kind of run: drawing in a screen saver's window.
const std::vector<std::string> kNotForTheSky = {"XSCREENSAVER_WINDOW"};

// The program file to run for the sky. Once an upgrade has replaced the file this
// process runs, the system names it with " (deleted)" after its path: the new file
// at that path is the one to run.
std::string SkyProgram() {
  constexpr std::string_view kReplaced = " (deleted)";
  std::string path = Application->ExeName();
  if (path.ends_with(kReplaced)) path.resize(path.size() - kReplaced.size());
  return path;
}

class TIdleWatcher final {
 public:
  TIdleWatcher(TEventLoop& loop, TIdleWatch& idle) : loop_(loop), idle_(idle) {
    idle_.Idled = [this] { WentIdle(); };
    idle_.SessionEnded = [this] { End(); };
    inhibitions_.Released = [this] { Released(); };
    sky_.Ended = [this](int) { SkyEnded(); };
    loop_.OnTerminate = [this] { End(); };
  }

  void Start() { idle_.Arm(); }

 private:
  enum class TState { Watching, Inhibited, Showing, Ending };

  // While something asks the screen to stay on, the sky waits; the delay counts
  // afresh when the last request ends.
  void WentIdle() {
    if (inhibitions_.Held()) {
      state_ = TState::Inhibited;
      return;
    }
    state_ = TState::Showing;
    sky_.Start(SkyProgram(), kNotForTheSky);
  }

  void Released() {
    if (state_ != TState::Inhibited) return;
    state_ = TState::Watching;
    idle_.Arm();
  }

  // The input that ended the sky starts the delay again; so does a sky that
  // ended without any, so that one that cannot start is not started on and on.
  void SkyEnded() {
    if (state_ == TState::Ending) {
      loop_.Quit(0);
      return;
    }
    state_ = TState::Watching;
    idle_.Arm();
  }

  void End() {
    if (state_ == TState::Ending) return;
    const bool showing = state_ == TState::Showing;
    state_ = TState::Ending;
    idle_.Disarm();
    if (showing && sky_.Running()) {
      sky_.Terminate();
    } else {
      loop_.Quit(0);
    }
  }

  TEventLoop& loop_;
  TIdleWatch& idle_;
  TInhibitions inhibitions_;
  TProgramRun sky_;
  TState state_ = TState::Watching;
};

}  // namespace

int WatchIdle(std::chrono::seconds delay) {
  TEventLoop loop;
  const std::unique_ptr<TIdleWatch> idle = OpenIdleWatch(delay);
  if (!idle) {
    std::fprintf(stderr, "%s: this session tells no idle time: it offers no %s\n", kProgramName,
                 IdleSourceNames().c_str());
    return kCannotWatch;
  }
  TSessionLock lock;
  if (!lock.Take()) {
    std::fprintf(stderr, "%s: an idle watcher already runs in this session (%s)\n", kProgramName,
                 TSessionLock::SessionName().c_str());
    return kCannotWatch;
  }
  std::fprintf(stderr, "%s: the sky shows after %lld s without input (idle time from %s)\n",
               kProgramName, static_cast<long long>(delay.count()), idle->Source().c_str());
  TIdleWatcher watcher(loop, *idle);
  watcher.Start();
  return loop.Run();
}
