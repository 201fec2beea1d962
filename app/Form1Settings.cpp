// The settings file, and turning the settings into the timer's period, the
// window's frame, state and bounds, and the size of the sky square.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Files.h"
#include "Form1.h"
#include "Log.h"
#include "Screen.h"
#include "SysUtils.h"
#include "UserDirs.h"

namespace {

// Shorter periods than this are taken for a mistaken entry.
constexpr unsigned kMinTimerInterval = 20;
constexpr unsigned kFallbackTimerInterval = 150;
// The square reaches this share of the farthest corner's distance from the centre.
constexpr double kQuadReach = 0.83;

double Distance(double x, double y, double x0, double y0) {
  return std::sqrt((x - x0) * (x - x0) + (y - y0) * (y - y0));
}

// Where an edge at `from` that goes on for `size` pixels ends, kept within int.
int Reach(std::int32_t from, std::int32_t size) {
  const std::int64_t end = std::int64_t{from} + size;
  return static_cast<int>(std::clamp<std::int64_t>(end, INT32_MIN, INT32_MAX));
}

// A centre the panel could not have set draws nothing and breaks the panel.
double CentreInReach(double at) { return std::isfinite(at) && std::fabs(at) <= 1 ? at : 0.0; }

}  // namespace

void TForm1::LoadSettings() {
  if (Places.SettingsDir && FileExists(*Places.SettingsDir + kSettingsFileName)) {
    ReadSettings(*Places.SettingsDir + kSettingsFileName);
  } else {
    DefaultSettings(0);
  }
  // A frame chosen in an earlier run is not restored.
  Cfg.Border = 0;
}

void TForm1::ReadSettings(const AnsiString& name) {
  // Writing back a file that could not be read would lose it; one that may not be
  // written was locked by its user.
  SettingsKept = true;
  TFileOf<TSettings> file(name);
  file.Reset();
  SettingsKept = !FileWritable(name);
  try {
    file.Read(Cfg);
  } catch (const EInOutError& error) {
    // What is saved at the end then starts the next run as one without a file.
    if (error.ErrorCode == io_result::kReadBeyondEnd) DefaultSettings(file.LastReadSize());
    throw;
  }
  file.Close();
  KeepBoundsOnScreen();
  Cfg.X0 = CentreInReach(Cfg.X0);
  Cfg.Y0 = CentreInReach(Cfg.Y0);
  BoundsUnapplied = true;
}

// The settings of a run without a file, for every field not wholly within the
// first `given` bytes of the record; the reserved bytes stay as they are.
void TForm1::DefaultSettings(std::size_t given) {
  const auto missing = [given](std::size_t offset, std::size_t size) {
    return offset + size > given;
  };
  if (missing(offsetof(TSettings, FrPerSec), sizeof Cfg.FrPerSec)) Cfg.FrPerSec = 5;
  if (missing(offsetof(TSettings, Dfi), sizeof Cfg.Dfi)) Cfg.Dfi = 5;
  if (missing(offsetof(TSettings, FullScr), sizeof Cfg.FullScr)) Cfg.FullScr = 1;
  if (missing(offsetof(TSettings, Border), sizeof Cfg.Border)) Cfg.Border = 0;
  if (missing(offsetof(TSettings, WinLeft), sizeof Cfg.WinLeft)) Cfg.WinLeft = Left();
  if (missing(offsetof(TSettings, WinTop), sizeof Cfg.WinTop)) Cfg.WinTop = Top();
  if (missing(offsetof(TSettings, WinWidth), sizeof Cfg.WinWidth)) Cfg.WinWidth = Width();
  if (missing(offsetof(TSettings, WinHeight), sizeof Cfg.WinHeight)) Cfg.WinHeight = Height();
  if (missing(offsetof(TSettings, X0), sizeof Cfg.X0)) Cfg.X0 = 0.0;
  if (missing(offsetof(TSettings, Y0), sizeof Cfg.Y0)) Cfg.Y0 = 0.0;
}

// A window larger than the desktop costs memory in proportion and, past what GL
// can draw, the whole start-up; one wholly off every monitor cannot be seen; one
// smaller than the panel clips it, out of reach of its check boxes and OK.
void TForm1::KeepBoundsOnScreen() {
  Cfg.WinWidth = MaxInt32(MinInt32(Cfg.WinWidth, Screen->DesktopWidth()), P->Width());
  Cfg.WinHeight = MaxInt32(MinInt32(Cfg.WinHeight, Screen->DesktopHeight()), P->Height());
  const TRect window{Cfg.WinLeft, Cfg.WinTop, Reach(Cfg.WinLeft, Cfg.WinWidth),
                     Reach(Cfg.WinTop, Cfg.WinHeight)};
  for (const TRect& monitor : Screen->MonitorBounds()) {
    if (window.Overlaps(monitor)) return;
  }
  Cfg.WinLeft = Left();
  Cfg.WinTop = Top();
  Cfg.WinWidth = Width();
  Cfg.WinHeight = Height();
}

void TForm1::SaveSettings() {
  if (!Places.SettingsDir || SettingsKept) return;
  TFileOf<TSettings> file(*Places.SettingsDir + kSettingsFileName);
  file.Rewrite();
  file.Write(Cfg);
  file.Close();
}

void TForm1::CaptureBounds() {
  Cfg.WinLeft = Left();
  Cfg.WinTop = Top();
  Cfg.WinWidth = Width();
  Cfg.WinHeight = Height();
}

void TForm1::ApplyWindowSettings() {
  SetBorderStyle(Cfg.Border != 0 ? bsSizeable : bsNone);
  if (Cfg.FullScr != 0) {
    SetWindowState(wsMaximized);
    SetBorderStyle(bsNone);
  } else {
    SetWindowState(wsNormal);
    SetLeft(Cfg.WinLeft);
    SetTop(Cfg.WinTop);
    SetWidth(Cfg.WinWidth);
    SetHeight(Cfg.WinHeight);
    BoundsUnapplied = false;
  }
}

void TForm1::ApplySettings() {
  if (Cfg.FrPerSec != 0) Timer1->SetInterval(static_cast<unsigned>(1000.0 / Cfg.FrPerSec));
  if (Timer1->Interval() < kMinTimerInterval) Timer1->SetInterval(kFallbackTimerInterval);
  DfiDeg = Cfg.Dfi / 100.0;
  // A host's window keeps the frame, state and bounds the host gave it.
  if (!Hosted()) ApplyWindowSettings();
  SizeSquare();
}

// The square turns about the centre, so it covers the disc as wide as its
// half-size there and no more. The share of the -1..1 square's farthest corner
// falls short of the corners a window of 4:3 or 5:4 shows, or any window once the
// centre moves: the square then reaches the farthest shown corner, on every
// surface the frame is shown on.
double TForm1::SquareHalfSize() {
  const double x0 = Cfg.X0;
  const double y0 = Cfg.Y0;
  const auto farthestCorner = [&](double x, double y) {
    return MaxFloat(MaxFloat(MaxFloat(Distance(-x, -y, x0, y0), Distance(x, y, x0, y0)),
                             Distance(x, -y, x0, y0)),
                    Distance(-x, y, x0, y0));
  };
  double r = kQuadReach * farthestCorner(1, 1);
  for (const TSize& size : DrawingSizes()) {
    const int side = std::max(size.Width, size.Height);
    if (side <= 0) continue;
    // Each surface shows -1..1 along its longer side.
    r = MaxFloat(r, farthestCorner(static_cast<double>(size.Width) / side,
                                   static_cast<double>(size.Height) / side));
  }
  return r;
}

void TForm1::SizeSquare() {
  const double r = SquareHalfSize();
  XMax = r;
  WriteLog("=====================================xmax " + NumStrFmt(5, 3, r));
  YMax = XMax;
}
