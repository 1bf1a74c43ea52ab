// Which key does what in a game: the table of the player's actions, the keys
// bound to each (several keys per action, one action per key), and the keys
// held now. Keys are known by their names as the window system gives them
// ("Left", "A", "Return", "Space", "F1", "Keypad 1", "Left Shift"), compared
// without regard to case; a game controller's buttons and stick directions
// have names of their own ("Pad A", "Stick Left", see client/pad.h), so the
// keyboard and the controller fill the same actions. The shell reports every
// press and release; the controls read the held actions once a frame; the
// game screen asks which action a press is. Main thread only.
#pragma once

#include <string>
#include <vector>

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
    const char *what;  // shown by the listing
};
extern const BindActionInfo bindActions[BIND_COUNT];

struct Binding {
    std::string key;  // as the key list writes it ("Left", "Keypad 1")
    int action;
};

// The action of that name (exact, lower case as listed), or BIND_NONE.
int bindings_findAction(const char *name);
// The key's name as the bindings write it, or empty when no key is called
// that: a name of the key list, any single printable character (letters in
// capitals, so "a" is "A"), one non-ASCII character (other layouts' keys,
// "Ö"), or a controller's button or stick direction.
std::string bindings_keyName(const char *name);

// Every binding, in the order they were made.
const std::vector<Binding> &bindings_all();
// The defaults: arrows and WASD, Space, Return, 1-5, Shift, T, Escape,
// backquote, F12, F1-F4, and the controller's buttons.
const std::vector<Binding> &bindings_defaults();
void bindings_resetDefaults();
// What a key does (BIND_NONE when unbound or unknown).
int bindings_actionOf(const char *key);
// Binds the key to the action, replacing what it did before; returns 0, or 1
// when no key has that name or the action is out of range.
int bindings_bind(const char *key, int action);
// Removes the key's binding; returns 1 when it had one.
int bindings_unbind(const char *key);
// The keys bound to an action, in binding order, joined by ", ".
std::string bindings_keysOf(int action);
// The command lines that turn the defaults into the bindings of now
// ("bind <key> <action>", "unbind <key>"); none while they are the defaults.
std::vector<std::string> bindings_changes();

// The keys held now. A press of a key already held (the window system's key
// repeat) changes nothing. Returns the key's action.
int bindings_press(const char *key);
void bindings_release(const char *key);
// Every key let go (the window lost the keyboard; a new game).
void bindings_releaseAll();
// Whether a key of the action is held; the action is the one the key had
// when it was pressed, so a binding changed meanwhile cannot leave it stuck.
bool bindings_held(int action);
// Whether any key of the turn's actions is held (the mouse's camera gives way).
bool bindings_anyTurnActionHeld();
// A press of the action not yet taken and still held: true once per press.
bool bindings_takePress(int action);

// The key string of one frame of the own turn, in the wire's order: "U",
// "D", "L", "R", the lowest fuse digit held, "S" once per press of the rope,
// "E"; "." for none. `fuse` is the fuse time set now, for fuse_down and
// fuse_up. While the player is typing (console or chat line open) the game
// gets "." and the held keys stay as they are.
void bindings_keyString(bool typing, int fuse, char (&out)[8]);
