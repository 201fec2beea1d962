// The form description: the main window's designed properties, its controls and
// the events bound to them.
#include "Cp1251.h"
#include "Form1.h"

TForm1* Form1 = nullptr;

namespace {

const TFont kMoneyGreen{.Color = clMoneyGreen};
const TFont kMoneyGreenBold{.Color = clMoneyGreen, .Bold = true};

TLabel& MakeLabel(TWinControl& parent, int left, int top, int width, int height,
                  const std::string& caption, const TFont& font) {
  TLabel& label = parent.Make<TLabel>();
  label.SetBounds(left, top, width, height);
  label.SetCaption(caption);
  label.SetFont(font);
  label.SetColor(clBlack);
  return label;
}

// Left edge and size are fixed so that the fields line up in one column. The minimum doubles as
// the mark of a non-number, which the change handlers read as 0.
TSpinEdit& MakeSpinEdit(TWinControl& parent, int top, int value, int min, int max, int tabOrder) {
  TSpinEdit& spin = parent.Make<TSpinEdit>();
  spin.SetBounds(224, top, 65, 22);
  spin.SetFont(kMoneyGreenBold);
  spin.SetColor(clBlack);
  spin.SetMinValue(min);
  spin.SetMaxValue(max);
  spin.SetValue(value);
  spin.SetTabOrder(tabOrder);
  return spin;
}

TCheckBox& MakeCheckBox(TWinControl& parent, int top, const std::string& caption, int tabOrder) {
  TCheckBox& box = parent.Make<TCheckBox>();
  box.SetBounds(8, top, 257, 17);
  box.SetCaption(caption);
  box.SetFont(kMoneyGreen);
  box.SetColor(clBlack);
  box.SetTabOrder(tabOrder);
  return box;
}

}  // namespace

TForm1::TForm1() : Timer1(std::make_unique<TTimer>()), Timer2(std::make_unique<TTimer>()) {
  SetCaption("Form1");
  // These bounds are also the fallback: DefaultSettings reads them back for a run without a
  // settings file, and KeepBoundsOnScreen when the saved window would lie off every monitor.
  SetLeft(386);
  SetTop(269);
  SetClientWidth(600);
  SetClientHeight(400);
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  SetColor(clBlack);
  SetAlphaBlend(true);
  // Starts fully transparent. FormPaint adds 1 for each frame it draws, so at 5 frames a second
  // the fade to 255 takes about 51 seconds.
  SetAlphaBlendValue(0);
  SetFont(TFont{});

  P = &Make<TPanel>();
  // Only the size lasts: FormResize centres the panel, which in a 600 by 400 client area puts it
  // at 143, 91.
  P->SetBounds(248, 64, 313, 217);
  P->SetColor(clBlack);
  P->SetCaption("P");
  // The panel is the way to every setting: no window may be too small to show it.
  SetMinClientSize(P->Width(), P->Height());

  lbOrvalk = &MakeLabel(*P, 8, 1, 257, 49, "", {.Name = "Arial", .Height = -8, .Color = clInfoBk});
  lbOrvalk->SetWordWrap(true);
  // 2.05 on purpose: the panel keeps its own number beside the about text's 2.06.
  Label5 = &MakeLabel(*P, 264, 8, 45, 17, "v 2.05",
                      {.Color = clMoneyGreen, .Bold = true, .Pitch = TFontPitch::Variable});
  Label1 = &MakeLabel(*P, 8, 48, 209, 13, "Кадров в секунду"_cp1251, kMoneyGreen);
  // The maximum of 100 holds only until LoadSky lowers it to 40 or 20, depending on the picture's
  // size.
  spFrPerSec = &MakeSpinEdit(*P, 48, 1, -5, 100, 1);
  Label3 =
      &MakeLabel(*P, 8, 72, 209, 13, "Угол поворота (в сотых долях градуса)"_cp1251, kMoneyGreen);
  // In hundredths of a degree, so 4500 is 45 degrees a frame. The minimum lies beyond the -4500
  // that spDfiChange clamps to, which keeps it free as the mark.
  spDfi = &MakeSpinEdit(*P, 72, 1, -4505, 4500, 2);
  Label2 =
      &MakeLabel(*P, 8, 96, 209, 13, "Х центра вращения (0 - центр экрана)"_cp1251, kMoneyGreen);
  // Tenths of the way from the centre to the edge: spX0Change divides by the maximum, so 5 is
  // stored as 0.5. Changing the maximum therefore changes the scale as well as the limit.
  spX0 = &MakeSpinEdit(*P, 96, 0, -15, 10, 4);
  spX0->SetMaxLength(2);
  Label4 =
      &MakeLabel(*P, 8, 120, 209, 13, "Y центра вращения (0 - центр экрана)"_cp1251, kMoneyGreen);
  spY0 = &MakeSpinEdit(*P, 120, 0, -15, 10, 5);
  spY0->SetMaxLength(2);
  // Tab order differs from the order on the panel: this box comes first, then rate and angle, then
  // the frame box, then the two centre fields.
  FullScreen = &MakeCheckBox(*P, 146, "Во весь экран"_cp1251, 0);
  chBorder = &MakeCheckBox(*P, 162, "Рамка окна"_cp1251, 3);
  lbClosePrefs = &MakeLabel(*P, 256, 184, 49, 17, "     OK", kMoneyGreenBold);
  lbAbout = &MakeLabel(*P, 1, 202, 311, 14, "lbAbout", {.Color = clInfoBk});

  // Must stay off until SetUpRendering has made the context and texture: FormPaint draws nothing
  // while this timer is disabled.
  Timer1->SetEnabled(false);
  Timer1->SetInterval(100);
  Timer2->SetEnabled(false);
  // The marquee moves one character a tick, so the 498 characters of the about text take about 50
  // seconds to go round.
  Timer2->SetInterval(100);

  // Handlers are bound last, so setting the designed values above cannot reach the change
  // handlers, which would write those values into Cfg and apply them.
  OnCreate = [this] { FormCreate(); };
  OnDestroy = [this] { FormDestroy(); };
  OnKeyPress = [this](char& key) { FormKeyPress(key); };
  OnMouseDown = [this](TMouseButton b, TShiftState s, int x, int y) { FormMouseDown(b, s, x, y); };
  OnPaint = [this] { FormPaint(); };
  OnResize = [this] { FormResize(); };
  Timer1->OnTimer = [this] { Timer1Timer(); };
  Timer2->OnTimer = [this] { Timer2Timer(); };
  spFrPerSec->OnChange = [this] { spFrPerSecChange(); };
  spDfi->OnChange = [this] { spDfiChange(); };
  spX0->OnChange = [this] { spX0Change(); };
  spY0->OnChange = [this] { spY0Change(); };
  FullScreen->OnClick = [this] { FullScreenClick(); };
  chBorder->OnClick = [this] { chBorderClick(); };
  lbClosePrefs->OnClick = [this] { lbClosePrefsClick(); };
}
