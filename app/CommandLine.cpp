#include "CommandLine.h"

#include <cstddef>
#include <string_view>

namespace {

struct TOption {
  std::string_view Name;
  std::string_view Help;
  void (*Apply)(TCommandLine&);
};

constexpr TOption kOptions[] = {
    {"--help", "print this help and exit",
     [](TCommandLine& line) { line.Action = TCommandLine::TAction::ShowHelp; }},
    {"--version", "print the version and exit",
     [](TCommandLine& line) { line.Action = TCommandLine::TAction::ShowVersion; }},
};

// Where the options' help starts; a longer name keeps two blanks before it.
constexpr std::size_t kHelpColumn = 16;

const TOption* FindOption(std::string_view name) {
  for (const TOption& option : kOptions) {
    if (option.Name == name) return &option;
  }
  return nullptr;
}

}  // namespace

// Help and version answer at once; so does the first argument not understood.
TCommandLine ParseCommandLine(std::span<const char* const> args) {
  TCommandLine line;
  for (const char* arg : args) {
    const TOption* option = FindOption(arg);
    if (!option) {
      line.Action = TCommandLine::TAction::Refuse;
      line.Refused = arg;
      return line;
    }
    option->Apply(line);
    if (line.Action != TCommandLine::TAction::Run) return line;
  }
  return line;
}

std::string Usage() {
  std::string text = std::string("Usage: ") + kProgramName + " [OPTION]\n" +
                     "A night sky that turns slowly on the whole screen. A key that types a\n" +
                     "character, or a left click, ends it; any other mouse button opens the\n" +
                     "preferences.\n\nOptions:\n";
  for (const TOption& option : kOptions) {
    text += "  ";
    text += option.Name;
    text.append(option.Name.size() + 2 < kHelpColumn ? kHelpColumn - option.Name.size() : 2, ' ');
    text += option.Help;
    text += '\n';
  }
  return text;
}
