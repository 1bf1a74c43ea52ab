// The window system's keys to the game's key ids (client/keys.h).
#pragma once

#include <SDL.h>

// The game's key id of a key event's symbol and position, or KEY_UNKNOWN
// for a key the game has no id for. The console key is the one left of 1
// by position, whatever the layout prints on it.
int keymap_fromSdl(const SDL_Keysym &keysym);
// The SDL key symbol of a game key id, or SDLK_UNKNOWN.
SDL_Keycode keymap_toSdl(int key);
