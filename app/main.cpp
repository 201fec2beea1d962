// Skyturn: a night sky that turns slowly on the whole screen.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "Application.h"
#include "CommandLine.h"
#include "Form1.h"
#include "IdleWatcher.h"
#include "Process.h"
#include "ProgramIcon.h"

namespace {

// Status for a command line the program does not understand.
constexpr int kUsageError = 2;
// Status for a host window that is not there.
constexpr int kNoHostWindow = 1;

// The id of the window a screen saver's host gave, as written, or none: the
// command line's comes first (an empty one names no window), then the one
// XScreenSaver puts in the environment of every program it starts.
std::optional<std::string> HostWindowId(const TCommandLine& line) {
  if (line.WindowId) return line.WindowId;
  const char* given = std::getenv("XSCREENSAVER_WINDOW");
  if (given && *given) return given;
  return std::nullopt;
}

int NoHostWindow(const std::string& id) {
  std::fprintf(stderr, "%s: no window '%s' to draw into\n", kProgramName, id.c_str());
  return kNoHostWindow;
}

// The window --root draws on: the virtual root, or the root window itself when
// there is none or the one named has gone.
TWindowId RootToDrawOn() {
  const std::optional<TWindowId> vroot = VirtualRootWindow();
  if (!vroot) return RealRootWindow();
  if (WindowExists(*vroot)) return *vroot;
  std::fprintf(stderr,
               "%s: the virtual root %#lx that __SWM_VROOT names is gone; "
               "drawing on the root window\n",
               kProgramName, *vroot);
  return RealRootWindow();
}

}  // namespace

int main(int argc, char** argv) {
  PrepareProcess();
  Application->StartedAs(argv[0]);
  // Answered before the window framework starts, so they need no display.
  const TCommandLine line = ParseCommandLine({argv + 1, argv + argc});
  switch (line.Action) {
    case TCommandLine::TAction::ShowHelp: std::fputs(Usage().c_str(), stdout); return 0;
    case TCommandLine::TAction::ShowVersion:
      std::printf("%s %s\n", kProgramName, kVersion);
      return 0;
    case TCommandLine::TAction::Refuse:
      std::fprintf(stderr, "%s: unknown argument '%s'\n%s", kProgramName, line.Refused.c_str(),
                   Usage().c_str());
      return kUsageError;
    case TCommandLine::TAction::NeedsValue:
      std::fprintf(stderr, "%s: option '%s' needs a value\n%s", kProgramName, line.Refused.c_str(),
                   Usage().c_str());
      return kUsageError;
    case TCommandLine::TAction::Run: break;
  }
  if (line.Idle) {
    const std::optional<std::chrono::seconds> delay = ParseIdleDelay(*line.Idle);
    if (!delay) {
      std::fprintf(stderr, "%s: --idle takes seconds or minutes, such as 90s or 10m, not '%s'\n%s",
                   kProgramName, line.Idle->c_str(), Usage().c_str());
      return kUsageError;
    }
    const int status = WatchIdle(*delay);
    EndAsSignalled();
    return status;
  }
  const std::optional<std::string> id = HostWindowId(line);
  const std::optional<TWindowId> window = id ? ParseWindowId(*id) : std::nullopt;
  if (id && !window) return NoHostWindow(*id);
  if (id || line.Root) UseX11();
  Application->Initialize();
  Application->SetIcon(ProgramIcon());
  const TWindowId host = window.value_or(0);
  if (window && !WindowExists(host)) return NoHostWindow(*id);
  // Without an id, --root draws on the root window (or the virtual root).
  Application->SetHostWindow(window ? host : line.Root ? RootToDrawOn() : 0);
  Application->CreateForm(Form1);
  Application->Run();
  EndAsSignalled();
  return 0;
}
