// Game controllers: their events become presses and releases of named keys
// ("Pad A", "Stick Left", ...) that are bound like any keyboard key, so the
// controls, the game screen and rebinding treat both alike. The buttons and
// axes mirror the window system's game controller numbering; the shell opens
// and closes the controllers and passes their events here. A stick counts as
// a held direction once it leaves the dead zone. Every controller drives the
// one player: the same button on two of them is one held key.
#pragma once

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

#define PAD_KEY_A "Pad A"
#define PAD_KEY_B "Pad B"
#define PAD_KEY_X "Pad X"
#define PAD_KEY_Y "Pad Y"
#define PAD_KEY_BACK "Pad Back"
#define PAD_KEY_GUIDE "Pad Guide"
#define PAD_KEY_START "Pad Start"
#define PAD_KEY_LEFT_STICK "Pad Left Stick"
#define PAD_KEY_RIGHT_STICK "Pad Right Stick"
#define PAD_KEY_LEFT_SHOULDER "Pad Left Shoulder"
#define PAD_KEY_RIGHT_SHOULDER "Pad Right Shoulder"
#define PAD_KEY_UP "Pad Up"
#define PAD_KEY_DOWN "Pad Down"
#define PAD_KEY_LEFT "Pad Left"
#define PAD_KEY_RIGHT "Pad Right"
#define PAD_KEY_STICK_LEFT "Stick Left"
#define PAD_KEY_STICK_RIGHT "Stick Right"
#define PAD_KEY_STICK_UP "Stick Up"
#define PAD_KEY_STICK_DOWN "Stick Down"

// Every key name a controller sends: the buttons in PadButton order, then
// the left stick's four directions.
extern const char *const padKeyNames[];
extern const int padKeyNamesCount;

// One change of a controller's keys.
struct PadKey {
    const char *key;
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
