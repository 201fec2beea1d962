// Skyturn: a night sky that turns slowly on the whole screen.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "Application.h"
#include "CommandLine.h"
#include "Form1.h"

namespace {

// Status for a command line the program does not understand.
constexpr int kUsageError = 2;
// Status for a host window that is not there.
constexpr int kNoHostWindow = 1;

// The window a screen saver's host gave, or 0 for the program's own. An id on the
// command line comes first, then the one that XScreenSaver puts in the
// environment of every program it starts, then the root window.
std::optional<TWindowId> HostWindow(const TCommandLine& line) {
  std::string id = line.WindowId;
  if (id.empty()) {
    if (const char* given = std::getenv("XSCREENSAVER_WINDOW")) id = given;
  }
  if (id.empty()) return line.Root ? VirtualRootWindow() : 0;
  const std::optional<TWindowId> window = ParseWindowId(id);
  if (!window || !WindowExists(*window)) {
    std::fprintf(stderr, "%s: no window '%s' to draw into\n", kProgramName, id.c_str());
    return std::nullopt;
  }
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before the window framework starts, so they need no display.
  const TCommandLine line = ParseCommandLine({argv + 1, argv + argc});
  switch (line.Action) {
    case TCommandLine::TAction::ShowHelp:
      std::fputs(Usage().c_str(), stdout);
      return 0;
    case TCommandLine::TAction::ShowVersion:
      std::printf("%s %s\n", kProgramName, kVersion);
      return 0;
    case TCommandLine::TAction::Refuse:
      std::fprintf(stderr, "%s: unknown argument '%s'\n%s", kProgramName, line.Refused.c_str(),
                   Usage().c_str());
      return kUsageError;
    case TCommandLine::TAction::NeedsValue:
      std::fprintf(stderr, "%s: option '%s' needs a value\n%s", kProgramName,
                   line.Refused.c_str(), Usage().c_str());
      return kUsageError;
    case TCommandLine::TAction::Run:
      break;
  }
  Application->Initialize();
  const std::optional<TWindowId> host = HostWindow(line);
  if (!host) return kNoHostWindow;
  Application->SetHostWindow(*host);
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
