// The action table, the key bindings and the keys held now (see the header).
// Nothing here knows the window system: keys are names, so the tools and
// tests drive the same code with the names a keyboard would send.
#include "client/bindings.h"

#include <cstring>

#include "client/pad.h"

const BindActionInfo bindActions[BIND_COUNT] = {
    {"left", 'L', "look left; on the rope: push the swing"},
    {"right", 'R', "look right; on the rope: push the swing"},
    {"up", 'U', "raise the aim; on the rope: climb"},
    {"down", 'D', "lower the aim; on the rope: let out rope"},
    {"rope", 'S', "shoot the rope, let go"},
    {"fire", 'E', "jump; on the rope: fire the weapon"},
    {"fuse1", '1', "fuse 1 second"},
    {"fuse2", '2', "fuse 2 seconds"},
    {"fuse3", '3', "fuse 3 seconds"},
    {"fuse4", '4', "fuse 4 seconds"},
    {"fuse5", '5', "fuse 5 seconds"},
    {"fuse_down", 0, "fuse one second shorter"},
    {"fuse_up", 0, "fuse one second longer"},
    {"crate", 0, "look at the crate"},
    {"chat", 0, "open the chat line"},
    {"leave", 0, "ask to leave the game"},
    {"console", 0, "open or close the console"},
    {"screenshot", 0, "save a screenshot"},
    {"join", 0, "lobby: join the game"},
    {"spectate", 0, "lobby: join the spectators"},
    {"ready", 0, "lobby: ready"},
    {"unready", 0, "lobby: not ready"},
};

// Names of the keys beyond single characters, as the window system writes
// them (its own list is longer: these are the keys a keyboard has).
static const char *const keyNames[] = {
    "Return", "Escape", "Backspace", "Tab", "Space", "Delete", "CapsLock", "F1", "F2", "F3", "F4", "F5", "F6",
    "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22",
    "F23", "F24", "PrintScreen", "ScrollLock", "Pause", "Insert", "Home", "PageUp", "End", "PageDown", "Right",
    "Left", "Down", "Up", "Numlock", "Keypad /", "Keypad *", "Keypad -", "Keypad +", "Keypad Enter", "Keypad 1",
    "Keypad 2", "Keypad 3", "Keypad 4", "Keypad 5", "Keypad 6", "Keypad 7", "Keypad 8", "Keypad 9", "Keypad 0",
    "Keypad .", "Keypad =", "Keypad ,", "Application", "Menu", "Left Ctrl", "Left Shift", "Left Alt", "Left GUI",
    "Right Ctrl", "Right Shift", "Right Alt", "Right GUI", "ModeSwitch"};
static const int keyNamesCount = sizeof keyNames / sizeof keyNames[0];

// Today's keys: arrows and WASD both, as the key help of the message of the
// day says, and the controller's.
static const Binding defaultRows[] = {
    {"Left", BIND_LEFT},
    {"A", BIND_LEFT},
    {"Right", BIND_RIGHT},
    {"D", BIND_RIGHT},
    {"Up", BIND_UP},
    {"W", BIND_UP},
    {"Down", BIND_DOWN},
    {"S", BIND_DOWN},
    {"Space", BIND_ROPE},
    {"Return", BIND_FIRE},
    {"1", BIND_FUSE1},
    {"2", BIND_FUSE2},
    {"3", BIND_FUSE3},
    {"4", BIND_FUSE4},
    {"5", BIND_FUSE5},
    {"Left Shift", BIND_CRATE},
    {"Right Shift", BIND_CRATE},
    {"T", BIND_CHAT},
    {"Escape", BIND_LEAVE},
    {"`", BIND_CONSOLE},
    {"F12", BIND_SCREENSHOT},
    {"F1", BIND_JOIN},
    {"F2", BIND_SPECTATE},
    {"F3", BIND_READY},
    {"F4", BIND_UNREADY},
    {PAD_KEY_LEFT, BIND_LEFT},
    {PAD_KEY_STICK_LEFT, BIND_LEFT},
    {PAD_KEY_RIGHT, BIND_RIGHT},
    {PAD_KEY_STICK_RIGHT, BIND_RIGHT},
    {PAD_KEY_UP, BIND_UP},
    {PAD_KEY_STICK_UP, BIND_UP},
    {PAD_KEY_DOWN, BIND_DOWN},
    {PAD_KEY_STICK_DOWN, BIND_DOWN},
    {PAD_KEY_A, BIND_ROPE},
    {PAD_KEY_B, BIND_FIRE},
    {PAD_KEY_LEFT_SHOULDER, BIND_FUSE_DOWN},
    {PAD_KEY_RIGHT_SHOULDER, BIND_FUSE_UP},
    {PAD_KEY_Y, BIND_CRATE},
    {PAD_KEY_START, BIND_LEAVE},
    {PAD_KEY_BACK, BIND_JOIN},
    {PAD_KEY_X, BIND_READY},
};

// Key names compare without regard to the case of ASCII letters ("left" is
// "Left"); other characters compare as they are.
static bool sameKey(const char *a, const char *b) {
    for (;; a++, b++) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
        if (x != y) return false;
        if (!x) return true;
    }
}

// Whether the text is one character: printable ASCII, or one UTF-8 sequence.
static bool oneCharacter(const char *s) {
    unsigned char c = (unsigned char)s[0];
    if (c > ' ' && c < 127) return s[1] == 0;
    int tail = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
    if (tail < 0) return false;
    for (int i = 1; i <= tail; i++)
        if (((unsigned char)s[i] & 0xC0) != 0x80) return false;
    return s[tail + 1] == 0;
}

std::string bindings_keyName(const char *name) {
    if (!name || !name[0]) return std::string();
    if (oneCharacter(name)) {
        std::string key(name);
        if (key[0] >= 'a' && key[0] <= 'z') key[0] = (char)(key[0] - 'a' + 'A');
        return key;
    }
    for (int i = 0; i < keyNamesCount; i++)
        if (sameKey(name, keyNames[i])) return keyNames[i];
    for (int i = 0; i < padKeyNamesCount; i++)
        if (sameKey(name, padKeyNames[i])) return padKeyNames[i];
    return std::string();
}

int bindings_findAction(const char *name) {
    for (int i = 0; i < BIND_COUNT; i++)
        if (std::strcmp(name, bindActions[i].name) == 0) return i;
    return BIND_NONE;
}

// ---- the bindings ----

static std::vector<Binding> &defaults() {
    static std::vector<Binding> rows(defaultRows, defaultRows + sizeof defaultRows / sizeof defaultRows[0]);
    return rows;
}

static std::vector<Binding> &table() {
    static std::vector<Binding> rows = defaults();
    return rows;
}

const std::vector<Binding> &bindings_all() { return table(); }
const std::vector<Binding> &bindings_defaults() { return defaults(); }
void bindings_resetDefaults() { table() = defaults(); }

static int find(const std::vector<Binding> &rows, const char *key) {
    for (std::size_t i = 0; i < rows.size(); i++)
        if (sameKey(rows[i].key.c_str(), key)) return (int)i;
    return -1;
}

int bindings_actionOf(const char *key) {
    int i = find(table(), key);
    return i < 0 ? BIND_NONE : table()[i].action;
}

int bindings_bind(const char *key, int action) {
    std::string name = bindings_keyName(key);
    if (name.empty() || action < 0 || action >= BIND_COUNT) return 1;
    int i = find(table(), name.c_str());
    if (i >= 0)
        table()[i].action = action;  // keeps its place in the listing
    else
        table().push_back({name, action});
    return 0;
}

int bindings_unbind(const char *key) {
    int i = find(table(), key);
    if (i < 0) return 0;
    table().erase(table().begin() + i);
    return 1;
}

std::string bindings_keysOf(int action) {
    std::string keys;
    for (const Binding &b : table())
        if (b.action == action) {
            if (!keys.empty()) keys += ", ";
            keys += b.key;
        }
    return keys;
}

// Each key at most once, so the lines need no order: removed defaults,
// then changed or added keys in the order they were bound.
std::vector<std::string> bindings_changes() {
    std::vector<std::string> lines;
    for (const Binding &d : defaults())
        if (find(table(), d.key.c_str()) < 0) lines.push_back("unbind " + d.key);
    for (const Binding &b : table()) {
        int i = find(defaults(), b.key.c_str());
        if (i < 0 || defaults()[i].action != b.action)
            lines.push_back("bind " + b.key + " " + bindActions[b.action].name);
    }
    return lines;
}

// ---- the keys held now ----

struct HeldKey {
    std::string key;
    int action;  // at the press
    bool fresh;  // pressed and not yet taken
};
static std::vector<HeldKey> held;

static int findHeld(const char *key) {
    for (std::size_t i = 0; i < held.size(); i++)
        if (sameKey(held[i].key.c_str(), key)) return (int)i;
    return -1;
}

int bindings_press(const char *key) {
    int action = bindings_actionOf(key);
    // A keyboard holds a few keys at once; more than this is a stuck source.
    if (findHeld(key) >= 0 || held.size() >= 64) return action;
    held.push_back({key, action, true});
    return action;
}

void bindings_release(const char *key) {
    int i = findHeld(key);
    if (i >= 0) held.erase(held.begin() + i);
}

void bindings_releaseAll() { held.clear(); }

bool bindings_held(int action) {
    for (const HeldKey &h : held)
        if (h.action == action) return true;
    return false;
}

bool bindings_anyTurnActionHeld() {
    for (const HeldKey &h : held)
        if (h.action >= 0 && (bindActions[h.action].letter || h.action == BIND_FUSE_DOWN || h.action == BIND_FUSE_UP))
            return true;
    return false;
}

bool bindings_takePress(int action) {
    bool any = false;
    for (HeldKey &h : held)
        if (h.action == action && h.fresh) {
            h.fresh = false;
            any = true;
        }
    return any;
}

void bindings_keyString(bool typing, int fuse, char (&out)[8]) {
    std::memset(out, 0, sizeof out);
    int n = 0;
    if (!typing) {
        if (bindings_held(BIND_UP)) out[n++] = 'U';
        if (bindings_held(BIND_DOWN)) out[n++] = 'D';
        if (bindings_held(BIND_LEFT)) out[n++] = 'L';
        if (bindings_held(BIND_RIGHT)) out[n++] = 'R';
        // The lowest digit wins; a shoulder's step counts as its digit held.
        int digit = 0;
        for (int d = 5; d >= 1; d--)
            if (bindings_held(BIND_FUSE1 + d - 1)) digit = d;
        const int steps[2][2] = {{BIND_FUSE_DOWN, fuse - 1}, {BIND_FUSE_UP, fuse + 1}};
        for (const auto &step : steps)
            if (bindings_takePress(step[0]) && step[1] >= 1 && step[1] <= 5 && (!digit || step[1] < digit))
                digit = step[1];
        if (digit) out[n++] = (char)('0' + digit);
        // One rope action per press, however long the key is held.
        if (bindings_takePress(BIND_ROPE)) out[n++] = 'S';
        if (bindings_held(BIND_FIRE)) out[n++] = 'E';
    }
    if (n == 0) out[0] = '.';
}
