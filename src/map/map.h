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

#include <cstddef>

// Results of map_parse.
enum {
    MAP_OK = 0,
    MAP_BAD_FORMAT = 1,     // header lines, element count or an element
    MAP_TOO_BIG = 2,        // more than 65536 bytes of content
    MAP_NO_MEMORY = 3,
    MAP_NO_FINGERPRINT = 4
};

// Parses the bytes of a map file (len of them; the content ends at the
// first 0xFF, and a carriage return before a line feed does not count)
// into *map, fingerprint included. Whatever *map held is overwritten, not
// freed. Returns MAP_OK with map->loaded set, or an error with nothing
// left allocated. Prints nothing.
int map_parse(const char *buf, size_t len, Map *map);

// Loads "maps/<name>.twm" into a new record. Unless quiet, prints its
// progress and the reason of a failure on the console. Null on failure.
Map *map_load(const char *name, char quiet);
// Frees what map_parse allocated inside a record (elements, spawns).
void map_release(Map *map);
// Frees a record from map_load (null does nothing).
void map_unload(Map *map);
