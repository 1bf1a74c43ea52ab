// The world's walls, land and their display list (see scenery.h).
#include "render/scenery.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "map/map.h"

// Shifted as unsigned: a negative coordinate shifted as signed is undefined.
static long long pointKey(int x, int y) {
    // The cast of y to unsigned keeps a negative y from spreading its sign bits over the half that
    // holds x: (1, -1) becomes 0x00000001FFFFFFFF.
    return (long long)(((unsigned long long)(unsigned)x << 32) | (unsigned)y);
}

// Walks from each wall not yet used to the next one sharing its open end, until the chain is back
// at its first point or cannot go on. A wall joins at most one chain, and where several walls meet
// the first unused one in map order is taken.
std::vector<SceneryLoop> scenery_loops(const Map *map, int maxCorners) {
    std::vector<SceneryLoop> loops;
    if (!map || !map->loaded) return loops;
    std::vector<int> walls;
    for (int i = 0; i < map->elementCount; i++)
        if (map->elements[i].kind == MAP_WALL || map->elements[i].kind == MAP_TARGET) walls.push_back(i);
    // The walls that end at each point.
    std::unordered_map<long long, std::vector<int>> at;
    // The lists hold positions in `walls`, not element numbers, so that they index `used` as well.
    for (int k = 0; k < (int)walls.size(); k++) {
        const MapElement &w = map->elements[walls[k]];
        at[pointKey(w.x1, w.y1)].push_back(k);
        // A wall of no length has one point for both ends and is listed there once.
        if (w.x1 != w.x2 || w.y1 != w.y2) at[pointKey(w.x2, w.y2)].push_back(k);
    }
    std::vector<char> used(walls.size(), 0);
    for (int start = 0; start < (int)walls.size(); start++) {
        if (used[start]) continue;
        used[start] = 1;
        const MapElement &first = map->elements[walls[start]];
        if (first.x1 == first.x2 && first.y1 == first.y2) continue;
        SceneryLoop loop;
        loop.xy = {(float)first.x1, (float)first.y1};
        int hx = first.x1, hy = first.y1;  // where the loop must come back to
        int ex = first.x2, ey = first.y2;  // the chain's open end
        bool closed = false;
        // The limit lets a full loop have one more pass to find itself closed: with maxCorners 4,
        // a square holds four corners when the test above the push succeeds, while a fifth corner
        // ends the walk unclosed.
        while ((int)loop.xy.size() / 2 <= maxCorners) {
            if (ex == hx && ey == hy) {
                // Six floats are three corners. Two walls lying on each other come back after two
                // corners and enclose nothing.
                closed = loop.xy.size() >= 6;
                break;
            }
            loop.xy.push_back((float)ex);
            loop.xy.push_back((float)ey);
            int next = -1;
            auto found = at.find(pointKey(ex, ey));
            if (found != at.end())
                for (int k : found->second)
                    if (!used[k]) {
                        next = k;
                        break;
                    }
            if (next < 0) break;
            used[next] = 1;
            const MapElement &w = map->elements[walls[next]];
            // Walls may be stored in either direction, so whichever end did not match becomes the
            // new open end.
            if (w.x1 == ex && w.y1 == ey) {
                ex = w.x2;
                ey = w.y2;
            } else {
                ex = w.x1;
                ey = w.y1;
            }
        }
        if (closed) loops.push_back(loop);
    }
    return loops;
}

// Twice the signed area of triangle a b c, positive when c lies left of the line from a to b:
// (0,0), (1,0), (0,1) gives 1.
static float cross(float ax, float ay, float bx, float by, float cx, float cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Cuts off one ear at a time until three corners remain, so a square gives two triangles. The
// result is appended: what `triangles` already holds stays, and the returned count covers this
// call only.
int scenery_triangulate(const std::vector<float> &xy, std::vector<float> *triangles) {
    int n = (int)xy.size() / 2;
    if (n < 3) return 0;
    // Counter-clockwise order: ears are the corners that turn left.
    double area = 0;
    // The shoelace sum, twice the signed area; only its sign matters. The unit square taken
    // counter-clockwise gives +2.
    for (int i = 0; i < n; i++) {
        int j = (i + 1) % n;
        area += (double)xy[2 * i] * xy[2 * j + 1] - (double)xy[2 * j] * xy[2 * i + 1];
    }
    std::vector<int> idx(n);
    // Corners are removed from this list of indices, never from `xy`. A clockwise polygon is
    // listed backwards, so the turn tests below need only one sign.
    for (int i = 0; i < n; i++) idx[i] = area >= 0 ? i : n - 1 - i;
    int count = 0;
    int guard = 0;
    // Each round removes a corner or leaves the loop, so the guard is only a backstop.
    while (idx.size() > 3 && guard < 4 * n * n + 16) {
        guard++;
        int m = (int)idx.size();
        bool clipped = false;
        for (int k = 0; k < m; k++) {
            int a = idx[(k + m - 1) % m], b = idx[k], c = idx[(k + 1) % m];
            float ax = xy[2 * a], ay = xy[2 * a + 1], bx = xy[2 * b], by = xy[2 * b + 1], cx = xy[2 * c],
                  cy = xy[2 * c + 1];
            float turn = cross(ax, ay, bx, by, cx, cy);
            if (turn <= 0) continue;  // a reflex (or straight) corner is no ear
            bool inside = false;
            for (int q = 0; q < m && !inside; q++) {
                int p = idx[q];
                if (p == a || p == b || p == c) continue;
                float px = xy[2 * p], py = xy[2 * p + 1];
                // Zero counts as inside, so a corner that merely touches the triangle's border
                // also blocks the ear.
                if (cross(ax, ay, bx, by, px, py) >= 0 && cross(bx, by, cx, cy, px, py) >= 0 &&
                    cross(cx, cy, ax, ay, px, py) >= 0)
                    inside = true;
            }
            if (inside) continue;
            for (int v : {a, b, c}) {
                triangles->push_back(xy[2 * v]);
                triangles->push_back(xy[2 * v + 1]);
            }
            count++;
            // Corners a and c become neighbours. The scan must start afresh, since k and m no
            // longer fit the shortened list.
            idx.erase(idx.begin() + k);
            clipped = true;
            break;
        }
        if (!clipped) {
            // Straight runs of corners (three on one line) are no ears:
            // drop the middle one and go on.
            bool dropped = false;
            for (int k = 0; k < m && !dropped; k++) {
                int a = idx[(k + m - 1) % m], b = idx[k], c = idx[(k + 1) % m];
                if (std::fabs(cross(xy[2 * a], xy[2 * a + 1], xy[2 * b], xy[2 * b + 1], xy[2 * c], xy[2 * c + 1])) <
                    1e-3f) {
                    idx.erase(idx.begin() + k);
                    dropped = true;
                }
            }
            if (!dropped) break;  // not a simple polygon: what is covered stays
        }
    }
    // More than three corners are left only when the loop gave up, and then no last triangle is
    // added.
    if (idx.size() == 3) {
        for (int v : idx) {
            triangles->push_back(xy[2 * v]);
            triangles->push_back(xy[2 * v + 1]);
        }
        count++;
    }
    return count;
}

// Draws a wall as one quad around its line. From (0,0) to (100,0) the quad spans x -5 to 105 and y
// -5 to 5, and s1 is 110 / 64, about 1.72 repeats of the texture.
void scenery_beam(float x1, float y1, float x2, float y2, int girderTexture) {
    float dx = x2 - x1, dy = y2 - y1;
    float len = std::sqrt(dx * dx + dy * dy);
    // A wall of no length has no direction, and the division below would be by zero.
    if (len <= 0) return;
    float ux = dx / len, uy = dy / len;
    // The side facing up (or left for an upright wall) gets the lit edge.
    float nx = -uy, ny = ux;
    if (ny < 0 || (ny == 0 && nx > 0)) {
        nx = -nx;
        ny = -ny;
    }
    const float h = SCENERY_BEAM_HALF;
    // Each end reaches half a thickness past the corner, so joined beams
    // close their corners.
    float ax = x1 - ux * h, ay = y1 - uy * h, bx = x2 + ux * h, by = y2 + uy * h;
    float s1 = (len + 2 * h) / 64.0f;
    if (girderTexture) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, (GLuint)girderTexture);
    }
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(ax + nx * h, ay + ny * h);
    glTexCoord2f(0, 0);
    glVertex2f(ax - nx * h, ay - ny * h);
    glTexCoord2f(s1, 0);
    glVertex2f(bx - nx * h, by - ny * h);
    glTexCoord2f(s1, 1);
    glVertex2f(bx + nx * h, by + ny * h);
    glEnd();
    if (girderTexture) glDisable(GL_TEXTURE_2D);
}

// The list and what it was built for.
static GLuint list;
// The address alone does not identify a map, since another may be loaded into the same object; the
// fingerprint and element count are compared too.
static const Map *listMap;
static char listFingerprint[33];
static int listElements, listWxw, listGirder, listLand;

// Needs the GL context that made the list still current. The zeroed `list` makes the next
// scenery_drawStatic build again.
void scenery_forget() {
    if (list) glDeleteLists(list, 1);
    list = 0;
    listMap = nullptr;
}

static void build(const Map *map, int wxwTargets, int girderTexture, int landTexture) {
    // Land first, beams over its edge; both opaque.
    glDisable(GL_BLEND);
    std::vector<SceneryLoop> loops = scenery_loops(map);
    if (landTexture) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, (GLuint)landTexture);
        glColor4f(1, 1, 1, 1);
    } else {
        glColor4f(0.2f, 0.13f, 0.22f, 1);
    }
    glBegin(GL_TRIANGLES);
    for (const SceneryLoop &loop : loops) {
        std::vector<float> tri;
        scenery_triangulate(loop.xy, &tri);
        // Texture coordinates come from world position, one repeat per 128 units, so the pattern
        // runs on unbroken from triangle to triangle.
        for (std::size_t i = 0; i + 1 < tri.size(); i += 2) {
            glTexCoord2f(tri[i] / 128.0f, tri[i + 1] / 128.0f);
            glVertex2f(tri[i], tri[i + 1]);
        }
    }
    glEnd();
    if (landTexture) glDisable(GL_TEXTURE_2D);
    // Without this the beams would take on the dark fill colour used when there is no land
    // texture.
    glColor4f(1, 1, 1, 1);
    for (int i = 0; i < map->elementCount; i++) {
        const MapElement &e = map->elements[i];
        // Target walls are skipped only as beams; scenery_loops still counts them as edges of the
        // land.
        if (e.kind != MAP_WALL && !(e.kind == MAP_TARGET && !wxwTargets)) continue;
        scenery_beam((float)e.x1, (float)e.y1, (float)e.x2, (float)e.y2, girderTexture);
    }
    glEnable(GL_BLEND);
}

void scenery_drawStatic(const Map *map, int wxwTargets, int girderTexture, int landTexture) {
    if (!map || !map->loaded) return;
    // Any difference in the map, the mode or a texture name makes the list stale. strcmp relies on
    // both fingerprints being terminated.
    bool same = list && listMap == map && std::strcmp(listFingerprint, map->fingerprint) == 0 &&
                listElements == map->elementCount && listWxw == wxwTargets && listGirder == girderTexture &&
                listLand == landTexture;
    if (!same) {
        scenery_forget();
        list = glGenLists(1);
        if (list) {
            // GL_COMPILE records without drawing, so the first frame also needs the glCallList
            // below. If glGenLists gave 0, build draws directly instead and the list is tried
            // again next frame.
            glNewList(list, GL_COMPILE);
            build(map, wxwTargets, girderTexture, landTexture);
            glEndList();
            listMap = map;
            std::memcpy(listFingerprint, map->fingerprint, sizeof listFingerprint);
            listElements = map->elementCount;
            listWxw = wxwTargets;
            listGirder = girderTexture;
            listLand = landTexture;
        }
    }
    if (list)
        glCallList(list);
    else
        build(map, wxwTargets, girderTexture, landTexture);
}
