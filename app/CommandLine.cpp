/*
 * Turns the program's arguments into a TCommandLine and builds the usage text, both from one table
 * of options. The parser looks each argument up there and lets the row's own function record the
 * result, so parsing and help cannot list different options. The idle delay is kept as text while
 * parsing; ParseIdleDelay turns such text into seconds separately, and neither function reports
 * errors itself.
 */
#include "CommandLine.h"

#include <cstddef>
#include <iterator>
#include <string_view>

namespace {

struct TOption {
  std::string_view Name;
  std::string_view Alias;  // another spelling: -h, or the one dash that screen saver hosts use
  std::string_view Value;  // the value's name in the usage; empty for none
  std::string_view Help;
  void (*Apply)(TCommandLine&, std::string_view value);
};

constexpr TOption kOptions[] = {
    {"--help", "-h", "", "print this help and exit (also -h)",
     [](TCommandLine& line, std::string_view) { line.Action = TCommandLine::TAction::ShowHelp; }},
    {"--version", "", "", "print the version and exit",
     [](TCommandLine& line, std::string_view) {
       line.Action = TCommandLine::TAction::ShowVersion;
     }},
    {"--window-id", "-window-id", "ID",
     "draw in window ID (0x... hex or decimal), as a screen saver",
     [](TCommandLine& line, std::string_view id) { line.WindowId = std::string(id); }},
    {"--root", "-root", "", "draw in the root window (or virtual root), as a screen saver",
     [](TCommandLine& line, std::string_view) { line.Root = true; }},
    {"--idle", "", "DURATION", "show the sky after DURATION (90s, 10m) without input; no window",
     [](TCommandLine& line, std::string_view delay) { line.Idle = std::string(delay); }},
};

// The longest delay: the idle protocols count milliseconds in 32 bits.
constexpr long long kLongestIdleSeconds = 0xFFFFFFFFLL / 1000;

// Where the options' help starts; a longer name keeps two blanks before it.
constexpr std::size_t kHelpColumn = 16;

// Returns a pointer into the constant table, so it stays valid for the whole run. Without the
// check for an empty alias, an empty argument would match --version, the first row that has none.
const TOption* FindOption(std::string_view name) {
  for (const TOption& option : kOptions) {
    if (option.Name == name || (!option.Alias.empty() && option.Alias == name)) return &option;
  }
  return nullptr;
}

}  // namespace

// Help and version answer at once; so does the first argument not understood.
TCommandLine ParseCommandLine(std::span<const char* const> args) {
  TCommandLine line;
  for (auto at = args.begin(); at != args.end(); ++at) {
    const char* arg = *at;
    const TOption* option = FindOption(arg);
    if (!option) {
      line.Action = TCommandLine::TAction::Refuse;
      line.Refused = arg;
      return line;
    }
    std::string_view value;
    if (!option->Value.empty()) {
      if (std::next(at) == args.end()) {
        line.Action = TCommandLine::TAction::NeedsValue;
        line.Refused = arg;
        return line;
      }
      // Steps past the value so that the loop does not look it up as an option. Whatever follows
      // is taken, even another option's name: "--idle --root" sets Idle to "--root" and leaves
      // Root false.
      value = *++at;
    }
    option->Apply(line, value);
    if (line.Action != TCommandLine::TAction::Run) return line;
  }
  return line;
}

std::optional<std::chrono::seconds> ParseIdleDelay(std::string_view text) {
  long long unit = 1;
  if (text.ends_with('s')) {
    text.remove_suffix(1);
  } else if (text.ends_with('m')) {
    text.remove_suffix(1);
    unit = 60;
  }
  // A lone "s" or "m" is empty by now. Nine digits at most keep the sum far from overflow, even
  // times 60.
  if (text.empty() || text.size() > 9) return std::nullopt;
  long long count = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    count = count * 10 + (digit - '0');
  }
  const long long seconds = count * unit;
  // The limit is 4294967 seconds, so "71582m" (4294920) passes and "71583m" (4294980) does not.
  if (seconds < 1 || seconds > kLongestIdleSeconds) return std::nullopt;
  return std::chrono::seconds(seconds);
}

std::string Usage() {
  std::string text = std::string("Usage: ") + kProgramName + " [OPTION]\n" +
                     "A night sky that turns slowly on the whole screen. A key that types a\n" +
                     "character, or a left click, ends it; any other mouse button opens the\n" +
                     "preferences.\n\nOptions:\n";
  for (const TOption& option : kOptions) {
    text += "  ";
    std::string name(option.Name);
    if (!option.Value.empty()) name.append(" ").append(option.Value);
    text += name;
    // "--help" gets 10 blanks to reach column 16; "--idle DURATION", 15 long, gets two and its
    // help starts one column later.
    text.append(name.size() + 2 < kHelpColumn ? kHelpColumn - name.size() : 2, ' ');
    text += option.Help;
    text += '\n';
  }
  text +=
      "\nIn a screen saver's window (XSCREENSAVER_WINDOW in the environment, --window-id\n"
      "or --root; -window-id and -root also work) the host ends it, not keys or clicks.\n"
      "With --idle it runs until SIGTERM or the session's end, one a session.\n";
  return text;
}
