// The game screen's pictures: one table of files and loaders, in load order.
#include "render/game_textures.h"

#include "render/scenery.h"

#include "render/textures.h"

// Fills and empties the struct of GL texture names that the game screen draws from, driven by one
// constant table. Each row pairs a destination in the struct with a loader kind and its file or
// files; loading and unloading both walk the rows from first to last and find the destination
// through the same helper. Loading overwrites the handles without releasing what they held, so an
// unload has to come before a second load.
GameTextures render_gameTextures;

enum { TEX_RGB, TEX_ALPHA, TEX_MASKED };

// A row names its destination in one of two ways: a pointer to an int field, or an index into the
// balls array, which a plain member pointer to int cannot express.
struct TextureRow {
    int GameTextures::*handle;
    // Team 0 is a valid index, so rows for ordinary fields carry -1 here.
    int ball;  // >= 0: the ball picture of that team instead of `handle`
    int loader;
    const char *file;
    // Read for TEX_MASKED rows only; the others leave it null.
    const char *mask;
};

static const TextureRow textureTable[] = {
    {&GameTextures::arrow, -1, TEX_ALPHA, "graphics/game/arrow.png", nullptr},
    {&GameTextures::zookaLabel, -1, TEX_RGB, "graphics/game/zooka.png", nullptr},
    {&GameTextures::grenadeLabel, -1, TEX_RGB, "graphics/game/grenade.png", nullptr},
    {&GameTextures::dynamiteLabel, -1, TEX_RGB, "graphics/game/dynamite.png", nullptr},
    {&GameTextures::clusterLabel, -1, TEX_RGB, "graphics/game/cluster.png", nullptr},
    {&GameTextures::killerBeeLabel, -1, TEX_RGB, "graphics/game/killerbee.png", nullptr},
    {&GameTextures::hamstersLabel, -1, TEX_RGB, "graphics/game/hamsters.png", nullptr},
    {&GameTextures::up, -1, TEX_RGB, "graphics/game/up.png", nullptr},
    {&GameTextures::down, -1, TEX_RGB, "graphics/game/down.png", nullptr},
    {&GameTextures::left, -1, TEX_RGB, "graphics/game/left.png", nullptr},
    {&GameTextures::right, -1, TEX_RGB, "graphics/game/right.png", nullptr},
    {&GameTextures::ropeShoot, -1, TEX_RGB, "graphics/game/ropeshoot.png", nullptr},
    {&GameTextures::lag, -1, TEX_RGB, "graphics/game/lag.png", nullptr},
    {&GameTextures::zooka, -1, TEX_MASKED, "graphics/game/weapons/zooka.png", "graphics/game/weapons/zooka_.png"},
    {&GameTextures::grenade, -1, TEX_MASKED, "graphics/game/weapons/grenade.png",
     "graphics/game/weapons/grenade_.png"},
    {&GameTextures::dynamite, -1, TEX_MASKED, "graphics/game/weapons/dynamite.png",
     "graphics/game/weapons/dynamite_.png"},
    {&GameTextures::cluster, -1, TEX_MASKED, "graphics/game/weapons/cluster.png",
     "graphics/game/weapons/cluster_.png"},
    {&GameTextures::cluster2, -1, TEX_MASKED, "graphics/game/weapons/cluster2.png",
     "graphics/game/weapons/cluster2_.png"},
    {&GameTextures::hamster, -1, TEX_MASKED, "graphics/game/weapons/hamster.png",
     "graphics/game/weapons/hamster_.png"},
    {&GameTextures::killerBee, -1, TEX_MASKED, "graphics/game/weapons/killerbee.png",
     "graphics/game/weapons/killerbee_.png"},
    {nullptr, 0, TEX_MASKED, "graphics/game/balls/ball0.png", "graphics/game/balls/ball_.png"},
    {nullptr, 1, TEX_MASKED, "graphics/game/balls/ball1.png", "graphics/game/balls/ball_.png"},
    {nullptr, 2, TEX_MASKED, "graphics/game/balls/ball2.png", "graphics/game/balls/ball_.png"},
    {nullptr, 3, TEX_MASKED, "graphics/game/balls/ball3.png", "graphics/game/balls/ball_.png"},
    {nullptr, 4, TEX_MASKED, "graphics/game/balls/ball4.png", "graphics/game/balls/ball_.png"},
    {nullptr, 5, TEX_MASKED, "graphics/game/balls/ball5.png", "graphics/game/balls/ball_.png"},
    {&GameTextures::box, -1, TEX_MASKED, "graphics/game/box.png", "graphics/game/box_.png"},
    {&GameTextures::back, -1, TEX_RGB, "graphics/game/world/back.png", nullptr},
    {&GameTextures::girder, -1, TEX_RGB, "graphics/game/world/girder.png", nullptr},
    {&GameTextures::land, -1, TEX_RGB, "graphics/game/world/land.png", nullptr},
};
static const int textureTableCount = (int)(sizeof textureTable / sizeof textureTable[0]);
// With six teams the struct holds 24 single handles plus 6 balls, 30 in all. Both checks compare
// counts only, so a new picture needs its field, its own row and a larger GAME_TEXTURES together.
static_assert(sizeof textureTable / sizeof textureTable[0] == GAME_TEXTURES, "one row per texture");
static_assert(sizeof(GameTextures) == GAME_TEXTURES * sizeof(int), "one int per texture");

static int &handleOf(const TextureRow &t) {
    // The ball test comes first because ball rows have a null member pointer, which must not be
    // applied: the row with ball 3 yields balls[3].
    return t.ball >= 0 ? render_gameTextures.balls[t.ball] : render_gameTextures.*(t.handle);
}

void render_loadGameTextures() {
    for (int i = 0; i < textureTableCount; i++) {
        const TextureRow &t = textureTable[i];
        // A reference, so the loader's result lands directly in the shared struct; a picture that
        // fails does not stop the rows after it.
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
    // Must run before the loop, while the texture names in that list still exist.
    scenery_forget();  // its list names these pictures
    for (int i = 0; i < textureTableCount; i++) textures_unloadBMP(&handleOf(textureTable[i]));
}
