// What a key press types, for the form's key handler: one windows-1251 character,
// or nothing.
#pragma once

class QKeyEvent;

// The character a key press produces, if any. Tab moves the focus and Delete edits;
// neither is a character, and neither is anything typed with Alt.
bool CharacterOf(const QKeyEvent* event, char& key);
