// scene: draws the game screen of a made-up moment of play on a real map,
// without a server, and saves it as a BMP, so the picture of a game can be
// looked at in any window size.
//   scene <map name> <game type 0-4> <width> <height> <out.bmp> [tab|exit|error|w0..w5]
// Run in the game's data directory (pictures and maps are read from there).
// Three teams of two balls stand on the map's first spawn points; the second
// team plays its first ball, hanging on a rope, with a bazooka shell in
// flight and a blast beside it. "tab" adds the score table, "exit" the exit
// question, "error" shows the error screen instead, "w0" to "w5" put that
// weapon kind in flight (all its pieces, fuse counts where it has a fuse),
// "z0.5" to "z2" show the view at that zoom, "aim" the moment before firing,
// "reach" the rope's reach while aiming, "cluster" every ball in one heap
// around the active one (labels in a crowd), "lobby" the lobby before a game
// with the server's untouched key help.
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/client.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/game.h"
#include "game/misc.h"
#include "map/map.h"
#include "render/client_render.h"
#include "render/game_textures.h"
#include "render/hud_draw.h"
#include "shell/input.h"
#include "platform/video.h"
#include "ui/console_panel.h"
#include "record/program_world.h"

static void setBall(int p, int b, float x, float y, int health, int facingRight) {
    Ball &ball = world.players[p].balls[b];
    ball.alive = 1;
    ball.health = health;
    ball.x = x;
    ball.y = y;
    ball.facingRight = (unsigned char)facingRight;
}

static void setPlayer(int p, const char *name, int inGame, int ready) {
    world.players[p].used = 1;
    world.players[p].inGame = (unsigned char)inGame;
    world.players[p].ready = (unsigned char)ready;
    misc_copy(world.players[p].name, name);
}

static void buildScene(Map *map, int gametype, const char *mode) {
    world = World{};
    world.map = map;
    client_connected = 1;
    world.gameInProgress = 1;
    world.gametype = gametype;
    client_balls = 2;
    world.health = 100;
    world.timelimit = 45;
    misc_copy(client_serverName, "^4Tarnwick ^0scene");
    misc_copy(client_motd[0], "^1T                  ^0-- ^4Chat");
    setPlayer(0, "^1Rudi", 1, 1);
    setPlayer(1, "Blaubart", 1, 1);
    setPlayer(2, "^2Gruen^0ling", 1, 0);
    setPlayer(3, "Zuschauer", 0, 0);
    int spawns = map->spawnCount;
    for (int p = 0; p < 3; p++)
        for (int b = 0; b < 2; b++) {
            int i = p * 2 + b;
            float x = i < spawns ? (float)map->spawns[i].x : 60.0f * i;
            float y = i < spawns ? (float)map->spawns[i].y : 100.0f;
            setBall(p, b, x, y, 100 - 15 * p - 5 * b, (p + b) % 2);
        }
    world.turn = 1;
    world.turnBall = 0;
    Ball &active = world.players[1].balls[0];
    active.y += 120;
    active.vx = 140;
    active.vy = -80;
    world.doTheJob = 1;
    client_cameraFocus = 1;
    client_cameraFollow = 0;
    input_mouse[0] = active.x;
    input_mouse[1] = active.y;
    world.frame = 700;
    misc_copy(world.keys[699], "RS");
    world.rope = 1;
    world.hooked = 1;
    world.hookPos[0] = active.x + 60;
    world.hookPos[1] = active.y + 180;
    world.wind = -35;
    world.dropType = 0;
    world.escape = 30;
    world.weap[0].active = 1;
    world.weap[0].x = active.x + 150;
    world.weap[0].y = active.y + 60;
    world.weap[0].vx = 250;
    world.weap[0].vy = 40;
    world.weap[1].boomTime = 12;
    world.weap[1].x = active.x + 260;
    world.weap[1].y = active.y - 40;
    if (mode[0] == 'w' && mode[1] >= '0' && mode[1] <= '5' && mode[2] == 0) {
        world.dropType = mode[1] - '0';
        world.weap[1].boomTime = 0;
        int pieces = world.dropType == 3 ? 5 : world.dropType == 4 ? 3 : 1;
        for (int i = 0; i < pieces; i++) {
            Weapon &w = world.weap[i];
            w.active = 1;
            w.x = active.x + 120 + 50 * i;
            w.y = active.y + 40 + 20 * (i % 2);
            w.vx = i % 2 ? -120.0f : 160.0f;
            w.vy = 60;
            w.spin = 25.0f * i;
            w.facingRight = (unsigned char)(i % 2 == 0);
            if (world.dropType != 0 && !(world.dropType == 3 && i > 0)) w.fuse = 149 - 37 * i;
        }
    }
    if (mode[0] == 'z' && std::atof(mode + 1) > 0) hud_zoom = (float)std::atof(mode + 1);
    if (std::strcmp(mode, "aim") == 0) world.escape = 0;  // before firing: the weapon's lock shows
    if (std::strcmp(mode, "reach") == 0) {  // standing, aiming the rope: its reach shows
        world.escape = 0;
        world.rope = world.hooked = 0;
        world.aim = 50;
        world.side = 1;
    }
    if (std::strcmp(mode, "cluster") == 0) {
        // Six balls of three teams heaped up where a blast left them.
        float cx = active.x, cy = active.y - 120;
        const float at[6][2] = {{0, 0}, {20, 0}, {40, 0}, {10, 18}, {30, 18}, {20, 36}};
        for (int i = 0; i < 6; i++) {
            Ball &b = world.players[i % 3].balls[i / 3];
            b.x = cx + at[i][0];
            b.y = cy + at[i][1];
            b.vx = b.vy = 0;
        }
        world.turn = 0;
        world.turnBall = 0;
        world.rope = world.hooked = 0;
        world.escape = 0;
        world.weap[0].active = 0;
        world.weap[1].boomTime = 0;
        input_mouse[0] = cx;
        input_mouse[1] = cy;
    }
    if (std::strcmp(mode, "lobby") == 0) {
        world.gameInProgress = 0;
        for (int i = 0; i < 9; i++) {
            char name[16];
            misc_format(name, "sv_motd%d", i + 1);
            misc_copy(client_motd[i], commands_var(commands_find(name)).defaultText);
        }
    }
    if (std::strcmp(mode, "tab") == 0) input_keys[9] = 1;
    if (std::strcmp(mode, "exit") == 0) client_exitConfirm = 1;
    if (std::strcmp(mode, "error") == 0) {
        misc_copy(client_errormsg, "server closed connection.");
        client_isError = 1;
    }
}

// Reads the finished frame before the swap (a front-buffer read after the
// swap comes back empty on some X servers) and writes it upright.
static int save(int w, int h, const char *path) {
    std::vector<unsigned char> rows((size_t)w * h * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF, 0xFF00, 0xFF0000, 0);
    if (!s) return 1;
    SDL_LockSurface(s);
    for (int y = 0; y < h; y++)
        std::memcpy((Uint8 *)s->pixels + (size_t)y * s->pitch, rows.data() + (size_t)(h - 1 - y) * w * 4,
                    (size_t)w * 4);
    SDL_UnlockSurface(s);
    int failed = SDL_SaveBMP(s, path) != 0;
    SDL_FreeSurface(s);
    return failed;
}

int main(int argc, char **argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr,
                     "usage: scene <map name> <game type 0-4> <width> <height> <out.bmp> [tab|exit|error|w0..w5]\n"
                     "       (run in the data directory)\n");
        return 2;
    }
    int gametype = std::atoi(argv[2]), w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    const char *mode = argc == 7 ? argv[6] : "";
    if (gametype < 0 || gametype > 4 || w < 64 || h < 64 || w > 7680 || h > 4800) {
        std::fprintf(stderr, "scene: game type 0-4, size 64x64 to 7680x4800\n");
        return 2;
    }
    console_preInit();
    Map *map = map_load(argv[1], 0);
    if (!map) return 1;
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "scene: no video: %s\n", SDL_GetError());
        return 1;
    }
    if (video_openWindow(w, h, 0)) {
        std::fprintf(stderr, "scene: cannot open a %dx%d window: %s\n", w, h, SDL_GetError());
        SDL_Quit();
        return 1;
    }
    video_setupOGL(w, h);
    console_loadTextures();
    render_loadGameTextures();
    buildScene(map, gametype, mode);
    for (int i = 0; i < 3; i++) {
        client_render_draw();
        console_messagesDraw();
        if (i < 2) video_swap();
    }
    int failed = save(w, h, argv[5]);
    if (failed) std::fprintf(stderr, "scene: could not write %s\n", argv[5]);
    render_unloadGameTextures();
    console_unloadTextures();
    world.map = nullptr;
    map_unload(map);
    SDL_Quit();
    return failed;
}
