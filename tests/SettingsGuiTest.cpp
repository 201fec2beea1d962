// The settings file and applying the settings, with the real main window on a
// real X server: what a run reads, what the window becomes, and what it leaves
// in the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Application.h"
#include "ControlsImpl.h"
#include "EventGuard.h"
#include "Form1.h"
#include "TestSupport.h"

namespace {

// The designed bounds, which a run that never applied its settings keeps.
constexpr int kDesignedLeft = 386, kDesignedTop = 269, kDesignedWidth = 600, kDesignedHeight = 400;
constexpr int kScreenWidth = 1280, kScreenHeight = 1024;

// A record whose reserved bytes are all set, so that a run that loses them shows.
TSettings Distinctive() {
  TSettings s{};
  s.FrPerSec = 9;
  s.Reserved1[0] = 0xA1, s.Reserved1[1] = 0xA2, s.Reserved1[2] = 0xA3;
  s.Dfi = -250;
  s.FullScr = 0;
  s.Border = 0;
  s.Reserved2[0] = 0xB1, s.Reserved2[1] = 0xB2;
  s.WinLeft = 100, s.WinTop = 50, s.WinWidth = 640, s.WinHeight = 480;
  s.Reserved3[0] = 0xC1, s.Reserved3[1] = 0xC2, s.Reserved3[2] = 0xC3, s.Reserved3[3] = 0xC4;
  s.X0 = 0.3;
  s.Y0 = -0.2;
  return s;
}

struct Geometry {
  int left, top, width, height;
  bool operator==(const Geometry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.width << "x" << g.height << "+" << g.left << "+" << g.top;
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

int Field(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

// Where the X server has the window, as another client sees it.
Geometry XGeometry(unsigned long window) {
  const std::string info = Output("xwininfo -id " + std::to_string(window) + " 2>/dev/null");
  return {Field(info, "Absolute upper-left X:"), Field(info, "Absolute upper-left Y:"),
          Field(info, "Width:"), Field(info, "Height:")};
}

Geometry FormGeometry(const TForm1& form) {
  return {form.Left(), form.Top(), form.Width(), form.Height()};
}

// Waits until the X server shows the main window where it should be.
void ExpectOnScreenAt(const TForm1& form, const Geometry& expected) {
  const unsigned long window = WindowOf(form)->winId();
  WaitUntil([&] {
    RunEventsFor(20);
    return XGeometry(window) == expected && FormGeometry(form) == expected;
  });
  EXPECT_EQ(XGeometry(window), expected) << "on the X server";
  EXPECT_EQ(FormGeometry(form), expected) << "Left, Top, Width, Height";
}

// The quad sizes the log has, one for each time the settings were applied.
std::vector<std::string> XmaxLines(const std::string& logName) {
  const std::string prefix = std::string(37, '=') + "xmax ";
  std::vector<std::string> sizes;
  for (const std::string& m : LogMessages(logName)) {
    if (m.rfind(prefix, 0) == 0) sizes.push_back(m.substr(prefix.size()));
  }
  return sizes;
}

std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A program directory with a 512-pixel sky, whose frame-rate ceiling is 40.
class Settings : public testing::Test {
 protected:
  void SetUp() override {
    WriteBmp24(dir / "Sky.bmp", 512, 512, [](int, int) { return 0; });
  }

  std::string SettingsName() const { return dir / kSettingsFileName; }
  std::string LogName() const { return dir / "!log"; }

  TempDir dir;
};

TEST_F(Settings, MissingFileStartsWithTheDefaultsAndIsWrittenAtShutdown) {
  TSettings defaults{};
  defaults.FrPerSec = 5;
  defaults.Dfi = 5;
  defaults.FullScr = 1;
  defaults.WinLeft = kDesignedLeft, defaults.WinTop = kDesignedTop;
  defaults.WinWidth = kDesignedWidth, defaults.WinHeight = kDesignedHeight;
  {
    FormHarness harness(dir.path());
    TForm1& form = harness.Start();
    EXPECT_TRUE(harness.reports.empty());
    EXPECT_EQ(SettingsBytes(form.Cfg), SettingsBytes(defaults));
    EXPECT_EQ(form.Timer1->Interval(), 200u);
    EXPECT_TRUE(form.Timer1->Enabled());
    EXPECT_DOUBLE_EQ(form.DfiDeg, 0.05);
    ExpectOnScreenAt(form, {0, 0, kScreenWidth, kScreenHeight});
  }
  // Full screen at shutdown: the bounds are not captured and stay the designed ones.
  EXPECT_EQ(ReadFile(SettingsName()), SettingsBytes(defaults));
}

TEST_F(Settings, SavedSettingsShapeTheWindowAndComeBackUnchanged) {
  const struct Case {
    const char* name;
    TSettings saved;
    std::string extra;  // bytes after the record, which are ignored
    Geometry window;
  } cases[] = {
      {"window at its bounds", Distinctive(), "", {100, 50, 640, 480}},
      {"full screen with a saved frame",
       [] {
         TSettings s = Distinctive();
         s.FullScr = 1;
         s.Border = 1;
         return s;
       }(),
       "",
       {0, 0, kScreenWidth, kScreenHeight}},
      {"window with a saved frame",
       [] {
         TSettings s = Distinctive();
         s.Border = 1;
         s.WinLeft = 200, s.WinTop = 100, s.WinWidth = 500, s.WinHeight = 300;
         return s;
       }(),
       "",
       {200, 100, 500, 300}},
      {"60-byte file", Distinctive(), "twelve bytes", {100, 50, 640, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(SettingsName(), SettingsBytes(c.saved) + c.extra);
    TSettings expected = c.saved;
    expected.Border = 0;  // a frame is never restored
    {
      FormHarness harness(dir.path());
      TForm1& form = harness.Start();
      EXPECT_TRUE(harness.reports.empty());
      EXPECT_EQ(SettingsBytes(form.Cfg), SettingsBytes(expected));
      EXPECT_EQ(form.BorderStyle(), bsNone);
      EXPECT_EQ(form.WindowState(), c.saved.FullScr ? wsMaximized : wsNormal);
      EXPECT_TRUE(form.Timer1->Enabled());
      ExpectOnScreenAt(form, c.window);
    }
    EXPECT_EQ(ReadFile(SettingsName()), SettingsBytes(expected));
  }
}

// A short file saved zeros over what it did not give: fps 0, step 0, windowed,
// and every later start drew nothing. The fields it did not give in full are as
// a run without a file has them, so the file saved at the end starts the next
// run as that one; this run still stops at the short read.
TEST_F(Settings, ShortFileIsReadAsFarAsItGoesAndStopsTheStartUp) {
  TSettings saved = Distinctive();
  saved.FullScr = 1;
  saved.Border = 1;
  const std::string full = SettingsBytes(saved);
  TSettings defaults{};
  defaults.FrPerSec = 5, defaults.Dfi = 5, defaults.FullScr = 1;
  defaults.WinLeft = kDesignedLeft, defaults.WinTop = kDesignedTop;
  defaults.WinWidth = kDesignedWidth, defaults.WinHeight = kDesignedHeight;
  const struct {
    std::size_t size;
    TSettings held;  // after the read
  } cases[] = {
      {0, defaults},
      {1,
       [&] {
         TSettings s = defaults;
         s.FrPerSec = saved.FrPerSec;
         return s;
       }()},
      {5,
       [&] {  // the step's first byte alone is no step
         TSettings s = defaults;
         s.FrPerSec = saved.FrPerSec;
         std::memcpy(s.Reserved1, saved.Reserved1, sizeof s.Reserved1);
         return s;
       }()},
      {47,
       [&] {  // all but the last byte of the centre's y
         TSettings s = saved;
         s.Y0 = 0.0;
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    WriteFile(SettingsName(), full.substr(0, c.size));
    {
      FormHarness harness(dir.path());
      TForm1& form = harness.Start();
      EXPECT_EQ(harness.reports, std::vector<std::string>{"Read beyond end of file."});
      EXPECT_EQ(SettingsBytes(form.Cfg), SettingsBytes(c.held));
      // The frame flag (byte 9) is not cleared.
      EXPECT_EQ(form.Cfg.Border, c.size > 9 ? 1 : 0);
      EXPECT_FALSE(form.Timer1->Enabled()) << "the start-up went on after the failure";
      // The settings were never applied: the designed window, whatever they say.
      EXPECT_EQ(form.WindowState(), wsNormal);
      ExpectOnScreenAt(form, {kDesignedLeft, kDesignedTop, kDesignedWidth, kDesignedHeight});
    }
    TSettings after = c.held;
    after.WinLeft = kDesignedLeft, after.WinTop = kDesignedTop;
    after.WinWidth = kDesignedWidth, after.WinHeight = kDesignedHeight;
    EXPECT_EQ(ReadFile(SettingsName()), SettingsBytes(after));
    EXPECT_EQ(LogMessages(LogName()),
              (std::vector<std::string>{"form create. настройка OGL", "form destroy. начало",
                                        "form destroy. все"}));
  }
  // Nothing given: the next start is a start without a file.
  WriteFile(SettingsName(), "");
  { FormHarness(dir.path()).Start(); }
  FormHarness harness(dir.path());
  TForm1& form = harness.Start();
  EXPECT_TRUE(harness.reports.empty());
  EXPECT_EQ(form.WindowState(), wsMaximized);
  EXPECT_EQ(form.Timer1->Interval(), 200u);
  EXPECT_DOUBLE_EQ(form.DfiDeg, 0.05);
}

// The file is read but never written: a FIFO held the start-up for ever, and a
// link to a device was replaced by a plain file. Scratch nodes in the test's folder.
TEST_F(Settings, ASettingsFileThatIsNoRegularFileIsReportedAndLeftAlone) {
  const struct {
    const char* name;
    std::function<int(const std::string&)> make;
  } cases[] = {
      {"a FIFO", [](const std::string& at) { return mkfifo(at.c_str(), 0666); }},
      {"a link to a character device",
       [](const std::string& at) {
         return mknod((at + ".node").c_str(), S_IFCHR | 0666, makedev(1, 3)) ||
                symlink((at + ".node").c_str(), at.c_str());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(SettingsName());
    std::filesystem::remove(SettingsName() + ".node");
    if (c.make(SettingsName()) != 0) GTEST_SKIP() << "cannot make " << c.name;
    {
      FormHarness harness(dir.path());
      harness.Start();
      EXPECT_EQ(harness.reports, std::vector<std::string>{"File access denied."});
      harness.Destroy();
      EXPECT_EQ(harness.reports.size(), 1u) << "the file was written at the end";
    }
    struct stat st {};
    ASSERT_EQ(stat(SettingsName().c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
    EXPECT_EQ(LogMessages(LogName()).back(), "form destroy. все");
  }
}

// Enters a frame rate in the panel's field, whose handler applies the settings
// once with it.
void EnterFrameRate(TForm1& form, int value) {
  auto onChange = std::exchange(form.spFrPerSec->OnChange, nullptr);
  form.spFrPerSec->SetValue(value);
  form.spFrPerSec->OnChange = std::move(onChange);
  form.spFrPerSecChange();
}

TEST_F(Settings, FrameRateSetsTheTimerPeriod) {
  const struct {
    int entered;
    unsigned interval;
  } steps[] = {
      {16, 62},  {7, 142}, {6, 166}, {40, 25}, {1, 1000},  // fractions are dropped
      {0, 1000},                                           // 0 keeps the period it had
      {-4, 150},                                           // stored as 252: 3 ms is too short
      {0, 150},  {20, 50},
  };
  FormHarness harness(dir.path());
  TForm1& form = harness.Start();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.entered);
    EnterFrameRate(form, step.entered);
    EXPECT_EQ(form.Cfg.FrPerSec, static_cast<std::uint8_t>(step.entered));
    EXPECT_EQ(form.Timer1->Interval(), step.interval);
  }
  EXPECT_TRUE(harness.reports.empty());
}

TEST_F(Settings, ApplyingSetsStepFrameAndSquareSize) {
  const struct {
    double x0, y0;
    std::int32_t dfi;
    std::uint8_t fullScr, border;
    double dfiDeg;
    double xMax;
    const char* logged;
    TBorderStyle style;
  } cases[] = {
      // The farthest corner the window shows: the 1280x1024 screen's (1, 0.8 from
      // the middle), the 600x400 window's (1, 2/3 from it).
      {0, 0, 5, 1, 0, 0.05, std::hypot(1, 0.8), "1.281", bsNone},
      {1, 1, -4500, 1, 1, -45, std::hypot(2, 1.8), "2.691", bsNone},  // full screen wins
      {-1, 0.5, 4500, 0, 1, 45, std::hypot(2, 0.5 + 2.0 / 3), "2.315", bsSizeable},
      {0.5, -0.2, 0, 0, 0, 0, std::hypot(1.5, 0.2 + 2.0 / 3), "1.732", bsNone},
  };
  std::vector<std::string> logged = {"1.281"};  // at start-up
  {
    FormHarness harness(dir.path());
    TForm1& form = harness.Start();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.logged);
      form.Cfg.X0 = c.x0;
      form.Cfg.Y0 = c.y0;
      form.Cfg.Dfi = c.dfi;
      form.Cfg.FullScr = c.fullScr;
      form.Cfg.Border = c.border;
      EnterFrameRate(form, 5);
      logged.push_back(c.logged);
      EXPECT_DOUBLE_EQ(form.DfiDeg, c.dfiDeg);
      EXPECT_NEAR(form.XMax, c.xMax, 1e-12);
      EXPECT_EQ(form.YMax, form.XMax);
      EXPECT_EQ(form.BorderStyle(), c.style);
      EXPECT_EQ(form.WindowState(), c.fullScr ? wsMaximized : wsNormal);
      if (c.fullScr) {
        ExpectOnScreenAt(form, {0, 0, kScreenWidth, kScreenHeight});
      } else {
        ExpectOnScreenAt(form, {kDesignedLeft, kDesignedTop, kDesignedWidth, kDesignedHeight});
      }
    }
    EXPECT_TRUE(harness.reports.empty());
  }
  EXPECT_EQ(XmaxLines(LogName()), logged);
}

// A saved window of 32767 pixels crashed every start in the GL swap, and one at
// INT_MIN could not be seen: the file's bounds are kept within what the screen shows.
TEST_F(Settings, SavedBoundsAreKeptWithinTheScreen) {
  constexpr int kMin = std::numeric_limits<std::int32_t>::min();
  constexpr int kMax = std::numeric_limits<std::int32_t>::max();
  const Geometry designed{kDesignedLeft, kDesignedTop, kDesignedWidth, kDesignedHeight};
  const struct {
    const char* name;
    Geometry saved, window;
  } cases[] = {
      {"too large for GL", {0, 0, 32767, 32767}, {0, 0, kScreenWidth, kScreenHeight}},
      {"wider and taller than the screen",
       {100, 50, 16384, 16384},
       {100, 50, kScreenWidth, kScreenHeight}},
      {"far up and to the left", {kMin, kMin, 640, 480}, designed},
      {"far down and to the right", {kMax, kMax, 640, 480}, designed},
      {"just off the left edge", {-640, 10, 640, 480}, designed},
      {"just off the bottom edge", {10, kScreenHeight, 640, 480}, designed},
      {"one pixel on the screen", {-639, -479, 640, 480}, {-639, -479, 640, 480}},
      {"huge and far off", {kMax, 0, kMax, kMax}, designed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSettings saved = Distinctive();
    saved.WinLeft = c.saved.left, saved.WinTop = c.saved.top;
    saved.WinWidth = c.saved.width, saved.WinHeight = c.saved.height;
    WriteFile(SettingsName(), SettingsBytes(saved));
    {
      FormHarness harness(dir.path());
      TForm1& form = harness.Start();
      EXPECT_TRUE(harness.reports.empty());
      EXPECT_EQ(
          (Geometry{form.Cfg.WinLeft, form.Cfg.WinTop, form.Cfg.WinWidth, form.Cfg.WinHeight}),
          c.window);
      ExpectOnScreenAt(form, c.window);
    }
    TSettings after = saved;
    after.WinLeft = c.window.left, after.WinTop = c.window.top;
    after.WinWidth = c.window.width, after.WinHeight = c.window.height;
    EXPECT_EQ(ReadFile(SettingsName()), SettingsBytes(after));
  }
}

// A centre that is not finite or lies beyond the -1..1 the panel sets drew nothing,
// and opening the panel then failed half-way.
TEST_F(Settings, ACentreOutOfReachIsReadAsTheMiddle) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double saved, read;
  } cases[] = {
      {std::nan(""), 0}, {inf, 0}, {-inf, 0}, {1e308, 0}, {3e9, 0},
      {-1.0000001, 0},   {1.5, 0}, {1, 1},    {-1, -1},   {-0.7, -0.7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    TSettings saved = Distinctive();
    saved.X0 = c.saved;
    saved.Y0 = -c.saved;
    WriteFile(SettingsName(), SettingsBytes(saved));
    FormHarness harness(dir.path());
    TForm1& form = harness.Start();
    EXPECT_EQ(form.Cfg.X0, c.read);
    EXPECT_EQ(form.Cfg.Y0, c.read == 0 ? 0 : -c.read);
    RunGuarded([&] { form.FormMouseDown(mbRight, 0, 10, 10); });
    EXPECT_TRUE(harness.reports.empty());
    EXPECT_EQ(form.spX0->Value(), static_cast<int>(std::lround(10 * c.read)));
    EXPECT_TRUE(form.P->Visible());
  }
}

// A start-up that stops after the whole record was read (here at the picture)
// saves the file's bounds back, not the designed ones the window still has.
TEST_F(Settings, AStartUpStoppedAfterAFullReadKeepsTheFileBounds) {
  std::filesystem::remove(dir / "Sky.bmp");
  const TSettings saved = Distinctive();
  WriteFile(SettingsName(), SettingsBytes(saved));
  {
    FormHarness harness(dir.path());
    TForm1& form = harness.Start();
    EXPECT_EQ(harness.reports,
              std::vector<std::string>{"Cannot open file " + (dir / "Sky.bmp") + "."});
    ExpectOnScreenAt(form, {kDesignedLeft, kDesignedTop, kDesignedWidth, kDesignedHeight});
  }
  EXPECT_EQ(ReadFile(SettingsName()), SettingsBytes(saved));
}

// A full disk at the end lost the run's changes although the old file was there:
// the old file, as long as the new one, takes them in place.
TEST_F(Settings, AFullDiskSavesOverTheOldFile) {
  // The program's directory is a full disk; its log and sky live elsewhere.
  TempDir elsewhere;
  std::filesystem::rename(dir / "Sky.bmp", elsewhere / "Sky.bmp");
  TinyTmpfs disk(dir.path(), 64);
  if (!disk.mounted()) GTEST_SKIP() << "no full disk to try: " << disk.error;
  std::filesystem::create_symlink(elsewhere / "Sky.bmp", dir / "Sky.bmp");
  std::filesystem::create_symlink(elsewhere / "!log", LogName());
  WriteFile(SettingsName(), SettingsBytes(Distinctive()));
  TSettings changed = Distinctive();
  changed.Dfi = 1234;
  {
    FormHarness harness(dir.path());
    TForm1& form = harness.Start();
    ASSERT_TRUE(harness.reports.empty());
    form.Cfg.Dfi = 1234;
    disk.Fill();
    const auto before = NamesIn(dir.path());
    harness.Destroy();
    EXPECT_TRUE(harness.reports.empty());
    EXPECT_EQ(NamesIn(dir.path()), before) << "a temporary file is left behind";
  }
  EXPECT_EQ(ReadFile(SettingsName()), SettingsBytes(changed));
  EXPECT_EQ(LogMessages(elsewhere / "!log").back(), "form destroy. все");
}

}  // namespace
