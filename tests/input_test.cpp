// Key routing (console key, console, menus, chat line, game), SDL's keys
// to the game's key ids, the held-key table, key repeat, the menu pointer
// and the camera's motion with their clamps and the window's close event,
// driven by synthetic SDL events.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "client/bindings.h"
#include "client/client.h"
#include "client/controls.h"
#include "console/console.h"
#include "game/game.h"
#include "map/map.h"
#include "platform/drawing_space.h"
#include "platform/keymap.h"
#include "platform/video.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "ui/console_panel.h"
#include "ui/ui.h"
#include "record/program_world.h"

namespace {

void resetState() {
    shell_connect();
    std::memset(input_keys, 0, sizeof input_keys);
    input_mouse[0] = input_mouse[1] = 0;
    console_resetPanel();
    ui_clientRunning = 0;
    ui_quitNow = 0;
    world.map = nullptr;
}

int key(int type, SDL_Keycode sym, int mod = KMOD_NONE, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN,
        int repeat = 0) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = (Uint32)type;
    e.key.type = (Uint32)type;
    e.key.repeat = (Uint8)repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = (Uint16)mod;
    return input_handleEvent(&e);
}

void text(const char *typed) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", typed);
    input_handleEvent(&e);
}

// A key press and the text the layout made of it, as SDL delivers them.
void typeKey(SDL_Keycode sym, const char *typed) {
    key(SDL_KEYDOWN, sym);
    text(typed);
    key(SDL_KEYUP, sym);
}

// The key left of 1, whatever the layout prints on it.
int consoleKey(SDL_Keycode sym = SDLK_BACKQUOTE) { return key(SDL_KEYDOWN, sym, KMOD_NONE, SDL_SCANCODE_GRAVE); }

void motion(int dx, int dy) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    input_handleEvent(&e);
}

class Input : public ::testing::Test {
protected:
    void SetUp() override { resetState(); }
    void TearDown() override { resetState(); }
};

}  // namespace

TEST_F(Input, RoutingOrderOfAKeyPress) {
    struct Case {
        int key;
        unsigned char console, client, chat;
        int receiver;
    } cases[] = {
        {96, 0, 0, 0, INPUT_TO_CONSOLE_SWAP}, {96, 1, 1, 1, INPUT_TO_CONSOLE_SWAP},
        {96, 0, 1, 1, INPUT_TO_CONSOLE_SWAP}, {'a', 1, 0, 0, INPUT_TO_CONSOLE},
        {'a', 1, 1, 1, INPUT_TO_CONSOLE},     {'a', 0, 0, 0, INPUT_TO_MENUS},
        {'a', 0, 0, 1, INPUT_TO_MENUS},  // the chat line is inert in the menus
        {'a', 0, 1, 1, INPUT_TO_CHAT},        {'a', 0, 1, 0, INPUT_TO_CLIENT},
        {293, 0, 1, 0, INPUT_TO_CLIENT},
    };
    for (const Case &c : cases) {
        console_active = c.console;
        ui_clientRunning = c.client;
        console_chatterActive = c.chat;
        EXPECT_EQ(input_route(c.key), c.receiver) << c.key << " " << (int)c.console << (int)c.client << (int)c.chat;
    }
}

TEST_F(Input, HeldKeysFollowPressAndReleaseUnderTheGameIds) {
    key(SDL_KEYDOWN, SDLK_w);
    EXPECT_EQ(input_keys[KEY_w], 1);
    key(SDL_KEYDOWN, SDLK_LSHIFT);
    EXPECT_EQ(input_keys[KEY_LSHIFT], 1);
    key(SDL_KEYUP, SDLK_w);
    EXPECT_EQ(input_keys[KEY_w], 0);
    EXPECT_EQ(input_keys[KEY_LSHIFT], 1);
    // SDL's symbols for keys off the printable range become the game's ids.
    struct {
        SDL_Keycode sym;
        int id;
    } ids[] = {{SDLK_UP, KEY_UP},       {SDLK_DOWN, KEY_DOWN},     {SDLK_LEFT, KEY_LEFT}, {SDLK_RIGHT, KEY_RIGHT},
               {SDLK_F1, KEY_F1},       {SDLK_F12, KEY_F12},       {SDLK_RSHIFT, KEY_RSHIFT},
               {SDLK_PAGEUP, KEY_PAGEUP}, {SDLK_KP_ENTER, KEY_KP_ENTER}, {SDLK_RETURN, KEY_RETURN}};
    for (const auto &c : ids) {
        key(SDL_KEYDOWN, c.sym);
        EXPECT_EQ(input_keys[c.id], 1) << c.id;
        EXPECT_EQ(keymap_toSdl(c.id), c.sym) << c.id;
        key(SDL_KEYUP, c.sym);
        EXPECT_EQ(input_keys[c.id], 0) << c.id;
    }
    // A key the game has no id for is ignored, nothing written.
    unsigned char before[INPUT_KEYS];
    std::memcpy(before, input_keys, sizeof before);
    EXPECT_EQ(key(SDL_KEYDOWN, SDLK_AUDIOPLAY), 0);
    EXPECT_EQ(key(SDL_KEYUP, SDLK_AUDIOPLAY), 0);
    EXPECT_EQ(std::memcmp(before, input_keys, sizeof before), 0);
}

TEST_F(Input, RepeatedPressesOnlyWhileTyping) {
    console_active = 1;
    input_keyRepeat(1);
    typeKey(SDLK_a, "a");
    typeKey(SDLK_a, "a");
    key(SDL_KEYDOWN, SDLK_BACKSPACE, KMOD_NONE, SDL_SCANCODE_UNKNOWN, 1);
    EXPECT_STREQ(console_input(), "a");
    input_keyRepeat(0);
    key(SDL_KEYDOWN, SDLK_BACKSPACE, KMOD_NONE, SDL_SCANCODE_UNKNOWN, 1);
    EXPECT_STREQ(console_input(), "a");
    input_keyRepeat(1);
}

TEST_F(Input, ConsoleKeyByPositionOpensTheConsoleWithoutTypingIntoTheChatLine) {
    ui_clientRunning = 1;
    console_chatterActive = 1;
    consoleKey();
    text("`");  // the key's own character types nothing
    EXPECT_EQ(console_active, 1);
    EXPECT_STREQ(console_chatter(), "");
    EXPECT_STREQ(console_input(), "");
    typeKey(SDLK_x, "x");  // now typed into the console, not the chat line
    EXPECT_STREQ(console_input(), "x");
    EXPECT_STREQ(console_chatter(), "");
    // A German layout prints a caret on the same key: it still opens and closes.
    consoleKey(SDLK_CARET);
    text("^");
    EXPECT_EQ(console_active, 0);
    typeKey(SDLK_y, "y");
    EXPECT_STREQ(console_chatter(), "y");
    // A backquote somewhere else on the layout does not.
    key(SDL_KEYDOWN, SDLK_BACKQUOTE, KMOD_NONE, SDL_SCANCODE_EQUALS);
    EXPECT_EQ(console_active, 0);
}

TEST_F(Input, LettersTypedRightAfterTheConsoleKeyReachTheConsole) {
    // A fast typist: "ec" is already queued when the console key is
    // handled, which restarts text input to forget a dead key's accent.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    SDL_StartTextInput();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    const struct {
        SDL_Keycode sym;
        const char *typed;
    } queued[] = {{SDLK_e, "e"}, {SDLK_c, "c"}};
    for (const auto &q : queued) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = q.sym;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        std::memset(&e, 0, sizeof e);
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", q.typed);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    consoleKey();
    EXPECT_EQ(console_active, 1);
    EXPECT_TRUE(SDL_IsTextInputActive());
    SDL_Event e;
    while (SDL_PollEvent(&e)) input_handleEvent(&e);
    EXPECT_STREQ(console_input(), "ec");
    SDL_StopTextInput();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(Input, TypedTextGoesWhereItsKeyWentAndTheGameTakesNone) {
    // In a game the T that opens the chat line types no t into it.
    ui_clientRunning = 1;
    typeKey(SDLK_t, "t");
    EXPECT_EQ(console_chatterActive, 1);
    EXPECT_STREQ(console_chatter(), "");
    typeKey(SDLK_h, "h");
    typeKey(SDLK_QUOTE, "\xc3\xa4");  // an umlaut: kept as its UTF-8 bytes
    typeKey(SDLK_1, "!");                // the layout's Shift, not a table's
    EXPECT_STREQ(console_chatter(), "h\xc3\xa4!");
    console_chatterActive = 0;
    typeKey(SDLK_h, "h");  // the game itself gets keys only
    EXPECT_STREQ(console_chatter(), "h\xc3\xa4!");
    // Text without a press of its own (an input method) follows the last key.
    console_chatterActive = 1;
    key(SDL_KEYDOWN, SDLK_LSHIFT);
    text("Ok");
    EXPECT_STREQ(console_chatter(), "h\xc3\xa4!Ok");
}

TEST_F(Input, AltEnterAndF11SwitchFullScreenAndReachNoOne) {
    ui_clientRunning = 1;
    key(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT);
    key(SDL_KEYDOWN, SDLK_F11);
    EXPECT_EQ(input_keys[KEY_RETURN], 0);  // neither fires nor jumps
    EXPECT_EQ(input_keys[KEY_F11], 0);
    key(SDL_KEYDOWN, SDLK_RETURN);
    EXPECT_EQ(input_keys[KEY_RETURN], 1);
}

TEST(InputPointer, WindowPointsToTheDrawingSpaceWithItsBands) {
    struct Case {
        int w, h;
        float wx, wy, x, y;
    } cases[] = {
        {800, 600, 0, 0, 0, 600},         {800, 600, 800, 600, 800, 0},    {800, 600, 400, 300, 400, 300},
        {1024, 768, 512, 192, 400, 450},  {1280, 720, 160, 0, 0, 600},     {1280, 720, 1120, 720, 800, 0},
        {1280, 720, 0, 360, -133.33333f, 300}, {1280, 1024, 640, 0, 400, 620},
    };
    for (const Case &c : cases) {
        float x, y;
        video_windowToSpace(c.wx, c.wy, c.w, c.h, &x, &y);
        EXPECT_NEAR(x, c.x, 0.01) << c.w << "x" << c.h << " " << c.wx << "," << c.wy;
        EXPECT_NEAR(y, c.y, 0.01) << c.w << "x" << c.h << " " << c.wx << "," << c.wy;
    }
}

TEST_F(Input, ConsoleOpenFreezesTheCamera) {
    ui_clientRunning = 1;
    input_mouse[0] = 100;
    input_mouse[1] = 100;
    console_active = 1;
    motion(50, 50);
    EXPECT_EQ(input_mouse[0], 100.0f);
    EXPECT_EQ(input_mouse[1], 100.0f);
    console_active = 0;
    motion(5, 0);
    EXPECT_FLOAT_EQ(input_mouse[0], 104);
}

TEST_F(Input, GameCameraClampsToALoadedMapOnly) {
    ui_clientRunning = 1;
    input_mouse[0] = 0;
    input_mouse[1] = 0;
    motion(-1000, 1000);  // no map: unclamped
    EXPECT_FLOAT_EQ(input_mouse[0], -800);
    EXPECT_FLOAT_EQ(input_mouse[1], -800);

    Map map;
    std::memset(&map, 0, sizeof map);
    map.viewLeft = -200;
    map.viewRight = 1500;
    map.viewTop = 900;
    map.loaded = 1;
    world.map = &map;
    client_cameraFollow = 0;
    motion(0, 0);
    EXPECT_EQ(client_cameraFollow, 1);  // the player has taken the camera
    EXPECT_EQ(input_mouse[0], -200.0f);
    EXPECT_EQ(input_mouse[1], 0.0f);
    motion(10000, -10000);
    EXPECT_EQ(input_mouse[0], 1500.0f);
    EXPECT_EQ(input_mouse[1], 900.0f);
    client_cameraFollow = 37;
    motion(1, 0);
    EXPECT_EQ(client_cameraFollow, 37);  // a hold already counting is left to count
    map.loaded = 0;
    motion(100, 0);
    EXPECT_FLOAT_EQ(input_mouse[0], 1580);
    world.map = nullptr;
    client_cameraFollow = 0;
}

TEST_F(Input, ClickWithTheConsoleOpenNeverPressesAMenuButton) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    ui_place = 0;
    input_mouse[0] = 400;  // on the main menu's Exit button
    input_mouse[1] = 75;
    console_active = 1;
    input_handleEvent(&e);
    EXPECT_EQ(ui_quitNow, 0);
    console_active = 0;
    input_handleEvent(&e);
    EXPECT_EQ(ui_quitNow, 1);  // the same click reaches the menus once the console is shut
}

TEST_F(Input, CloseEventRequestsQuit) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_QUIT;
    EXPECT_EQ(input_handleEvent(&e), 1);
    EXPECT_EQ(ui_quitNow, 1);
}

TEST(InputKeys, GameKeyNamesAreTheWindowSystemsAndRoundTrip) {
    int named = 0;
    for (int id = 1; id < KEY_COUNT; id++) {
        const char *name = keys_name(id);
        if (!name) continue;
        named++;
        EXPECT_EQ(keys_byName(name), id) << name;
        SDL_Keycode sym = keymap_toSdl(id);
        ASSERT_NE(sym, SDLK_UNKNOWN) << name;
        // SDL's name of the key itself, not of whatever the display's
        // keymap puts on its position.
        const char *sdlName = (sym & SDLK_SCANCODE_MASK) ? SDL_GetScancodeName((SDL_Scancode)(sym & ~SDLK_SCANCODE_MASK))
                                                         : SDL_GetKeyName(sym);
        // Once the X11 video has started, SDL calls the Application key "Menu".
        if (id == KEY_COMPOSE && std::strcmp(sdlName, "Menu") == 0) sdlName = "Application";
        EXPECT_STREQ(sdlName, name) << id;
        SDL_Keysym keysym{};
        keysym.sym = sym;
        EXPECT_EQ(keymap_fromSdl(keysym), id == KEY_BACKQUOTE ? (int)KEY_UNKNOWN : id) << name;
    }
    EXPECT_GT(named, 100);
    EXPECT_EQ(keys_byName("left shift"), KEY_LSHIFT);  // any case
    EXPECT_EQ(keys_byName("no such key"), KEY_UNKNOWN);
    EXPECT_EQ(keys_byName(nullptr), KEY_UNKNOWN);
}

// ---- the bindings and game controllers on the event path ----

namespace {
std::string frameKeys() {
    char out[8];
    controls_keyString(input_keys, console_active || console_chatterActive, 3, out);
    return out;
}
}  // namespace

TEST_F(Input, ReboundKeysDoTheirNewActions) {
    bindings_bind(KEY_r, BIND_ROPE);
    bindings_unbind(KEY_SPACE);
    bindings_bind(KEY_F10, BIND_CONSOLE);
    ui_clientRunning = 1;
    key(SDL_KEYDOWN, SDLK_SPACE);
    EXPECT_EQ(frameKeys(), ".");
    key(SDL_KEYDOWN, SDLK_r);
    EXPECT_EQ(frameKeys(), "S");
    EXPECT_EQ(frameKeys(), ".");  // once per press
    key(SDL_KEYUP, SDLK_r);
    key(SDL_KEYDOWN, SDLK_F10);  // a second console key (F11 is the window's)
    EXPECT_EQ(console_active, 1);
    consoleKey();
    EXPECT_EQ(console_active, 0);
    bindings_resetDefaults();
}

// A virtual controller in SDL's own joystick layer: plugged in, pressed,
// pushed and pulled out, through the same event queue a real one uses.
TEST_F(Input, AControllerPluggedInSteersAsBoundAndLetsGoWhenPulledOut) {
    ASSERT_EQ(input_openControllers(), 0);
    int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    auto pump = [](const std::function<bool()> &done) {
        for (int i = 0; i < 100 && !done(); i++) {
            input_processEvents();
            SDL_Delay(5);
        }
        return done();
    };
    ASSERT_TRUE(pump([] { return input_controllerCount() == 1; }));
    SDL_Joystick *joystick = SDL_JoystickOpen(device);
    ASSERT_NE(joystick, nullptr);

    ui_clientRunning = 1;
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    ASSERT_TRUE(pump([] { return input_keys[KEY_PAD_A] != 0; }));
    EXPECT_EQ(frameKeys(), "S");
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 0);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -30000);
    ASSERT_TRUE(pump([] { return input_keys[KEY_STICK_LEFT] != 0; }));
    EXPECT_EQ(frameKeys(), "L");
    // Start asks to leave; B says no.
    client_exitConfirm = 0;
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, 1);
    ASSERT_TRUE(pump([] { return client_exitConfirm != 0; }));
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 1);
    ASSERT_TRUE(pump([] { return client_exitConfirm == 0; }));

    SDL_JoystickClose(joystick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
    ASSERT_TRUE(pump([] { return input_controllerCount() == 0; }));
    // Nothing it held stays held.
    EXPECT_EQ(input_keys[KEY_STICK_LEFT], 0);
    EXPECT_EQ(input_keys[KEY_PAD_B], 0);
    EXPECT_EQ(frameKeys(), ".");
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

namespace {
void windowEvent(Uint8 what) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    input_handleEvent(&e);
}
}  // namespace

// The pointer is the game's (relative motion) only in a game with the console
// closed and the window focused: the menus, the console, a lost focus and
// the way back to the menus give it to the system again.
TEST_F(Input, PointerIsTheGamesOnlyInAFocusedGame) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    ASSERT_EQ(video_openWindow(320, 240, 0), 0);
    struct Step {
        const char *what;
        unsigned char client, console;
        Uint8 event;  // a window event first, or 0
        int held;
    } steps[] = {
        {"menus", 0, 0, 0, 0},
        {"a game", 1, 0, 0, 1},
        {"console open", 1, 1, 0, 0},
        {"console closed", 1, 0, 0, 1},
        {"focus lost", 1, 0, SDL_WINDOWEVENT_FOCUS_LOST, 0},
        {"unfocused console", 1, 1, 0, 0},
        {"still unfocused", 1, 0, 0, 0},
        {"focus back", 1, 0, SDL_WINDOWEVENT_FOCUS_GAINED, 1},
        {"back to the menus", 0, 0, 0, 0},
    };
    for (const Step &s : steps) {
        ui_clientRunning = s.client;
        console_active = s.console;
        if (s.event) windowEvent(s.event);
        EXPECT_EQ(input_updatePointer(), s.held) << s.what;
        EXPECT_EQ(SDL_GetRelativeMouseMode() == SDL_TRUE, s.held == 1) << s.what;
    }
    ui_clientRunning = 0;
    console_active = 0;
    input_updatePointer();
    // Key names come from SDL's built-in keymap again, not the display's.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
