// Where each key press, typed text, pointer move, click and wheel step goes:
// the console, the menus, the chat line or the game. The window's own event
// handling (platform/input.h) hands them here.
#pragma once

#include "platform/input.h"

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
