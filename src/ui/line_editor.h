// The line editor shared by the console, the chat line and the menus' edit
// fields: a key press removes at most one character, typed text adds what
// the player's keyboard layout made of the keys.
#pragma once

// Applies key (a key id, client/keys.h) to text of *length bytes:
// Backspace removes the last character (all the bytes of a multi-byte
// letter); every other key changes nothing (the characters come as typed
// text).
void misc_keyboardInput(int key, char *text, int *length, int maxLength, bool allowText);
// Adds the characters of typed text (UTF-8) to text of *length bytes: at
// most maxLength characters in all, and never more than maxBytes bytes (the
// buffers and the wire's lines hold 80), so a letter that does not fit
// whole is not added. Control characters and bad sequences are dropped.
// With allowText 0 only digits are taken (numeric fields). Returns how many
// characters were added.
int misc_textInput(const char *typed, char *text, int *length, int maxLength, bool allowText, int maxBytes = 80);
