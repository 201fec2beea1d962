// The diagnostic log "!log" (its folder: FilePlaces.h): one time-stamped line per event,
// rewritten on every run. Messages are windows-1251 bytes, written as they are.
#pragma once

#include <string_view>

#include "Util/Util.h"

inline constexpr const char* kLogFileName = "!log";

// Creates the log in the folder, emptying an earlier one.
void OpenLog(const AnsiString& dir);
// Writes "h:m:s:ms : message" and a line end, the time without leading zeros.
// A write that fails is reported once; the log is then closed and later lines
// are dropped.
void WriteLog(std::string_view message = {});
void CloseLog();
