// The main window: all of the program's state, and its behaviour as event
// handlers. The handlers live in files by concern: Form1Shell.cpp (start-up,
// shutdown and input), Form1Settings.cpp, Form1Sky.cpp (the picture and its
// frames), Form1Prefs.cpp (the preferences panel); Form1Design.cpp is the form
// description.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "Bitmap.h"
#include "CheckBox.h"
#include "FilePlaces.h"
#include "Form.h"
#include "GLBinding.h"
#include "Label.h"
#include "Panel.h"
#include "Settings.h"
#include "SpinEdit.h"
#include "Timer.h"
#include "Util/Util.h"

class TForm1 : public TForm {
 public:
  TForm1();

  // The controls, made and owned by their parents: P by the form, the rest by P.
  TPanel* P;
  TLabel* lbOrvalk;
  TLabel* Label5;
  TLabel* Label1;
  TSpinEdit* spFrPerSec;
  TLabel* Label3;
  TSpinEdit* spDfi;
  TLabel* Label2;
  TSpinEdit* spX0;
  TLabel* Label4;
  TSpinEdit* spY0;
  TCheckBox* FullScreen;
  TCheckBox* chBorder;
  TLabel* lbClosePrefs;
  TLabel* lbAbout;
  std::unique_ptr<TTimer> Timer1;  // render timer
  std::unique_ptr<TTimer> Timer2;  // marquee timer

  // Start-up, shutdown and input.
  void FormCreate();
  void FormDestroy();
  void FormKeyPress(char& Key);
  void FormMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);

  // The sky and its frames.
  void FormPaint();
  void Timer1Timer();

  // The preferences panel.
  void FormResize();
  void Timer2Timer();
  void spFrPerSecChange();
  void spDfiChange();
  void spX0Change();
  void spY0Change();
  void FullScreenClick();
  void chBorderClick();
  void lbClosePrefsClick();

  HGLRC hrc = nullptr;
  std::unique_ptr<TBitmap> SkyBmp = std::make_unique<TBitmap>();
  AnsiString ExeDir;
  TFilePlaces Places;  // the folders of the picture, the settings and the log
  std::uint8_t Tex512[512 * 512 * 3]{};
  std::uint8_t Tex1024[1024 * 1024 * 3]{};
  double Fi = 0;      // accumulated rotation, degrees
  double DfiDeg = 0;  // rotation step per frame, degrees
  double XMax = 0;    // half-size of the sky square, view units
  double YMax = 0;
  double HalfX = 0;  // the half-size the frame being drawn uses
  double HalfY = 0;
  TSettings Cfg{};
  std::string_view AboutText;
  std::uint16_t AboutPos = 0;  // 1-based start of the marquee
  // The bounds read from the settings file have not reached the window yet; a
  // start-up stopped before that must not save the designed bounds over them.
  bool BoundsUnapplied = false;
  // The settings file could not be read, or may not be written: it is left as it is.
  bool SettingsKept = false;
  // The steps of the shutdown taken so far: one the display's going cut short
  // runs again, and goes on after the step it was in.
  int ShutdownSteps = 0;

 private:
  void ReportFolders();
  void LoadSettings();
  void ReadSettings(const AnsiString& name);
  void DefaultSettings(std::size_t given);
  void SaveSettings();
  void KeepBoundsOnScreen();
  void CaptureBounds();
  void ApplySettings();
  void ApplyWindowSettings();
  double SquareHalfSize();
  void SizeSquare();
  void LoadSky();
  void SetUpRendering();
  void WritePixelFormatReport(int pixelFormat, const PIXELFORMATDESCRIPTOR& pfd);
  void OpenPrefs();
  void ReleaseTexels();

  bool TexelsReleased = false;
};

extern TForm1* Form1;
