// The client's own key help for the lobby (see the header).
#include "client/lobby_help.h"

#include <cstring>
#include <string>
#include <vector>

#include "client/bindings.h"
#include "client/keys.h"
#include "console/commands.h"
#include "base/i18n.h"
#include "base/utf8.h"
#include "game/misc.h"

int lobby_helpIsServerDefault(const char motd[LOBBY_HELP_LINES][81]) {
    for (int i = 0; i < LOBBY_HELP_LINES; i++) {
        char name[16];
        misc_format(name, "sv_motd%d", i + 1);
        int row = commands_find(name);
        if (row < 0) return 0;
        const char *d = commands_var(row).defaultText;
        if (!d || std::strcmp(d, motd[i]) != 0) return 0;
    }
    return 1;
}

// The keyboard's keys of an action, in binding order (a controller's
// buttons have their own picture of the pad).
static std::vector<std::string> keyboardKeys(int action) {
    std::vector<std::string> out;
    for (const Binding &b : bindings_all())
        if (b.action == action && b.key >= 0 && b.key < KEY_COUNT && keys_name(b.key)) out.push_back(keys_name(b.key));
    return out;
}

static std::string joined(const std::vector<std::string> &names, const char *between) {
    std::string s;
    for (const std::string &n : names) {
        if (!s.empty()) s += between;
        s += n;
    }
    return s;
}

// The four movement actions read as pairs: the n-th key of each. The arrows
// are "Arrows", letters run together ("W A S D").
static std::string movementKeys() {
    const int order[4] = {BIND_UP, BIND_LEFT, BIND_DOWN, BIND_RIGHT};
    std::vector<std::string> keys[4];
    size_t most = 0;
    for (int i = 0; i < 4; i++) {
        keys[i] = keyboardKeys(order[i]);
        if (keys[i].size() > most) most = keys[i].size();
    }
    std::vector<std::string> sets;
    for (size_t n = 0; n < most; n++) {
        std::vector<std::string> set;
        for (int i = 0; i < 4; i++)
            if (n < keys[i].size()) set.push_back(keys[i][n]);
        if (set.size() == 4 && set[0] == "Up" && set[1] == "Left" && set[2] == "Down" && set[3] == "Right")
            sets.push_back(tr("Arrows"));
        else
            sets.push_back(joined(set, " "));
    }
    return joined(sets, tr(" or "));
}

// Both Shift keys read as "Shift".
static std::string shiftsAsOne(std::vector<std::string> keys) {
    bool left = false, right = false;
    for (const std::string &k : keys) {
        left |= k == "Left Shift";
        right |= k == "Right Shift";
    }
    if (!left || !right) return joined(keys, tr(" or "));
    std::vector<std::string> out;
    for (const std::string &k : keys)
        if (k == "Left Shift")
            out.push_back("Shift");
        else if (k != "Right Shift")
            out.push_back(k);
    return joined(out, tr(" or "));
}

static std::string fuseKeys() {
    std::vector<std::string> first;
    for (int a = BIND_FUSE1; a <= BIND_FUSE5; a++) {
        std::vector<std::string> k = keyboardKeys(a);
        first.push_back(k.empty() ? "" : k[0]);
    }
    if (first[0] == "1" && first[1] == "2" && first[2] == "3" && first[3] == "4" && first[4] == "5") return "1-5";
    std::vector<std::string> bound;
    for (const std::string &k : first)
        if (!k.empty()) bound.push_back(k);
    return joined(bound, " ");
}

// The help lines: the keys in red, in one column as wide as the longest
// keys (at least as wide as the server's lines have it), then what they do.
// A key nobody bound shows as "(unbound)"; a long line is cut to the line.
struct HelpLine {
    std::string keys;
    const char *what;
};
static void writeLines(const HelpLine (&lines)[LOBBY_HELP_LINES], char out[LOBBY_HELP_LINES][81]) {
    int width = 18;
    for (const HelpLine &l : lines) {
        int letters = l.keys.empty() ? 0 : utf8_count(l.keys.c_str(), l.keys.size());
        if (letters > width) width = letters;
    }
    if (width > 30) width = 30;
    for (int i = 0; i < LOBBY_HELP_LINES; i++) {
        std::string k = lines[i].keys.empty() ? tr("(unbound)") : lines[i].keys;
        int letters = utf8_count(k.c_str(), k.size());
        if (letters < width) k.append((size_t)(width - letters), ' ');
        std::string text = "^1" + k + " ^0-- ^4" + lines[i].what;
        misc_copy(out[i], text.c_str());
    }
}

static std::string pair(int a, int b) {
    std::string x = joined(keyboardKeys(a), tr(" or ")), y = joined(keyboardKeys(b), tr(" or "));
    if (x.empty() || y.empty()) return x + y;
    return x + " / " + y;
}

int lobby_help(const char motd[LOBBY_HELP_LINES][81], char out[LOBBY_HELP_LINES][81]) {
    if (!lobby_helpIsServerDefault(motd)) {
        for (int i = 0; i < LOBBY_HELP_LINES; i++) misc_copy(out[i], motd[i]);
        return 0;
    }
    // Tab is the score table's own key, not a binding.
    std::string chat = joined(keyboardKeys(BIND_CHAT), tr(" or "));
    const HelpLine lines[LOBBY_HELP_LINES] = {
        {pair(BIND_JOIN, BIND_SPECTATE), tr("Join the game / watch")},
        {pair(BIND_READY, BIND_UNREADY), tr("Ready / not ready")},
        {movementKeys(), tr("Move and aim")},
        {joined(keyboardKeys(BIND_ROPE), tr(" or ")), tr("Rope: shoot, let go")},
        {joined(keyboardKeys(BIND_FIRE), tr(" or ")), tr("Jump; on the rope: fire")},
        {fuseKeys(), tr("Fuse time in seconds")},
        {shiftsAsOne(keyboardKeys(BIND_CRATE)), tr("Look at the crate")},
        {(chat.empty() ? std::string(tr("(unbound)")) : chat) + " / Tab", tr("Chat / scores")},
        {joined(keyboardKeys(BIND_LEAVE), tr(" or ")), tr("Leave the game")},
    };
    writeLines(lines, out);
    return 1;
}
