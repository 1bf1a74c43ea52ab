/*
 * Plain shared globals, zero at start, and a repeat flag that starts on.
 */
#include "platform/input_state.h"

unsigned char input_keys[INPUT_KEYS];
float input_mouse[2];

static bool repeatKeys = true;

void input_keyRepeat(int on) { repeatKeys = on != 0; }
bool input_keysRepeat() { return repeatKeys; }
