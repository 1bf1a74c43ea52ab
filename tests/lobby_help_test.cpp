// The lobby's key help: a server's untouched lines give way to the client's
// own, made from the key bindings as they are; an operator's own lines stay.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/bindings.h"
#include "client/keys.h"
#include "client/lobby_help.h"
#include "console/commands.h"
#include "game/misc.h"

namespace {

// Both arrays hold lines of up to 80 characters and a terminator: motd is what the server sent,
// out is what lobby_help makes of it.
struct Help {
    char motd[LOBBY_HELP_LINES][81];
    char out[LOBBY_HELP_LINES][81];
};

// Reads defaultText, not the current value, so a setting changed elsewhere does not matter.
// Variable names count from 1 and the array from 0: motd[0] comes from sv_motd1.
void serverDefaults(char motd[LOBBY_HELP_LINES][81]) {
    for (int i = 0; i < LOBBY_HELP_LINES; i++) {
        char name[16];
        misc_format(name, "sv_motd%d", i + 1);
        misc_copy(motd[i], commands_var(commands_find(name)).defaultText);
    }
}

// The help line that says what `what` does, or "".
std::string lineFor(const char out[LOBBY_HELP_LINES][81], const char *what) {
    for (int i = 0; i < LOBBY_HELP_LINES; i++)
        if (std::strstr(out[i], what)) return out[i];
    return "";
}

// Key bindings are shared by the whole program, so they are reset on both sides of a test; a
// rebinding left behind would change the help text of the next one.
class LobbyHelp : public ::testing::Test {
  protected:
    void SetUp() override { bindings_resetDefaults(); }
    void TearDown() override { bindings_resetDefaults(); }
};

TEST_F(LobbyHelp, TheServersDefaultLinesBecomeTheRealKeys) {
    Help h{};
    serverDefaults(h.motd);
    ASSERT_TRUE(lobby_helpIsServerDefault(h.motd));
    EXPECT_EQ(lobby_help(h.motd, h.out), 1);
    // Each keys text opens with the colour code ^1, so "^11-5 " is that code followed by the keys
    // 1-5.
    struct Want {
        const char *what, *keys;
    } want[] = {
        {"Join the game / watch", "^1F1 / F2 "},
        {"Ready / not ready", "^1F3 / F4 "},
        {"Move and aim", "^1Arrows or W A S D "},
        {"Rope", "^1Space "},
        {"Jump", "^1Return "},
        {"Fuse time", "^11-5 "},
        {"Look at the crate", "^1Shift "},
        {"Chat / scores", "^1T / Tab "},
        {"Leave the game", "^1Escape "},
    };
    for (const Want &w : want) {
        std::string l = lineFor(h.out, w.what);
        ASSERT_FALSE(l.empty()) << w.what;
        // rfind from position 0 can match only at the start, which makes it a prefix test. The
        // blank at the end of keys closes the key name, so "^1C " does not accept a longer word
        // starting with C.
        EXPECT_EQ(l.rfind(w.keys, 0), 0u) << l;
    }
    for (int i = 0; i < LOBBY_HELP_LINES; i++) EXPECT_EQ(std::strstr(h.out[i], "AWSD"), nullptr) << h.out[i];
}

TEST_F(LobbyHelp, RebindingShowsInTheHelp) {
    struct Case {
        const char *what;
        void (*change)();
        const char *what_line, *keys;
    } cases[] = {
        {"crate on C only",
         [] {
             // Both Shift keys have to go: with one still bound the line would name that key, as
             // the next case shows with Left Shift.
             bindings_unbind(KEY_LSHIFT);
             bindings_unbind(KEY_RSHIFT);
             bindings_bind(KEY_c, BIND_CRATE);
         },
         "Look at the crate", "^1C "},
        {"one Shift left", [] { bindings_unbind(KEY_RSHIFT); }, "Look at the crate", "^1Left Shift "},
        {"rope unbound", [] { bindings_unbind(KEY_SPACE); }, "Rope", "^1(unbound) "},
        {"no letters for moving",
         [] {
             bindings_unbind(KEY_a);
             bindings_unbind(KEY_d);
             bindings_unbind(KEY_w);
             bindings_unbind(KEY_s);
         },
         "Move and aim", "^1Arrows "},
        {"fuse on other keys", [] { bindings_bind(KEY_F5, BIND_FUSE1); bindings_unbind(KEY_1); }, "Fuse time",
         "^1F5 2 3 4 5 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases must not add up: without this reset C would still be bound to the crate in the
        // second case.
        bindings_resetDefaults();
        c.change();
        Help h{};
        serverDefaults(h.motd);
        ASSERT_EQ(lobby_help(h.motd, h.out), 1);
        std::string l = lineFor(h.out, c.what_line);
        EXPECT_EQ(l.rfind(c.keys, 0), 0u) << l;
    }
}

// What the keys do starts in one column on every line, however long the
// keys of one line are (more keys bound, longer words in a translation).
TEST_F(LobbyHelp, WhatTheKeysDoLinesUpInOneColumn) {
    auto column = [](const char *line) { return std::string(line).find(" ^0-- "); };
    for (int extra = 0; extra < 3; extra++) {
        SCOPED_TRACE(extra);
        bindings_resetDefaults();
        // Gives the rope 0, 2 and then 4 more keys, the last round using F5 to F8; this counts on
        // those key codes being consecutive.
        for (int k = 0; k < extra * 2; k++) bindings_bind(KEY_F5 + k, BIND_ROPE);
        Help h{};
        serverDefaults(h.motd);
        ASSERT_EQ(lobby_help(h.motd, h.out), 1);
        for (int i = 1; i < LOBBY_HELP_LINES; i++) EXPECT_EQ(column(h.out[i]), column(h.out[0])) << h.out[i];
        EXPECT_NE(lineFor(h.out, "Rope").find(extra ? "Space or F5" : "Space "), std::string::npos);
    }
}

TEST_F(LobbyHelp, AnOperatorsOwnLinesAreShownAsSent) {
    Help h{};
    serverDefaults(h.motd);
    // One changed line out of the set is enough: the defaults around it are then passed on as
    // well, not replaced by key help.
    misc_copy(h.motd[4], "^1Be nice ^0or ^1leave");
    EXPECT_FALSE(lobby_helpIsServerDefault(h.motd));
    EXPECT_EQ(lobby_help(h.motd, h.out), 0);
    for (int i = 0; i < LOBBY_HELP_LINES; i++) EXPECT_STREQ(h.out[i], h.motd[i]);
    // Nine empty lines (a server that sends none) stay empty.
    Help empty{};
    EXPECT_EQ(lobby_help(empty.motd, empty.out), 0);
    EXPECT_STREQ(empty.out[0], "");
}

}  // namespace
