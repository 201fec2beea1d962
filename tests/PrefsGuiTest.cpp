// The preferences panel of the real main window: how each field's entry is made
// to fit and stored, what opening the panel changes, the two window options, the
// marquee and the centring.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AboutText.h"
#include "ControlsImpl.h"
#include "Form1.h"
#include "Log.h"
#include "TestSupport.h"

namespace {

const std::string kXmax = std::string(37, '=') + "xmax ";
const std::string kX0 = std::string(51, '=') + "x0  ";
const std::string kY0 = std::string(51, '=') + "y0  ";
const char* const kMark = "--- test mark ---";

TSettings Settings(std::uint8_t frPerSec, std::uint8_t fullScr, double x0 = 0, double y0 = 0) {
  TSettings s{};
  s.FrPerSec = frPerSec;
  s.Dfi = 5;
  s.FullScr = fullScr;
  s.WinLeft = 100;
  s.WinTop = 80;
  s.WinWidth = 640;
  s.WinHeight = 480;
  s.X0 = x0;
  s.Y0 = y0;
  return s;
}

// A program directory with a small sky and, when given, a settings file.
class ProgramDir {
 public:
  explicit ProgramDir(const std::optional<TSettings>& settings) {
    WriteBmp24(dir / "Sky.bmp", 512, 512, [](int x, int y) { return RGB(x / 2, y / 2, 64); });
    if (settings) WriteSettings(dir / kSettingsFileName, *settings);
  }

  // The log's messages written between the n-th mark and the next, render ticks
  // left out.
  std::vector<std::string> MarkedLog(int n = 1) const {
    std::vector<std::string> marked;
    int marks = 0;
    for (const std::string& m : LogMessages(dir / "!log")) {
      if (m == kMark) {
        if (++marks > n) break;
      } else if (marks == n && m != "сработал таймер") {
        marked.push_back(m);
      }
    }
    return marked;
  }

  TempDir dir;
};

void OpenPanel(TForm1& form) { form.FormMouseDown(mbRight, 0, 10, 10); }

void TypeKey(QWidget* target, char c) {
  const QString text(QChar::fromLatin1(c));
  QKeyEvent press(QEvent::KeyPress, QChar::fromLatin1(c).toUpper().unicode(), Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &release);
}

// Counts the render timer's ticks as they happen.
std::function<int()> CountTicks(TForm1& form) {
  auto ticks = std::make_shared<int>(0);
  form.Timer1->OnTimer = [&form, ticks] {
    ++*ticks;
    form.Timer1Timer();
  };
  return [ticks] { return *ticks; };
}

// Each field's entry as a whole (as pasting it over the old text gives it), what
// the field then shows, what is stored, and what the log says: a normalised
// entry writes the field again, so its handler runs once more inside itself and
// the settings are applied twice.
struct EntryCase {
  const char* name;
  TSpinEdit* TForm1::*field;
  const char* entry;
  const char* shown;
  std::function<void(const TForm1&)> check;
  std::vector<std::string> log;
};

class EntryTest : public testing::TestWithParam<EntryCase> {};

TEST_P(EntryTest, IsNormalisedStoredAndApplied) {
  const EntryCase& c = GetParam();
  ProgramDir program(Settings(8, 1));
  {
    FormHarness harness(program.dir.path());
    TForm1& form = harness.Create();
    ASSERT_EQ(form.Timer1->Interval(), 125u);
    OpenPanel(form);
    WriteLog(kMark);
    (form.*c.field)->SetText(c.entry);
    WriteLog(kMark);
    EXPECT_EQ((form.*c.field)->Text(), c.shown);
    c.check(form);
    EXPECT_TRUE(harness.reports.empty());
  }
  EXPECT_EQ(program.MarkedLog(), c.log);
}

// The square reaches the corners of the 1280x1024 screen (1, 0.8 from the middle).
const std::string kXmaxCentred = kXmax + "1.281";

INSTANTIATE_TEST_SUITE_P(
    Fields, EntryTest,
    testing::Values(
        // The frames field's lower clamp is its own minimum: -4..-1 pass as bytes.
        EntryCase{"FramesMinus4IsStoredAs252",
                  &TForm1::spFrPerSec,
                  "-4",
                  "-4",
                  [](const TForm1& f) {
                    EXPECT_EQ(f.Cfg.FrPerSec, 252);
                    EXPECT_EQ(f.Timer1->Interval(), 150u);  // 1000 / 252 is below 20 ms
                  },
                  {kXmaxCentred}},
        EntryCase{"FramesMinimumIsZeroAndKeepsThePeriod",
                  &TForm1::spFrPerSec,
                  "-5",
                  "0",
                  [](const TForm1& f) {
                    EXPECT_EQ(f.Cfg.FrPerSec, 0);
                    EXPECT_EQ(f.Timer1->Interval(), 125u);
                  },
                  {kXmaxCentred, kXmaxCentred}},
        EntryCase{"FramesEmptyIsZero",
                  &TForm1::spFrPerSec,
                  "",
                  "0",
                  [](const TForm1& f) {
                    EXPECT_EQ(f.Cfg.FrPerSec, 0);
                    EXPECT_EQ(f.Timer1->Interval(), 125u);
                  },
                  {kXmaxCentred, kXmaxCentred}},
        EntryCase{"FramesAboveTheCeilingAreClamped",
                  &TForm1::spFrPerSec,
                  "100",
                  "40",
                  [](const TForm1& f) {
                    EXPECT_EQ(f.Cfg.FrPerSec, 40);
                    EXPECT_EQ(f.Timer1->Interval(), 25u);
                  },
                  {kXmaxCentred, kXmaxCentred}},
        EntryCase{"StepEmptyReadsAsMinimumAndStops",
                  &TForm1::spDfi,
                  "",
                  "0",
                  [](const TForm1& f) {
                    EXPECT_EQ(f.Cfg.Dfi, 0);
                    EXPECT_EQ(f.DfiDeg, 0.0);
                  },
                  {kXmaxCentred, kXmaxCentred}},
        EntryCase{"StepMinimumIsZero",
                  &TForm1::spDfi,
                  "-4505",
                  "0",
                  [](const TForm1& f) { EXPECT_EQ(f.Cfg.Dfi, 0); },
                  {kXmaxCentred, kXmaxCentred}},
        EntryCase{"StepBelowTwiceTheMinimumIsZero",
                  &TForm1::spDfi,
                  "-9011",
                  "0",
                  [](const TForm1& f) { EXPECT_EQ(f.Cfg.Dfi, 0); },
                  {kXmaxCentred, kXmaxCentred}},
        EntryCase{"StepAtTwiceTheMinimumIsClamped",
                  &TForm1::spDfi,
                  "-9010",
                  "-4500",
                  [](const TForm1& f) { EXPECT_EQ(f.Cfg.Dfi, -4500); },
                  {kXmaxCentred, kXmaxCentred}},
        EntryCase{"StepAboveTheMaximumIsClamped",
                  &TForm1::spDfi,
                  "4501",
                  "4500",
                  [](const TForm1& f) {
                    EXPECT_EQ(f.Cfg.Dfi, 4500);
                    EXPECT_EQ(f.DfiDeg, 45.0);
                  },
                  {kXmaxCentred, kXmaxCentred}},
        EntryCase{"StepInRangeIsKept",
                  &TForm1::spDfi,
                  "-4500",
                  "-4500",
                  [](const TForm1& f) { EXPECT_EQ(f.DfiDeg, -45.0); },
                  {kXmaxCentred}},
        EntryCase{"CentreXIsTenths",
                  &TForm1::spX0,
                  "5",
                  "5",
                  [](const TForm1& f) { EXPECT_EQ(f.Cfg.X0, 0.5); },
                  {kX0 + "0.500", kXmax + "1.700"}},
        EntryCase{"CentreXBeyondTheEdgeIsClamped",
                  &TForm1::spX0,
                  "-11",
                  "-10",
                  [](const TForm1& f) { EXPECT_EQ(f.Cfg.X0, -1.0); },
                  {kX0 + "-1.000", kXmax + "2.154", kX0 + "-1.000", kXmax + "2.154"}},
        EntryCase{"CentreXMinimumIsTheCentre",
                  &TForm1::spX0,
                  "-15",
                  "0",
                  [](const TForm1& f) { EXPECT_EQ(f.Cfg.X0, 0.0); },
                  {kX0 + "0.000", kXmaxCentred, kX0 + "0.000", kXmaxCentred}},
        // The first line shows the field's value, the second the centre.
        EntryCase{"CentreYLogsTheValueThenTheCentre",
                  &TForm1::spY0,
                  "-7",
                  "-7",
                  [](const TForm1& f) { EXPECT_EQ(f.Cfg.Y0, -0.7); },
                  {kY0 + "-7.000", kY0 + "-0.700", kXmax + "1.803"}}),
    [](const testing::TestParamInfo<EntryCase>& info) { return info.param.name; });

// A lone "-" typed into the frames field reads as the minimum; the handler
// writes 0, which runs it again inside itself before the first run stores 0.
TEST(Prefs, TypedMinusInTheFramesFieldRunsItsHandlerTwice) {
  ProgramDir program(Settings(8, 1));
  std::vector<std::string> seen;
  {
    FormHarness harness(program.dir.path());
    TForm1& form = harness.Create();
    OpenPanel(form);
    auto* edit = WidgetOf(*form.spFrPerSec)->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    edit->selectAll();
    form.spFrPerSec->OnChange = [&] {
      seen.push_back(form.spFrPerSec->Text());
      form.spFrPerSecChange();
    };
    WriteLog(kMark);
    TypeKey(edit, '-');
    WriteLog(kMark);
    EXPECT_EQ(form.spFrPerSec->Text(), "0");
    EXPECT_EQ(form.Cfg.FrPerSec, 0);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"-", "0"}));
  EXPECT_EQ(program.MarkedLog(), (std::vector<std::string>{kXmaxCentred, kXmaxCentred}));
}

// The centre fields take at most two typed characters: a third is refused
// before their handlers would clamp it. The step field has no such limit.
TEST(Prefs, OnlyTheCentreFieldsLimitWhatIsTyped) {
  ProgramDir program(Settings(8, 1));
  FormHarness harness(program.dir.path());
  TForm1& form = harness.Create();
  OpenPanel(form);
  const struct {
    const char* name;
    TSpinEdit* TForm1::*field;
    const char* shown;
  } cases[] = {{"spX0", &TForm1::spX0, "-9"},
               {"spY0", &TForm1::spY0, "-9"},
               {"spDfi", &TForm1::spDfi, "-99"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TSpinEdit& field = *(form.*c.field);
    field.SetValue(-9);
    auto* edit = WidgetOf(field)->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    edit->end(false);
    TypeKey(edit, '9');
    EXPECT_EQ(field.Text(), c.shown);
  }
}

TEST(Prefs, NegativeFrameRatesAndTheDownButton) {
  ProgramDir program(Settings(8, 1));
  FormHarness harness(program.dir.path());
  TForm1& form = harness.Create();
  OpenPanel(form);
  form.spFrPerSec->SetText("-4");
  ASSERT_EQ(form.Cfg.FrPerSec, 252);
  ASSERT_EQ(form.Timer1->Interval(), 150u);
  // Down from -4 gives the minimum, which is 0: the period stays as it was.
  form.spFrPerSec->DownClick();
  EXPECT_EQ(form.spFrPerSec->Text(), "0");
  EXPECT_EQ(form.Cfg.FrPerSec, 0);
  EXPECT_EQ(form.Timer1->Interval(), 150u);
  // A stored 252 shows as the ceiling when the panel opens again, and is stored so.
  form.spFrPerSec->SetText("-4");
  form.lbClosePrefsClick();
  OpenPanel(form);
  EXPECT_EQ(form.spFrPerSec->Text(), "40");
  EXPECT_EQ(form.Cfg.FrPerSec, 40);
  EXPECT_EQ(form.Timer1->Interval(), 25u);
}

// Opening the panel writes the settings into the controls; each control whose
// text or state changes runs its handler, which stores the value again.
TEST(Prefs, OpeningRunsTheHandlersOfTheControlsThatChange) {
  const struct {
    const char* name;
    std::optional<TSettings> settings;
    const char* x0;
    const char* y0;
    std::vector<std::string> log;
  } cases[] = {
      // Frames 1 -> 5, step 1 -> 5, full screen off -> on; the centre stays 0.
      {"defaults", std::nullopt, "0", "0", {kXmaxCentred, kXmaxCentred, kXmaxCentred}},
      {"centre (0.3, -0.7)",
       Settings(5, 1, 0.3, -0.7),
       "3",
       "-7",
       {kXmax + "1.985", kXmax + "1.985", kX0 + "0.300", kXmax + "1.985", kY0 + "-7.000",
        kY0 + "-0.700", kXmax + "1.985", kXmax + "1.985"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramDir program(c.settings);
    {
      FormHarness harness(program.dir.path());
      TForm1& form = harness.Create();
      const TSettings before = form.Cfg;
      WriteLog(kMark);
      OpenPanel(form);
      WriteLog(kMark);
      EXPECT_TRUE(form.P->Visible());
      EXPECT_EQ(form.spFrPerSec->Text(), "5");
      EXPECT_EQ(form.spDfi->Text(), "5");
      EXPECT_EQ(form.spX0->Text(), c.x0);
      EXPECT_EQ(form.spY0->Text(), c.y0);
      EXPECT_TRUE(form.FullScreen->Checked());
      EXPECT_FALSE(form.chBorder->Checked());
      EXPECT_FALSE(form.chBorder->Enabled());  // full screen has no frame to choose
      EXPECT_EQ(form.Cfg.FrPerSec, before.FrPerSec);
      EXPECT_EQ(form.Cfg.Dfi, before.Dfi);
      EXPECT_EQ(form.Cfg.X0, before.X0);
      EXPECT_EQ(form.Cfg.Y0, before.Y0);
      // Opening again changes nothing, so no handler runs.
      form.lbClosePrefsClick();
      OpenPanel(form);
      WriteLog(kMark);
    }
    EXPECT_EQ(program.MarkedLog(1), c.log);
    EXPECT_EQ(program.MarkedLog(2), std::vector<std::string>{});
  }
}

TEST(Prefs, FullScreenTakesTheFrameAwayAndGivesTheChoiceBack) {
  ProgramDir program(Settings(8, 0));
  {
    FormHarness harness(program.dir.path());
    TForm1& form = harness.Start();
    ASSERT_EQ(form.WindowState(), wsNormal);
    OpenPanel(form);
    ASSERT_FALSE(form.FullScreen->Checked());
    ASSERT_TRUE(form.chBorder->Enabled());

    // The frame's handler takes the window's bounds as they are now.
    form.SetLeft(150);
    form.chBorder->SetChecked(true);
    EXPECT_EQ(form.Cfg.Border, 1);
    EXPECT_EQ(form.Cfg.WinLeft, 150);
    EXPECT_EQ(form.BorderStyle(), bsSizeable);

    // Full screen unchecks the frame, whose handler captures the bounds while
    // the window is still normal, then both apply the settings.
    form.SetLeft(170);
    WriteLog(kMark);
    form.FullScreen->SetChecked(true);
    WriteLog(kMark);
    EXPECT_FALSE(form.chBorder->Checked());
    EXPECT_FALSE(form.chBorder->Enabled());
    EXPECT_EQ(form.Cfg.Border, 0);
    EXPECT_EQ(form.Cfg.FullScr, 1);
    EXPECT_EQ(form.Cfg.WinLeft, 170);
    EXPECT_EQ(form.WindowState(), wsMaximized);
    EXPECT_EQ(form.BorderStyle(), bsNone);

    form.FullScreen->SetChecked(false);
    EXPECT_TRUE(form.chBorder->Enabled());
    EXPECT_FALSE(form.chBorder->Checked());
    EXPECT_EQ(form.WindowState(), wsNormal);
    EXPECT_TRUE(WaitUntil([&] { return form.Left() == 170 && form.ClientWidth() == 640; }))
        << form.Left() << " " << form.ClientWidth();
    EXPECT_TRUE(harness.reports.empty());
  }
  EXPECT_EQ(program.MarkedLog(), (std::vector<std::string>{kXmaxCentred, kXmaxCentred}));
}

TEST(Prefs, FrameCheckedWhileMaximizedKeepsTheSavedBounds) {
  ProgramDir program(Settings(8, 1));
  FormHarness harness(program.dir.path());
  TForm1& form = harness.Start();
  OpenPanel(form);
  // Full screen disables the box; the program itself may still check it.
  form.chBorder->SetChecked(true);
  EXPECT_EQ(form.Cfg.Border, 1);
  EXPECT_EQ(form.Cfg.WinLeft, 100);
  EXPECT_EQ(form.Cfg.WinWidth, 640);
  EXPECT_EQ(form.WindowState(), wsMaximized);
  EXPECT_EQ(form.BorderStyle(), bsNone);  // full screen overrides the frame
}

TEST(Prefs, ClearedStepStopsTheFramesUntilItIsSetAgain) {
  ProgramDir program(Settings(40, 1));
  FormHarness harness(program.dir.path());
  TForm1& form = harness.Start();
  const auto ticks = CountTicks(form);
  ASSERT_TRUE(WaitUntil([&] { return form.AlphaBlendValue() >= 2; }));
  OpenPanel(form);
  form.spDfi->SetText("");
  ASSERT_EQ(form.Cfg.Dfi, 0);
  const std::uint8_t alpha = form.AlphaBlendValue();
  const double fi = form.Fi;
  const int from = ticks();
  ASSERT_TRUE(WaitUntil([&] { return ticks() >= from + 5; }));
  EXPECT_EQ(form.AlphaBlendValue(), alpha);
  EXPECT_EQ(form.Fi, fi);
  form.spDfi->SetText("5");
  EXPECT_TRUE(WaitUntil([&] { return form.AlphaBlendValue() > alpha && form.Fi != fi; }));
}

TEST(Prefs, MarqueeScrollsTheAboutTextAndStartsAgain) {
  ProgramDir program(std::nullopt);
  FormHarness harness(program.dir.path());
  TForm1& form = harness.Create();
  ASSERT_EQ(form.AboutText.size(), 498u);
  std::vector<std::string> captions{""};  // captions[k]: after the k-th tick
  for (int tick = 1; tick <= 499; ++tick) {
    form.Timer2Timer();
    captions.push_back(form.lbAbout->Caption());
  }
  EXPECT_EQ(captions[1], std::string(58, ' '));
  // The text enters from the right: its first character shows at tick 5.
  EXPECT_EQ(captions[4], std::string(58, ' '));
  EXPECT_EQ(captions[5], std::string(57, ' ') + form.AboutText[61]);
  // Near the end fewer characters are left; after position 498, position 1.
  EXPECT_EQ(captions[441].size(), 58u);
  EXPECT_EQ(captions[442].size(), 57u);
  EXPECT_EQ(captions[498], std::string(1, form.AboutText.back()));
  EXPECT_EQ(captions[499], std::string(58, ' '));
  EXPECT_EQ(form.AboutPos, 2);
}

TEST(Prefs, MarqueeRunsOnlyWhileThePanelIsOpenAndKeepsItsPlace) {
  ProgramDir program(std::nullopt);
  FormHarness harness(program.dir.path());
  TForm1& form = harness.Start();
  EXPECT_FALSE(form.Timer2->Enabled());
  OpenPanel(form);
  EXPECT_TRUE(form.Timer2->Enabled());
  EXPECT_EQ(form.Timer2->Interval(), 100u);
  ASSERT_TRUE(WaitUntil([&] { return form.AboutPos >= 4; }));
  form.lbClosePrefsClick();
  EXPECT_FALSE(form.P->Visible());
  EXPECT_FALSE(form.Timer2->Enabled());
  const std::uint16_t kept = form.AboutPos;
  RunEventsFor(250);
  EXPECT_EQ(form.AboutPos, kept);
  OpenPanel(form);
  ASSERT_TRUE(WaitUntil([&] { return form.AboutPos == kept + 1; }));
  EXPECT_EQ(form.lbAbout->Caption(), std::string(kAboutText.substr(kept - 1, 58)));
}

TEST(Prefs, PanelIsCentredOnEveryResize) {
  ProgramDir program(Settings(8, 0));
  FormHarness harness(program.dir.path());
  TForm1& form = harness.Start();
  const struct {
    int width, height, left, top;
  } cases[] = {
      {640, 480, 163, 131},
      {701, 600, 194, 191},
      {314, 218, 0, 0},  // half a pixel lost toward zero
      // Asked to be smaller than the panel, the window keeps to the panel's size.
      {200, 150, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    form.SetWidth(c.width);
    form.SetHeight(c.height);
    const int width = std::max(c.width, form.P->Width());
    const int height = std::max(c.height, form.P->Height());
    ASSERT_TRUE(
        WaitUntil([&] { return form.ClientWidth() == width && form.ClientHeight() == height; }));
    EXPECT_EQ(form.P->Left(), c.left);
    EXPECT_EQ(form.P->Top(), c.top);
  }
  form.FullScreen->SetChecked(true);
  ASSERT_TRUE(WaitUntil([&] { return form.ClientWidth() == 1280 && form.ClientHeight() == 1024; }));
  EXPECT_EQ(form.P->Left(), (1280 - 313) / 2);
  EXPECT_EQ(form.P->Top(), (1024 - 217) / 2);
}

}  // namespace
