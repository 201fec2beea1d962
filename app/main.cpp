// Skyturn: a night sky that turns slowly on the whole screen.
#include <cstdio>

#include "Application.h"
#include "CommandLine.h"
#include "Form1.h"

namespace {

// Status for a command line the program does not understand.
constexpr int kUsageError = 2;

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
    case TCommandLine::TAction::Run:
      break;
  }
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
