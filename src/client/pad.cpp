// Controller events to key changes (see the header): pure, no window system.
#include "client/pad.h"

// Buttons become key ids by plain offset, which this check keeps valid; stick movements are
// compared with the side remembered in PadState, so only a change of side yields key changes.
static_assert(KEY_PAD_A + PAD_BUTTONS == KEY_STICK_LEFT, "a key id per button, in button order");

int pad_button(int button, bool down, PadKey (&out)[2]) {
    if (button < 0 || button >= PAD_BUTTONS) return 0;
    out[0] = {KEY_PAD_A + button, down};
    return 1;
}

// The key of a side of the left stick's axis: [axis][side < 0 ? 0 : 1].
static const int stickKeys[2][2] = {{KEY_STICK_LEFT, KEY_STICK_RIGHT}, {KEY_STICK_UP, KEY_STICK_DOWN}};

static int moveTo(PadState &pad, int axis, int side, PadKey (&out)[2]) {
    int n = 0;
    int was = pad.side[axis];
    if (was == side) return 0;
    // From -1 to 1 on the x axis, this releases Stick Left and the next line presses Stick Right,
    // filling both slots.
    if (was) out[n++] = {stickKeys[axis][was < 0 ? 0 : 1], false};
    if (side) out[n++] = {stickKeys[axis][side < 0 ? 0 : 1], true};
    pad.side[axis] = side;
    return n;
}

int pad_axis(PadState &pad, int axis, int value, PadKey (&out)[2]) {
    if (axis != PAD_AXIS_LEFTX && axis != PAD_AXIS_LEFTY) return 0;
    // The limits themselves still count as centre: 8000 gives 0, 8001 gives 1.
    int side = value < -PAD_DEAD_ZONE ? -1 : value > PAD_DEAD_ZONE ? 1 : 0;
    return moveTo(pad, axis, side, out);
}

// An axis holds at most one direction, so two slots suffice.
int pad_releaseStick(PadState &pad, PadKey (&out)[2]) {
    int n = 0;
    for (int axis = 0; axis < 2; axis++)
        if (pad.side[axis]) {
            out[n++] = {stickKeys[axis][pad.side[axis] < 0 ? 0 : 1], false};
            pad.side[axis] = 0;
        }
    return n;
}
