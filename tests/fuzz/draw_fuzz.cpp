// Fuzz target for drawing the game screen from a received world: the input
// is a 16-byte header (the health per ball and balls per team a server
// announced, the crate kind, and switches for the game type, the camera's
// focus, the score table, the error screen and the connection) and then a
// SECOND message, whose snapshot a watching client would adopt. The game
// screen is then drawn (client_render_draw) into a small window on the
// real map "varlop1", as the main loop draws it. Any accepted world must
// draw without a crash or undefined behaviour. Needs a display (run under
// xvfb-run); without one it does nothing. Built with clang's libFuzzer by
// tools/fuzz.sh; tests/hostile_test.cpp replays the saved inputs.
#include <SDL.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_targets.h"
#include "client/client.h"
#include "console/console.h"
#include "ui/console_panel.h"
#include "game/game.h"
#include "game/misc.h"
#include "record/record.h"
#include "map/map.h"
#include "render/client_render.h"
#include "render/game_textures.h"
#include "net/net.h"
#include "shell/input.h"
#include "platform/video.h"
#include "record/program_world.h"

namespace drawfuzz {

Map *map = nullptr;
int windowState = 0;  // 0 not tried, 1 open, 2 no display

// The window, the pictures and the map, once per process.
bool open() {
    if (windowState) return windowState == 1;
    windowState = 2;
    if (!std::getenv("DISPLAY")) return false;
    if (SDL_Init(SDL_INIT_VIDEO) < 0) return false;
    if (video_openWindow(320, 200, 0)) return false;
    video_setupOGL(320, 200);
    char old[4096];
    FUZZ_CHECK(getcwd(old, sizeof old) != nullptr);
    FUZZ_CHECK(chdir(TARNWICK_DATA_DIR) == 0);
    console_loadTextures();
    render_loadGameTextures();
    map = map_load("varlop1", 1);
    FUZZ_CHECK(chdir(old) == 0);
    FUZZ_CHECK(map != nullptr);
    windowState = 1;
    return true;
}

int32_t word(const uint8_t *p) {
    uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    int32_t s;
    std::memcpy(&s, &v, sizeof s);
    return s;
}

void run(const uint8_t *data, size_t size) {
    if (size < 16 || !open()) return;
    world = World{};
    game_resetStatics(world);
    console_messagesClear();
    world.map = map;
    world.health = word(data);
    client_balls = word(data + 4);
    world.dropType = word(data + 8);
    uint32_t flags = (uint32_t)word(data + 12);
    world.gametype = (int)(flags % 5);
    client_cameraFocus = (int)((flags >> 3) & 3);
    input_keys[9] = (unsigned char)((flags >> 5) & 1);  // Tab: the score table
    client_connected = (unsigned char)(((flags >> 6) & 1) ^ 1);
    client_isError = (int)((flags >> 7) & 1);
    client_exitConfirm = (unsigned char)((flags >> 8) & 1);
    client_lag = (unsigned char)((flags >> 9) & 1);
    world.timelimit = 5 + (int)((flags >> 10) & 63) % 56;
    misc_copy(client_errormsg, "too much data!.");
    misc_copy(client_serverName, "^1Fuzz ^2server^");
    for (int p = 0; p < GAME_PLAYERS; p++) {
        world.players[p].used = 1;
        world.players[p].inGame = (unsigned char)(p < 3);
        world.players[p].ready = (unsigned char)(p & 1);
        misc_copy(world.players[p].name, p == 0 ? "^" : "^9Name^^1");
    }
    world.turn = (int)((flags >> 16) % 7) - 1;
    world.turnBall = (int)((flags >> 20) % 4);
    world.wind = (int)((flags >> 22) % 201) - 100;
    world.gameInProgress = (unsigned char)(((flags >> 30) & 1) ^ 1);
    world.playTheJob = (unsigned char)((flags >> 31) & 1);
    world.doTheJob = (unsigned char)(!world.playTheJob && ((flags >> 29) & 1));
    world.frame = (int)((flags >> 2) & 1) * 50;

    // The world of the received second, as a watcher adopts it.
    char *buf = (char *)std::malloc(NET_BUFFER_SIZE);
    int pos = 0, len = 0, done = 0;
    for (size_t i = 16; i < size && !done; i++)
        if (net_feed(buf, &pos, (char)data[i], &len, &done) != NET_OK) break;
    char *argv[NET_MAX_LINES];
    int argc = 0;
    static RecordSecond second;
    if (done && net_prepare(buf, len, argv, &argc) == NET_OK && record_parseSecond(argv, argc, &second) == 0) {
        world.secondsRecieved = second.n;
        if (record_storeSecond(world, &second) == 0) unpackEss(world, second.n);
        for (int p = 0; p < GAME_PLAYERS; p++)
            for (int b = 0; b < GAME_BALLS; b++) {
                Ball &ball = world.players[p].balls[b];
                ball.alive = ball.health != 0;
            }
    }
    std::free(buf);

    for (int frame = 0; frame < 3; frame++) {
        client_render_draw();
        video_swap();
    }
    world.map = nullptr;
    world.gameInProgress = 0;
    world.playTheJob = 0;
    world.doTheJob = 0;
    client_connected = 0;
    client_isError = 0;
    input_keys[9] = 0;
}

} // namespace drawfuzz

int fuzz_draw(const uint8_t *data, size_t size) {
    drawfuzz::run(data, size);
    return 0;
}
