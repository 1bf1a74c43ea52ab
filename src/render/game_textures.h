// The pictures of the game screen, in one struct the world drawer reads.
// They live as long as the window: loaded with the menus' pictures, freed
// and loaded again when vd_reload re-creates the window.
#pragma once

#include "game/game.h"

#define GAME_TEXTURES 30

// GL texture names; 0 = not loaded (the drawer then draws a stand-in).
struct GameTextures {
    int arrow;
    int zookaLabel, grenadeLabel, dynamiteLabel, clusterLabel, killerBeeLabel, hamstersLabel;
    int up, down, left, right;
    int ropeShoot;
    int lag;
    int zooka, grenade, dynamite, cluster, cluster2, hamster, killerBee;
    int balls[GAME_PLAYERS];  // by team colour
    int box;
    int back;
    int girder, land;  // the walls' beams and the land inside closed walls
};

extern GameTextures render_gameTextures;

// In their load (and unload) order.
void render_loadGameTextures();
void render_unloadGameTextures();
