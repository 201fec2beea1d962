/*
 * Converts between bytes and Unicode one character at a time through cp1251, while file names take
 * Qt's own decoding instead.
 */
#include "Unicode.h"

#include <QFile>
#include <QList>

#include "Cp1251.h"

QString ToQString(std::string_view text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  for (const char c : text) out.append(QChar(cp1251::ToUnicode(static_cast<unsigned char>(c))));
  return out;
}

std::string FromQString(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  // Going by whole code points makes a surrogate pair give one byte, not two.
  for (const char32_t cp : text.toUcs4()) {
    const int byte = cp1251::FromUnicode(cp);
    out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return out;
}

QString ShownFileName(std::string_view name) {
  return QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}
