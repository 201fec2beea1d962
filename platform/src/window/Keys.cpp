#include "Keys.h"

#include <QKeyEvent>

#include "Unicode.h"

bool CharacterOf(const QKeyEvent* event, char& key) {
  const auto modifiers = event->modifiers();
  if (modifiers & (Qt::AltModifier | Qt::MetaModifier)) return false;
  if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab ||
      event->key() == Qt::Key_Delete) {
    return false;
  }
  // With Ctrl only a letter makes a character, a control character; some keyboard
  // layouts give it no text.
  if (modifiers & Qt::ControlModifier) {
    if (event->key() < Qt::Key_A || event->key() > Qt::Key_Z) return false;
    key = static_cast<char>(event->key() - Qt::Key_A + 1);
    return true;
  }
  const QString text = event->text();
  if (text.isEmpty()) return false;
  key = FromQString(text.left(1))[0];
  return true;
}
