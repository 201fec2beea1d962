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
  LogFile.Assign(dir + kLogFileName);
  LogFile.Rewrite();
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
  } catch (const EInOutError& error) {
    // A log that never opened fails every write, as a file not open does.
    if (!open) throw;
    DropLog(error);
  }
}

void CloseLog() {
  if (LogDropped) return;
  const bool open = LogFile.IsOpen();
  try {
    LogFile.Close();
  } catch (const EInOutError& error) {
    if (!open) throw;
    DropLog(error);
  }
}
