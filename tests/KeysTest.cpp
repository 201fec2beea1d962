// What a key press types: the character of its text in windows-1251, a control
// character with Ctrl and a letter, and nothing for Tab, Delete, Alt or a key
// that types no text.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <optional>

#include "Keys.h"

namespace {

struct KeyCase {
  const char* what;
  int key;
  Qt::KeyboardModifiers modifiers;
  QString text;
  std::optional<char> typed;
};

TEST(CharacterOf, IsTheCharacterAKeyTypesIfAny) {
  // Qt names a Russian letter's key by its capital's code (0x042F for я).
  const KeyCase cases[] = {
      {"a letter", Qt::Key_A, Qt::NoModifier, "a", 'a'},
      {"a capital", Qt::Key_A, Qt::ShiftModifier, "A", 'A'},
      {"a digit", Qt::Key_1, Qt::NoModifier, "1", '1'},
      {"a Russian letter", 0x042F, Qt::NoModifier, QString::fromUtf8("я"), '\xFF'},
      {"a letter outside windows-1251", Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("ł"),
       '?'},
      {"the first of two characters", Qt::Key_unknown, Qt::NoModifier, "qz", 'q'},
      {"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", '\x1b'},
      {"Enter", Qt::Key_Return, Qt::NoModifier, "\r", '\r'},
      {"Space", Qt::Key_Space, Qt::NoModifier, " ", ' '},
      {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", '\b'},
      {"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", std::nullopt},
      {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "\t", std::nullopt},
      {"Delete", Qt::Key_Delete, Qt::NoModifier, "\x7f", std::nullopt},
      {"Alt and a letter", Qt::Key_Q, Qt::AltModifier, "q", std::nullopt},
      {"the Windows key and a letter", Qt::Key_Q, Qt::MetaModifier, "q", std::nullopt},
      {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, "\x01", '\x01'},
      {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, "\x1a", '\x1a'},
      {"Ctrl+C on a layout that gives it no text", Qt::Key_C, Qt::ControlModifier, "", '\x03'},
      {"Ctrl+Shift+Q", Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, "\x11", '\x11'},
      {"Ctrl and a digit", Qt::Key_1, Qt::ControlModifier, "1", std::nullopt},
      {"Ctrl alone", Qt::Key_Control, Qt::ControlModifier, "", std::nullopt},
      {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, "", std::nullopt},
      {"an arrow", Qt::Key_Left, Qt::NoModifier, "", std::nullopt},
  };
  // A key event names Qt's keyboard device, which it makes on first use and hands
  // to the application to destroy: without one it would be left at exit.
  int argc = 1;
  char name[] = "KeysTest";
  char* argv[] = {name, nullptr};
  const QCoreApplication application(argc, argv);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
    char typed = 0;
    const bool types = CharacterOf(&event, typed);
    EXPECT_EQ(types ? std::optional<char>(typed) : std::nullopt, c.typed);
  }
}

}  // namespace
