// The command processor, the variable setters, help/echo and friends, and
// Tab completion, checked through what they print into the console ring.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <SDL.h>

#include "console/commands.h"
#include "console/console.h"
#include "game/misc.h"
#include "shell/shell.h"
#include "ui/ui.h"

namespace {

// Every line printed since the ring was last emptied.
std::vector<std::string> printed() {
    // The current line is where the next text will go, so it is not included. The lines are copied
    // into strings, which lets a result outlive the next emptying of the ring.
    std::vector<std::string> out;
    for (int i = 0; i < console_currentLine(); i++) out.push_back(console_line(i));
    return out;
}

std::vector<std::string> run(const char *line) {
    // Emptying the ring first means the result holds this command's output alone. Variables are
    // not reset, so one run() sees what earlier ones in the same test have set.
    console_preInit();
    commands_process(line);
    return printed();
}

// The console variables, the server lists and ui_quitNow are globals shared by the whole test
// program. They are therefore put back both before and after each test, so that neither the order
// of tests nor a failed one affects the next.
class Commands : public ::testing::Test {
protected:
    void SetUp() override {
        shell_registerCommands();  // as main() does
        commands_resetDefaults();
        // Tests that read printed() without going through run() depend on this empty ring, as the
        // one for Tab on empty input does.
        console_preInit();
        ui_quitNow = 0;
    }
    void TearDown() override {
        commands_resetDefaults();
        ui_quitNow = 0;
    }
};

using Lines = std::vector<std::string>;
// Expected whenever the argument is not one whole decimal number, as opposed to a number outside
// the range, which gets the range message.
const Lines usageVdWidth = {"Usage: vd_width [integer]", "Sets width of the screen"};

// An empty output means the value was accepted without a word; the value field then shows whether
// it was really stored.
struct IntCase {
    const char *line;
    Lines output;
    int value;  // vd_width afterwards
};

// The rows separate three outcomes: asking, storing and refusing. White space may lead the number
// but not follow it, and "0x10" fails because reading stops at the x. The value 4294968096 is 2^32
// + 800, so its low 32 bits alone would look like a valid width.
TEST_F(Commands, IntegerVariableParsesChecksRangeAndRejectsTrailingText) {
    const IntCase cases[] = {
        {"vd_width", {"vd_width is 800, default: 800"}, 800},
        {"vd_width ", {"vd_width is 800, default: 800"}, 800},  // empty argument asks
        {"vd_width 1024", {}, 1024},
        {"vd_width 1", {}, 1},
        {"vd_width 7680", {}, 7680},
        {"vd_width +640", {}, 640},
        {"vd_width  640", {}, 640},  // leading white space is allowed
        {"vd_width 0", {"vd_width range is 1-7680"}, 800},
        {"vd_width 7681", {"vd_width range is 1-7680"}, 800},
        {"vd_width -5", {"vd_width range is 1-7680"}, 800},
        // Would be 800 again if the value were narrowed to int before the check.
        {"vd_width 4294968096", {"vd_width range is 1-7680"}, 800},
        {"vd_width 99999999999999999999999", {"vd_width range is 1-7680"}, 800},
        {"vd_width 12x", usageVdWidth, 800},
        {"vd_width 12 ", usageVdWidth, 800},
        {"vd_width x12", usageVdWidth, 800},
        {"vd_width -", usageVdWidth, 800},
        {"vd_width  ", usageVdWidth, 800},
        {"vd_width 0x10", usageVdWidth, 800},
    };
    for (const IntCase &c : cases) {
        // Without this an accepted row would leak into the next: after "vd_width 7680" a refused
        // value would leave 7680, not the expected 800.
        commands_resetDefaults();
        EXPECT_EQ(run(c.line), c.output) << c.line;
        EXPECT_EQ(commands_vd_width, c.value) << c.line;
    }
}

// A new integer variable needs a row here, with its default and both bounds. Each row only touches
// its own variable, so no reset is needed between them.
TEST_F(Commands, EveryIntegerVariableKeepsItsOwnRange) {
    struct Range {
        const char *name;
        int *variable;
        // Both bounds are inclusive: lo and hi must be accepted, lo - 1 and hi + 1 refused.
        int def, lo, hi;
    };
    const Range ranges[] = {
        {"co_blink", &commands_co_blink, 40, 0, 200},
        {"co_alpha", &commands_co_alpha, 200, 0, 255},
        {"vd_width", &commands_vd_width, 800, 1, 7680},
        {"vd_height", &commands_vd_height, 600, 1, 4800},
        {"vd_fullscreen", &commands_vd_fullscreen, 0, 0, 1},
        {"vd_vsync", &commands_vd_vsync, 0, 0, 1},
        {"sv_max_clients", &commands_sv_max_clients, 8, 0, 255},
        {"sv_max_players", &commands_sv_max_players, 2, 1, 6},
        {"sv_balls", &commands_sv_balls, 4, 1, 4},
        {"sv_port", &commands_sv_port, 22200, 1, 65535},
        {"cl_port", &commands_cl_port, 22200, 1, 65535},
        {"sv_timelimit", &commands_sv_timelimit, 45, 5, 60},
        {"sv_gametype", &commands_sv_gametype, 0, 0, 4},
        {"sv_fall", &commands_sv_fall, 1, 0, 1},
        {"sv_health", &commands_sv_health, 100, 1, 999},
        {"db_frametime", &commands_db_frametime, 0, 0, 1},
        {"vd_bmpmovie", &commands_vd_bmpmovie, 0, 0, 1},
        {"sv_status", &commands_sv_status, 0, 0, 1},
        {"cl_linewidth", &commands_cl_linewidth, 1, 1, 5},
        {"cl_water", &commands_cl_water, 1, 0, 1},
        {"cl_background", &commands_cl_background, 1, 0, 1},
        {"sv_rejoin", &commands_sv_rejoin, 60, 0, 3600},
        {"cl_record", &commands_cl_record, 1, 0, 1},
        {"cl_replays", &commands_cl_replays, 100, 1, 10000},
        {"sv_record", &commands_sv_record, 0, 0, 1},
        {"cl_uiscale", &commands_cl_uiscale, 0, 0, 400},
        {"sv_max_pending", &commands_sv_max_pending, 2, 1, 255},
        {"snd_volume", &commands_snd_volume, 80, 0, 100},
        {"snd_mute", &commands_snd_mute, 0, 0, 1},
    };
    for (const Range &r : ranges) {
        std::string n = r.name;
        // The default has to be checked before anything below writes to the variable.
        EXPECT_EQ(*r.variable, r.def) << n;
        EXPECT_EQ(run(r.name), Lines{n + " is " + std::to_string(r.def) + ", default: " + std::to_string(r.def)});
        std::string range = n + " range is " + std::to_string(r.lo) + "-" + std::to_string(r.hi);
        // Where the lower bound is 0 this sends "-1", which must be read as a number and answered
        // with the range, not with the usage.
        EXPECT_EQ(run((n + " " + std::to_string(r.lo - 1)).c_str()), Lines{range});
        EXPECT_EQ(run((n + " " + std::to_string(r.hi + 1)).c_str()), Lines{range});
        // Neither refused value may have changed the variable, not even to the nearest bound.
        EXPECT_EQ(*r.variable, r.def) << n;
        // The lower bound goes first so that storing the upper one is a real change. For example
        // sv_balls starts at its upper bound 4, goes to 1 and must come back to 4.
        EXPECT_EQ(run((n + " " + std::to_string(r.lo)).c_str()), Lines{});
        EXPECT_EQ(*r.variable, r.lo) << n;
        EXPECT_EQ(run((n + " " + std::to_string(r.hi)).c_str()), Lines{});
        EXPECT_EQ(*r.variable, r.hi) << n;
    }
}

TEST_F(Commands, TextVariableStoresWholeArgumentAndShowsValueWithColourReset) {
    // The "^0" belongs to the message, not to the value: it ends any colour the text has switched
    // on before the closing quote. The stored string checked below has no such ending.
    EXPECT_EQ(run("sv_name"), Lines{"sv_name is \"Unnamed Server^0\", default: \"Unnamed Server^0\""});
    EXPECT_EQ(run("sv_name Two Words"), Lines{});
    EXPECT_STREQ(commands_sv_name, "Two Words");
    EXPECT_EQ(run("sv_name"), Lines{"sv_name is \"Two Words^0\", default: \"Unnamed Server^0\""});
    // Only the first space separates: a second one belongs to the value.
    run("sv_name  lead");
    EXPECT_STREQ(commands_sv_name, " lead");
    // A text variable cannot be emptied through its own command.
    run("sv_map ");
    // With nothing after the space the command counts as a question, just as for the integers, so
    // the default map stays.
    EXPECT_STREQ(commands_sv_map, "varlop1");
    EXPECT_EQ(run("name"), Lines{"name is \"Player^0\", default: \"Player^0\""});
    run("name ^1Red%s");
    // Colour codes and percent signs are stored as typed. The next check prints them too, which
    // would go wrong if the value were ever used as a format string.
    EXPECT_STREQ(commands_name, "^1Red%s");
    EXPECT_EQ(run("name"), Lines{"name is \"^1Red%s^0\", default: \"Player^0\""});
}

TEST_F(Commands, LineIsCutToEightyOneCharactersAndTextToEighty) {
    std::string longText(200, 'a');
    run(("sv_name " + longText).c_str());
    // "sv_name" holds 7 characters, leaving 73 for the argument.
    EXPECT_EQ(std::string(commands_sv_name), std::string(73, 'a'));
    run(("name " + longText).c_str());
    // The same cut at 81 characters: "name" takes 4 and the space 1, which leaves 76. For
    // "sv_name" above it is 81 - 7 - 1 = 73.
    EXPECT_EQ(std::string(commands_name), std::string(76, 'a'));
    // The setter itself cuts at 80.
    char value[81] = "";
    // Returns 1 when it has stored a value and 0 when it has only shown the present one. The
    // destination needs 81 bytes, 80 characters and the ending zero.
    EXPECT_EQ(setStrVar(value, "x", longText.c_str(), ""), 1);
    EXPECT_EQ(std::string(value), std::string(80, 'a'));
    // The setter is called directly here, not through run(), so the ring has to be emptied by hand
    // before counting lines.
    console_preInit();
    EXPECT_EQ(setStrVar(value, "x", "", "d"), 0);
    EXPECT_EQ(printed().size(), 1u);
}

// Asking for a password must not reveal it, though its length shows. Spaces count as characters:
// "se cret" gives seven stars. An unset password shows as nothing but the colour reset.
TEST_F(Commands, PasswordsAreShownAsOneStarPerCharacter) {
    const char *names[] = {"sv_passwd", "cl_passwd", "rc_svpasswd", "rc_clpasswd"};
    for (const char *n : names) {
        std::string name = n;
        EXPECT_EQ(run(n), Lines{name + " is \"^0\", default: \"^0\""});
        run((name + " abc").c_str());
        EXPECT_EQ(run(n), Lines{name + " is \"***^0\", default: \"^0\""});
        run((name + " se cret").c_str());
        Lines shown = run(n);
        EXPECT_EQ(shown, Lines{name + " is \"*******^0\", default: \"^0\""});
    }
    // The stars exist only in the message; the variable keeps the real text, here from the loop's
    // last round.
    EXPECT_STREQ(commands_sv_passwd, "se cret");
    EXPECT_STREQ(commands_rc_clpasswd, "se cret");
}

// These commands are needed because a text variable given an empty argument shows its value
// instead of being emptied.
TEST_F(Commands, DeletionCommandsEmptyTheirPasswordSilently) {
    struct Del {
        const char *set, *del;
        // Points at the variable's own array, so reading it after a command sees the new contents.
        char *variable;
    };
    const Del dels[] = {
        {"sv_passwd x", "sv_delpasswd", commands_sv_passwd},
        {"cl_passwd x", "cl_delpasswd", commands_cl_passwd},
        {"rc_svpasswd x", "rc_svdelpasswd", commands_rc_svpasswd},
        {"rc_clpasswd x", "rc_cldelpasswd", commands_rc_clpasswd},
    };
    for (const Del &d : dels) {
        run(d.set);
        // Makes sure there is something to delete; otherwise the check for an empty string below
        // would pass even if the deletion did nothing.
        EXPECT_STREQ(d.variable, "x");
        EXPECT_EQ(run(d.del), Lines{});
        EXPECT_STREQ(d.variable, "") << d.del;
    }
}

TEST_F(Commands, NamesAreExactCaseSensitiveAndAtMostFortyCharacters) {
    EXPECT_EQ(run("Say hello"), Lines{"No such command: Say"});
    EXPECT_EQ(run("VD_WIDTH 5"), Lines{"No such command: VD_WIDTH"});
    EXPECT_EQ(commands_vd_width, 800);
    EXPECT_EQ(run("vd_widt 5"), Lines{"No such command: vd_widt"});
    // An empty line is looked up like any other name, and the message ends with an empty name
    // after its space.
    EXPECT_EQ(run(""), Lines{"No such command: "});
    // The name ends at the first space, so a leading space makes it empty. The rest of the line is
    // not run, as the unchanged width shows.
    EXPECT_EQ(run(" vd_width 5"), Lines{"No such command: "});
    EXPECT_EQ(commands_vd_width, 800);
    // The name is printed as plain text; a percent sign in it must not act as a format.
    EXPECT_EQ(run("100% %s %n"), Lines{"No such command: 100%"});

    // The limit of 40 applies when a space ends the name: 40 pass on to the lookup and 41 get the
    // length message. Without a space, 41 characters are simply an unknown name.
    std::string n40(40, 'q'), n41(41, 'q');
    EXPECT_EQ(run((n40 + " x").c_str()), Lines{"No such command: " + n40});
    EXPECT_EQ(run((n41 + " x").c_str()), Lines{"  commands: command is longer than 40 characters."});
    EXPECT_EQ(run(n41.c_str()), Lines{"No such command: " + n41});
    // Without a space the name is the whole line (cut to 80); the ring line
    // itself holds 80 characters, so 63 of them show after the message.
    std::string n200(200, 'q');
    // "No such command: " takes 17 of the 80 characters of a ring line, and 80 - 17 = 63.
    EXPECT_EQ(run(n200.c_str()), Lines{"No such command: " + std::string(63, 'q')});
}

TEST_F(Commands, HelpEchoVersionClearAndQuit) {
    EXPECT_EQ(run("help sv_fall"), (Lines{"Usage: sv_fall [boolean]", "Falling damage"}));
    EXPECT_EQ(run("help cl_background"), (Lines{"Usage: cl_nackground [boolean]", "Switches textured background"}));
    EXPECT_EQ(run("help nothing"), Lines{"No such command: nothing"});
    // The overall help names the commands a player uses, each of them real.
    Lines overall = run("help");
    // An assertion that ends the test, so that the searches below do not each fail on a missing
    // text.
    ASSERT_GE(overall.size(), 5u);
    for (const char *name : {"say", "name", "bind", "save", "quit", "cl_hostname"}) {
        bool listed = false;
        // Asks for a space before the name and a space or comma after it. Otherwise "name" would
        // be found inside "sv_name" or "cl_hostname".
        for (const std::string &l : overall) listed = listed || l.find(std::string(" ") + name + " ") != std::string::npos ||
                                                              l.find(std::string(" ") + name + ",") != std::string::npos;
        EXPECT_TRUE(listed) << name;
        // A negative index means that the table has no such command, so the help text cannot name
        // one that does not exist.
        EXPECT_GE(commands_find(name), 0) << name;
    }
    EXPECT_EQ(run("help rc_cldelpasswd"),
              (Lines{"Usage: rc_cldelpasswd", "Deletes client's side remote console password"}));
    EXPECT_EQ(run("echo 100% %s %d %n"), Lines{"100% %s %d %n"});
    // Only the space after the command name is taken away; the others are part of the text.
    EXPECT_EQ(run("echo  two  spaces"), Lines{" two  spaces"});
    // Prints one empty line, which is not the same as printing nothing.
    EXPECT_EQ(run("echo"), Lines{""});
    EXPECT_EQ(run("version"), Lines{"0.18"});

    // run() would empty the ring itself and so hide whether "clear" works. The line is therefore
    // printed and cleared by hand.
    console_preInit();
    console_print("something");
    commands_process("clear");
    EXPECT_EQ(console_currentLine(), 0);
    // The text must be gone as well, not just the line counter set back.
    EXPECT_STREQ(console_line(0), "");

    EXPECT_EQ(ui_quitNow, 0);
    // The command only raises a flag, which is why a test can run it; the fixture lowers the flag
    // again afterwards.
    EXPECT_EQ(run("quit"), Lines{});
    EXPECT_EQ(ui_quitNow, 1);
}

TEST_F(Commands, RemoteConsoleCommandsWithoutArgumentShowTheirUsage) {
    EXPECT_EQ(run("rc_kick"), (Lines{"Usage: rc_kick [red/blue/green/yellow/magenta/cyan]", "Kicks player from the server"}));
    EXPECT_EQ(run("rc_cmd"), (Lines{"Usage: rc_cmd [string]", "Queues command to execution with rc_restart"}));
    // Unlike the remote console commands, "say" without text prints no usage.
    EXPECT_EQ(run("say"), Lines{});
    // Without a connection to a dedicated server the requests go nowhere.
    const Lines refused = {"You must be connected to dedicated server to use remote console"};
    // The argument passes the check for presence first; only then does the missing connection
    // matter. Hence the refusal here and the usage above.
    EXPECT_EQ(run("rc_cmd sv_map fly1"), refused);
    EXPECT_EQ(run("rc_restart"), refused);
    EXPECT_EQ(run("rc_kick red"), refused);
    EXPECT_EQ(run("say hello"), Lines{});
    // Changing the name works without a connection and says nothing about the lack of one.
    EXPECT_EQ(run("name Newcomer"), Lines{});
    EXPECT_STREQ(commands_name, "Newcomer");
    // No window: nothing to re-create, and none is opened.
    EXPECT_EQ(run("vd_reload"), Lines{});
    // Shows that the reload did not start SDL's video part, so the test runs on a machine without
    // a display.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST_F(Commands, UsagePrintsUsageAndHelpOrNothingForUnknownNames) {
    // usage() is called directly, so the ring is emptied by hand before each call.
    console_preInit();
    usage("vd_vsync");
    EXPECT_EQ(printed(), (Lines{"Usage: vd_vsync [boolean]",
                                "Set to 0 to gain performance, set to 1 to gain better visual effect"}));
    console_preInit();
    usage("nonexistent");
    // "help nothing" reports an unknown command, but usage() itself stays silent; the message must
    // come from its caller.
    EXPECT_EQ(printed(), Lines{});
}

// Masking keeps the command name and turns each character of the value into a star, also when the
// password command is sent through "rc_cmd". The space after the name separates and any second
// space is part of the value, so "rc_clpasswd  y" shows two stars. The name must match whole:
// "sv_passwdx" is left alone.
TEST(CommandEcho, PasswordValuesAreMaskedForTheLog) {
    const struct {
        const char *line, *shown;
    } cases[] = {
        {"sv_passwd abc", "sv_passwd ***"},
        {"cl_passwd two words", "cl_passwd *********"},
        {"rc_svpasswd x", "rc_svpasswd *"},
        {"rc_clpasswd  y", "rc_clpasswd **"},
        {"rc_cmd sv_passwd new", "rc_cmd sv_passwd ***"},
        {"rc_cmd rc_svpasswd new", "rc_cmd rc_svpasswd ***"},
        {"sv_passwd", "sv_passwd"},
        {"sv_name abc", "sv_name abc"},
        {"rc_cmd sv_map fly1", "rc_cmd sv_map fly1"},
        {"sv_passwdx abc", "sv_passwdx abc"},
        {"", ""},
    };
    for (const auto &c : cases) {
        // Room for 80 characters and the ending zero, the size a shown line needs at most here.
        char out[81];
        commands_maskPasswords(out, c.line);
        EXPECT_STREQ(out, c.shown) << c.line;
    }
}

TEST(CommandTable, HoldsEveryRowOnceInItsOrder) {
    // Ends the test on a wrong count, because the last loop uses the same count to index the list
    // of expected names. A new command means raising this number and adding its name below.
    ASSERT_EQ(cmdsCount, 76);
    std::set<std::string> names;
    for (int i = 0; i < cmdsCount; i++) {
        EXPECT_TRUE(cmds[i].handler) << i;
        // insert() reports false in second when the name is already in the set, which catches a
        // duplicate row.
        EXPECT_TRUE(names.insert(cmds[i].name).second) << cmds[i].name;
        EXPECT_GT(std::strlen(cmds[i].help), 0u) << cmds[i].name;
        // Every usage begins with the row's name, except the one known typo.
        if (std::strcmp(cmds[i].name, "cl_background") != 0) {
            // Compares just the first characters, as many as the name has, so the argument
            // description may follow.
            EXPECT_EQ(std::strncmp(cmds[i].usage, cmds[i].name, std::strlen(cmds[i].name)), 0) << cmds[i].name;
        }
    }
    // The order is part of what is promised: Tab completion lists its matches in table order, and
    // the expected lists in the completion tests rely on it.
    const char *expected[] = {
        "vd_reload",     "say",           "quit",          "name",          "rc_cmd",         "rc_restart",
        "rc_kick",       "help",          "echo",          "clear",         "version",        "save",
        "co_blink",      "co_alpha",      "vd_width",      "vd_height",     "vd_fullscreen",  "vd_vsync",
        "sv_max_clients", "sv_max_players", "sv_name",     "sv_passwd",     "sv_delpasswd",   "cl_passwd",
        "cl_delpasswd",  "sv_map",        "sv_balls",      "cl_hostname",   "sv_hostname",    "sv_port",
        "cl_port",       "sv_timelimit",  "sv_gametype",   "sv_fall",       "sv_health",      "db_frametime",
        "sv_motd1",      "sv_motd2",      "sv_motd3",      "sv_motd4",      "sv_motd5",       "sv_motd6",
        "sv_motd7",      "sv_motd8",      "sv_motd9",      "vd_bmpmovie",   "sv_statusfile",  "sv_status",
        "cl_linewidth",  "cl_water",      "cl_background", "snd_volume",    "snd_mute",       "rc_svpasswd",
        "rc_svdelpasswd", "rc_clpasswd",  "rc_cldelpasswd", "sv_rejoin",    "cl_record",      "cl_replays",
        "sv_record",     "bind",          "unbind",        "cl_recent",     "cl_favourite",   "cl_forget",
        "sv_max_pending", "sv_register",  "sv_masters",    "cl_masters",     "sv_upnp",
        "sv_referee",     "sv_results",   "cl_palette",    "cl_uiscale",
        "cl_language"};
    for (int i = 0; i < cmdsCount; i++) EXPECT_STREQ(cmds[i].name, expected[i]) << i;
}

TEST_F(Commands, MotdDefaultsPutTheDashesAtTheTwentiethVisibleCharacter) {
    // Pointers to the live variables, which hold their defaults because the fixture has just reset
    // them.
    const char *motd[] = {commands_sv_motd1, commands_sv_motd2, commands_sv_motd3, commands_sv_motd4, commands_sv_motd5,
                          commands_sv_motd6, commands_sv_motd7, commands_sv_motd8, commands_sv_motd9};
    for (const char *m : motd) {
        int visible = 0;
        const char *p = m;
        // Counts up to the first "--" or the end of the text. A default without dashes therefore
        // passes only if it has exactly 19 visible characters.
        while (*p && std::strncmp(p, "--", 2) != 0) {
            // A caret with a digit from 0 to 7 is a colour code and takes no room on the screen,
            // so both characters are skipped uncounted. "^1ab--" would count 2. Any other caret is
            // visible.
            if (p[0] == '^' && p[1] >= '0' && p[1] <= '7') {
                p += 2;
                continue;
            }
            visible++;
            p++;
        }
        // With 19 characters before them, the dashes begin at the twentieth.
        EXPECT_EQ(visible, 19) << m;
    }
}

// An empty list means that nothing may be printed at all, either because one command matched or
// because none did.
struct CompletionCase {
    const char *input;
    const char *after;
    Lines listed;  // after "^4Several commands begin so:" when several match
};

// A single match is completed and gets a space, ready for its argument. Several extend the input
// as far as they agree: "rc_s" becomes "rc_sv", shared by "rc_svpasswd" and "rc_svdelpasswd".
// Input that matches nothing stays unchanged, as does "help x", which already has an argument.
TEST_F(Commands, TabCompletesOneMatchListsSeveralAndExtendsToTheCommonBeginning) {
    const CompletionCase cases[] = {
        {"he", "help ", {}},
        {"quit", "quit ", {}},
        {"zz", "zz", {}},
        {"help x", "help x", {}},
        {"Say", "Say", {}},
        {"sv_max", "sv_max_", {"sv_max_clients", "sv_max_players", "sv_max_pending"}},
        {"vd_", "vd_", {"vd_reload", "vd_width", "vd_height", "vd_fullscreen", "vd_vsync", "vd_bmpmovie"}},
        {"sv_motd", "sv_motd",
         {"sv_motd1", "sv_motd2", "sv_motd3", "sv_motd4", "sv_motd5", "sv_motd6", "sv_motd7", "sv_motd8", "sv_motd9"}},
        {"rc_s", "rc_sv", {"rc_svpasswd", "rc_svdelpasswd"}},
    };
    for (const CompletionCase &c : cases) {
        // Completion writes into the same buffer, so it has to be an array with room for a longer
        // text, not the literal from the case.
        char input[81];
        misc_copy(input, c.input);
        int length = (int)std::strlen(input);
        console_preInit();
        commands_completion(input, &length);
        EXPECT_STREQ(input, c.after) << c.input;
        // The caller keeps the length separately from the text, and the two must still agree after
        // the input has grown.
        EXPECT_EQ(length, (int)std::strlen(c.after)) << c.input;
        Lines expected;
        if (!c.listed.empty()) {
            // The heading comes only with a list of several matches.
            expected.push_back("^4Several commands begin so:");
            expected.insert(expected.end(), c.listed.begin(), c.listed.end());
        }
        EXPECT_EQ(printed(), expected) << c.input;
    }
}

TEST_F(Commands, TabOnEmptyInputListsEveryNameInTableOrder) {
    char input[81] = "";
    int length = 0;
    commands_completion(input, &length);
    EXPECT_STREQ(input, "");
    EXPECT_EQ(length, 0);
    Lines lines = printed();
    // One heading and 76 names make 77 lines, so the ring must hold at least that many for this to
    // pass. The assertion also protects the indexing below.
    ASSERT_EQ(lines.size(), (std::size_t)cmdsCount + 1);
    EXPECT_EQ(lines[0], "^4Several commands begin so:");
    for (int i = 0; i < cmdsCount; i++) EXPECT_EQ(lines[i + 1], cmds[i].name);
}

}  // namespace

namespace {

// Only the first count items belong to the list; anything beyond them is not looked at.
Lines listOf(const CommandList &list) {
    Lines out;
    for (int i = 0; i < list.count; i++) out.push_back(list.items[i]);
    return out;
}

TEST_F(Commands, RecentServersKeepTheLastTenNewestFirstWrittenOneWay) {
    for (int i = 1; i <= 12; i++) {
        std::string line = "cl_recent 10.0.0." + std::to_string(i) + ":22200";
        EXPECT_EQ(run(line.c_str()), Lines{}) << line;
    }
    ASSERT_EQ(commands_cl_recent.count, 10);
    EXPECT_STREQ(commands_cl_recent.items[0], "10.0.0.12:22200");
    EXPECT_STREQ(commands_cl_recent.items[9], "10.0.0.3:22200");
    // Joining one again moves it to the front instead of listing it twice;
    // a host without a port is the game's port.
    run("cl_recent 10.0.0.5");
    EXPECT_EQ(commands_cl_recent.count, 10);
    EXPECT_STREQ(commands_cl_recent.items[0], "10.0.0.5:22200");
    run("cl_recent [::1]:30000");
    // The brackets around an IPv6 address are kept, since they separate its colons from the one
    // before the port.
    EXPECT_STREQ(commands_cl_recent.items[0], "[::1]:30000");
    EXPECT_EQ(run("cl_recent").size(), 10u);
    // Without an argument the command lists the servers, numbered from 1, and changes nothing.
    EXPECT_EQ(run("cl_recent").front(), "cl_recent 1: [::1]:30000");
}

TEST_F(Commands, ServerListsRefuseWhatIsNoServerAddress) {
    // Ports 0 and 65536 lie just outside the valid range of 1 to 65535. The other rows have an
    // empty host or port, a space, a forbidden character, trailing text, or an IPv6 address with
    // missing or unclosed brackets.
    const char *bad[] = {"cl_recent host:0",        "cl_recent host:65536", "cl_recent host:",
                         "cl_recent :22200",        "cl_recent a b:1",      "cl_recent h%n:1",
                         "cl_favourite [::1",       "cl_favourite ::1:5",   "cl_favourite host:12x",
                         "cl_favourite ^1red:2000", "cl_favourite a/b:1"};
    for (const char *line : bad) {
        Lines out = run(line);
        // The next line reads out[0], so the test has to stop here if nothing was printed.
        ASSERT_EQ(out.size(), 1u) << line;
        EXPECT_NE(out[0].find("is no server address (host:port)"), std::string::npos) << out[0];
    }
    // Nothing is reset between the rows, so zero here means that no refused address slipped into
    // either list.
    EXPECT_EQ(commands_cl_recent.count, 0);
    EXPECT_EQ(commands_cl_favourite.count, 0);
}

TEST_F(Commands, KeptServersAreSeparateFromRecentOnesAndForgetRemovesFromBoth) {
    run("cl_recent alpha.example:22200");
    run("cl_recent beta.example:22201");
    run("cl_favourite beta.example:22201");
    run("cl_favourite gamma.example:22202");
    // Both lists put the newest entry first, so the order is the reverse of the commands above.
    EXPECT_EQ(listOf(commands_cl_recent), (Lines{"beta.example:22201", "alpha.example:22200"}));
    EXPECT_EQ(listOf(commands_cl_favourite), (Lines{"gamma.example:22202", "beta.example:22201"}));
    EXPECT_TRUE(commands_listHas(&commands_cl_favourite, "beta.example:22201"));
    EXPECT_FALSE(commands_listHas(&commands_cl_favourite, "alpha.example:22200"));
    // One command removes the server from both lists, silently; the other entries stay.
    EXPECT_EQ(run("cl_forget beta.example:22201"), Lines{});
    EXPECT_EQ(listOf(commands_cl_recent), Lines{"alpha.example:22200"});
    EXPECT_EQ(listOf(commands_cl_favourite), Lines{"gamma.example:22202"});
    // The address is well formed but not listed, so it gets its own message rather than the one
    // about a bad address.
    EXPECT_EQ(run("cl_forget nowhere:1"), Lines{"cl_forget: nowhere:1^0 is in neither list"});
    EXPECT_EQ(run("cl_forget"), (Lines{"Usage: cl_forget [host:port]",
                                       "Removes a server from the ones last joined and the kept ones"}));
    // The reset empties the lists along with the variables, which is what lets each test of this
    // fixture begin without servers.
    commands_resetDefaults();
    EXPECT_EQ(commands_cl_recent.count + commands_cl_favourite.count, 0);
}

}  // namespace
