// The held-key table and the pointer's place, as the event handling
// (shell/input.cpp) leaves them for the drawers and the menus.
#pragma once

#include "client/keys.h"

#define INPUT_KEYS KEY_HELD_COUNT

extern unsigned char input_keys[INPUT_KEYS];
extern float input_mouse[2];

// Mouse pixels to input_mouse units (the camera in a game).
#define INPUT_SENSIVITY 0.8f

// Whether held keys repeat their presses: on for typing (menus, console,
// chat line), off in a game, where a held key is a state.
void input_keyRepeat(int on);
bool input_keysRepeat();
