#include "Log.h"

#include <string>

#include "Application.h"
#include "Clock.h"
#include "Files.h"
#include "SysUtils.h"

namespace {

// The one process-wide handle: start-up opens it and shutdown closes it.
TTextFile LogFile;
// After a failed write the run goes on without a log: a full disk would otherwise
// fail every tick with a report of its own, and the shutdown before it saves.
bool LogDropped = false;
std::uintmax_t LogSize = 0;
bool LogCapped = false;

void DropLog(const EInOutError& error) {
  LogDropped = true;
  try {
    LogFile.Close();
  } catch (const EInOutError&) {
    // The write that failed first is the one reported.
  }
  Application->ShowException(error);
}

}  // namespace

void OpenLog(const AnsiString& dir) {
  LogDropped = false;
  LogSize = 0;
  LogCapped = false;
  LogFile.Assign(dir + kLogFileName);
  LogFile.Rewrite();
}

void OpenNoLog() {
  if (LogFile.IsOpen()) LogFile.Close();
  LogDropped = true;
}

void WriteLog(std::string_view message) {
  if (LogDropped) return;
  const TTimeOfDay t = TimeOfDay();
  std::string line = std::to_string(t.Hour) + ':' + std::to_string(t.Min) + ':' +
                     std::to_string(t.Sec) + ':' + std::to_string(t.MSec) + " : ";
  line.append(message);
  const bool open = LogFile.IsOpen();
  try {
    LogFile.WriteLine(line);
    LogSize += line.size() + 2;
  } catch (const EInOutError& error) {
    // A log that never opened fails every write, as a file not open does.
    if (!open) throw;
    DropLog(error);
  }
}

void WriteCappedLog(std::string_view message) {
  if (LogCapped) return;
  if (LogSize >= kLogCap) {
    LogCapped = true;
    message = kLogCapLine;
  }
  WriteLog(message);
}

void CloseLog() {
  if (LogDropped || !LogFile.IsOpen()) return;
  try {
    LogFile.Close();
  } catch (const EInOutError& error) {
    DropLog(error);
  }
}
