// Start-up, shutdown, and the gestures that end the program.
#include <cstdio>

#include "AboutText.h"
#include "Application.h"
#include "Cp1251.h"
#include "Form1.h"
#include "Log.h"
#include "SysUtils.h"

void TForm1::FormCreate() {
  ExeDir = ProgramDir(Application->ExeName(), '/');
  Places = ChooseFilePlaces(ExeDir);
  ReportFolders();
  P->SetVisible(false);
  AboutText = kAboutText;
  AboutPos = 1;
  lbOrvalk->SetCaption(std::string(kLogo));
  if (Places.LogDir) {
    OpenLog(*Places.LogDir);
  } else {
    OpenNoLog();
  }
  WriteLog("form create. настройка OGL"_cp1251);
  LoadSettings();
  // A host's window keeps the pointer the host gave it.
  if (!Hosted()) SetCursor(crNone);
  LoadSky();
  ApplySettings();
  WriteLog("form create. загружено, нач значения"_cp1251);
  SetUpRendering();
}

// Each once, and the run goes on without the file that would have been there.
void TForm1::ReportFolders() {
  for (const TRefusedFolder& refused : Places.Refused) {
    Application->ShowException(Exception(refused.OthersMayWrite
                                             ? "Others may write this folder; it is not used: "
                                             : "Another user owns this folder; it is not used: ",
                                         refused.Folder));
  }
  for (const AnsiString& note : Places.Notes) {
    std::fprintf(stderr, "%s: %s\n", Application->Title().c_str(), note.c_str());
  }
}

void TForm1::FormDestroy() {
  const auto next = [this](int step) {
    if (ShutdownSteps >= step) return false;
    ShutdownSteps = step;
    return true;
  };
  if (next(1)) WriteLog("form destroy. начало"_cp1251);
  if (next(2)) wglDeleteContext(hrc);
  if (next(3)) WriteLog("form destroy. все"_cp1251);
  if (next(4)) CloseLog();
  // The saved bounds are those of the program's own window; a run in a host's
  // window leaves the settings file as it found it.
  if (Hosted()) return;
  if (next(5)) SetCursor(crDefault);
  if (next(6) && WindowState() != wsMaximized && !BoundsUnapplied) CaptureBounds();
  if (next(7)) SaveSettings();
}

void TForm1::FormKeyPress(char&) { Close(); }

void TForm1::FormMouseDown(TMouseButton Button, TShiftState, int, int) {
  if (Button == mbLeft) {
    Close();
  } else {
    OpenPrefs();
  }
}
