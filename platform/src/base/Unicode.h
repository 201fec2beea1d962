// Conversions between the program's windows-1251 text and Qt's Unicode strings.
// Only the platform layer crosses this boundary.
#pragma once

#include <QString>
#include <string>
#include <string_view>

QString ToQString(std::string_view text);
// Characters outside windows-1251 become '?'.
std::string FromQString(const QString& text);
// A file name as the user knows it: the system's decoding of its bytes.
QString ShownFileName(std::string_view name);
