// Which key does what in a game: the table of the player's actions and the
// keys bound to each (several keys per action, one action per key). Keys are
// the game's key ids (client/keys.h), the keyboard's and a game controller's
// alike, and are written by their names ("Left", "A", "Return", "F1",
// "Keypad 1", "Left Shift", "Pad A", "Stick Left") in bind lines and the
// configuration file. The controls ask which actions the held keys make
// (client/controls.h); the game screen and the input routing ask what a
// press does. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "client/keys.h"

enum BindAction {
    BIND_NONE = -1,
    // The turn's actions: each puts its letter or digit into the frame's key string.
    BIND_LEFT = 0,
    BIND_RIGHT,
    BIND_UP,
    BIND_DOWN,
    BIND_ROPE,
    BIND_FIRE,
    BIND_FUSE1,
    BIND_FUSE2,
    BIND_FUSE3,
    BIND_FUSE4,
    BIND_FUSE5,
    // One second shorter or longer than the fuse set now (the controller's shoulders).
    BIND_FUSE_DOWN,
    BIND_FUSE_UP,
    // The game screen's own.
    BIND_CRATE,
    BIND_CHAT,
    BIND_LEAVE,
    BIND_CONSOLE,
    BIND_SCREENSHOT,
    BIND_JOIN,
    BIND_SPECTATE,
    BIND_READY,
    BIND_UNREADY,
    BIND_COUNT
};

struct BindActionInfo {
    const char *name;  // in bind lines and the configuration file
    char letter;       // what it puts into a frame's key string; 0 for none
    const char *what;  // what it does, for the reader of the table
};
extern const BindActionInfo bindActions[BIND_COUNT];

struct Binding {
    int key;  // key id
    int action;
};

// The action of that name (exact, lower case as listed), or BIND_NONE.
int bindings_findAction(const char *name);

// Every binding, in the order they were made.
const std::vector<Binding> &bindings_all();
// The defaults: arrows and WASD, Space, Return, 1-5, Shift, T, Escape, the
// console key, F12, F1-F4, and the controller's buttons and stick.
const std::vector<Binding> &bindings_defaults();
void bindings_resetDefaults();
// What a key does (BIND_NONE when unbound).
int bindings_actionOf(int key);
// Binds the key to the action, replacing what it did before; returns 0, or 1
// for a key id or action out of range.
int bindings_bind(int key, int action);
// Removes the key's binding; returns 1 when it had one.
int bindings_unbind(int key);
// The names of the keys bound to an action, in binding order.
std::vector<std::string> bindings_keysOf(int action);
// The command lines that turn the defaults into the bindings of now
// ("bind <key> <action>", "unbind <key>"); none while they are the defaults.
std::vector<std::string> bindings_changes();

// Whether a held key (held[key] set) is bound to the action.
bool bindings_held(const unsigned char (&held)[KEY_HELD_COUNT], int action);
// Whether a held key steers or shoots (left, right, up, down, rope, fire):
// the camera the mouse holds gives way to the ball.
bool bindings_anyPlayHeld(const unsigned char (&held)[KEY_HELD_COUNT]);
// Whether the action's key was pressed since last asked: true once per
// press, as the key's flag is cleared (a press event sets it again).
bool bindings_takePress(unsigned char (&held)[KEY_HELD_COUNT], int action);
