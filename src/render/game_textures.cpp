// The game screen's pictures: one table of files and loaders, in load order.
#include "render/game_textures.h"

#include "render/scenery.h"

#include "render/textures.h"

GameTextures render_gameTextures;

enum { TEX_RGB, TEX_ALPHA, TEX_MASKED };

struct TextureRow {
    int GameTextures::*handle;
    int ball;  // >= 0: the ball picture of that team instead of `handle`
    int loader;
    const char *file;
    const char *mask;
};

static const TextureRow textureTable[] = {
    {&GameTextures::arrow, -1, TEX_ALPHA, "graphics/game/arrow.bmp", nullptr},
    {&GameTextures::zookaLabel, -1, TEX_RGB, "graphics/game/zooka.bmp", nullptr},
    {&GameTextures::grenadeLabel, -1, TEX_RGB, "graphics/game/grenade.bmp", nullptr},
    {&GameTextures::dynamiteLabel, -1, TEX_RGB, "graphics/game/dynamite.bmp", nullptr},
    {&GameTextures::clusterLabel, -1, TEX_RGB, "graphics/game/cluster.bmp", nullptr},
    {&GameTextures::killerBeeLabel, -1, TEX_RGB, "graphics/game/killerbee.bmp", nullptr},
    {&GameTextures::hamstersLabel, -1, TEX_RGB, "graphics/game/hamsters.bmp", nullptr},
    {&GameTextures::up, -1, TEX_RGB, "graphics/game/up.bmp", nullptr},
    {&GameTextures::down, -1, TEX_RGB, "graphics/game/down.bmp", nullptr},
    {&GameTextures::left, -1, TEX_RGB, "graphics/game/left.bmp", nullptr},
    {&GameTextures::right, -1, TEX_RGB, "graphics/game/right.bmp", nullptr},
    {&GameTextures::ropeShoot, -1, TEX_RGB, "graphics/game/ropeshoot.bmp", nullptr},
    {&GameTextures::lag, -1, TEX_RGB, "graphics/game/lag.bmp", nullptr},
    {&GameTextures::zooka, -1, TEX_MASKED, "graphics/game/weapons/zooka.bmp", "graphics/game/weapons/zooka_.bmp"},
    {&GameTextures::grenade, -1, TEX_MASKED, "graphics/game/weapons/grenade.bmp",
     "graphics/game/weapons/grenade_.bmp"},
    {&GameTextures::dynamite, -1, TEX_MASKED, "graphics/game/weapons/dynamite.bmp",
     "graphics/game/weapons/dynamite_.bmp"},
    {&GameTextures::cluster, -1, TEX_MASKED, "graphics/game/weapons/cluster.bmp",
     "graphics/game/weapons/cluster_.bmp"},
    {&GameTextures::cluster2, -1, TEX_MASKED, "graphics/game/weapons/cluster2.bmp",
     "graphics/game/weapons/cluster2_.bmp"},
    {&GameTextures::hamster, -1, TEX_MASKED, "graphics/game/weapons/hamster.bmp",
     "graphics/game/weapons/hamster_.bmp"},
    {&GameTextures::killerBee, -1, TEX_MASKED, "graphics/game/weapons/killerbee.bmp",
     "graphics/game/weapons/killerbee_.bmp"},
    {nullptr, 0, TEX_MASKED, "graphics/game/balls/ball0.bmp", "graphics/game/balls/ball_.bmp"},
    {nullptr, 1, TEX_MASKED, "graphics/game/balls/ball1.bmp", "graphics/game/balls/ball_.bmp"},
    {nullptr, 2, TEX_MASKED, "graphics/game/balls/ball2.bmp", "graphics/game/balls/ball_.bmp"},
    {nullptr, 3, TEX_MASKED, "graphics/game/balls/ball3.bmp", "graphics/game/balls/ball_.bmp"},
    {nullptr, 4, TEX_MASKED, "graphics/game/balls/ball4.bmp", "graphics/game/balls/ball_.bmp"},
    {nullptr, 5, TEX_MASKED, "graphics/game/balls/ball5.bmp", "graphics/game/balls/ball_.bmp"},
    {&GameTextures::box, -1, TEX_MASKED, "graphics/game/box.bmp", "graphics/game/box_.bmp"},
    {&GameTextures::back, -1, TEX_RGB, "graphics/game/world/back.bmp", nullptr},
    {&GameTextures::girder, -1, TEX_RGB, "graphics/game/world/girder.bmp", nullptr},
    {&GameTextures::land, -1, TEX_RGB, "graphics/game/world/land.bmp", nullptr},
};
static const int textureTableCount = (int)(sizeof textureTable / sizeof textureTable[0]);
static_assert(sizeof textureTable / sizeof textureTable[0] == GAME_TEXTURES, "one row per texture");
static_assert(sizeof(GameTextures) == GAME_TEXTURES * sizeof(int), "one int per texture");

static int &handleOf(const TextureRow &t) {
    return t.ball >= 0 ? render_gameTextures.balls[t.ball] : render_gameTextures.*(t.handle);
}

void render_loadGameTextures() {
    for (int i = 0; i < textureTableCount; i++) {
        const TextureRow &t = textureTable[i];
        int &h = handleOf(t);
        if (t.loader == TEX_RGB)
            h = textures_loadBMP(t.file);
        else if (t.loader == TEX_ALPHA)
            h = textures_loadBMPAlpha(t.file);
        else
            h = textures_loadBMPWithAlpha(t.file, t.mask);
    }
}

void render_unloadGameTextures() {
    scenery_forget();  // its list names these pictures
    for (int i = 0; i < textureTableCount; i++) textures_unloadBMP(&handleOf(textureTable[i]));
}
