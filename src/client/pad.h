// Game controllers: their events become presses and releases of key ids of
// their own (client/keys.h: KEY_PAD_A ..., "Pad A", "Stick Left") that are
// held and bound like any keyboard key, so the controls, the game screen and
// rebinding treat both alike. The buttons and
// axes mirror the window system's game controller numbering; the shell opens
// and closes the controllers and passes their events here. A stick counts as
// a held direction once it leaves the dead zone. Every controller drives the
// one player: the same button on two of them is one held key.
#pragma once

#include "client/keys.h"

// In the window system's order, so its numbers can be passed as they are.
enum PadButton {
    PAD_BUTTON_A = 0,
    PAD_BUTTON_B,
    PAD_BUTTON_X,
    PAD_BUTTON_Y,
    PAD_BUTTON_BACK,
    PAD_BUTTON_GUIDE,
    PAD_BUTTON_START,
    PAD_BUTTON_LEFTSTICK,
    PAD_BUTTON_RIGHTSTICK,
    PAD_BUTTON_LEFTSHOULDER,
    PAD_BUTTON_RIGHTSHOULDER,
    PAD_BUTTON_DPAD_UP,
    PAD_BUTTON_DPAD_DOWN,
    PAD_BUTTON_DPAD_LEFT,
    PAD_BUTTON_DPAD_RIGHT,
    PAD_BUTTONS
};
enum PadAxis {
    PAD_AXIS_LEFTX = 0,
    PAD_AXIS_LEFTY,  // negative is up
    PAD_AXIS_RIGHTX,
    PAD_AXIS_RIGHTY,
    PAD_AXIS_TRIGGERLEFT,
    PAD_AXIS_TRIGGERRIGHT,
    PAD_AXES
};

// Axis values run from -32768 to 32767; a stick resting near its centre
// never reads exactly 0, and a light touch should not steer.
#define PAD_DEAD_ZONE 8000

// One change of a controller's keys.
struct PadKey {
    int key;  // KEY_PAD_A ... KEY_STICK_DOWN
    bool down;
};

// The left stick's side on each of its axes: -1, 0 or 1.
struct PadState {
    int side[2];
};

// A button pressed or released: its one key change (0 for a button without a
// name, 1 otherwise).
int pad_button(int button, bool down, PadKey (&out)[2]);
// An axis moved: nothing while the stick stays on its side, one change when
// it enters or leaves the dead zone, two when it crosses from one side to the
// other within one event (the old direction lets go first). Only the left
// stick steers.
int pad_axis(PadState &pad, int axis, int value, PadKey (&out)[2]);
// The stick's directions let go (a controller unplugged): up to two changes.
int pad_releaseStick(PadState &pad, PadKey (&out)[2]);
