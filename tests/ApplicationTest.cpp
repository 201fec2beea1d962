// The application object's title and standard error report, which every event
// handler's guard reports to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Application.h"
#include "EventGuard.h"
#include "SysUtils.h"

namespace {

struct Report {
  std::string title;
  std::string text;
};

class ErrorReport : public testing::Test {
 protected:
  void SetUp() override {
    Application->SetExeName("/opt/Sky.Turn/SkyTurn.exe.bak");
    Application->SetReporter([this](const std::string& title, const std::string& text) {
      seen.push_back({title, text});
    });
  }
  void TearDown() override { Application->SetReporter(nullptr); }

  std::vector<Report> seen;
};

TEST_F(ErrorReport, TitleIsTheFileNameUpToItsFirstDotWithTheRestLowerCased) {
  EXPECT_EQ(Application->Title(), "Skyturn");
  // File names are UTF-8 bytes; the title is lower-cased character by character.
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"skyturn", "skyturn"},
      {"/home/u/Загрузки/небо/НЕБО", "Небо"},
      {"/opt/Звёздное Небо.v2/ЗВЁЗДЫ.bin", "Звёзды"},
      {"/home/u/Café/ÉTOILES.exe", "Étoiles"},
      {"/x/élan", "élan"},  // the first letter stays as it is
      {"/x/.hidden", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Application->SetExeName(c.path);
    EXPECT_EQ(Application->Title(), c.title);
  }
}

// A path of 4096 bytes or more: /proc/self/exe cannot give it, and the files went
// to the current folder with messages naming no program.
TEST_F(ErrorReport, WithoutItsOwnPathTheProgramTakesThePathItWasStartedBy) {
  char* here = getcwd(nullptr, 0);
  ASSERT_NE(here, nullptr);
  const std::string cwd = here;
  free(here);
  const struct {
    const char* startedAs;
    std::string exeName;
    const char* title;
  } cases[] = {
      {"/opt/sky/Skyturn", "/opt/sky/Skyturn", "Skyturn"},
      {"build/skyturn", cwd + "/build/skyturn", "skyturn"},
      {"./Небо", cwd + "/./Небо", "Небо"},
      {"skyturn", "", "skyturn"},  // found through PATH: no folder is known
      {nullptr, "", "skyturn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startedAs ? c.startedAs : "(none)");
    Application->SetExeName("");
    Application->StartedAs(c.startedAs);
    EXPECT_EQ(Application->ExeName(), c.exeName);
    EXPECT_EQ(Application->Title(), c.title);
  }
  // A path the system gave is kept.
  Application->SetExeName("/usr/bin/skyturn");
  Application->StartedAs("/elsewhere/other");
  EXPECT_EQ(Application->ExeName(), "/usr/bin/skyturn");
}

// A file name in a report is shown as the system decodes file names, the rest
// of the text as windows-1251.
TEST_F(ErrorReport, ShowsAFileNameAsTheFileSystemHasIt) {
  Application->SetExeName("/home/u/Мой сад/Небо");
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"/home/u/Мой сад/Sky.bmp", "Cannot open file /home/u/Мой сад/Sky.bmp."},
      {"/home/u/Café/небо", "Cannot open file /home/u/Café/небо."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    RunGuarded([&] { throw EFOpenError("Cannot open file ", c.name); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Небо");
    EXPECT_EQ(seen[0].text, c.shown);
  }
  seen.clear();
  RunGuarded([] { throw Exception("\xCE\xF8\xE8\xE1\xEA\xE0 /tmp/\xC0"); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "Ошибка /tmp/А.") << "text without a file name is windows-1251";
}

// An error while a report is shown goes to standard error, written the same way,
// with the file it is about named once: beside a text that does not name it.
TEST_F(ErrorReport, StandardErrorShowsTheTextAsAReportWould) {
  Application->SetExeName("/home/u/Мой сад/НЕБО");
  const struct {
    std::function<void()> fail;
    std::string line;
  } cases[] = {
      {[] { throw EFOpenError("\xCD\xE5\xF2 ", "/home/u/Мой сад/Sky.bmp"); },
       "Небо: Нет /home/u/Мой сад/Sky.bmp.\n"},
      {[] { throw EInOutError(io_result::kDiskFull, "/home/u/Мой сад/!log"); },
       "Небо: /home/u/Мой сад/!log: Disk full.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Application->SetReporter([&](const std::string&, const std::string&) { RunGuarded(c.fail); });
    testing::internal::CaptureStderr();
    RunGuarded([] { throw Exception("first"); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
}

TEST_F(ErrorReport, AddsAFullStopWhenTheLastCharacterSortsAfterIt) {
  const struct {
    std::string message;
    std::string shown;
  } cases[] = {
      {"Read beyond end of file", "Read beyond end of file."},
      {"I/O error 105", "I/O error 105."},
      {"Ends with a stop.", "Ends with a stop."},
      {"Ends with a bracket)", "Ends with a bracket)"},
      {"Ends with a comma,", "Ends with a comma,"},
      {"\xEE\xF8\xE8\xE1\xEA\xE0", "ошибка."},  // windows-1251 letters, shown in UTF-8
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    seen.clear();
    RunGuarded([&] { throw Exception(c.message); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Skyturn");
    EXPECT_EQ(seen[0].text, c.shown);
  }
}

TEST_F(ErrorReport, SkipsTheRestOfTheHandlerAndGoesOn) {
  int steps = 0;
  RunGuarded([&] {
    ++steps;
    throw EInOutError(io_result::kAccessDenied);
    ++steps;  // never reached
  });
  RunGuarded([&] { ++steps; });
  EXPECT_EQ(steps, 2);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "File access denied.");
}

// A timer tick that fails while a report waits for its OK must not stack a
// second report on top of it.
TEST_F(ErrorReport, AnErrorWhileAReportIsShownDoesNotStackAnother) {
  Application->SetReporter([this](const std::string& title, const std::string& text) {
    seen.push_back({title, text});
    RunGuarded([] { throw EInOutError(io_result::kNotOpenForOutput); });
  });
  RunGuarded([] { throw Exception("first"); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "first.");
  RunGuarded([] { throw Exception("later"); });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].text, "later.");
}

// Reports keep the system's own texts, which name no file: the file goes to
// standard error, one line beside each report.
TEST_F(ErrorReport, NamesTheFileOnStandardErrorBesideTheReport) {
  const struct {
    std::function<void()> fail;
    std::string shown;
    std::string line;  // on standard error
  } cases[] = {
      {[] { throw EInOutError(io_result::kDiskFull, "/home/u/!log"); }, "Disk full.",
       "Skyturn: /home/u/!log: Disk full.\n"},
      {[] { throw EInOutError(io_result::kAccessDenied, "kvw206.kvw"); }, "File access denied.",
       "Skyturn: kvw206.kvw: File access denied.\n"},
      {[] { throw EInvalidGraphic("Bitmap image is not valid", "/sky/Sky.bmp"); },
       "Bitmap image is not valid.", "Skyturn: /sky/Sky.bmp: Bitmap image is not valid.\n"},
      {[] { throw Exception("no file"); }, "no file.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    seen.clear();
    testing::internal::CaptureStderr();
    RunGuarded(c.fail);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, c.shown);
  }
}

}  // namespace
