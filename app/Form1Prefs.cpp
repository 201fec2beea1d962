// The preferences panel: opening and closing it, its fields' handlers, the
// marquee, and keeping it centred.
#include "Form1.h"
#include "Log.h"

namespace {

constexpr std::size_t kMarqueeWidth = 58;

// A field's entry, made to fit: its minimum (what a non-number reads as) counts as
// 0, then the value is clamped to lowest..highest.
std::int32_t Normalised(const TSpinEdit& field, std::int32_t lowest, std::int32_t highest) {
  const std::int32_t v = field.Value();
  std::int32_t a = IfInt(v == field.MinValue(), 0, v);
  a = MaxInt32(a, lowest);
  return MinInt32(a, highest);
}

}  // namespace

void TForm1::OpenPrefs() {
  P->SetVisible(true);
  spFrPerSec->SetValue(Cfg.FrPerSec);
  spDfi->SetValue(Cfg.Dfi);
  spX0->SetValue(Round(spX0->MaxValue() * Cfg.X0));
  spY0->SetValue(Round(spY0->MaxValue() * Cfg.Y0));
  FullScreen->SetChecked(Cfg.FullScr != 0);
  chBorder->SetChecked(BorderStyle() != bsNone);
  SetCursor(crDefault);
  Timer2->SetEnabled(true);
}

void TForm1::lbClosePrefsClick() {
  P->SetVisible(false);
  SetCursor(crNone);
  Timer2->SetEnabled(false);
}

void TForm1::FormResize() {
  P->SetLeft((ClientWidth() - P->Width()) / 2);
  P->SetTop((ClientHeight() - P->Height()) / 2);
}

// The lower clamp is the field's own minimum, so -4..-1 pass and are stored as
// the bytes 252..255.
void TForm1::spFrPerSecChange() {
  spFrPerSec->SetValue(Normalised(*spFrPerSec, spFrPerSec->MinValue(), spFrPerSec->MaxValue()));
  Cfg.FrPerSec = static_cast<std::uint8_t>(spFrPerSec->Value());
  ApplySettings();
}

void TForm1::spDfiChange() {
  // Only an entry below twice the minimum (-9010) is dropped to 0 before the
  // clamp; from there up to -4501 it is clamped to -4500, but for the minimum
  // itself, which reads as 0.
  if (spDfi->Value() < 2 * spDfi->MinValue()) spDfi->SetValue(0);
  spDfi->SetValue(Normalised(*spDfi, -spDfi->MaxValue(), spDfi->MaxValue()));
  Cfg.Dfi = spDfi->Value();
  ApplySettings();
}

void TForm1::spX0Change() {
  spX0->SetValue(Normalised(*spX0, -spX0->MaxValue(), spX0->MaxValue()));
  Cfg.X0 = static_cast<double>(spX0->Value()) / spX0->MaxValue();
  WriteLog("===================================================x0  " + NumStrFmt(5, 3, Cfg.X0));
  ApplySettings();
}

void TForm1::spY0Change() {
  spY0->SetValue(Normalised(*spY0, -spY0->MaxValue(), spY0->MaxValue()));
  Cfg.Y0 = static_cast<double>(spY0->Value()) / spY0->MaxValue();
  // Unlike spX0Change, the field's own value is logged too, before the centre.
  WriteLog("===================================================y0  " +
           NumStrFmt(5, 3, spY0->Value()));
  WriteLog("===================================================y0  " + NumStrFmt(5, 3, Cfg.Y0));
  ApplySettings();
}

void TForm1::FullScreenClick() {
  Cfg.FullScr = FullScreen->Checked();
  if (FullScreen->Checked()) {
    Cfg.Border = 0;
    chBorder->SetChecked(false);
    chBorder->SetEnabled(false);
  } else {
    chBorder->SetEnabled(true);
  }
  ApplySettings();
}

void TForm1::chBorderClick() {
  Cfg.Border = chBorder->Checked();
  if (WindowState() != wsMaximized) CaptureBounds();
  ApplySettings();
}

void TForm1::Timer2Timer() {
  lbAbout->SetCaption(std::string(AboutText.substr(AboutPos - 1, kMarqueeWidth)));
  ++AboutPos;
  if (AboutText.size() < AboutPos) AboutPos = 1;
}
