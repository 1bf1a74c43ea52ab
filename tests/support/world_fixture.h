// The world the simulation tests start from: a map made of the walls a
// test names, a fresh world with one ball in play whose turn it is, more
// balls, and one frame of the step with its events played as the client
// plays them (so the message lines show what the frame said).
#pragma once

#include <string>
#include <vector>

#include "game/game.h"
#include "map/map.h"

// A map of these elements (targets counted), kept until the next call.
// world_useWalls also makes it the game's map.
Map *world_wallsMap(std::vector<MapElement> elements);
Map *world_useWalls(std::vector<MapElement> elements);

// Everything reset (world, statics, message lines), an empty map, and ball
// 0 of player 0 in play at (x, y) with 100 health; the turn is his.
Ball &world_fresh(float x, float y);

// A game in progress on `map` with this time limit, fall damage on and full
// health 100; everything else as a fresh World has it, for the test to fill.
World world_inGame(Map *map, int timelimit);

// Ball q of player p in play at (x, y) with 100 health.
Ball &world_addBall(int p, int q, float x, float y);

// One frame of the frame step with these keys, then its events.
void world_frame(int frame, const char *keys);

// Whether two worlds hold the same game state, field by field (a byte
// comparison would also see the padding between fields): every field a
// frame step or the turn driver reads or writes. The first difference is
// named in *what.
bool world_same(const World &a, const World &b, std::string *what = nullptr);
