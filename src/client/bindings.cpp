// The action table and the key bindings (see the header). Nothing here knows
// the window system: the tools and tests drive the same code with the key
// ids a keyboard or a controller would send.
#include "client/bindings.h"

#include <cstring>
#include <string>

// Keeps two lists of key-to-action rows: the defaults, and a live table copied from them on first
// use. Lookups scan the live table from the front. Binding, unbinding and resetting change only
// that table, and bindings_changes compares the two lists to get the command lines. The held-key
// functions match the live rows against a flag array owned by the caller and indexed by key id.
// Rows here are indexed by BindAction value, so their order must follow the enum.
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

// Today's keys: arrows and WASD both, as the key help of the message of the
// day says, and the controller's.
static const Binding defaultRows[] = {
    {KEY_LEFT, BIND_LEFT},         {KEY_a, BIND_LEFT},           {KEY_RIGHT, BIND_RIGHT},
    {KEY_d, BIND_RIGHT},           {KEY_UP, BIND_UP},            {KEY_w, BIND_UP},
    {KEY_DOWN, BIND_DOWN},         {KEY_s, BIND_DOWN},           {KEY_SPACE, BIND_ROPE},
    {KEY_RETURN, BIND_FIRE},       {KEY_1, BIND_FUSE1},          {KEY_2, BIND_FUSE2},
    {KEY_3, BIND_FUSE3},           {KEY_4, BIND_FUSE4},          {KEY_5, BIND_FUSE5},
    {KEY_LSHIFT, BIND_CRATE},      {KEY_RSHIFT, BIND_CRATE},     {KEY_t, BIND_CHAT},
    {KEY_ESCAPE, BIND_LEAVE},      {KEY_BACKQUOTE, BIND_CONSOLE}, {KEY_F12, BIND_SCREENSHOT},
    {KEY_F1, BIND_JOIN},           {KEY_F2, BIND_SPECTATE},      {KEY_F3, BIND_READY},
    {KEY_F4, BIND_UNREADY},        {KEY_PAD_LEFT, BIND_LEFT},    {KEY_STICK_LEFT, BIND_LEFT},
    {KEY_PAD_RIGHT, BIND_RIGHT},   {KEY_STICK_RIGHT, BIND_RIGHT}, {KEY_PAD_UP, BIND_UP},
    {KEY_STICK_UP, BIND_UP},       {KEY_PAD_DOWN, BIND_DOWN},    {KEY_STICK_DOWN, BIND_DOWN},
    {KEY_PAD_A, BIND_ROPE},        {KEY_PAD_B, BIND_FIRE},       {KEY_PAD_LEFTSHOULDER, BIND_FUSE_DOWN},
    {KEY_PAD_RIGHTSHOULDER, BIND_FUSE_UP}, {KEY_PAD_Y, BIND_CRATE}, {KEY_PAD_START, BIND_LEAVE},
    {KEY_PAD_BACK, BIND_JOIN},     {KEY_PAD_X, BIND_READY},
};

// The row index is itself the BindAction value. The name goes straight to strcmp, so it must not
// be null.
int bindings_findAction(const char *name) {
    for (int i = 0; i < BIND_COUNT; i++)
        if (std::strcmp(name, bindActions[i].name) == 0) return i;
    return BIND_NONE;
}

// ---- the bindings ----

static std::vector<Binding> &defaults() {
    // Built on the first call, so it does not depend on the order in which static objects of other
    // files are initialised.
    static std::vector<Binding> rows(defaultRows, defaultRows + sizeof defaultRows / sizeof defaultRows[0]);
    return rows;
}

static std::vector<Binding> &table() {
    // A copy, not a reference: later edits must leave the defaults intact for resetting and
    // comparing.
    static std::vector<Binding> rows = defaults();
    return rows;
}

const std::vector<Binding> &bindings_all() { return table(); }
const std::vector<Binding> &bindings_defaults() { return defaults(); }
void bindings_resetDefaults() { table() = defaults(); }

// Returns a row index, or -1. The first match suffices because a key has at most one row.
static int find(const std::vector<Binding> &rows, int key) {
    for (std::size_t i = 0; i < rows.size(); i++)
        if (rows[i].key == key) return (int)i;
    return -1;
}

int bindings_actionOf(int key) {
    int i = find(table(), key);
    return i < 0 ? BIND_NONE : table()[i].action;
}

int bindings_bind(int key, int action) {
    // These limits let the rest of the code index held[] by key and bindActions[] by action
    // without further checks. BIND_NONE is refused too, so a key is freed only through
    // bindings_unbind or a reset.
    if (key <= 0 || key >= KEY_HELD_COUNT || action < 0 || action >= BIND_COUNT) return 1;
    int i = find(table(), key);
    if (i >= 0)
        table()[i].action = action;  // keeps its place in the listing
    else
        table().push_back({key, action});
    return 0;
}

int bindings_unbind(int key) {
    int i = find(table(), key);
    if (i < 0) return 0;
    // Later rows move up and keep their order; binding the key again puts it at the end.
    table().erase(table().begin() + i);
    return 1;
}

static std::string nameOf(int key) {
    // A key without a name is written as its decimal id.
    const char *name = keys_name(key);
    return name ? name : std::to_string(key);
}

std::vector<std::string> bindings_keysOf(int action) {
    std::vector<std::string> keys;
    for (const Binding &b : table())
        if (b.action == action) keys.push_back(nameOf(b.key));
    return keys;
}

// Each key at most once, so the lines need no order: removed defaults,
// then changed or added keys in the order they were bound.
std::vector<std::string> bindings_changes() {
    std::vector<std::string> lines;
    for (const Binding &d : defaults())
        if (find(table(), d.key) < 0) lines.push_back("unbind " + nameOf(d.key));
    for (const Binding &b : table()) {
        // With KEY_t moved from chat to crate, i is found but the actions differ, so a bind line
        // ending in "crate" results. The i < 0 test must come first, as -1 is no valid index.
        int i = find(defaults(), b.key);
        if ((i < 0 || defaults()[i].action != b.action) && keys_name(b.key))
            lines.push_back("bind " + nameOf(b.key) + " " + bindActions[b.action].name);
    }
    return lines;
}

// ---- the held keys ----

bool bindings_held(const unsigned char (&held)[KEY_HELD_COUNT], int action) {
    for (const Binding &b : table())
        if (b.action == action && held[b.key]) return true;
    return false;
}

bool bindings_anyPlayHeld(const unsigned char (&held)[KEY_HELD_COUNT]) {
    // Relies on the enum keeping left to fire contiguous; the fuse actions fall outside the range.
    for (const Binding &b : table())
        if (b.action >= BIND_LEFT && b.action <= BIND_FIRE && held[b.key]) return true;
    return false;
}

bool bindings_takePress(unsigned char (&held)[KEY_HELD_COUNT], int action) {
    bool any = false;
    // No early return: with both Shift keys flagged for crate, one call clears both, otherwise the
    // second would count as another press on the next call.
    for (const Binding &b : table())
        if (b.action == action && held[b.key]) {
            // The flag is shared with bindings_held, which no longer sees this key in the same
            // array until it is set again.
            held[b.key] = 0;
            any = true;
        }
    return any;
}
