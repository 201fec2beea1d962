// The diagnostic log: its line format, its bytes, its 128-byte pieces, and what
// happens when it cannot be opened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Application.h"
#include "Clock.h"
#include "Cp1251.h"
#include "Log.h"
#include "SysUtils.h"
#include "TestSupport.h"

namespace {

using namespace std::string_literals;

TTimeOfDay fakeNow;
TTimeOfDay FakeClock() { return fakeNow; }

class Log : public testing::Test {
 protected:
  void SetUp() override { SetClockSource(FakeClock); }
  void TearDown() override { SetClockSource(nullptr); }

  std::string LogName() const { return dir / kLogFileName; }
  std::uintmax_t SizeOnDisk() const { return std::filesystem::file_size(LogName()); }

  TempDir dir;
  const std::string exeDir = dir.path() + "/";
};

TEST_F(Log, LineIsTimeWithoutLeadingZerosThenTheMessageBytes) {
  const struct {
    TTimeOfDay time;
    std::string message;
    std::string line;
  } cases[] = {
      {{13, 7, 5, 9}, "form create", "13:7:5:9 : form create\r\n"},
      {{0, 9, 3, 27}, "x", "0:9:3:27 : x\r\n"},
      {{0, 0, 0, 0}, "", "0:0:0:0 : \r\n"},  // the separator line: nothing after " : "
      {{23, 59, 59, 999}, "end", "23:59:59:999 : end\r\n"},
      {{10, 20, 30, 100},
       "сработал таймер"_cp1251,
       "10:20:30:100 : \xF1\xF0\xE0\xE1\xEE\xF2\xE0\xEB \xF2\xE0\xE9\xEC\xE5\xF0\r\n"},
      {{1, 2, 3, 4}, "form destroy. все"_cp1251, "1:2:3:4 : form destroy. \xE2\xF1\xE5\r\n"},
      // Bytes go out as they are: no code-page conversion, no stop at a NUL.
      {{1, 2, 3, 4}, "a\0\x98\xFF"s, "1:2:3:4 : a\0\x98\xFF\r\n"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    fakeNow = c.time;
    OpenLog(exeDir);
    WriteLog(c.message);
    CloseLog();
    EXPECT_EQ(ReadFile(LogName()), c.line);
  }
}

TEST_F(Log, AbsentMessageIsAnEmptyLine) {
  fakeNow = {8, 0, 1, 50};
  OpenLog(exeDir);
  WriteLog();
  CloseLog();
  EXPECT_EQ(ReadFile(LogName()), "8:0:1:50 : \r\n");
}

TEST_F(Log, ReachesTheDiskIn128BytePiecesAndItsTailAtClose) {
  fakeNow = {1, 2, 3, 4};
  const std::string message(20, 'm');  // "1:2:3:4 : " + 20 + CR LF = 32 bytes a line
  std::string expected;
  const struct {
    int lines;  // in all, so far
    std::uintmax_t onDisk;
  } steps[] = {{1, 0}, {3, 0}, {4, 128}, {5, 128}, {8, 256}, {9, 256}, {13, 384}};
  OpenLog(exeDir);
  EXPECT_EQ(SizeOnDisk(), 0u);
  int written = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.lines);
    for (; written < step.lines; ++written) {
      WriteLog(message);
      expected += "1:2:3:4 : " + message + "\r\n";
    }
    EXPECT_EQ(SizeOnDisk(), step.onDisk);
    EXPECT_EQ(ReadFile(LogName()), expected.substr(0, step.onDisk));
  }
  CloseLog();
  EXPECT_EQ(ReadFile(LogName()), expected);
}

TEST_F(Log, OpeningAgainLeavesOnlyTheNewLines) {
  fakeNow = {2, 0, 0, 0};
  OpenLog(exeDir);
  for (int i = 0; i < 10; ++i) WriteLog("first run");
  CloseLog();
  fakeNow = {3, 0, 0, 0};
  OpenLog(exeDir);
  WriteLog("second run");
  CloseLog();
  EXPECT_EQ(ReadFile(LogName()), "3:0:0:0 : second run\r\n");
}

// A full disk gives one report, at the write that failed or at the close, and the
// lines after it are dropped without another.
TEST_F(Log, AFailedWriteIsReportedOnceAndTheLogThenDropped) {
  std::vector<std::string> reports;
  Application->SetReporter(
      [&](const std::string&, const std::string& text) { reports.push_back(text); });
  const struct {
    const char* name;
    int linesBefore;  // lines that fit the buffer, so the failure comes at the close
  } cases[] = {{"while writing", 50}, {"at the close", 1}};
  TinyTmpfs disk(dir.path(), 64);
  if (!disk.mounted()) GTEST_SKIP() << "no full disk to try: " << disk.error;
  disk.Fill();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    OpenLog(exeDir);
    for (int i = 0; i < c.linesBefore; ++i) EXPECT_NO_THROW(WriteLog("tick"));
    EXPECT_NO_THROW(CloseLog());
    EXPECT_EQ(reports, std::vector<std::string>{"Disk full."});
    EXPECT_NO_THROW(WriteLog("after the close"));
    EXPECT_EQ(reports.size(), 1u);
  }
  // The next run's log is written again.
  std::filesystem::remove(dir / "filler");
  fakeNow = {5, 6, 7, 8};
  OpenLog(exeDir);
  WriteLog("back");
  CloseLog();
  EXPECT_EQ(ReadFile(LogName()), "5:6:7:8 : back\r\n");
  Application->SetReporter(nullptr);
}

TEST_F(Log, AFailedOpenMakesEveryLaterWriteFailWith105) {
  // A directory in the log's place cannot be opened for writing, even by root.
  ASSERT_EQ(mkdir(LogName().c_str(), 0755), 0);
  try {
    OpenLog(exeDir);
    FAIL() << "the open succeeded";
  } catch (const EInOutError& e) {
    EXPECT_STREQ(e.what(), "File access denied");
  }
  for (int i = 0; i < 2; ++i) {
    try {
      WriteLog("lost");
      FAIL() << "the write succeeded";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, 105);
      EXPECT_STREQ(e.what(), "I/O error 105");
    }
  }
  // There is nothing to close.
  EXPECT_NO_THROW(CloseLog());

  // The handle recovers at the next open.
  std::filesystem::remove(LogName());
  fakeNow = {4, 5, 6, 7};
  OpenLog(exeDir);
  WriteLog("back");
  CloseLog();
  EXPECT_EQ(ReadFile(LogName()), "4:5:6:7 : back\r\n");
}

// One line a tick at 40 frames a second is 110 MB a day for a screen saver left
// on: the ticks' lines stop at the cap, and every other line is still written.
TEST_F(Log, TheTicksLinesStopAtTheCapAndTheOthersGoOn) {
  fakeNow = {1, 2, 3, 4};
  const std::string tick = "сработал таймер"_cp1251;
  const std::uintmax_t lineSize = std::string("1:2:3:4 : ").size() + tick.size() + 2;
  const std::uintmax_t ticksToCap = (kLogCap + lineSize - 1) / lineSize;
  OpenLog(exeDir);
  for (std::uintmax_t i = 0; i < ticksToCap + 1000; ++i) WriteCappedLog(tick);
  WriteLog("form destroy. начало"_cp1251);
  WriteCappedLog(tick);
  WriteLog("form destroy. все"_cp1251);
  CloseLog();
  const std::vector<std::string> lines = LogMessages(LogName());
  ASSERT_EQ(lines.size(), ticksToCap + 3);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "сработал таймер"), ticksToCap);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{kLogCapLine, "form destroy. начало", "form destroy. все"}));
  EXPECT_LE(SizeOnDisk(), kLogCap + 200);

  // The next run starts below the cap again.
  OpenLog(exeDir);
  WriteCappedLog(tick);
  CloseLog();
  EXPECT_EQ(LogMessages(LogName()), std::vector<std::string>{"сработал таймер"});
}

}  // namespace
