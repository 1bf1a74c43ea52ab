// Key routing (backquote, console, menus, chat line, game), the held-key
// table, relative mouse motion with its clamps and the window's close event,
// driven by synthetic SDL events.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cstring>

#include "client/client.h"
#include "console/console.h"
#include "game/game.h"
#include "map/map.h"
#include "shell/input.h"
#include "ui/console_panel.h"
#include "ui/ui.h"

namespace {

void resetState() {
    std::memset(input_keys, 0, sizeof input_keys);
    input_mouse[0] = input_mouse[1] = 0;
    console_resetPanel();
    ui_clientRunning = 0;
    ui_quitNow = 0;
    client_map = nullptr;
}

int key(int type, int sym, int mod = KMOD_NONE) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = (Uint8)type;
    e.key.type = (Uint8)type;
    e.key.keysym.sym = (SDLKey)sym;
    e.key.keysym.mod = (SDLMod)mod;
    return input_handleEvent(&e);
}

void motion(int dx, int dy) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = (Sint16)dx;
    e.motion.yrel = (Sint16)dy;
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

TEST_F(Input, HeldKeysFollowPressAndRelease) {
    key(SDL_KEYDOWN, 'w');
    EXPECT_EQ(input_keys['w'], 1);
    key(SDL_KEYDOWN, 304);
    EXPECT_EQ(input_keys[304], 1);
    key(SDL_KEYUP, 'w');
    EXPECT_EQ(input_keys['w'], 0);
    EXPECT_EQ(input_keys[304], 1);
    // Codes past the table are ignored, not written.
    EXPECT_EQ(key(SDL_KEYDOWN, 400), 0);
    EXPECT_EQ(key(SDL_KEYUP, 400), 0);
}

TEST_F(Input, BackquoteOpensTheConsoleWithoutTypingIntoTheChatLine) {
    ui_clientRunning = 1;
    console_chatterActive = 1;
    key(SDL_KEYDOWN, 96);
    EXPECT_EQ(console_active, 1);
    EXPECT_STREQ(console_chatter(), "");
    EXPECT_STREQ(console_input(), "");
    key(SDL_KEYDOWN, 'x');  // now typed into the console, not the chat line
    EXPECT_STREQ(console_input(), "x");
    EXPECT_STREQ(console_chatter(), "");
    key(SDL_KEYDOWN, 96);
    EXPECT_EQ(console_active, 0);
    key(SDL_KEYDOWN, 'y');
    EXPECT_STREQ(console_chatter(), "y");
}

TEST_F(Input, ShiftIsTakenFromThePressNotFromTheLaterState) {
    // SDL has already seen the Shift release when the minus press is handled.
    console_active = 1;
    SDL_SetModState(KMOD_NONE);
    key(SDL_KEYDOWN, '-', KMOD_LSHIFT);
    SDL_SetModState(KMOD_LSHIFT);
    key(SDL_KEYDOWN, '-', KMOD_NONE);
    SDL_SetModState(KMOD_NONE);
    EXPECT_STREQ(console_input(), "_-");
    EXPECT_EQ(input_keyMod(), (int)KMOD_NONE);  // outside a press: SDL's own state
}

TEST_F(Input, MenuPointerMovesBySensitivityAndStopsAtTheEdges) {
    input_mouse[0] = 400;
    input_mouse[1] = 300;
    motion(10, 10);
    EXPECT_FLOAT_EQ(input_mouse[0], 408);
    EXPECT_FLOAT_EQ(input_mouse[1], 292);  // y points up
    motion(-30000, 30000);
    EXPECT_EQ(input_mouse[0], 0.0f);
    EXPECT_EQ(input_mouse[1], 0.0f);
    motion(30000, -30000);
    EXPECT_EQ(input_mouse[0], 800.0f);
    EXPECT_EQ(input_mouse[1], 600.0f);
}

TEST_F(Input, ConsoleOpenFreezesThePointer) {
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
    client_map = &map;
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
    client_map = nullptr;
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
