// The command line: what the program was asked to do before any window opens.
//
// Each option is one row of a table in CommandLine.cpp, which also gives the
// usage text, so a new option is one new row and one field here.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

inline constexpr const char* kProgramName = "skyturn";
inline constexpr const char* kVersion = SKYTURN_VERSION;

struct TCommandLine {
  enum class TAction {
    Run,          // show the sky
    ShowHelp,     // print the usage and end
    ShowVersion,  // print the version and end
    Refuse,       // an argument not understood: the usage on standard error, status 2
    NeedsValue,   // an option given without its value: the same
  };
  TAction Action = TAction::Run;
  std::string Refused;  // the argument not understood, or the option lacking its value
  // Where a screen saver's host wants the sky drawn: a window given by its id
  // (as written, empty too), or else the root window.
  std::optional<std::string> WindowId;
  bool Root = false;
  // The idle watcher's delay, as written.
  std::optional<std::string> Idle;
};

// Reads the arguments after the program's name.
TCommandLine ParseCommandLine(std::span<const char* const> args);
// The idle watcher's delay: whole seconds, with "s" or without, or minutes with
// "m" (90, 90s, 10m); at least a second, and no more than the idle protocols
// carry (32 bits of milliseconds). None for anything else.
std::optional<std::chrono::seconds> ParseIdleDelay(std::string_view text);
// The usage, one line per option, ending in a line end.
std::string Usage();
