// Window, keyboard and mouse events: the held-key table and their routing.
#pragma once

#define INPUT_KEYS 323

extern unsigned char input_keys[INPUT_KEYS];
extern float input_mouse[2];

void input_processEvents();
