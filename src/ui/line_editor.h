// The line editor shared by the console, the chat line and the menus' edit
// fields: a key press removes at most one character, typed text adds what
// the player's keyboard layout made of the keys.
#pragma once

// Applies key (a key id, client/keys.h) to text of *length characters:
// Backspace removes the last one; every other key changes nothing (the
// characters come as typed text).
void misc_keyboardInput(int key, char *text, int *length, int maxLength, bool allowText);
// Adds the characters of typed text (UTF-8) to text of *length characters,
// at most maxLength. Only printable ASCII, what the font can draw, is kept;
// every other character is dropped. With allowText 0 only digits are taken
// (numeric fields). Returns how many characters were added.
int misc_textInput(const char *typed, char *text, int *length, int maxLength, bool allowText);
