#include "Log.h"

#include <string>

#include "Clock.h"
#include "Files.h"

namespace {

// The one process-wide handle: start-up opens it and shutdown closes it.
TTextFile LogFile;

}  // namespace

void OpenLog(const AnsiString& dir) {
  LogFile.Assign(dir + kLogFileName);
  LogFile.Rewrite();
}

void WriteLog(std::string_view message) {
  const TTimeOfDay t = TimeOfDay();
  std::string line = std::to_string(t.Hour) + ':' + std::to_string(t.Min) + ':' +
                     std::to_string(t.Sec) + ':' + std::to_string(t.MSec) + " : ";
  line.append(message);
  LogFile.WriteLine(line);
}

void CloseLog() { LogFile.Close(); }
