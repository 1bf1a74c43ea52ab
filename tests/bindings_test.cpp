// Key bindings and game controllers: the default keys, the bind and unbind
// commands with what they print, the bindings' lines in the configuration
// file, and held keys and controller events becoming a frame's key string.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "client/bindings.h"
#include "client/client.h"
#include "client/controls.h"
#include "client/keys.h"
#include "client/pad.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/misc.h"
#include "shell/shell.h"
#include "support/test_util.h"

namespace {

using Lines = std::vector<std::string>;

Lines printed() {
    Lines out;
    for (int i = 0; i < console_currentLine(); i++) out.push_back(console_line(i));
    return out;
}

// Starting the console afresh first makes the result this command's own output, which lets the
// tests compare whole lists of lines, an empty list meaning that nothing was printed.
Lines run(const char *line) {
    console_preInit();
    commands_process(line);
    return printed();
}

// The held-key table, as the shell keeps it.
unsigned char held[KEY_HELD_COUNT];

// The index is not checked, so keys_byName has to give one inside KEY_HELD_COUNT even for a name
// it does not know, as the "+Nope" event does. Pressing a key already held writes 1 again, which
// counts as a new press for the rope.
void press(const char *key) { held[keys_byName(key)] = 1; }
void release(const char *key) { held[keys_byName(key)] = 0; }
void releaseAll() { std::memset(held, 0, sizeof held); }

// Eight bytes fit the longest string, "UDLR3SE": four directions, one fuse digit, rope and fire,
// then the terminator. The call also changes the held table: a rope press is used up once
// reported, so calling this twice in one frame would lose it.
std::string keyString(int fuse = 3, bool typing = false) {
    char out[8];
    controls_keyString(held, typing, fuse, out);
    return out;
}

// Keeps the order bindings_keysOf gives, so the expected strings check the order of the keys as
// well as which keys they are.
std::string keysOf(int action) {
    std::string joined;
    for (const std::string &k : bindings_keysOf(action)) joined += (joined.empty() ? "" : ", ") + k;
    return joined;
}

int actionOf(const char *key) { return bindings_actionOf(keys_byName(key)); }

// Bindings, held keys and console lines are global, so the fixture resets them before and after
// each test; otherwise one test's binds would show up in the next.
class Bindings : public ::testing::Test {
protected:
    void SetUp() override {
        shell_registerCommands();  // as main() does
        commands_resetDefaults();
        releaseAll();
        // Done last, so that a test's lines count from 0 whatever registering and resetting may
        // have printed.
        console_preInit();
    }
    void TearDown() override {
        commands_resetDefaults();
        releaseAll();
    }
};

TEST_F(Bindings, DefaultsAreTodaysKeysArrowsAndWasdBoth) {
    struct Case {
        int action;
        const char *keys;
    };
    // The keys of an action are listed keyboard first, then controller; the expected text depends
    // on that order.
    const Case cases[] = {
        {BIND_LEFT, "Left, A, Pad Left, Stick Left"},
        {BIND_RIGHT, "Right, D, Pad Right, Stick Right"},
        {BIND_UP, "Up, W, Pad Up, Stick Up"},
        {BIND_DOWN, "Down, S, Pad Down, Stick Down"},
        {BIND_ROPE, "Space, Pad A"},
        {BIND_FIRE, "Return, Pad B"},
        {BIND_FUSE1, "1"},
        {BIND_FUSE5, "5"},
        {BIND_FUSE_DOWN, "Pad Left Shoulder"},
        {BIND_FUSE_UP, "Pad Right Shoulder"},
        {BIND_CRATE, "Left Shift, Right Shift, Pad Y"},
        {BIND_CHAT, "T"},
        {BIND_LEAVE, "Escape, Pad Start"},
        {BIND_CONSOLE, "`"},
        {BIND_SCREENSHOT, "F12"},
        {BIND_JOIN, "F1, Pad Back"},
        {BIND_SPECTATE, "F2"},
        {BIND_READY, "F3, Pad X"},
        {BIND_UNREADY, "F4"},
    };
    for (const Case &c : cases) EXPECT_EQ(keysOf(c.action), c.keys) << bindActions[c.action].name;
    // The turn's actions carry the wire's letters.
    const char *letters = "RLUDSE12345";
    // Paired with the letters by position: BIND_RIGHT with R, BIND_ROPE with S, BIND_FIRE with E,
    // then the five fuse digits. An action added here needs its letter at the same place and a
    // higher loop count.
    const int actions[] = {BIND_RIGHT, BIND_LEFT, BIND_UP,    BIND_DOWN,  BIND_ROPE, BIND_FIRE,
                           BIND_FUSE1, BIND_FUSE2, BIND_FUSE3, BIND_FUSE4, BIND_FUSE5};
    for (int i = 0; i < 11; i++) EXPECT_EQ(bindActions[actions[i]].letter, letters[i]);
    // Changes are counted against the defaults, so an untouched set has none and adds no lines to
    // the configuration file.
    EXPECT_TRUE(bindings_changes().empty());
}

TEST_F(Bindings, KeyNamesAreTheKeyListsInAnyCaseAndTheControllersHaveTheirOwn) {
    struct Case {
        const char *typed, *name;  // name "" for no such key
    };
    // Case is ignored but nothing else is forgiven: the trailing blank in "Left " is enough to
    // refuse it.
    const Case cases[] = {
        {"left", "Left"},   {"LEFT SHIFT", "Left Shift"}, {"keypad 1", "Keypad 1"}, {"a", "A"},  {"`", "`"},
        {"pad a", "Pad A"}, {"stick left", "Stick Left"}, {"Pad Right Shoulder", "Pad Right Shoulder"},
        {"", ""},           {"Foo", ""},                  {"AB", ""},               {"Left ", ""}, {"F25", ""},
    };
    for (const Case &c : cases) {
        // Goes from typed name to key and back to the listed spelling. A missing name may come
        // back as null, which EXPECT_STREQ would not take as equal to "".
        const char *name = keys_name(keys_byName(c.typed));
        EXPECT_STREQ(name ? name : "", c.name) << c.typed;
    }
}

TEST_F(Bindings, BindAndUnbindCommandsChangeTheBindingsAndSayWhatIsWrong) {
    // Kept whole because the refusal of "Rope" further down reuses its last three lines under a
    // different first line.
    const Lines noAction = {"bind: no action is called \"jumpp\"",
                            "  actions: left right up down rope fire fuse1 fuse2 fuse3 fuse4 fuse5 fuse_down",
                            "           fuse_up crate chat leave console screenshot join spectate ready",
                            "           unready"};
    const char *keyHelp = "  keys as bind lists them: Left, A, Space, Return, F1, Keypad 1, Pad A";
    struct Step {
        const char *line;
        Lines output;
        const char *key;  // then checked
        int action;
    };
    // The steps build on each other, so their order counts. The backquote can be unbound near the
    // end because F11 was bound to console just before. Key names match in any case but action
    // names do not, so "Rope" is refused. With both names wrong, as in "bind Foo Bar", just the
    // key is reported.
    const Step steps[] = {
        {"bind r rope", {}, "R", BIND_ROPE},
        {"bind R", {"R is bound to rope"}, "r", BIND_ROPE},
        {"bind keypad 1 fire", {}, "Keypad 1", BIND_FIRE},
        {"bind Keypad 1", {"Keypad 1 is bound to fire"}, "Keypad 1", BIND_FIRE},
        {"bind F9", {"F9 is not bound"}, "F9", BIND_NONE},
        {"bind Space fire", {}, "Space", BIND_FIRE},  // a key does one thing
        {"bind Foo rope", {"bind: no key is called \"Foo\"", keyHelp}, "Foo", BIND_NONE},
        {"bind Foo Bar", {"bind: no key is called \"Foo\"", keyHelp}, "Foo", BIND_NONE},
        {"bind A jumpp", noAction, "A", BIND_LEFT},
        {"bind A Rope", {"bind: no action is called \"Rope\"", noAction[1], noAction[2], noAction[3]}, "A", BIND_LEFT},
        {"unbind a", {}, "A", BIND_NONE},
        {"unbind A", {"A is not bound"}, "A", BIND_NONE},
        {"unbind", {"Usage: unbind [key]", "Removes the binding of a key"}, "Left", BIND_LEFT},
        {"unbind Nope", {"unbind: no key is called \"Nope\"", keyHelp}, "Left", BIND_LEFT},
        // The console stays reachable.
        {"unbind `", {"` is the console's only key: bind another key to console first"}, "`", BIND_CONSOLE},
        {"bind ` rope", {"` is the console's only key: bind another key to console first"}, "`", BIND_CONSOLE},
        {"bind F11 console", {}, "F11", BIND_CONSOLE},
        {"unbind `", {}, "`", BIND_NONE},
        {"bind Pad X fuse_up", {}, "pad x", BIND_FUSE_UP},
    };
    // Checks the binding after each command too, so a refused one is shown to have changed
    // nothing: A stays on left after "bind A jumpp".
    for (const Step &s : steps) {
        EXPECT_EQ(run(s.line), s.output) << s.line;
        EXPECT_EQ(actionOf(s.key), s.action) << s.line;
    }
    // Space moved to fire, so it left the rope's list, and R went to the end, behind the default
    // Pad A.
    EXPECT_EQ(keysOf(BIND_ROPE), "Pad A, R");
    EXPECT_EQ(keysOf(BIND_LEFT), "Left, Pad Left, Stick Left");
    commands_resetDefaults();  // as a new start
    EXPECT_EQ(bindings_all().size(), bindings_defaults().size());
    EXPECT_EQ(actionOf("A"), BIND_LEFT);
}

TEST_F(Bindings, BindAloneListsEveryActionWithItsKeys) {
    // Takes away the one default key of fuse_up, so that the list has an action to show as "(no
    // key)".
    commands_process("unbind Pad Right Shoulder");
    Lines lines = run("bind");
    // One heading and one row for each action, so an action's row is at 1 plus its number; rope,
    // number 4, is lines[5].
    ASSERT_EQ(lines.size(), 1u + BIND_COUNT);
    EXPECT_EQ(lines[0], "Key bindings (bind <key> <action>, unbind <key>):");
    EXPECT_EQ(lines[1], "  left       Left, A, Pad Left, Stick Left");
    EXPECT_EQ(lines[5], "  rope       Space, Pad A");
    EXPECT_EQ(lines[1 + BIND_FUSE_UP], "  fuse_up    (no key)");
    EXPECT_EQ(lines[1 + BIND_UNREADY], "  unready    F4");
    // A long list goes on below its first key.
    for (const char *key : {"F5", "F6", "F7", "F8", "F9", "F10", "F11", "Home", "End", "Insert", "Delete"})
        bindings_bind(keys_byName(key), BIND_ROPE);
    // Eleven more keys make the rope's row spill over, hence one line more than before. The first
    // part is 75 characters long, and " Delete" would bring it to 82. The rest is indented by 13,
    // the column where the keys start.
    lines = run("bind");
    ASSERT_EQ(lines.size(), 2u + BIND_COUNT);
    EXPECT_EQ(lines[5], "  rope       Space, Pad A, F5, F6, F7, F8, F9, F10, F11, Home, End, Insert,");
    EXPECT_EQ(lines[6], "             Delete");
}

// The configuration file, in a directory of its own.
class BindingsConfig : public Bindings {
protected:
    // The working directory belongs to the whole process, so the old one is remembered for
    // TearDown to return to.
    std::string dir, cfg, oldCwd;
    void SetUp() override {
        Bindings::SetUp();
        // Has to be a writable array: mkdtemp replaces the six X's in place with the name it made.
        char tmpl[] = "/tmp/tw-binds-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        cfg = dir + "/test.cfg";
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        oldCwd = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // Load and save both go through this global name, so from here on they use the temporary
        // file.
        misc_copy(commands_configFile, cfg.c_str());
    }
    // Undoes SetUp backwards: it leaves the directory before deleting it and restores the usual
    // file name before the base class resets the bindings.
    void TearDown() override {
        EXPECT_EQ(chdir(oldCwd.c_str()), 0);
        std::string rm = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(rm.c_str()), 0);
        misc_copy(commands_configFile, "config.cfg");
        Bindings::TearDown();
    }
    // Reads the file from disk at each call, so it shows the last save; a file that cannot be
    // opened gives an empty list.
    Lines fileLines() {
        Lines out;
        std::ifstream in(cfg);
        std::string line;
        while (std::getline(in, line)) out.push_back(line);
        return out;
    }
    // The stream is a temporary, closed and flushed at the end of the statement, so a load right
    // after it sees the whole text. Earlier contents are replaced.
    void writeFile(const std::string &text) { std::ofstream(cfg, std::ios::binary) << text; }
};

TEST_F(BindingsConfig, ChangedBindingsAreSavedAsTheirChangesAndLoadBackTheSame) {
    commands_process("bind R rope");
    commands_process("unbind A");
    commands_process("bind Space fire");
    commands_process("bind Keypad 0 crate");
    // A copy, since the reset below wipes the live bindings it is later compared with.
    const std::vector<Binding> before = bindings_all();
    ASSERT_EQ(commands_saveConfig(), 0);
    Lines lines = fileLines();
    ASSERT_EQ(lines.size(), 42u + 4);
    // Not the order typed: R was bound first but comes third, after the changes to the default
    // keys A and Space. Keys without a default follow in the order they were bound.
    EXPECT_EQ(Lines(lines.end() - 4, lines.end()),
              (Lines{"unbind A", "bind Space fire", "bind R rope", "bind Keypad 0 crate"}));

    // Without this the load would find the changed bindings still in place and prove nothing.
    commands_resetDefaults();  // the next start
    ASSERT_EQ(commands_loadConfig(), 0);
    ASSERT_EQ(bindings_all().size(), before.size());
    // Looked up by key, so the order of the list after loading does not matter here.
    for (std::size_t i = 0; i < before.size(); i++) EXPECT_EQ(bindings_actionOf(before[i].key), before[i].action);
    EXPECT_EQ(actionOf("A"), BIND_NONE);
    // Saved again unchanged: the same file.
    std::string first = test_readFile(cfg);
    // Saving must be repeatable: a second save that added or moved lines would make the file drift
    // with each run.
    ASSERT_EQ(commands_saveConfig(), 0);
    EXPECT_EQ(test_readFile(cfg), first);
}

TEST_F(BindingsConfig, AFileWithoutBindLinesPlaysWithTheDefaults) {
    writeFile(test_readFile(std::string(TARNWICK_FIXTURES) + "/config/defaults.cfg"));
    ASSERT_EQ(commands_loadConfig(), 0);
    EXPECT_TRUE(bindings_changes().empty());
    EXPECT_EQ(actionOf("Space"), BIND_ROPE);
    // Back to the defaults by hand: the bind lines leave the file.
    commands_process("bind F5 ready");
    ASSERT_EQ(commands_saveConfig(), 0);
    EXPECT_EQ(fileLines().back(), "bind F5 ready");
    // F5 has no default, so unbinding it cancels the change and leaves nothing to save. Unbinding
    // a default key such as A does need an "unbind" line, or the default would return at the next
    // start.
    commands_process("unbind F5");
    ASSERT_EQ(commands_saveConfig(), 0);
    EXPECT_EQ(test_readFile(cfg), test_readFile(std::string(TARNWICK_FIXTURES) + "/config/defaults.cfg"));
}

TEST_F(BindingsConfig, BindLinesStayWhereTheyStoodAndWithoutTheirOwnerAsWritten) {
    // The two binding lines stand apart, with a variable and a comment between them, to show that
    // saving gathers them where the first one stood.
    writeFile("# mine\nbind R rope\nvd_width 1024\n# more\nunbind A\n");
    ASSERT_EQ(commands_loadConfig(), 0);
    commands_process("bind F6 chat");
    ASSERT_EQ(commands_saveConfig(), 0);
    Lines lines = fileLines();
    // Stops the test here if the file is too short, since the checks below index and slice it
    // without looking.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "# Generated by tarnwick. Do not modify unless you know what you're doing.");
    EXPECT_EQ(lines[1], "# mine");
    EXPECT_EQ(Lines(lines.begin() + 2, lines.begin() + 5), (Lines{"unbind A", "bind R rope", "bind F6 chat"}));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "# more"), 1);
    // rfind with position 0 matches only at the start of a line, so this counts binding lines
    // anywhere in the file: three means that no old copy stayed behind at "unbind A".
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.rfind("bind", 0) == 0 || l.rfind("unbind", 0) == 0; }),
              3);

    // A program without bindings (a dedicated server) keeps them as written.
    ASSERT_EQ(commands_keep("bind", nullptr, nullptr), 0);
    ASSERT_EQ(commands_keep("unbind", nullptr, nullptr), 0);
    // Changes something unrelated, so that finding the new width in the file proves it was really
    // written again around the kept lines.
    commands_process("vd_width 640");
    ASSERT_EQ(commands_saveConfig(), 0);
    // Gives both commands back their real handlers; the tests that follow would otherwise run with
    // bind and unbind merely kept as text.
    client_registerBindCommands();
    Lines after = fileLines();
    EXPECT_EQ(Lines(after.begin() + 2, after.begin() + 5), (Lines{"unbind A", "bind R rope", "bind F6 chat"}));
    EXPECT_NE(std::find(after.begin(), after.end(), "vd_width 640"), after.end());
    EXPECT_EQ(commands_keep("vd_width", nullptr, nullptr), 1);  // only the kept rows
}

// ---- held keys and controller events to the frame's key string ----

// One frame's events: "+Key" presses, "-Key" releases, "fuse=N" sets the
// fuse the game has now, "typing" makes the frame one typed in the console.
struct Frame {
    // Applied in order before the key string is read. Lines starting with "bind " or "unbind " are
    // run as console commands.
    std::vector<std::string> events;
    const char *keys;  // the frame's key string
};

// The fuse and the held keys carry over from frame to frame, while typing has to be named again in
// each frame it lasts. An event of no known form is skipped silently.
void playFrames(const std::vector<Frame> &frames, const char *name) {
    int fuse = 3;
    for (std::size_t f = 0; f < frames.size(); f++) {
        bool typing = false;
        for (const std::string &e : frames[f].events) {
            if (e == "typing")
                typing = true;
            else if (e.rfind("fuse=", 0) == 0)
                fuse = std::atoi(e.c_str() + 5);
            else if (e[0] == '+')
                press(e.c_str() + 1);
            else if (e[0] == '-')
                release(e.c_str() + 1);
            else if (e.rfind("bind ", 0) == 0 || e.rfind("unbind ", 0) == 0)
                commands_process(e.c_str());
        }
        EXPECT_EQ(keyString(fuse, typing), frames[f].keys) << name << ", frame " << f;
    }
}

TEST_F(Bindings, HeldKeysMakeTheFramesKeyString) {
    struct Case {
        const char *name;
        std::vector<Frame> frames;
    };
    // Typing delays a rope press without using it up: Space and Left pressed while typing give "."
    // until the first free frame, which reads "LS". If Space is released before that, the press is
    // gone. Left repeats for as long as it is held, but S appears once per press.
    const Case cases[] = {
        {"nothing", {{{}, "."}}},
        {"arrows and WASD alike", {{{"+Left"}, "L"}, {{"+w"}, "UL"}, {{"-Left", "+D"}, "UR"}, {{"-w", "-D"}, "."}}},
        {"two keys of one action", {{{"+Left", "+A"}, "L"}, {{"-A"}, "L"}, {{"-Left"}, "."}}},
        {"wire order", {{{"+Return", "+Space", "+3", "+Right", "+Down", "+Up", "+Left"}, "UDLR3SE"}}},
        {"rope once per press", {{{"+Space"}, "S"}, {{}, "."}, {{"-Space"}, "."}, {{"+Space"}, "S"}}},
        {"a new press event is a new press", {{{"+Space"}, "S"}, {{"+Space"}, "S"}}},
        {"lowest fuse digit", {{{"+4", "+2"}, "2"}, {{"-2"}, "4"}}},
        {"typing holds everything back",
         {{{"+Space", "+Left", "typing"}, "."}, {{"typing"}, "."}, {{}, "LS"}}},
        {"released while typing: no rope", {{{"+Space", "typing"}, "."}, {{"-Space"}, "."}}},
        {"a rebound letter", {{{"bind R rope", "+R"}, "S"}, {{"-R", "+Space"}, "S"}}},
        {"rebound while held: its new action, nothing stuck",
         {{{"+A"}, "L"}, {{"bind A right"}, "R"}, {{"-A"}, "."}, {{"+A"}, "R"}}},
        {"unbound key", {{{"unbind Space", "+Space"}, "."}}},
        {"unknown key", {{{"+Nope", "+F7"}, "."}}},
    };
    for (const Case &c : cases) {
        // playFrames resets nothing, so a rebound or still held key would reach the next case
        // without these two calls.
        commands_resetDefaults();
        releaseAll();
        playFrames(c.frames, c.name);
    }
}

// Controller events as the shell passes them.
struct PadEvent {
    enum { BUTTON, AXIS } kind;
    int which, value;  // button and down (1/0), or axis and value
};

// Does the shell's part for one event: it turns the event into key changes and stores them in the
// held table. Two slots are needed because one stick event can change two keys: from full left to
// full right it releases Stick Left and presses Stick Right.
int apply(PadState &pad, const PadEvent &e, std::vector<int> *pressed) {
    PadKey keys[2];
    int n = e.kind == PadEvent::BUTTON ? pad_button(e.which, e.value != 0, keys) : pad_axis(pad, e.which, e.value, keys);
    for (int i = 0; i < n; i++) {
        held[keys[i].key] = keys[i].down;
        // The action is looked up at the moment of the press, so a rebinding counts from the next
        // event. Callers that need just the held table pass null.
        if (keys[i].down && pressed) pressed->push_back(bindings_actionOf(keys[i].key));
    }
    return n;
}

TEST_F(Bindings, ControllerEventsSteerAsTheKeysDo) {
    const auto B = PadEvent::BUTTON, X = PadEvent::AXIS;
    struct Case {
        const char *name;
        std::vector<std::vector<PadEvent>> frames;
        std::vector<const char *> keys;  // per frame
        int fuse;
    };
    // A shoulder button moves the fuse by one step from its current value, once per press: with
    // fuse 3 the right one gives "4", then ".". At 1 or 5 the step past the end gives nothing. A
    // stick value equal to PAD_DEAD_ZONE is still inside the zone. When d-pad and stick both hold
    // left, letting go of one keeps the L.
    const Case cases[] = {
        {"stick left past the dead zone", {{{X, PAD_AXIS_LEFTX, -20000}}, {{X, PAD_AXIS_LEFTX, -3000}}}, {"L", "."}, 3},
        {"inside the dead zone", {{{X, PAD_AXIS_LEFTX, PAD_DEAD_ZONE}}, {{X, PAD_AXIS_LEFTY, -PAD_DEAD_ZONE}}}, {".", "."}, 3},
        {"stick up and down (negative is up)", {{{X, PAD_AXIS_LEFTY, -32768}}, {{X, PAD_AXIS_LEFTY, 32767}}}, {"U", "D"}, 3},
        {"left to right in one event", {{{X, PAD_AXIS_LEFTX, -32768}}, {{X, PAD_AXIS_LEFTX, 32767}}}, {"L", "R"}, 3},
        {"diagonal", {{{X, PAD_AXIS_LEFTX, 30000}, {X, PAD_AXIS_LEFTY, -30000}}}, {"UR"}, 3},
        {"right stick and triggers do nothing",
         {{{X, PAD_AXIS_RIGHTX, -32768}, {X, PAD_AXIS_TRIGGERLEFT, 32767}}}, {"."}, 3},
        {"d-pad", {{{B, PAD_BUTTON_DPAD_DOWN, 1}, {B, PAD_BUTTON_DPAD_LEFT, 1}}, {{B, PAD_BUTTON_DPAD_LEFT, 0}}}, {"DL", "D"}, 3},
        {"d-pad and stick together", {{{B, PAD_BUTTON_DPAD_LEFT, 1}, {X, PAD_AXIS_LEFTX, -20000}}, {{B, PAD_BUTTON_DPAD_LEFT, 0}}}, {"L", "L"}, 3},
        {"A shoots the rope once per press", {{{B, PAD_BUTTON_A, 1}}, {}, {{B, PAD_BUTTON_A, 0}, {B, PAD_BUTTON_A, 1}}}, {"S", ".", "S"}, 3},
        {"B jumps or fires while held", {{{B, PAD_BUTTON_B, 1}}, {}, {{B, PAD_BUTTON_B, 0}}}, {"E", "E", "."}, 3},
        {"right shoulder: one second longer", {{{B, PAD_BUTTON_RIGHTSHOULDER, 1}}, {}}, {"4", "."}, 3},
        {"left shoulder: one second shorter", {{{B, PAD_BUTTON_LEFTSHOULDER, 1}}}, {"2"}, 3},
        {"no shorter than 1", {{{B, PAD_BUTTON_LEFTSHOULDER, 1}}}, {"."}, 1},
        {"no longer than 5", {{{B, PAD_BUTTON_RIGHTSHOULDER, 1}}}, {"."}, 5},
        {"a held digit below the step wins", {{{B, PAD_BUTTON_RIGHTSHOULDER, 1}}}, {"1"}, -1},
        {"unknown buttons", {{{B, -1, 1}, {B, PAD_BUTTONS, 1}, {B, 99, 1}}}, {"."}, 3},
    };
    for (const Case &c : cases) {
        commands_resetDefaults();
        releaseAll();
        // Fresh for each case, since it remembers where the stick was and that decides which keys
        // an axis event changes.
        PadState pad = {};
        int fuse = c.fuse;
        // A negative fuse is a mark for this case alone: digit 1 is held and the fuse is 3, so the
        // shoulder asks for 4 and the lower held digit wins.
        if (fuse < 0) {  // the keyboard holds 1 meanwhile
            press("1");
            fuse = 3;
        }
        for (std::size_t f = 0; f < c.frames.size(); f++) {
            // All events of a frame come before its key string, so A released and pressed again
            // within one frame still counts as a new press and gives "S".
            for (const PadEvent &e : c.frames[f]) apply(pad, e, nullptr);
            EXPECT_EQ(keyString(fuse), c.keys[f]) << c.name << ", frame " << f;
        }
    }
}

TEST_F(Bindings, ControllerButtonsFireTheScreensActionsAndAnUnpluggedStickLetsGo) {
    struct Case {
        int button, action;
    };
    const Case cases[] = {{PAD_BUTTON_START, BIND_LEAVE}, {PAD_BUTTON_Y, BIND_CRATE}, {PAD_BUTTON_BACK, BIND_JOIN},
                          {PAD_BUTTON_X, BIND_READY},     {PAD_BUTTON_A, BIND_ROPE},  {PAD_BUTTON_GUIDE, BIND_NONE}};
    PadState pad = {};
    for (const Case &c : cases) {
        std::vector<int> pressed;
        ASSERT_EQ(apply(pad, {PadEvent::BUTTON, c.button, 1}, &pressed), 1);
        // The controller's keys follow KEY_PAD_A in the order of the button numbers. Guide has no
        // default action, yet it still counts as one key change.
        EXPECT_EQ(pressed, std::vector<int>{c.action}) << keys_name(KEY_PAD_A + c.button);
        // Without the release, the buttons would stay in the held table and A's rope would get
        // into the "DR" expected below.
        apply(pad, {PadEvent::BUTTON, c.button, 0}, nullptr);
    }
    // The controller's buttons are rebound like keys.
    commands_process("bind Pad Guide chat");
    std::vector<int> pressed;
    apply(pad, {PadEvent::BUTTON, PAD_BUTTON_GUIDE, 1}, &pressed);
    EXPECT_EQ(pressed, std::vector<int>{BIND_CHAT});

    apply(pad, {PadEvent::AXIS, PAD_AXIS_LEFTX, 32767}, nullptr);
    apply(pad, {PadEvent::AXIS, PAD_AXIS_LEFTY, 32767}, nullptr);
    EXPECT_EQ(keyString(), "DR");
    PadKey keys[2];
    // Must be 2 before the loop below reads both entries. The call only reports the keys to let
    // go; clearing them in the held table is the caller's job.
    ASSERT_EQ(pad_releaseStick(pad, keys), 2);
    for (const PadKey &k : keys) held[k.key] = 0;
    EXPECT_EQ(keyString(), ".");
    // The first call also cleared the stick's remembered position, so a second one finds nothing
    // left to release.
    EXPECT_EQ(pad_releaseStick(pad, keys), 0);
}

}  // namespace
