// Loads each input as the settings file through the real main window, on Qt's
// offscreen platform: start-up reads the record, clamps the frame rate to the
// sky's ceiling and applies it (timer period, window state and bounds, the
// square's half-size and its log line); shutdown writes the record back. Then a
// second run opens the preferences panel on the same record, whose fields take
// the loaded values through the same handlers as typed ones.
//
// What must hold for any bytes: the only error report is the short file's, whose
// missing fields are those of a run without a file; the saved file is the record
// that was read, with the frame cleared, the frame rate
// in range, bounds the desktop can show and a centre the panel can set; the timer
// period is 1000 / frame rate with fractions dropped; the square's two half-sizes
// agree.
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Application.h"
#include "EventGuard.h"
#include "Files.h"
#include "Fixtures.h"
#include "Form1.h"
#include "FuzzSupport.h"
#include "Log.h"
#include "Screen.h"
#include "Settings.h"
#include "SysUtils.h"

namespace {

constexpr std::size_t kRecordSize = sizeof(TSettings);
constexpr std::size_t kBoundsAt = offsetof(TSettings, WinLeft);
constexpr std::size_t kBoundsEnd = offsetof(TSettings, Reserved3);
constexpr const char* kShortFile = "Read beyond end of file.";

struct Sky {
  std::string name;  // its folder in FuzzDir()
  std::string dir;   // the folder's full path, ending with '/'
  std::uint8_t maxFps;
};

// Where each field lies in the record (the reserved bytes are none).
constexpr std::pair<std::size_t, std::size_t> kFields[] = {
    {offsetof(TSettings, FrPerSec), 1}, {offsetof(TSettings, Dfi), 4},
    {offsetof(TSettings, FullScr), 1},  {offsetof(TSettings, Border), 1},
    {offsetof(TSettings, WinLeft), 4},  {offsetof(TSettings, WinTop), 4},
    {offsetof(TSettings, WinWidth), 4}, {offsetof(TSettings, WinHeight), 4},
    {offsetof(TSettings, X0), 8},       {offsetof(TSettings, Y0), 8},
};

std::vector<std::string> reports;
Sky smallSky, largeSky;
TSettings designedBounds{};
TSettings withoutFile{};  // the settings of a run without a file

// One row of black: the width alone decides which texel buffer and ceiling the
// program takes, and a short picture keeps each run fast.
Sky MakeSky(const std::string& name, int width, std::uint8_t maxFps) {
  std::filesystem::create_directory(FuzzDir() + "/" + name);
  WriteFile(FuzzDir() + "/" + name + "/Sky.bmp", Bmp24(width, 1, [](int, int) { return 0; }));
  return {name, FuzzDir() + "/" + name + "/", maxFps};
}

// The preferences panel's designed size, which no window is smaller than.
constexpr int kPanelWidth = 313;
constexpr int kPanelHeight = 217;

// Whether the desktop can show a window at the record's bounds: no larger than
// the desktop nor smaller than the panel, and meeting a monitor.
bool Showable(const TSettings& s) {
  if (s.WinWidth > Screen->DesktopWidth() || s.WinHeight > Screen->DesktopHeight()) return false;
  if (s.WinWidth < kPanelWidth || s.WinHeight < kPanelHeight) return false;
  const std::int64_t right = std::int64_t{s.WinLeft} + s.WinWidth;
  const std::int64_t bottom = std::int64_t{s.WinTop} + s.WinHeight;
  const auto monitors = Screen->MonitorBounds();
  return std::any_of(monitors.begin(), monitors.end(), [&](const TRect& m) {
    return s.WinLeft < m.Right && m.Left < right && s.WinTop < m.Bottom && m.Top < bottom;
  });
}

bool SameBounds(const TSettings& a, const TSettings& b) {
  return a.WinLeft == b.WinLeft && a.WinTop == b.WinTop && a.WinWidth == b.WinWidth &&
         a.WinHeight == b.WinHeight;
}

// The file's bytes are compared, NaNs and the sign of zero included.
bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
bool SameBytes(const TSettings& a, const TSettings& b) {
  return SettingsBytes(a) == SettingsBytes(b);
}

// What start-up made of a whole record `in`: the frame cleared, a frame rate in
// range, bounds the desktop can show and a centre the panel can set, each the
// record's own where it already was one; every other byte as it came.
void CheckKept(const TSettings& in, const TSettings& out, std::uint8_t maxFps) {
  TSettings rest = out;
  rest.FrPerSec = in.FrPerSec;
  rest.Border = in.Border;
  std::memcpy(reinterpret_cast<char*>(&rest) + kBoundsAt,
              reinterpret_cast<const char*>(&in) + kBoundsAt, kBoundsEnd - kBoundsAt);
  rest.X0 = in.X0;
  rest.Y0 = in.Y0;
  FUZZ_EXPECT(SameBytes(rest, in));

  FUZZ_EXPECT(out.Border == 0);

  if (in.FrPerSec < 1) {
    FUZZ_EXPECT(out.FrPerSec == 1);
  } else if (in.FrPerSec > maxFps) {
    FUZZ_EXPECT(out.FrPerSec == maxFps);
  } else {
    FUZZ_EXPECT(out.FrPerSec == in.FrPerSec);
  }

  FUZZ_EXPECT(Showable(out));
  if (Showable(in)) FUZZ_EXPECT(SameBounds(out, in));

  // Outside -1..1, or no number, the centre is the middle.
  for (const auto& [got, had] : {std::pair{out.X0, in.X0}, std::pair{out.Y0, in.Y0}}) {
    const bool settable = std::isfinite(had) && std::fabs(had) <= 1;
    FUZZ_EXPECT(SameBits(got, settable ? had : 0.0));
  }
}

std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void CheckApplied(const TForm1& form, const TSettings& cfg) {
  FUZZ_EXPECT(form.Timer1->Interval() == static_cast<unsigned>(1000.0 / cfg.FrPerSec));
  FUZZ_EXPECT(SameBits(form.DfiDeg, cfg.Dfi / 100.0));
  FUZZ_EXPECT(SameBits(form.XMax, form.YMax));
  FUZZ_EXPECT(std::isnan(form.XMax) || form.XMax >= 0);
  FUZZ_EXPECT(form.WindowState() == (cfg.FullScr != 0 ? wsMaximized : wsNormal));
  FUZZ_EXPECT(form.BorderStyle() == bsNone);
}

void CheckLogged(const std::string& log, double xmax) {
  const std::string line = "=====================================xmax " + NumStrFmt(5, 3, xmax);
  FUZZ_EXPECT(log.find(" : " + line + "\r\n") != std::string::npos);
}

// Start-up and shutdown on the record, and the file shutdown wrote.
void LoadAndSave(const Sky& sky, const std::uint8_t* data, std::size_t size) {
  const std::string file = sky.dir + kSettingsFileName;
  reports.clear();
  Application->SetExeName(sky.dir + "skyturn");
  Application->CreateForm(Form1);

  TSettings expected{};
  std::memcpy(&expected, data, std::min(size, kRecordSize));
  if (size < kRecordSize) {
    // Start-up stopped at the read: nothing was applied or cleared, and every
    // field the file did not give in full is as without a file.
    for (const auto& [at, bytes] : kFields) {
      if (at + bytes > size) {
        std::memcpy(reinterpret_cast<char*>(&expected) + at,
                    reinterpret_cast<const char*>(&withoutFile) + at, bytes);
      }
    }
    FUZZ_EXPECT(reports.size() == 1 && reports[0] == kShortFile);
    FUZZ_EXPECT(SameBytes(Form1->Cfg, expected));
    FUZZ_EXPECT(!Form1->Timer1->Enabled());
    std::memcpy(reinterpret_cast<char*>(&expected) + kBoundsAt,
                reinterpret_cast<const char*>(&designedBounds) + kBoundsAt, kBoundsEnd - kBoundsAt);
  } else {
    FUZZ_EXPECT(reports.empty());
    CheckKept(expected, Form1->Cfg, sky.maxFps);
    // Saved as it was applied.
    expected = Form1->Cfg;
    FUZZ_EXPECT(Form1->Timer1->Enabled());
    CheckApplied(*Form1, Form1->Cfg);
  }
  const double xmax = Form1->XMax;
  Application->DestroyForm(Form1);
  Form1 = nullptr;

  FUZZ_EXPECT(reports.size() == (size < kRecordSize ? 1u : 0u));
  if (size >= kRecordSize) CheckLogged(ReadAll(sky.dir + kLogFileName), xmax);
  const std::string saved = ReadAll(file);
  FUZZ_EXPECT(saved.size() == kRecordSize);
  FUZZ_EXPECT(saved == SettingsBytes(expected));
}

// Start-up on the record, then a right click opens the panel, whose fields take
// the loaded values and normalise them through their handlers.
void OpenPanel(const Sky& sky, const std::uint8_t* data) {
  WriteInput(sky.name + "/" + kSettingsFileName, data, kRecordSize);
  reports.clear();
  Application->SetExeName(sky.dir + "skyturn");
  Application->CreateForm(Form1);
  RunGuarded([] { Form1->FormMouseDown(mbRight, 0, 0, 0); });

  FUZZ_EXPECT(reports.empty());
  FUZZ_EXPECT(Form1->P->Visible());
  CheckApplied(*Form1, Form1->Cfg);
  FUZZ_EXPECT(Form1->Cfg.FrPerSec >= 1 && Form1->Cfg.FrPerSec <= sky.maxFps);
  Application->DestroyForm(Form1);
  Form1 = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Logic only: no window system is needed, and no OpenGL context can be made.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  Application->SetReporter(
      [](const std::string&, const std::string& text) { reports.push_back(text); });
  Application->Initialize();
  // Before the static objects Qt relies on go, as the program's own exit does.
  std::atexit([] { Application->Finalize(); });
  smallSky = MakeSky("small", 512, 40);
  largeSky = MakeSky("large", 1024, 20);
  const auto designed = std::make_unique<TForm1>();  // too large for the stack
  designedBounds.WinLeft = designed->Left();
  designedBounds.WinTop = designed->Top();
  designedBounds.WinWidth = designed->Width();
  designedBounds.WinHeight = designed->Height();
  withoutFile = designedBounds;
  withoutFile.FrPerSec = 5;
  withoutFile.Dfi = 5;
  withoutFile.FullScr = 1;
  return 0;
}

// The record is the first 48 bytes, as the program reads it; the first byte after
// it, when there is one, picks the large sky when odd.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Sky& sky = size > kRecordSize && (data[kRecordSize] & 1) ? largeSky : smallSky;
  WriteInput(sky.name + "/" + kSettingsFileName, data, size);
  LoadAndSave(sky, data, size);
  if (size >= kRecordSize) OpenPanel(sky, data);
  return 0;
}
