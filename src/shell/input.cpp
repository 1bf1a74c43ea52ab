// Window, keyboard and mouse events: the held-key table and the routing of
// each press to the console, the menus, the chat line or the game.
#include "shell/input.h"

unsigned char input_keys[INPUT_KEYS];
float input_mouse[2];
