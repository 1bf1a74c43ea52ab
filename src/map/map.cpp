// Map loader: reads "maps/<name>.twm" and parses it into a Map record:
// the MD5 fingerprint that client and server compare before a game, and the
// spawn list, target count, crate area, camera view and allowed game types.
// Called by the game client (the map the server names), the server (its
// sv_map at start) and the menus (quietly, to see which game types a map
// allows); tools and fuzzers parse from memory. The record belongs to the
// caller and goes back through map_unload (or map_release).
#include "map/map.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/md5.h"
#include "base/number.h"
#include "base/paths.h"
#include "base/text.h"

static const int contentMax = 65536;
static const int elementsMax = 10000;
static const int lineMax = 80;

// Prints only when the caller did not ask for silence.
#define MAP_SAY(...)                                  \
    do {                                              \
        if (!quiet) log_print(__VA_ARGS__);           \
    } while (0)

// A name travels from the server to every client and becomes part of a
// path: it must stay a plain file name inside maps/.
static int nameIsSafe(const char *name) {
    if (!name || !name[0]) return 0;
    for (const char *p = name; *p; p++)
        if (*p == '/' || *p == '\\') return 0;
    return 1;
}

// One integer of the element list; the numbers of a map fit 32 bits.
static int readInt(const char *buf, int len, int *pos, int *out) {
    std::size_t p = (std::size_t)*pos;
    if (number_read(buf, (std::size_t)len, &p, INT_MIN, INT_MAX, out)) return 0;
    *pos = (int)p;
    return 1;
}

static int computeFingerprint(const unsigned char *content, int len, char (&out)[33]) {
    md5_hex(content, (size_t)len, out);
    return 0;
}

// The content of a file's bytes, into buf: up to their end or the first
// 0xFF. The file counts as text, so a carriage return that stands before a
// line feed is dropped: a map saved with CR LF line ends then has exactly
// the same content, and so the same fingerprint, as the LF original, and a
// server on one system accepts clients whose copy was saved on another.
// Returns the content length, or -1 when it exceeds contentMax bytes.
static int readContent(const unsigned char *in, std::size_t inLen, unsigned char *buf) {
    int len = 0;
    int pendingCR = 0;
    for (std::size_t i = 0; i < inLen; i++) {
        int c = in[i];
        if (c == 0xFF) break;
        if (pendingCR) {
            pendingCR = 0;
            if (c != '\n') {
                if (len >= contentMax) return -1;
                buf[len++] = '\r';
            }
        }
        if (c == '\r') {
            pendingCR = 1;
            continue;
        }
        if (len >= contentMax) return -1;
        buf[len++] = (unsigned char)c;
    }
    if (pendingCR) {
        if (len >= contentMax) return -1;
        buf[len++] = '\r';
    }
    return len;
}

// The extent of all walls (kinds 0 and 6). Returns 0 when there is none.
static int wallExtent(const Map *map, int *left, int *right, int *bottom, int *top) {
    int found = 0;
    for (int i = 0; i < map->elementCount; i++) {
        const MapElement &e = map->elements[i];
        if (e.kind != MAP_WALL && e.kind != MAP_TARGET) continue;
        int xs[2] = {e.x1, e.x2}, ys[2] = {e.y1, e.y2};
        for (int k = 0; k < 2; k++) {
            if (!found || xs[k] < *left) *left = xs[k];
            if (!found || xs[k] > *right) *right = xs[k];
            if (!found || ys[k] < *bottom) *bottom = ys[k];
            if (!found || ys[k] > *top) *top = ys[k];
            found = 1;
        }
    }
    return found;
}

void map_release(Map *map) {
    if (!map) return;
    std::free(map->elements);
    std::free(map->spawns);
    map->elements = nullptr;
    map->spawns = nullptr;
    map->elementCount = map->spawnCount = 0;
    map->loaded = 0;
}

// The crate area and the camera's reach (the camera has no bottom: it
// never goes below the water line).
static void setArea(Map *map, int left, int bottom, int right, int top) {
    map->areaLeft = left;
    map->areaBottom = bottom;
    map->areaRight = right;
    map->areaTop = top;
}

static void setView(Map *map, int left, int right, int top) {
    map->viewLeft = left;
    map->viewRight = right;
    map->viewTop = top;
}

static int parseFail(Map *map, unsigned char *buf, int err) {
    std::free(buf);
    map_release(map);
    return err;
}

int map_parse(const char *bytes, size_t size, Map *map) {
    if (!map) return MAP_BAD_FORMAT;
    *map = Map();
    if (!bytes) size = 0;
    // One byte more than the content may hold keeps the parser's reads bounded.
    unsigned char *buf = (unsigned char *)std::malloc(contentMax + 1);
    if (!buf) return MAP_NO_MEMORY;
    int len = readContent((const unsigned char *)bytes, size, buf);
    if (len < 0) return parseFail(map, buf, MAP_TOO_BIG);
    buf[len] = 0;

    if (computeFingerprint(buf, len, map->fingerprint)) return parseFail(map, buf, MAP_NO_FINGERPRINT);

    const char *text = (const char *)buf;
    const char *lf1 = (const char *)std::memchr(text, '\n', (size_t)len);
    if (!lf1 || lf1 - text > lineMax) return parseFail(map, buf, MAP_BAD_FORMAT);
    const char *line2 = lf1 + 1;
    const char *lf2 = (const char *)std::memchr(line2, '\n', (size_t)(len - (line2 - text)));
    if (!lf2 || lf2 - line2 > lineMax) return parseFail(map, buf, MAP_BAD_FORMAT);
    std::memcpy(map->name, text, (size_t)(lf1 - text));
    map->name[lf1 - text] = 0;
    std::memcpy(map->description, line2, (size_t)(lf2 - line2));
    map->description[lf2 - line2] = 0;

    // The numbers follow the second line, up to the end of the content
    // (the first 0xFF, a byte no number can contain, ends it).
    int pos = (int)(lf2 + 1 - text);
    int count = 0;
    map->spawnCount = 0;
    map->targetCount = 0;
    if (!readInt(text, len, &pos, &count) || count <= 0 || count > elementsMax)
        return parseFail(map, buf, MAP_BAD_FORMAT);

    map->elements = (MapElement *)std::calloc((size_t)count, sizeof(MapElement));
    if (!map->elements) return parseFail(map, buf, MAP_NO_MEMORY);
    map->elementCount = count;

    int haveTypes = 0, haveArea = 0, haveView = 0;
    for (int i = 0; i < count; i++) {
        MapElement &e = map->elements[i];
        // A file that announces more elements than it holds is refused:
        // a half-read element would become a wall nobody drew.
        if (!readInt(text, len, &pos, &e.kind) || !readInt(text, len, &pos, &e.x1) ||
            !readInt(text, len, &pos, &e.y1) || !readInt(text, len, &pos, &e.x2) ||
            !readInt(text, len, &pos, &e.y2))
            return parseFail(map, buf, MAP_BAD_FORMAT);
        switch (e.kind) {
        case MAP_SPAWN:
            map->spawnCount++;
            break;
        case MAP_GAMETYPES:
            haveTypes = 1;
            if (e.y2 != 0) {
                map->gameTypes[0] = map->gameTypes[1] = map->gameTypes[2] = map->gameTypes[3] = 0;
                map->gameTypes[4] = 1;
            } else {
                // The flags keep the low eight bits, as they always have.
                map->gameTypes[0] = 1;
                map->gameTypes[1] = (unsigned char)(e.x1 & 0xFF);
                map->gameTypes[2] = (unsigned char)(e.y1 & 0xFF);
                map->gameTypes[3] = (unsigned char)(e.x2 & 0xFF);
                map->gameTypes[4] = 0;
            }
            break;
        case MAP_AREA:
            haveArea = 1;
            setArea(map, e.x1, e.y1, e.x2, e.y2);
            break;
        case MAP_VIEW:
            haveView = 1;
            setView(map, e.x1, e.x2, e.y2);
            break;
        case MAP_TARGET:
            map->targetCount++;
            break;
        default:
            break;
        }
    }
    std::free(buf);
    buf = nullptr;

    // Defaults for maps that leave something out: only the base game, and
    // crate area and camera spanning the walls (the camera never below the
    // water line). A map without walls gets one screen around the origin.
    if (!haveTypes) {
        map->gameTypes[0] = 1;
        map->gameTypes[1] = map->gameTypes[2] = map->gameTypes[3] = map->gameTypes[4] = 0;
    }
    if (!haveArea || !haveView) {
        int left = -400, right = 400, bottom = 0, top = 600;
        wallExtent(map, &left, &right, &bottom, &top);
        if (!haveArea) setArea(map, left, bottom, right, top);
        if (!haveView) setView(map, left, right, top > 0 ? top : 0);
    }

    map->spawns = (SpawnPoint *)std::calloc((size_t)(map->spawnCount > 0 ? map->spawnCount : 1), sizeof(SpawnPoint));
    if (!map->spawns) return parseFail(map, nullptr, MAP_NO_MEMORY);
    int s = 0;
    for (int i = 0; i < map->elementCount; i++)
        if (map->elements[i].kind == MAP_SPAWN) {
            map->spawns[s].x = map->elements[i].x1;
            map->spawns[s].y = map->elements[i].y1;
            s++;
        }

    map->loaded = 1;
    return MAP_OK;
}

// The bytes of a file, up to its end or its first 0xFF, into a new buffer
// (the caller frees it). Stops early once the content is too big for
// certain: every content byte takes at most two bytes of the file.
// Returns the length, or -1 when memory runs out.
static long readFile(FILE *file, unsigned char **out) {
    const long rawMax = 2L * contentMax + 2;
    unsigned char *buf = (unsigned char *)std::malloc((size_t)rawMax);
    *out = buf;
    if (!buf) return -1;
    long len = 0;
    for (;;) {
        int c = std::fgetc(file);
        if (c == EOF || c == 0xFF || len >= rawMax) break;
        buf[len++] = (unsigned char)c;
    }
    return len;
}

static Map *loadFail(Map *map, char quiet) {
    if (map) {
        map_release(map);
        std::free(map);
    }
    MAP_SAY("  ^1FAILED!!!");
    return nullptr;
}

Map *map_load(const char *name, char quiet) {
    MAP_SAY("  Loading map: %s...", name ? name : "");

    Map *map = (Map *)std::calloc(1, sizeof(Map));
    if (!map) {
        MAP_SAY("  map: failed to alloc memory.");
        return loadFail(nullptr, quiet);
    }
    map->loaded = 0;

    char path[128];
    if (!nameIsSafe(name) || misc_format(path, "maps/%s.twm", name) >= (int)sizeof path) {
        MAP_SAY("  map: bad map name.");
        return loadFail(map, quiet);
    }
    // The player's own maps come before the data folder's.
    PathText where = paths_map(name);
    FILE *file = std::fopen(where.text, "rb");
    if (!file) {
        MAP_SAY("  map: couldn't read %s: %s.", where.text, std::strerror(errno));
        return loadFail(map, quiet);
    }
    unsigned char *bytes = nullptr;
    long len = readFile(file, &bytes);
    std::fclose(file);
    if (len < 0) {
        std::free(bytes);
        MAP_SAY("  map: failed to alloc memory.");
        return loadFail(map, quiet);
    }
    int err = map_parse((const char *)bytes, (size_t)len, map);
    std::free(bytes);
    switch (err) {
    case MAP_OK:
        MAP_SAY("  ^2DONE");
        return map;
    case MAP_TOO_BIG:
        MAP_SAY("  map: failed to load %s.twm. File too big.", name);
        break;
    case MAP_NO_FINGERPRINT:
        MAP_SAY("  map: failed to compute the fingerprint.");
        break;
    case MAP_NO_MEMORY:
        MAP_SAY("  map: failed to alloc memory.");
        break;
    default:
        MAP_SAY("  map: bad format.");
        break;
    }
    return loadFail(map, quiet);
}

void map_unload(Map *map) {
    if (!map) return;
    map_release(map);
    std::free(map);
}
