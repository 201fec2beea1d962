// Start-up and shutdown of the real main window, in order, and what a failed
// start-up leaves.
#include <gtest/gtest.h>

#include <QWidget>
#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "ControlsImpl.h"
#include "Form1.h"
#include "TestSupport.h"

namespace {

constexpr std::size_t kReportLines = 58;

void WriteSmallSky(const TempDir& dir) {
  WriteBmp24(dir / "Sky.bmp", 512, 512, [](int, int) { return RGB(1, 2, 3); });
}

// The log of one run from start-up to shutdown, without the render ticks, whose
// number depends on the timing.
std::vector<std::string> LoggedRun(std::vector<std::string>& reports) {
  TempDir dir;
  WriteSmallSky(dir);
  {
    FormHarness harness(dir.path());
    harness.Start();
    reports = harness.reports;
  }
  std::vector<std::string> log = LogMessages(dir / "!log");
  std::erase(log, "сработал таймер");
  return log;
}

// A locale for the C library, as Qt sets it from the environment when it starts,
// for the life of the object.
class CLocale {
 public:
  CLocale(int category, const char* name) : category_(category) {
    previous_ = std::setlocale(category, nullptr);
    set = std::setlocale(category, name) != nullptr;
  }
  ~CLocale() { std::setlocale(category_, previous_.c_str()); }
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;

  bool set = false;

 private:
  int category_;
  std::string previous_;
};

}  // namespace

TEST(Shell, StartsAndStopsWithItsLogLinesInOrder) {
  TempDir dir;
  WriteSmallSky(dir);
  {
    FormHarness harness(dir.path());
    TForm1& form = harness.Start();
    EXPECT_TRUE(harness.reports.empty());
    EXPECT_EQ(form.Cursor(), crNone);
    EXPECT_TRUE(form.Timer1->Enabled());
  }
  const auto log = LogMessages(dir / "!log");
  ASSERT_GE(log.size(), 8 + kReportLines);
  const std::vector<std::string> opening = {"form create. настройка OGL", "текстура 512",
                                            "=====================================xmax 1.281",
                                            "form create. загружено, нач значения"};
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4), opening);
  EXPECT_EQ(log[4].rfind("nPixelFormat", 0), 0u);
  EXPECT_EQ(log[4 + kReportLines], "form create. настроено, загрузка текстуры");
  EXPECT_EQ(log[5 + kReportLines], "form create. все");
  for (std::size_t i = 6 + kReportLines; i + 2 < log.size(); ++i)
    EXPECT_EQ(log[i], "сработал таймер");
  EXPECT_EQ(log[log.size() - 2], "form destroy. начало");
  EXPECT_EQ(log.back(), "form destroy. все");
  EXPECT_EQ(ReadFile(dir / "kvw206.kvw").size(), 48u);
}

// A log that cannot be created stops the start-up at once: the window opens
// with its designed properties, draws nothing and keeps the pointer; the first
// line of the shutdown fails too, so the settings are not saved.
TEST(Shell, UnwritableLogStopsStartUpAndShutdown) {
  TempDir dir;
  WriteSmallSky(dir);
  std::filesystem::create_directory(dir / "!log");
  FormHarness harness(dir.path());
  TForm1& form = harness.Start();
  ASSERT_EQ(harness.reports, std::vector<std::string>{"File access denied."});
  EXPECT_TRUE(WindowOf(form)->isVisible());
  EXPECT_EQ(form.Cursor(), crDefault);
  EXPECT_FALSE(form.Timer1->Enabled());
  EXPECT_EQ(form.AlphaBlendValue(), 0);
  EXPECT_EQ(form.WindowState(), wsNormal);
  EXPECT_EQ(form.Width(), 600);
  EXPECT_EQ(form.Height(), 400);
  harness.Destroy();
  EXPECT_EQ(harness.reports.back(), "I/O error 105.");
  EXPECT_FALSE(std::filesystem::exists(dir / "kvw206.kvw"));
}

// On a Russian or German desktop numbers are written with a decimal comma; the
// log's lines are the same bytes there, and start-up goes through.
TEST(Shell, LogsTheSameLinesInEveryLocale) {
  std::vector<std::string> reports;
  const std::vector<std::string> expected = LoggedRun(reports);
  ASSERT_TRUE(reports.empty());
  ASSERT_EQ(expected[2], "=====================================xmax 1.281");
  const struct {
    int category;
    const char* name;
  } locales[] = {{LC_ALL, "ru_RU.UTF-8"}, {LC_ALL, "de_DE.UTF-8"}, {LC_NUMERIC, "ru_RU.UTF-8"}};
  for (const auto& l : locales) {
    SCOPED_TRACE(std::string(l.category == LC_ALL ? "LC_ALL=" : "LC_NUMERIC=") + l.name);
    const CLocale locale(l.category, l.name);
    ASSERT_TRUE(locale.set) << l.name << " is missing: scripts/install-deps.sh generates it";
    EXPECT_EQ(LoggedRun(reports), expected);
    EXPECT_TRUE(reports.empty());
  }
}

// A program directory is found, read and written whatever its name's bytes.
TEST(Shell, RunsFromAFolderOfAnyName) {
  for (const std::string folder : {"Загрузки/Моё небо", "Café", "Caf\xE9"}) {
    SCOPED_TRACE(folder);
    TempDir top;
    const std::string dir = top / folder;
    std::filesystem::create_directories(dir);
    WriteBmp24(dir + "/Sky.bmp", 512, 512, [](int, int) { return RGB(1, 2, 3); });
    {
      FormHarness harness(dir);
      TForm1& form = harness.Start();
      EXPECT_EQ(harness.reports, std::vector<std::string>{});
      EXPECT_TRUE(form.Timer1->Enabled());
    }
    const auto log = LogMessages(dir + "/!log");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], "текстура 512");
    EXPECT_EQ(ReadFile(dir + "/kvw206.kvw").size(), 48u);
  }
}
