// Map files ("maps/<name>.twm"): walls, spawn points, crate area, camera
// view, allowed game types and target walls, with the MD5 fingerprint that
// client and server compare.
#pragma once

struct MapElement {
    int kind, x1, y1, x2, y2;
};

struct SpawnPoint {
    int x, y;
};

enum {
    MAP_WALL = 0,
    MAP_SPAWN = 1,
    MAP_GAMETYPES = 2,
    MAP_AREA = 3,
    MAP_VIEW = 4,
    MAP_NODROP = 5,
    MAP_TARGET = 6
};

struct Map {
    char name[81];
    char description[81];
    char fingerprint[33];
    int elementCount;
    MapElement *elements;
    int spawnCount;
    SpawnPoint *spawns;
    int targetCount;
    int viewLeft, viewRight, viewTop;
    int areaLeft, areaRight, areaBottom, areaTop;
    unsigned char gameTypes[5];
    unsigned char loaded;
};

Map *map_load(const char *name, char quiet);
void map_unload(Map *map);
