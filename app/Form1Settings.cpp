// The settings file, and turning the settings into the timer's period, the
// window's frame, state and bounds, and the size of the sky square.
#include <cmath>

#include "Files.h"
#include "Form1.h"
#include "Log.h"

namespace {

// Shorter periods than this are taken for a mistaken entry.
constexpr unsigned kMinTimerInterval = 20;
constexpr unsigned kFallbackTimerInterval = 150;
// The square reaches this share of the farthest corner's distance from the centre.
constexpr double kQuadReach = 0.83;

double Distance(double x, double y, double x0, double y0) {
  return std::sqrt((x - x0) * (x - x0) + (y - y0) * (y - y0));
}

}  // namespace

void TForm1::LoadSettings() {
  const AnsiString name = ExeDir + kSettingsFileName;
  if (FileExists(name)) {
    TFileOf<TSettings> file(name);
    file.Reset();
    file.Read(Cfg);
    file.Close();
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

void TForm1::SaveSettings() {
  TFileOf<TSettings> file(ExeDir + kSettingsFileName);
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

void TForm1::ApplySettings() {
  if (Cfg.FrPerSec != 0) Timer1->SetInterval(static_cast<unsigned>(1000.0 / Cfg.FrPerSec));
  if (Timer1->Interval() < kMinTimerInterval) Timer1->SetInterval(kFallbackTimerInterval);
  DfiDeg = Cfg.Dfi / 100.0;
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
  }
  // The corners of the whole -1..1 square, not only of the part the window shows.
  // With the reach below 1 the window's corners still show black at some angles.
  const double r =
      kQuadReach * MaxFloat(MaxFloat(MaxFloat(Distance(-1, -1, Cfg.X0, Cfg.Y0),
                                              Distance(1, 1, Cfg.X0, Cfg.Y0)),
                                     Distance(1, -1, Cfg.X0, Cfg.Y0)),
                            Distance(-1, 1, Cfg.X0, Cfg.Y0));
  XMax = r;
  WriteLog("=====================================xmax " + NumStrFmt(5, 3, r));
  YMax = XMax;
}
