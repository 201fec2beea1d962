// The diagnostic log "!log" (its folder: FilePlaces.h): one time-stamped line per event,
// rewritten on every run. Messages are windows-1251 bytes, written as they are.
#pragma once

#include <cstdint>
#include <string_view>

#include "Util/Util.h"

inline constexpr const char* kLogFileName = "!log";
// The size past which the lines of every tick stop: a screen saver left on for
// days would otherwise fill the disk at about 110 MB a day. The log is read for
// its first hours: 1 MiB holds about 14 minutes of ticks at 40 frames a second
// and about 2 hours at 5.
inline constexpr std::uintmax_t kLogCap = 1u << 20;
// The last line of the ticks, once the log has reached its cap.
inline constexpr const char* kLogCapLine = "the log reached 1 MiB: no more lines for each tick";

// Creates the log in the folder, emptying an earlier one.
void OpenLog(const AnsiString& dir);
// Starts a run that keeps no log (its folder may not be used): every line is dropped.
void OpenNoLog();
// Writes "h:m:s:ms : message" and a line end, the time without leading zeros.
// A write that fails is reported once; the log is then closed and later lines
// are dropped.
void WriteLog(std::string_view message = {});
// WriteLog for a line that comes back without end (the timer's): once the log
// holds kLogCap bytes, one line says so and these lines are dropped; all others
// are still written.
void WriteCappedLog(std::string_view message);
// Closes the log; one that never opened has nothing to close.
void CloseLog();
