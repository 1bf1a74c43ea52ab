// Window, keyboard, mouse and controller events (SDL's): the held-key
// table under the game's key ids, the controllers, the pointer's capture.
// What an event means to the game (the console, the menus, the chat line,
// the camera) is the receivers' to say; the shell sets them.
#pragma once

#include <SDL.h>

#include "platform/input_state.h"

struct InputReceivers {
    // A key id pressed (a controller's buttons and stick too), already held
    // in input_keys.
    void (*keyDown)(int key);
    // A key the window took for itself (Alt+Enter, F11): held by nobody,
    // it types nowhere.
    void (*windowKey)();
    // Text the keyboard typed.
    void (*text)(const char *typed);
    // The pointer at (x, y) of the window (the units of video_windowSize),
    // moved by (dx, dy): relative motion while the game holds it.
    void (*motion)(int x, int y, int dx, int dy);
    // A mouse button pressed at (x, y) of the window.
    void (*click)(int x, int y);
    // One step of the wheel: 1 away from the player, -1 toward him.
    void (*wheel)(int step);
    // The window's close button.
    void (*quit)();
    // The game holds the pointer now (its relative motion moves a camera).
    bool (*gameHoldsPointer)();
    // The system's pointer shows (elsewhere the game draws its own or none).
    bool (*systemPointer)();
};
// The receivers of every event from now on; a null one takes nothing.
void input_setReceivers(const InputReceivers &receivers);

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
// while the receivers say the game holds it and the window has the focus;
// anywhere else it is the system's. Applies that now; 1 when the game holds
// the pointer.
int input_updatePointer();
// Where a key is a dead key (a circumflex on a German keyboard) its accent
// would land on the next letter typed: forgets it, keeping the text already
// typed after it in its order.
void input_clearDeadKey();
