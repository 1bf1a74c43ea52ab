// Window, keyboard and mouse events: the held-key table and their routing.
#pragma once

#include <SDL.h>

#include "platform/input_state.h"

// The one receiver of a key press.
enum InputReceiver {
    INPUT_TO_CONSOLE_SWAP = 0,  // the console key opens or closes the console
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
// Starts the game controller support once (the controllers plugged in then
// and later arrive as events); 0, or 1 when it cannot start (the game runs
// without controllers).
int input_openControllers();
// How many controllers are open now.
int input_controllerCount();
// Drains the event queue: 0 when it is empty, 1 at a quit event (the rest
// of the queue stays). Then takes or releases the pointer as the game needs.
int input_processEvents();
// Events handled so far (wraps): the main loop redraws a menu when it grows.
int input_eventCount();
// The pointer belongs to the game (relative motion moves the camera) only
// in a game, with the console closed and the window focused; anywhere else
// it is the system's. Applies that now; 1 when the game holds the pointer.
int input_updatePointer();
