// The settings file, and turning the settings into the timer's period, the
// window's frame, state and bounds, and the size of the sky square.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Files.h"
#include "Form1.h"
#include "Log.h"
#include "Screen.h"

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
  const AnsiString name = Places.SettingsDir + kSettingsFileName;
  if (FileExists(name)) {
    TFileOf<TSettings> file(name);
    file.Reset();
    file.Read(Cfg);
    file.Close();
    KeepBoundsOnScreen();
    Cfg.X0 = CentreInReach(Cfg.X0);
    Cfg.Y0 = CentreInReach(Cfg.Y0);
    BoundsUnapplied = true;
  } else {
    Cfg.FullScr = 1;
    Cfg.FrPerSec = 5;
    Cfg.Dfi = 5;
    Cfg.WinLeft = Left();
    Cfg.WinTop = Top();
    Cfg.WinWidth = Width();
    Cfg.WinHeight = Height();
    Cfg.X0 = 0.0;
    Cfg.Y0 = 0.0;
  }
  // A frame chosen in an earlier run is not restored.
  Cfg.Border = 0;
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
  TFileOf<TSettings> file(Places.SettingsDir + kSettingsFileName);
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
  // The corners of the whole -1..1 square, not only of the part the window shows.
  // With the reach below 1 the window's corners still show black at some angles.
  const double r =
      kQuadReach *
      MaxFloat(MaxFloat(MaxFloat(Distance(-1, -1, Cfg.X0, Cfg.Y0), Distance(1, 1, Cfg.X0, Cfg.Y0)),
                        Distance(1, -1, Cfg.X0, Cfg.Y0)),
               Distance(-1, 1, Cfg.X0, Cfg.Y0));
  XMax = r;
  WriteLog("=====================================xmax " + NumStrFmt(5, 3, r));
  YMax = XMax;
}
