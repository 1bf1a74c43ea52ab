// The line editor shared by the console, the chat line and the menus' edit
// fields: one key press adds, or removes, at most one character.
#pragma once

// Applies key (a key id, client/keys.h) to text of *length characters, at
// most maxLength; Backspace removes the last one. With allowText 0 only
// digits are taken (numeric fields).
void misc_keyboardInput(int key, char *text, int *length, int maxLength, bool allowText);
