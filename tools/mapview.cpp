// mapview: draws a map file as a picture, for map makers.
//   mapview <map name> <out.ppm>    (run in the game's data directory)
// Walls white, target walls green, spawn points as ball-sized yellow rings,
// the crate area (or RopeRace finish) in red, no-drop zones in grey, the
// camera's reach (view plus half a screen) in blue, the water below y = 0.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "map/map.h"

// Loads one map, paints it into an RGB pixel buffer and writes that as a binary PPM with a
// one-line summary on stdout. The program first sizes the picture from the map's view and walls,
// then fixes scale and origin, which every later drawing call relies on. Shapes are given in world
// units, turned into pixels by sx and sy, and clipped pixel by pixel in put and blend. Later
// shapes cover or tint earlier ones, so the order of drawing matters.
struct Canvas {
    int w, h;
    float scale, ox, oy;  // world x -> (x - ox) * scale, world y -> h - (y - oy) * scale
    std::vector<unsigned char> px;
    void put(int x, int y, int r, int g, int b) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        unsigned char *p = &px[(size_t)(y * w + x) * 3];
        p[0] = (unsigned char)r;
        p[1] = (unsigned char)g;
        p[2] = (unsigned char)b;
    }
    void blend(int x, int y, int r, int g, int b) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        unsigned char *p = &px[(size_t)(y * w + x) * 3];
        p[0] = (unsigned char)((p[0] + r) / 2);
        p[1] = (unsigned char)((p[1] + g) / 2);
        p[2] = (unsigned char)((p[2] + b) / 2);
    }
    int sx(float x) const { return (int)std::lround((x - ox) * scale); }
    // Flips the axis, since row 0 is the top of the picture: y == oy lands on the last row, h - 1.
    int sy(float y) const { return h - 1 - (int)std::lround((y - oy) * scale); }
    void line(float x1, float y1, float x2, float y2, int r, int g, int b) {
        float len = std::hypot(x2 - x1, y2 - y1) * scale;
        // At least one step, so a zero-length line still gives a dot and t never divides by zero.
        // Steps are shorter than a pixel, which leaves no gaps: 2.5 pixels give 3 steps and 4
        // points.
        int steps = (int)len + 1;
        for (int i = 0; i <= steps; i++) {
            float t = (float)i / (float)steps;
            put(sx(x1 + (x2 - x1) * t), sy(y1 + (y2 - y1) * t), r, g, b);
        }
    }
    void rect(float l, float b, float r, float t, int cr, int cg, int cb, bool fill) {
        if (fill) {
            // The top edge has the smaller row number, so the loop starts there. Filling needs l
            // <= r and b <= t; edges clearly swapped draw nothing.
            for (int y = sy(t); y <= sy(b); y++)
                for (int x = sx(l); x <= sx(r); x++) blend(x, y, cr, cg, cb);
        } else {
            line(l, b, r, b, cr, cg, cb);
            line(r, b, r, t, cr, cg, cb);
            line(r, t, l, t, cr, cg, cb);
            line(l, t, l, b, cr, cg, cb);
        }
    }
};

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mapview <map name> <out.ppm>   (run in the data directory)\n");
        return 2;
    }
    Map *map = map_load(argv[1], 0);
    if (!map) return 1;

    // Picture bounds: everything the camera can show, plus the walls.
    float left = (float)map->viewLeft - 400, right = (float)map->viewRight + 400;
    float bottom = -300, top = (float)map->viewTop + 300;
    for (int i = 0; i < map->elementCount; i++) {
        const MapElement &e = map->elements[i];
        // Other kinds do not widen the picture; what sticks out is clipped.
        if (e.kind != MAP_WALL && e.kind != MAP_TARGET) continue;
        left = std::fmin(left, (float)std::min(e.x1, e.x2) - 50);
        right = std::fmax(right, (float)std::max(e.x1, e.x2) + 50);
        top = std::fmax(top, (float)std::max(e.y1, e.y2) + 50);
    }
    Canvas c;
    // Fits the width into about 1400 pixels, but never above 0.75 pixels per unit: a span of 2800
    // gives 0.5 and 1401 columns, a span of 1000 is held at 0.75 and gives 751.
    c.scale = 1400.0f / (right - left);
    if (c.scale > 0.75f) c.scale = 0.75f;
    c.w = (int)((right - left) * c.scale) + 1;
    c.h = (int)((top - bottom) * c.scale) + 1;
    c.ox = left;
    c.oy = bottom;
    c.px.assign((size_t)c.w * c.h * 3, 0);
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) c.put(x, y, 59, 41, 61);
    // Blending averages with what is there, so the background must be painted first: 59, 41, 61
    // becomes 44, 30, 90.
    c.rect(left, bottom, right, 0, 30, 20, 120, true);
    c.rect((float)map->viewLeft - 400, -300, (float)map->viewRight + 400, (float)map->viewTop + 300, 80, 120, 255,
           false);
    c.rect((float)map->viewLeft, 0, (float)map->viewRight, (float)map->viewTop, 80, 120, 255, false);
    for (int i = 0; i < map->elementCount; i++) {
        const MapElement &e = map->elements[i];
        if (e.kind == MAP_NODROP) c.rect((float)e.x1, (float)e.y1, (float)e.x2, (float)e.y2, 128, 128, 128, true);
    }
    c.rect((float)map->areaLeft, (float)map->areaBottom, (float)map->areaRight, (float)map->areaTop, 220, 40, 40,
           false);
    // Walls come after the tinted zones to keep their full colour.
    for (int i = 0; i < map->elementCount; i++) {
        const MapElement &e = map->elements[i];
        if (e.kind == MAP_WALL) c.line((float)e.x1, (float)e.y1, (float)e.x2, (float)e.y2, 255, 255, 255);
        if (e.kind == MAP_TARGET) c.line((float)e.x1, (float)e.y1, (float)e.x2, (float)e.y2, 0, 255, 0);
    }
    for (int s = 0; s < map->spawnCount; s++)
        for (int a = 0; a < 64; a++) {
            // At the largest scale the ring is about 47 pixels around, so 64 dots close it.
            float t = (float)a * 6.2831853f / 64;
            c.put(c.sx((float)map->spawns[s].x + 10 * std::cos(t)), c.sy((float)map->spawns[s].y + 10 * std::sin(t)),
                  255, 230, 0);
        }

    FILE *out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        map_unload(map);
        return 1;
    }
    // P6 wants rows from the top, three bytes a pixel, just as px is laid out.
    std::fprintf(out, "P6\n%d %d\n255\n", c.w, c.h);
    std::fwrite(c.px.data(), 1, c.px.size(), out);
    std::fclose(out);
    std::printf("%s: %s (%s), %d elements, %d spawns, %d targets, types %d%d%d%d%d, fingerprint %s\n", argv[1],
                map->name, map->description, map->elementCount, map->spawnCount, map->targetCount,
                map->gameTypes[0] != 0, map->gameTypes[1] != 0, map->gameTypes[2] != 0, map->gameTypes[3] != 0,
                map->gameTypes[4] != 0, map->fingerprint);
    map_unload(map);
    return 0;
}
