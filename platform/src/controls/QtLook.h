// Colours and fonts of the program's controls in Qt's terms.
#pragma once

#include <QColor>
#include <QFont>

#include "Graphics.h"

QColor ToQColor(TColor color);
QFont ToQFont(const TFont& font);
