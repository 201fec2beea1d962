#include "QtLook.h"

#include <QPalette>
#include <QToolTip>

#include "Unicode.h"

QColor ToQColor(TColor color) {
  if (color == clInfoBk) return QToolTip::palette().color(QPalette::ToolTipBase);
  if (color == clWindowText) return Qt::black;
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

namespace {

// NOTE: "MS Sans Serif" has Arial's proportions; fontconfig knows metric-compatible
// faces for Arial, not for it, and would fall back to a much wider face.
void AddSubstitutions() {
  static const bool added = [] {
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                                QStringLiteral("Liberation Sans")});
    return true;
  }();
  (void)added;
}

}  // namespace

QFont ToQFont(const TFont& font) {
  AddSubstitutions();
  QFont f(ToQString(font.Name));
  // A negative height is the character height in pixels; a positive one includes
  // the internal leading, which is close enough to the point size here.
  if (font.Height < 0) {
    f.setPixelSize(-font.Height);
  } else if (font.Height > 0) {
    f.setPixelSize(font.Height);
  }
  f.setBold(font.Bold);
  if (font.Pitch == TFontPitch::Fixed) f.setFixedPitch(true);
  // Let fontconfig pick a metric-compatible face for names it does not have.
  f.setStyleHint(font.Pitch == TFontPitch::Fixed ? QFont::TypeWriter : QFont::SansSerif);
  return f;
}
