// Window, keyboard and mouse events: the held-key table and their routing.
#pragma once

#include <SDL/SDL_events.h>

#define INPUT_KEYS 323

extern unsigned char input_keys[INPUT_KEYS];
extern float input_mouse[2];

// Mouse pixels to input_mouse units.
#define INPUT_SENSIVITY 0.8f

// The one receiver of a key press.
enum InputReceiver {
    INPUT_TO_CONSOLE_SWAP = 0,  // the backquote opens or closes the console
    INPUT_TO_CONSOLE = 1,
    INPUT_TO_MENUS = 2,
    INPUT_TO_CHAT = 3,
    INPUT_TO_CLIENT = 4
};

// Which receiver gets key k now (from console_active, ui_clientRunning,
// console_chatterActive).
int input_route(int key);
// Handles one event; returns 1 for the window's quit event, else 0.
int input_handleEvent(const SDL_Event *event);
// The Shift/Ctrl/Alt state to read for a key press: that of the press being
// handled (SDL has already applied every queued event to its own state, so a
// quick Shift release would otherwise be seen too early), else SDL's current one.
int input_keyMod();
// Drains the event queue: 0 when it is empty, 1 at a quit event (the rest
// of the queue stays).
int input_processEvents();
