// The simulation tests' world (see world_fixture.h).
#include "support/world_fixture.h"

#include "base/text.h"
#include "client/game_events.h"
#include "console/console.h"

// Builds the world on which simulation tests run their frames. The element vector and the map are
// single shared objects, so building another map replaces the earlier one, and client_map can
// point at them. A test calls world_fresh first, because it resets the world and installs an empty
// map; walls, further balls and frames come after it.
static std::vector<MapElement> walls;
static Map testMap;

Map *world_wallsMap(std::vector<MapElement> elements) {
    walls = std::move(elements);
    testMap = Map();
    testMap.elementCount = (int)walls.size();
    // The map borrows the vector's storage, so it holds only until walls is assigned again.
    testMap.elements = walls.data();
    for (auto &e : walls)
        if (e.kind == MAP_TARGET) testMap.targetCount++;
    testMap.loaded = 1;
    return &testMap;
}

Map *world_useWalls(std::vector<MapElement> elements) {
    client_map = world_wallsMap(std::move(elements));
    return client_map;
}

Ball &world_fresh(float x, float y) {
    game_resetWorld();
    game_resetStatics();
    console_messagesClear();
    world_useWalls({});
    client_players[0].used = client_players[0].inGame = 1;
    client_turn = 0;
    client_turnBall = 0;
    Ball &b = client_players[0].balls[0];
    b.alive = 1;
    b.health = 100;
    b.x = x;
    b.y = y;
    return b;
}

Ball &world_addBall(int p, int q, float x, float y) {
    client_players[p].used = client_players[p].inGame = 1;
    Ball &b = client_players[p].balls[q];
    b.alive = 1;
    b.health = 100;
    b.x = x;
    b.y = y;
    return b;
}

void world_frame(int frame, const char *keys) {
    if (frame < 0 || frame >= GAME_MAX_FRAMES) return;
    misc_copy(game_keys[frame], keys);
    // Cleared first, so that only this frame's events are played below.
    game_clearEvents();
    doFrame(frame);
    client_playEvents(game_events);
}
