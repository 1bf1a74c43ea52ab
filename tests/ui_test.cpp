// Menus without a window: hit areas on their inclusive edges, the tables
// against the shared layout, field commit and refusal, the keys, the
// presets, map stepping over a list where only some maps fit the game type,
// the map list rules, what password fields show, the volume field reaching
// the mixer, and the main menu's line naming the console's keys.
#include <gtest/gtest.h>
#include <SDL.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "client/bindings.h"
#include "client/client.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/misc.h"
#include "server/server.h"
#include "platform/audio.h"
#include "shell/shell.h"
#include "ui/ui.h"
#include "ui/ui_bots.h"
#include "ui/ui_join.h"
#include "ui/ui_layout.h"

namespace {

// Drives the menus through ui_click, ui_keyDown and the button handlers, then checks the current
// screen, the field texts, the settings variables and the console lines. These are globals of the
// process, so the Menus fixture puts the ones the tests lean on into a known state first. A test
// that swaps the thread starter restores it itself. MapStepping adds a temporary directory of map
// files, and two tests replace the server thread with one that cannot start or that reports
// failure.
const int kEnter = 13, kEscape = 27, kBackspace = 8;

// Holds the console lock for the whole walk, so a thread that prints under the same lock cannot
// move the end midway. The index wraps at CONSOLE_LINES, and equal positions give an empty list.
std::vector<std::string> linesSince(int mark) {
    std::vector<std::string> out;
    console_lock();
    for (int i = mark; i != console_currentLine(); i = (i + 1) % CONSOLE_LINES) out.push_back(console_line(i));
    console_unlock();
    return out;
}

// Looks for a whole line equal to the text, not a part of one; other lines printed around it do
// not matter.
bool printed(int mark, const std::string &line) {
    for (const std::string &l : linesSince(mark))
        if (l == line) return true;
    return false;
}

class Menus : public ::testing::Test {
  protected:
    void SetUp() override {
        commands_resetDefaults();
        ui_place = 0;
        ui_quitNow = 0;
        ui_activeEditPractice = ui_activeEditHost = ui_activeEditJoin = ui_activeEditOptions = -1;
        ui_editsPractice[2].editable = 1;
        ui_editsHost[2].editable = 1;
        std::memset(maps, 0, sizeof maps);
        mapsCount = 0;
    }
    void TearDown() override { ui_quitNow = 0; }
    static void click(const UiRect &r, float dx = 0, float dy = 0) {
        ui_click((r.left + r.right) / 2 + dx, (r.bottom + r.top) / 2 + dy);
    }
    // As a keyboard types: each key's press, then the text it made.
    static void type(const char *keys) {
        for (const char *k = keys; *k; k++) {
            char one[2] = {*k, 0};
            ui_keyDown(*k);
            ui_textInput(one);
        }
    }
};

TEST(JoinList, ANameTooLongForItsColumnEndsInAnEllipsisCutBetweenLetters) {
    const std::string longest(80, 'x');
    struct Case {
        const char *text;
        int glyphs;
        const char *shown;
    } cases[] = {
        {"Arena", 15, "Arena"},
        {"exactly fifteen", 15, "exactly fifteen"},
        {"sixteen letters!", 15, "sixteen lett..."},
        {"^1Red ^7Arena of the North", 10, "^1Red ^7Are..."},  // colour codes are not letters
        {"Zo\xc3\xab\xc3\xab\xc3\xab\xc3\xab\xc3\xab\xc3\xab", 6, "Zo\xc3\xab..."},
        {"\xe5\xad\x97\xe5\xad\x97\xe5\xad\x97\xe5\xad\x97\xe5\xad\x97", 4, "\xe5\xad\x97..."},
        {"", 15, ""},
        {longest.c_str(), 79, nullptr},  // the longest text a row holds
    };
    for (const Case &c : cases) {
        char out[81];
        ui_joinCut(c.text, c.glyphs, out);
        if (c.shown)
            EXPECT_STREQ(out, c.shown) << c.text;
        else
            EXPECT_EQ(std::string(out), std::string(76, 'x') + "...");
    }
}

TEST_F(Menus, TablesHoldTheSharedLayoutRectangles) {
    struct Pair {
        const Button *buttons;
        const UiRect *rows;
        int count, rowCount;
    } pairs[] = {
        {ui_buttonsMainMenu, ui_layoutMainMenu, ui_buttonsMainMenuCount, ui_layoutMainMenuCount},
        {ui_buttonsPractice, ui_layoutGameButtons, ui_buttonsPracticeCount, ui_layoutGameButtonsCount},
        {ui_buttonsHost, ui_layoutGameButtons, ui_buttonsHostCount, ui_layoutGameButtonsCount},
        {ui_buttonsJoin, ui_layoutJoinButtons, ui_buttonsJoinCount, ui_layoutJoinButtonsCount},
        {ui_buttonsOptions, ui_layoutOptionsButtons, ui_buttonsOptionsCount, ui_layoutOptionsButtonsCount},
    };
    for (const Pair &p : pairs) {
        ASSERT_EQ(p.count, p.rowCount);
        for (int i = 0; i < p.count; i++) {
            EXPECT_EQ(p.buttons[i].left, p.rows[i].left) << p.rows[i].caption;
            EXPECT_EQ(p.buttons[i].right, p.rows[i].right) << p.rows[i].caption;
            EXPECT_EQ(p.buttons[i].bottom, p.rows[i].bottom) << p.rows[i].caption;
            EXPECT_EQ(p.buttons[i].top, p.rows[i].top) << p.rows[i].caption;
            EXPECT_NE(p.buttons[i].handler, nullptr);
        }
    }
    EXPECT_EQ(ui_buttonsPractice[9].handler, buttonStartPractice);
    EXPECT_EQ(ui_buttonsHost[9].handler, buttonHostHost);
    EXPECT_EQ(ui_buttonsJoin[1].handler, buttonJoinJoin);
    EXPECT_EQ(ui_editsPracticeCount, 10);
    EXPECT_EQ(ui_editsHostCount, 10);
    EXPECT_EQ(ui_editsJoinCount, 3);
    EXPECT_EQ(ui_editsOptionsCount, 8);
    EXPECT_STREQ(ui_editsOptions[4].command, "snd_volume");
    EXPECT_STREQ(ui_editsOptions[5].command, "snd_mute");
    EXPECT_STREQ(ui_editsOptions[6].command, "cl_uiscale");
    EXPECT_STREQ(ui_editsOptions[7].command, "cl_language");
    EXPECT_STREQ(ui_editsPractice[9].command, "sv_map");
    EXPECT_EQ(ui_editsPractice[9].maxLength, 19);
    EXPECT_EQ(ui_editsJoin[0].maxLength, 34);
    EXPECT_EQ(ui_editsOptions[3].top, 493);
    EXPECT_EQ(ui_editsPractice[0].editable, 1);
}

// A field's longest value (its maximum length in letter cells, after the
// padding) stays inside its frame, on every screen.
TEST_F(Menus, EveryFieldHoldsItsLongestValueInsideItsFrame) {
    struct Table {
        const EditField *fields;
        int count;
    } tables[] = {
        {ui_editsPractice, ui_editsPracticeCount}, {ui_editsHost, ui_editsHostCount}, {ui_editsJoin, ui_editsJoinCount},
        {ui_editsOptions, ui_editsOptionsCount},   {ui_editsBots, UI_BOT_FIELDS},
    };
    for (const Table &t : tables)
        for (int i = 0; i < t.count; i++) {
            const EditField &f = t.fields[i];
            SCOPED_TRACE(f.command);
            EXPECT_LE(f.left + ui_fieldCellPad + ui_fieldCellW * f.maxLength, f.right);
            EXPECT_GE(f.top - f.bottom, ui_fieldCellH);
            EXPECT_LE(f.right, 800);
        }
}

TEST_F(Menus, ClicksHitButtonsOnTheirInclusiveEdges) {
    // The Practice button: 200-600 x 450-500.
    struct Case {
        float x, y;
        bool hits;
    } cases[] = {
        {200, 450, true},      {600, 500, true},       {200, 500, true},   {600, 450, true},
        {199.99f, 475, false}, {600.01f, 475, false},  {400, 449.99f, false}, {400, 500.01f, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // Set back for each case, since a hit opens the practice screen, where the next click
        // would meet other buttons.
        ui_place = 0;
        ui_click(c.x, c.y);
        EXPECT_EQ(ui_place, c.hits ? 1 : 0);
    }
    ui_place = 0;
    ui_click(600, 100);  // the Exit button's top-right corner
    EXPECT_EQ(ui_quitNow, 1);
}

TEST_F(Menus, ScreensOpenWithFieldsCheckedOutAndCancelReturns) {
    misc_copy(commands_name, "Player^1One");
    click(ui_layoutMainMenu[3]);
    EXPECT_EQ(ui_place, 4);
    EXPECT_STREQ(ui_editsOptions[0].text, "Player^1One");
    // The colour code counts as two ordinary characters: 6 for Player, 2 for ^1 and 3 for One make
    // 11.
    EXPECT_EQ(ui_editsOptions[0].length, 11);
    EXPECT_STREQ(ui_editsOptions[1].text, std::to_string(commands_vd_width).c_str());
    click(ui_layoutOptionsButtons[1]);  // Cancel
    EXPECT_EQ(ui_place, 0);
    click(ui_layoutMainMenu[2]);
    EXPECT_EQ(ui_place, 3);
    EXPECT_STREQ(ui_editsJoin[0].text, commands_cl_hostname);
    ui_keyDown(kEscape);
    EXPECT_EQ(ui_place, 0);
    EXPECT_EQ(ui_quitNow, 0);
    ui_keyDown(kEscape);  // on the main menu Escape ends the program
    EXPECT_EQ(ui_quitNow, 1);
}

// Follows one field through both outcomes. 99 is above the limit of 60, so the variable keeps its
// old value and the field is filled from it again; 30 is in range and reaches the variable.
// Editing ends even after a refusal.
TEST_F(Menus, EnterCommitsAFieldAndARefusedValueRevertsWithTheReasonOnTheConsole) {
    buttonPractice();
    click(ui_layoutGameEdits[3]);  // time limit
    EXPECT_EQ(ui_activeEditPractice, 3);
    int old = commands_sv_timelimit;
    // Two backspaces are enough to empty the field, as values in the range 5-60 have at most two
    // digits.
    ui_keyDown(kBackspace);
    ui_keyDown(kBackspace);
    type("99");
    EXPECT_STREQ(ui_editsPractice[3].text, "99");
    // Taken after the typing, so the message found below must come from the commit.
    int mark = console_currentLine();
    ui_keyDown(kEnter);
    EXPECT_EQ(commands_sv_timelimit, old);
    EXPECT_TRUE(printed(mark, "sv_timelimit range is 5-60"));
    EXPECT_STREQ(ui_editsPractice[3].text, std::to_string(old).c_str());
    EXPECT_EQ(ui_activeEditPractice, -1);

    click(ui_layoutGameEdits[3]);
    ui_keyDown(kBackspace);
    ui_keyDown(kBackspace);
    type("30");
    ui_keyDown(kEnter);
    EXPECT_EQ(commands_sv_timelimit, 30);
    EXPECT_STREQ(ui_editsPractice[3].text, "30");
}

TEST_F(Menus, NumericFieldsRefuseLetters) {
    buttonPractice();
    click(ui_layoutGameEdits[5]);  // health
    std::string before = ui_editsPractice[5].text;
    type("ab");
    EXPECT_EQ(before, ui_editsPractice[5].text);
    type("12345");  // at most three digits
    EXPECT_EQ(ui_editsPractice[5].length, 3);
}

// The game type takes its digit: a typed digit replaces the shown one, and
// Enter (or a click elsewhere) sets that type with its preset's values on
// the screen it was typed on; a digit past the last type is refused.
TEST_F(Menus, GameTypeFieldTakesADigitAndAppliesThatPreset) {
    buttonPractice();
    click(ui_layoutGameEdits[0]);
    EXPECT_EQ(ui_activeEditPractice, 0);
    type("a3");
    EXPECT_STREQ(ui_editsPractice[0].text, "3");
    EXPECT_EQ(commands_sv_gametype, 0) << "nothing is set before Enter";
    ui_keyDown(kEnter);
    EXPECT_EQ(ui_activeEditPractice, -1);
    EXPECT_EQ(commands_sv_gametype, 3);
    EXPECT_EQ(commands_sv_balls, 1);
    EXPECT_EQ(commands_sv_max_players, 2);
    EXPECT_STREQ(commands_sv_map, "proper1");
    EXPECT_EQ(ui_editsPractice[2].editable, 0);
    EXPECT_STREQ(ui_editsPractice[9].text, "proper1");

    click(ui_layoutGameEdits[0]);
    type("9");
    ui_keyDown(kEnter);
    EXPECT_EQ(commands_sv_gametype, 3) << "no game type 9";
    EXPECT_STREQ(ui_editsPractice[0].text, "3");

    buttonCancel();
    buttonHost();
    click(ui_layoutGameEdits[0]);
    type("4");
    click(ui_layoutGameEdits[1]);  // the click commits
    EXPECT_EQ(commands_sv_gametype, 4);
    EXPECT_EQ(commands_sv_max_players, 6);
    EXPECT_STREQ(commands_sv_map, "rr1");
    EXPECT_STREQ(ui_editsHost[0].text, "4");
}

TEST_F(Menus, AnyClickCommitsTheFieldBeingEdited) {
    buttonOptions();
    click(ui_layoutOptionsEdits[0]);
    EXPECT_EQ(ui_activeEditOptions, 0);
    while (ui_editsOptions[0].length) ui_keyDown(kBackspace);
    type("tester");
    EXPECT_STRNE(commands_name, "tester");
    click(ui_layoutOptionsEdits[1]);  // another field: the click commits
    EXPECT_STREQ(commands_name, "tester");
    EXPECT_EQ(ui_activeEditOptions, 1);
    click(ui_layoutOptionsButtons[1]);  // Cancel: the screen's edits are given back
    EXPECT_STREQ(commands_name, "Player");
    EXPECT_EQ(ui_place, 0);
    EXPECT_EQ(ui_activeEditOptions, -1);
}

// Cancel and Escape leave the Options, Practice and Host screens as they
// were when they opened; Start (and Apply) keep what the player set.
TEST_F(Menus, CancelAndEscapeGiveBackTheScreensEditsStartKeepsThem) {
    struct Case {
        void (*open)();
        const UiRect *field;
        int *variable;
        const char *typed;
        bool escape;
    } cases[] = {
        {buttonPractice, &ui_layoutGameEdits[5], &commands_sv_health, "55", false},
        {buttonHost, &ui_layoutGameEdits[3], &commands_sv_timelimit, "12", true},
        {buttonOptions, &ui_layoutOptionsEdits[4], &commands_snd_volume, "30", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        int before = *c.variable;
        c.open();
        click(*c.field);
        for (int i = 0; i < 5; i++) ui_keyDown(kBackspace);
        type(c.typed);
        ui_keyDown(kEnter);
        EXPECT_EQ(*c.variable, std::atoi(c.typed));
        if (c.escape)
            ui_keyDown(kEscape);
        else
            buttonCancel();
        EXPECT_EQ(ui_place, 0);
        EXPECT_EQ(*c.variable, before) << "the edit was kept";
    }
    // Started: kept.
    buttonPractice();
    commands_process("sv_health 77");
    SDL_Thread *(*saved)(int (*)(void *), void *) = ui_startThread;
    ui_startThread = [](int (*)(void *), void *) -> SDL_Thread * { return nullptr; };  // the start fails
    buttonStartPractice();
    ui_startThread = saved;
    ui_keyDown(kEscape);
    EXPECT_EQ(commands_sv_health, 77);
}

// The volume field, on SDL's dummy sound driver: what the player types is
// heard once the field is left (Enter or a click elsewhere, like every
// field), a value past 100 is the loudest, and the field shows a value set
// from the console. The mute field silences the mixer and gives it back.
TEST_F(Menus, VolumeFieldSetsTheMixerClampsAndShowsTheConsoleValue) {
    shell_registerCommands();
    commands_resetDefaults();
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(audio_init(), 0);
    const UiRect &volume = ui_layoutOptionsEdits[4], &mute = ui_layoutOptionsEdits[5];
    click(ui_layoutMainMenu[3]);  // Options
    EXPECT_STREQ(ui_editsOptions[4].text, "80");
    EXPECT_EQ(Mix_Volume(-1, -1), audio_mixerVolume(80, 0));

    struct Case {
        const char *typed;
        bool enter;  // else a click on the mute field leaves the field
        int expected;
        const char *shown;
    } cases[] = {
        {"30", true, 30, "30"},   {"150", true, 100, "100"}, {"999", false, 100, "100"}, {"0", true, 0, "0"},
        {"007", false, 7, "7"},   {"100", true, 100, "100"}, {"101", false, 100, "100"},
        {"", true, 100, "100"},  // nothing typed: the volume stays
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        commands_process("snd_volume 55");
        click(volume);
        ASSERT_EQ(ui_activeEditOptions, 4);
        while (ui_editsOptions[4].length) ui_keyDown(kBackspace);
        type(c.typed);
        EXPECT_EQ(commands_snd_volume, 55) << "nothing is heard before the field is left";
        if (c.enter)
            ui_keyDown(kEnter);
        else
            click(mute);
        int expected = *c.typed ? c.expected : 55;
        EXPECT_EQ(commands_snd_volume, expected);
        EXPECT_EQ(Mix_Volume(-1, -1), audio_mixerVolume(expected, 0));
        EXPECT_STREQ(ui_editsOptions[4].text, *c.typed ? c.shown : "55");
        ui_activeEditOptions = -1;
    }

    // Set from the console while the menus are elsewhere: the screen opens with it.
    buttonCancel();
    commands_process("snd_volume 30");
    buttonOptions();
    EXPECT_STREQ(ui_editsOptions[4].text, "30");

    click(mute);
    ui_keyDown(kBackspace);
    type("1");
    ui_keyDown(kEnter);
    EXPECT_EQ(commands_snd_mute, 1);
    EXPECT_EQ(Mix_Volume(-1, -1), 0);
    click(mute);
    ui_keyDown(kBackspace);
    type("2");  // a toggle is refused, as full screen's is
    ui_keyDown(kEnter);
    EXPECT_EQ(commands_snd_mute, 1);
    EXPECT_STREQ(ui_editsOptions[5].text, "1");
    click(mute);
    ui_keyDown(kBackspace);
    type("0");
    ui_keyDown(kEnter);
    EXPECT_EQ(Mix_Volume(-1, -1), audio_mixerVolume(30, 0));
    audio_cleanup();
    commands_resetDefaults();
}

// The main menu's line names the keys bound to the console as the player
// finds them: the key left of 1 by its place (its letter differs between
// layouts), any other by its name, at most two; none is left out.
TEST_F(Menus, MainMenuHintNamesTheKeysBoundToTheConsole) {
    shell_registerCommands();
    bindings_resetDefaults();
    struct Case {
        const char *command;  // run before the line is read
        const char *hint;
    } cases[] = {
        {nullptr, "Esc quits    the key left of 1 opens the console"},
        {"bind F2 console", "Esc quits    the key left of 1 or F2 opens the console"},
        {"unbind `", "Esc quits    F2 opens the console"},
        {"bind Pad Back console", "Esc quits    F2 or Pad Back opens the console"},
        {"bind Keypad 1 console", "Esc quits    F2 or Pad Back opens the console"},  // two at most
    };
    char hint[81];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hint);
        if (c.command) commands_process(c.command);
        EXPECT_STREQ(ui_mainMenuHint(hint), c.hint);
    }
    // No command takes the console's last key; without any the line only says how to quit.
    for (int key : {KEY_F2, KEY_PAD_BACK, KEY_KP1}) bindings_unbind(key);
    EXPECT_STREQ(ui_mainMenuHint(hint), "Esc quits");
    bindings_resetDefaults();
}

// Leaving by Escape differs from leaving by a click: nothing is committed, and the field's index
// stays active across the return to the main menu. Reopening the screen copies the variable over
// the field, so the typed text is lost while the field remains selected.
TEST_F(Menus, EscapeKeepsTheFieldActiveAndUncommitted) {
    buttonJoin();
    click(ui_layoutJoinEdits[0]);
    type("xyz");
    ui_keyDown(kEscape);
    EXPECT_EQ(ui_place, 0);
    EXPECT_EQ(ui_activeEditJoin, 0);
    EXPECT_EQ(std::string(commands_cl_hostname).find("xyz"), std::string::npos);
    buttonJoin();  // reopening shows the variable again, same field still active
    EXPECT_STREQ(ui_editsJoin[0].text, commands_cl_hostname);
    EXPECT_EQ(ui_activeEditJoin, 0);
}

TEST_F(Menus, PresetsSetTheirSevenVariablesAndTheBallsFieldLock) {
    buttonPractice();
    click(ui_layoutGameButtons[3]);  // Proper
    EXPECT_EQ(commands_sv_gametype, 3);
    EXPECT_EQ(commands_sv_max_players, 2);
    EXPECT_EQ(commands_sv_balls, 1);
    EXPECT_EQ(commands_sv_timelimit, 15);
    EXPECT_EQ(commands_sv_fall, 1);
    EXPECT_EQ(commands_sv_health, 200);
    EXPECT_STREQ(commands_sv_map, "proper1");
    EXPECT_STREQ(ui_editsPractice[0].text, "3");
    EXPECT_STREQ(ui_editsPractice[5].text, "200");
    EXPECT_STREQ(ui_editsPractice[9].text, "proper1");
    EXPECT_EQ(ui_editsPractice[2].editable, 0);
    click(ui_layoutGameEdits[2]);
    // The lock has to hold against typing: the 4 is dropped and the preset's 1 stays.
    type("4");
    EXPECT_STREQ(ui_editsPractice[2].text, "1");

    click(ui_layoutGameButtons[0]);  // Varlop gives the balls field back
    EXPECT_EQ(ui_editsPractice[2].editable, 1);
    EXPECT_EQ(commands_sv_balls, 4);
    EXPECT_STREQ(commands_sv_map, "varlop1");

    // The seven values a preset must set, and whether it leaves the balls field open to typing.
    // The rows run one after another without a reset, so each preset has to overwrite what the one
    // before it left.
    struct Row {
        void (*handler)();
        int gametype, players, balls, timelimit, fall, health;
        const char *map;
        int editable;
    } rows[] = {
        {buttonPracticeFlyVarlop, 1, 2, 4, 45, 1, 100, "fly1", 1},
        {buttonPracticeWxW, 2, 2, 4, 45, 1, 100, "wxw1", 1},
        {buttonPracticeRR, 4, 2, 1, 30, 0, 1, "rr1", 0},
        {buttonHostVarlop, 0, 6, 4, 45, 1, 100, "varlop1", 1},
        {buttonHostFlyVarlop, 1, 6, 4, 45, 1, 100, "fly1", 1},
        {buttonHostWxW, 2, 6, 4, 45, 1, 100, "wxw1", 1},
        {buttonHostProper, 3, 6, 1, 15, 1, 200, "proper1", 0},
        {buttonHostRR, 4, 6, 1, 30, 0, 1, "rr1", 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.map);
        r.handler();
        EXPECT_EQ(commands_sv_gametype, r.gametype);
        EXPECT_EQ(commands_sv_max_players, r.players);
        EXPECT_EQ(commands_sv_balls, r.balls);
        EXPECT_EQ(commands_sv_timelimit, r.timelimit);
        EXPECT_EQ(commands_sv_fall, r.fall);
        EXPECT_EQ(commands_sv_health, r.health);
        EXPECT_STREQ(commands_sv_map, r.map);
        // In this table the practice presets have 2 players and the host presets 6, so the number
        // tells whose fields to check.
        EditField *fields = r.players == 6 ? ui_editsHost : ui_editsPractice;
        EXPECT_EQ(fields[2].editable, r.editable);
        EXPECT_STREQ(fields[9].text, r.map);
    }
}

TEST_F(Menus, MapListTakesOnlyTwmFilesOnceEachUpToAHundred) {
    const char *entries[] = {".", "..", "a.tw", ".twm", "x.twm", "x.twm", "big.TWM", "readme.txt", "two.twm.bak",
                             "y.twm"};
    for (const char *e : entries) addMap(e);
    // Of the ten entries only x and y remain: the second x.twm is a duplicate, .twm has no name
    // before the extension, big.TWM differs in case, and the rest do not end in .twm.
    ASSERT_EQ(mapsCount, 2);
    EXPECT_STREQ(maps[0], "x");
    EXPECT_STREQ(maps[1], "y");
    // isMap takes a name without its extension and gives its index in the list, or -1.
    EXPECT_EQ(isMap("y"), 1);
    EXPECT_EQ(isMap("z"), -1);
    EXPECT_EQ(isMap("x.twm"), -1);

    std::string longName = std::string(100, 'L') + ".twm";
    addMap(longName.c_str());
    // Long names are shortened, not refused: 100 letters leave 80.
    EXPECT_EQ(std::strlen(maps[2]), 80u);
    for (int i = 0; i < 150; i++) addMap(("m" + std::to_string(i) + ".twm").c_str());
    EXPECT_EQ(mapsCount, 100);
    // x, y and the long name hold indices 0 to 2, so m0 lands at 3 and m96 at 99, the last of the
    // hundred. From m97 on the names are dropped.
    EXPECT_EQ(isMap("m96"), 99);
    EXPECT_EQ(isMap("m97"), -1);
}

// A directory with maps a, b and c; only c allows game type 1.
class MapStepping : public Menus {
  protected:
    // The map list is read from maps/ under the working directory, so the whole process moves into
    // dir for the test; oldDir is the way back.
    std::string oldDir, dir;
    void SetUp() override {
        Menus::SetUp();
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        oldDir = buf;
        // mkdtemp writes the chosen name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/tw_ui_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Has to come before the files are written and ui_init reads them, as both use paths
        // relative to the working directory.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ASSERT_EQ(system("mkdir -p maps"), 0);
        // The number at position t, counted from 0, tells whether game type t is allowed, 0
        // meaning no. So a, b and c take type 0, only c takes type 1, and none takes type 3.
        write("a", "2 0 0 0 0");
        write("b", "2 0 1 0 0");
        write("c", "2 1 0 0 0");
        ui_init();  // reads the list from maps/
    }
    void TearDown() override {
        // Leaves the directory before removing it, so that the process does not stay in one that
        // no longer exists.
        ASSERT_EQ(chdir(oldDir.c_str()), 0);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
        Menus::TearDown();
    }
    // Only the name and the final line of game types vary; the rest of the map is fixed. It needs
    // the working directory to be dir.
    static void write(const char *name, const char *types) {
        std::ofstream out(std::string("maps/") + name + ".twm", std::ios::binary);
        out << name << "\nfixture\n2\n0 -100 0 100 0\n" << types << "\n";
    }
};

TEST_F(MapStepping, SkipsMapsThatDoNotAllowTheGameType) {
    ASSERT_EQ(mapsCount, 3);
    // Only presence is checked, since the order in which a directory is read is not fixed. For the
    // same reason the checks further down compare with maps[0] and maps[2] rather than with a and
    // c.
    EXPECT_NE(isMap("a"), -1);
    EXPECT_NE(isMap("b"), -1);
    EXPECT_NE(isMap("c"), -1);
    commands_process("sv_gametype 1");
    commands_process("sv_map a");
    buttonPractice();
    click(ui_layoutGameButtons[6]);  // Next
    EXPECT_STREQ(commands_sv_map, "c");
    EXPECT_STREQ(ui_editsPractice[9].text, "c");
    EXPECT_STREQ(ui_editsHost[9].text, "c");  // both screens are refreshed
    // c is the only map that fits, so a step in either direction goes round the list and ends on
    // it again.
    buttonNextMap();
    EXPECT_STREQ(commands_sv_map, "c");
    buttonPrevMap();
    EXPECT_STREQ(commands_sv_map, "c");

    // A name not in the list: Next starts with the first map, Prev with the last.
    commands_process("sv_gametype 0");
    commands_process("sv_map elsewhere");
    buttonNextMap();
    EXPECT_STREQ(commands_sv_map, maps[0]);
    commands_process("sv_map elsewhere");
    buttonPrevMap();
    EXPECT_STREQ(commands_sv_map, maps[2]);

    // No map allows the type: nothing changes.
    commands_process("sv_gametype 3");
    commands_process("sv_map a");
    // The search has to give up after one round instead of going on forever. The current map
    // stays, even though it does not allow type 3 either.
    buttonNextMap();
    EXPECT_STREQ(commands_sv_map, "a");

    // An empty list: the buttons do nothing.
    mapsCount = 0;
    commands_process("sv_gametype 0");
    // With no maps there is no index to wrap to; a remainder by the count would divide by zero.
    buttonNextMap();
    EXPECT_STREQ(commands_sv_map, "a");
}

TEST_F(Menus, PasswordsShowAsAsterisksAndTheDeleteButtonsEmptyThem) {
    commands_process("sv_passwd hello");
    commands_process("cl_passwd ab^1");
    buttonHost();
    char shown[81];
    EXPECT_EQ(ui_fieldShown(&ui_editsHost[8], shown), 5);
    EXPECT_STREQ(shown, "*****");
    EXPECT_STREQ(ui_editsHost[8].text, "hello");
    buttonJoin();
    ui_fieldShown(&ui_editsJoin[2], shown);
    EXPECT_STREQ(shown, "****");
    misc_copy(commands_name, "a^1b");
    buttonOptions();
    ui_fieldShown(&ui_editsOptions[0], shown);
    EXPECT_STREQ(shown, "a^1b");  // carets show as typed
    // One star per letter, and the cursor after the last letter.
    commands_process("cl_passwd \xc3\xa4\xe5\xad\x97");
    buttonJoin();
    EXPECT_EQ(ui_fieldShown(&ui_editsJoin[2], shown), 2);
    EXPECT_STREQ(shown, "**");
    misc_copy(commands_name, "Zo\xc3\xab");
    buttonOptions();
    EXPECT_EQ(ui_fieldShown(&ui_editsOptions[0], shown), 3);
    EXPECT_STREQ(shown, "Zo\xc3\xab");

    click(ui_layoutOptionsButtons[1]);
    buttonHost();
    click(ui_layoutGameButtons[5]);  // Delete
    EXPECT_STREQ(commands_sv_passwd, "");
    EXPECT_STREQ(ui_editsHost[8].text, "");
    // Practice has no password of its own: its hidden Delete does nothing.
    commands_process("sv_passwd hello");
    buttonPractice();
    click(ui_layoutGameButtons[5]);
    EXPECT_STREQ(commands_sv_passwd, "hello");
    buttonJoin();
    click(ui_layoutJoinButtons[2]);
    EXPECT_STREQ(commands_cl_passwd, "");
    EXPECT_EQ(ui_editsJoin[2].length, 0);
}

// Behaves as SDL_CreateThread does on failure: returns null without running the function.
SDL_Thread *noThread(int (*)(void *), void *) { return nullptr; }

TEST_F(Menus, StartButtonsStayOnTheScreenWhenTheServerThreadCannotStart) {
    // The fixture does not reset this pointer, so the test keeps the old value and puts it back at
    // the end.
    SDL_Thread *(*saved)(int (*)(void *), void *) = ui_startThread;
    ui_startThread = noThread;
    commands_process("sv_passwd pw");
    struct Case {
        void (*open)();
        void (*start)();
        int place;
    } cases[] = {{buttonPractice, buttonStartPractice, 1}, {buttonHost, buttonHostHost, 2}};
    for (const Case &c : cases) {
        c.open();
        int mark = console_currentLine();
        c.start();  // must return at once: no server would ever post the semaphore
        EXPECT_TRUE(printed(mark, "ui: Couldn't start the server thread!"));
        EXPECT_EQ(ui_place, c.place);
        EXPECT_EQ(ui_clientRunning, 0);
        // The failed path must leave no semaphore behind, so the next start begins from the same
        // state.
        EXPECT_EQ(server_semUI, nullptr);
    }
    // The local client joins with the host's password; the player's own
    // cl_passwd (saved at exit) is left alone.
    EXPECT_STREQ(client_localPassword, "pw");
    EXPECT_STREQ(commands_cl_passwd, "");
    ui_startThread = saved;
}

// A server that reports a failed start, as one would whose port is taken.
static int failingServer(void *) {
    server_startFailed = 1;
    SDL_SemPost(server_semUI);
    return 1;
}
SDL_Thread *failingStart(int (*)(void *), void *) { return SDL_CreateThread(failingServer, "server", nullptr); }

// Unlike the test before, the thread itself starts here and the failure is reported from inside
// it, so this takes the path behind the semaphore wait.
TEST_F(Menus, StartButtonsStayOnTheScreenWhenTheServerFailsToStart) {
    SDL_Thread *(*saved)(int (*)(void *), void *) = ui_startThread;
    ui_startThread = failingStart;
    buttonPractice();
    int mark = console_currentLine();
    buttonStartPractice();
    EXPECT_TRUE(printed(mark, "ui: The server did not start."));
    EXPECT_EQ(ui_place, 1);
    EXPECT_EQ(ui_clientRunning, 0);  // no client sent to whatever holds the port
    EXPECT_EQ(server_semUI, nullptr);
    // The fixture does not clear this flag, and a later test could take it for a failure of its
    // own.
    server_startFailed = 0;
    ui_startThread = saved;
}

// A period of 0 turns blinking off, so the cursor shows at each frame tried. Otherwise it is shown
// for one period and hidden for the next: with 40, frames 0 to 39 show it, 40 to 79 hide it, and
// 80 shows it again.
TEST(MenuDrawing, TypingCursorBlinksWithTheBlinkPeriod) {
    for (int f = 0; f < 200; f++) EXPECT_TRUE(ui_cursorVisible(f, 0));
    EXPECT_TRUE(ui_cursorVisible(0, 40));
    EXPECT_TRUE(ui_cursorVisible(39, 40));
    EXPECT_FALSE(ui_cursorVisible(40, 40));
    EXPECT_FALSE(ui_cursorVisible(79, 40));
    EXPECT_TRUE(ui_cursorVisible(80, 40));
}

}  // namespace
