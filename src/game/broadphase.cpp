// The broad phase of the wall tests: the grid of a map, its one-map cache,
// the scan that walks a circle's candidate walls for colisions (game.cpp),
// the rope's search for its hook, and the check mode that compares all of
// them with the scan over every element.
//
// Why a wall may be left out. With the circle's radius r <= R and its centre
// at most M from where the frame began (on both axes), every test of
// colisions can fire only inside a region around the wall:
// - a horizontal wall at height h from lo to hi: x in [lo - R, hi + R] and
//   y in [h - R - M, h + R + M] (the side tests need the centre between the
//   band and one frame's move beyond it, the end points lie within R);
// - a vertical wall likewise with the axes swapped;
// - a sloped wall y = s x + b from xmin to xmax: x in [xmin - R, xmax + R]
//   and y - s x within H of b, where H = R / cos + M (1 + |s|) covers the
//   parallel lines, one frame's move across them (the move changes y - s x
//   by up to M (1 + |s|): steep walls reach far along their line) and the
//   end points, plus the rounding of the float arithmetic. The region is
//   rasterised column by column, so long gentle slopes stay thin.
// Each grid cell lists the walls whose region meets it; a circle tests the
// list of the cell its centre is in. Walls whose region leaves the grid are
// listed for positions outside it too; walls with coordinates too large to
// round predictably, steeper than 65536 or covering too many cells are
// tested from everywhere.
//
// The rope's search needs a different list: misc_segmentsIntersect can
// report a crossing whenever the two bounding boxes meet (an end point on the
// other's line), so a rope tests every wall whose bounding box meets its own.
#include "game/broadphase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/misc.h"
#include "map/map.h"

int broad_mode = BROAD_ON;
BroadStats broad_stats;

void broad_resetStats() {
    broad_stats = BroadStats();
}

struct BroadGrid {
    // Which map this grid was built for.
    const Map *map = nullptr;
    const MapElement *elements = nullptr;
    int count = 0;
    char fingerprint[33] = "";
    std::vector<MapElement> copy; // maps without a fingerprint only

    double gx0 = 0, gy0 = 0, cell = 1, inv = 1;
    int nx = 0, ny = 0;
    std::vector<int> start, items;       // per cell: walls whose reach meets it
    std::vector<int> boxStart, boxItems; // per cell: walls whose bounding box meets it
    std::vector<int> every;              // tested from everywhere
    std::vector<int> outside;            // also tested outside the grid
    std::vector<int> boxEvery;           // rope candidates from everywhere

    // Scratch of the rope search.
    std::vector<unsigned> stamp;
    unsigned stampNow = 0;
    std::vector<int> picked;
};

namespace {

const double R = BROAD_RADIUS;
const double M = BROAD_MOVE;
const double pad = 2;
const double unit = 1.0 / 16777216; // 2^-24, the relative rounding of a float
// Beyond this a wall's integer coordinates no longer convert to floats
// exactly, and the rounding of its tests grows with them.
const int coordLimit = 1 << 22;
const int cellsMax = 1 << 18;
const int cellsPerWallMax = 4096;
const std::size_t entriesMax = 4u << 20;

// Set by the check mode for the scans it runs: 0 every element, 1 the grid.
int forced = -1;

int isWall(const MapElement &e) {
    return e.kind == MAP_WALL || e.kind == MAP_TARGET;
}

// The region of one wall: a box, or a band around a line over an x range.
struct Reach {
    int every;
    int band;
    double x0, x1, y0, y1; // the box, or the band's x range (y unused)
    double s, b, h;        // band: |y - (s x + b)| <= h
    double bx0, bx1, by0, by1; // bounding box, for the rope
};

Reach reachOf(const MapElement &el) {
    Reach r = {};
    const int x1 = el.x1, y1 = el.y1, x2 = el.x2, y2 = el.y2;
    if (std::abs((long long)x1) > coordLimit || std::abs((long long)y1) > coordLimit ||
        std::abs((long long)x2) > coordLimit || std::abs((long long)y2) > coordLimit) {
        r.every = 1;
        return r;
    }
    const double xmin = std::min(x1, x2), xmax = std::max(x1, x2);
    const double ymin = std::min(y1, y2), ymax = std::max(y1, y2);
    r.bx0 = xmin - pad;
    r.bx1 = xmax + pad;
    r.by0 = ymin - pad;
    r.by1 = ymax + pad;
    if (y1 == y2) {
        r.x0 = xmin - R - pad;
        r.x1 = xmax + R + pad;
        r.y0 = y1 - R - M - pad;
        r.y1 = y1 + R + M + pad;
    } else if (x1 == x2) {
        r.x0 = x1 - R - M - pad;
        r.x1 = x1 + R + M + pad;
        r.y0 = ymin - R - pad;
        r.y1 = ymax + R + pad;
    } else {
        // The slope, cosine and intercept as the wall test computes them.
        float s = (float)((double)y2 - y1) / (float)((double)x2 - x1);
        float th = (float)std::atan((double)s);
        float cs = (float)std::cos((double)th);
        float b = y1 - s * x1;
        if (!(std::fabs(s) <= 65536) || !(cs > 0)) {
            r.every = 1;
            return r;
        }
        const double as = std::fabs((double)s);
        const double reachX = std::max(std::fabs(xmin), std::fabs(xmax)) + R + M + pad;
        const double lines = std::max(R / cs, R * (1 + as));
        const double move = M * (1 + as);
        const double rounding = 2 + 16 * unit * (std::fabs((double)b) + as * reachX + lines + move + reachX + 8);
        r.band = 1;
        r.x0 = xmin - R - pad;
        r.x1 = xmax + R + pad;
        r.s = s;
        r.b = b;
        r.h = lines + move + rounding + pad;
    }
    return r;
}

// The cell of a coordinate; far outside the grid (n cells) it is -1 or n,
// never a number too large for an int.
int cellOf(double v, double origin, double inv, int n) {
    double t = (v - origin) * inv;
    if (!(t >= -1)) return -1;
    if (t >= n) return n;
    int i = (int)t; // rounds toward zero: one less below zero
    return i > t ? i - 1 : i;
}

// A run of cells down one column that a wall's region meets.
struct Span {
    int wall, cell, rows;
};

// Appends the spans of one region clipped to the grid and returns how many
// cells they hold; past the cap, -1 with nothing appended. Sets *leaves when
// the region reaches beyond the grid.
long long spansOf(const BroadGrid &g, const Reach &r, int box, int wall, std::vector<Span> *out, int *leaves) {
    double x0 = box ? r.bx0 : r.x0, x1 = box ? r.bx1 : r.x1;
    const int nx = g.nx, ny = g.ny;
    int c0 = cellOf(x0, g.gx0, g.inv, nx), c1 = cellOf(x1, g.gx0, g.inv, nx);
    if (c0 < 0 || c1 >= nx) *leaves = 1;
    c0 = std::max(c0, 0);
    c1 = std::min(c1, nx - 1);
    std::size_t mark = out->size();
    long long cells = 0;
    for (int c = c0; c <= c1; c++) {
        double ya, yb;
        if (box || !r.band) {
            ya = box ? r.by0 : r.y0;
            yb = box ? r.by1 : r.y1;
        } else {
            double xa = std::max(x0, g.gx0 + c * g.cell), xb = std::min(x1, g.gx0 + (c + 1) * g.cell);
            double ta = r.s * xa, tb = r.s * xb;
            ya = std::min(ta, tb) + r.b - r.h;
            yb = std::max(ta, tb) + r.b + r.h;
        }
        int r0 = cellOf(ya, g.gy0, g.inv, ny), r1 = cellOf(yb, g.gy0, g.inv, ny);
        if (r0 < 0 || r1 >= ny) *leaves = 1;
        r0 = std::max(r0, 0);
        r1 = std::min(r1, ny - 1);
        if (r1 < r0) continue;
        cells += r1 - r0 + 1;
        if (cells > cellsPerWallMax) {
            out->resize(mark);
            return -1;
        }
        out->push_back({wall, r0 * nx + c, r1 - r0 + 1});
    }
    return cells;
}

// Per cell, the walls of the spans in ascending index (the spans come in
// wall order): counted, summed, then filled.
void fillLists(const BroadGrid &g, const std::vector<Span> &spans, std::vector<int> *start, std::vector<int> *items) {
    const int nx = g.nx;
    start->assign((std::size_t)g.nx * g.ny + 1, 0);
    int *count = start->data() + 1;
    for (const Span &sp : spans)
        for (int k = 0, c = sp.cell; k < sp.rows; k++, c += nx) count[c]++;
    for (std::size_t c = 1; c < start->size(); c++) (*start)[c] += (*start)[c - 1];
    items->resize((std::size_t)start->back());
    std::vector<int> fill(start->begin(), start->end() - 1);
    int *at = fill.data(), *out = items->data();
    for (const Span &sp : spans)
        for (int k = 0, c = sp.cell; k < sp.rows; k++, c += nx) out[at[c]++] = sp.wall;
}

void build(BroadGrid &g, const Map *map) {
    g = BroadGrid();
    g.map = map;
    g.elements = map->elements;
    g.count = map->elementCount;
    misc_copy(g.fingerprint, map->fingerprint);
    if (!g.fingerprint[0]) g.copy.assign(map->elements, map->elements + map->elementCount);

    std::vector<Reach> reach((std::size_t)g.count);
    double lx = 0, hx = 0, ly = 0, hy = 0;
    int any = 0;
    for (int i = 0; i < g.count; i++) {
        const MapElement &el = map->elements[i];
        if (!isWall(el)) continue;
        reach[i] = reachOf(el);
        if (reach[i].every) continue;
        const double m = R + M + 2 * pad;
        if (!any || reach[i].bx0 - m < lx) lx = reach[i].bx0 - m;
        if (!any || reach[i].bx1 + m > hx) hx = reach[i].bx1 + m;
        if (!any || reach[i].by0 - m < ly) ly = reach[i].by0 - m;
        if (!any || reach[i].by1 + m > hy) hy = reach[i].by1 + m;
        any = 1;
    }
    g.stamp.assign((std::size_t)g.count, 0);
    if (!any) {
        for (int i = 0; i < g.count; i++)
            if (isWall(map->elements[i])) g.every.push_back(i);
        g.boxEvery = g.every;
        return;
    }
    // Cells about the size of one wall's reach across; coarser when the map
    // is so large (or so full) that the lists would grow too long.
    double cell = 64;
    while ((hx - lx) / cell * ((hy - ly) / cell) > cellsMax) cell *= 2;
    std::vector<Span> spans, boxSpans;
    std::vector<unsigned char> everyMark, boxEveryMark, outMark;
    for (;;) {
        g.gx0 = lx;
        g.gy0 = ly;
        g.cell = cell;
        g.inv = 1 / cell;
        g.nx = (int)std::ceil((hx - lx) * g.inv) + 1;
        g.ny = (int)std::ceil((hy - ly) * g.inv) + 1;
        spans.clear();
        boxSpans.clear();
        everyMark.assign((std::size_t)g.count, 0);
        boxEveryMark.assign((std::size_t)g.count, 0);
        outMark.assign((std::size_t)g.count, 0);
        std::size_t entries = 0;
        for (int i = 0; i < g.count; i++) {
            if (!isWall(map->elements[i])) continue;
            const Reach &r = reach[i];
            if (r.every) {
                everyMark[i] = boxEveryMark[i] = 1;
                continue;
            }
            int leaves = 0;
            long long n = spansOf(g, r, 0, i, &spans, &leaves);
            if (n < 0) {
                everyMark[i] = 1;
            } else {
                outMark[i] = (unsigned char)leaves;
                entries += (std::size_t)n;
            }
            int boxLeaves = 0;
            std::size_t mark = boxSpans.size();
            n = spansOf(g, r, 1, i, &boxSpans, &boxLeaves);
            if (n < 0 || boxLeaves) {
                boxSpans.resize(mark);
                boxEveryMark[i] = 1;
            } else {
                entries += (std::size_t)n;
            }
        }
        if (entries <= entriesMax || cell > 1e7) break;
        cell *= 2;
    }
    fillLists(g, spans, &g.start, &g.items);
    fillLists(g, boxSpans, &g.boxStart, &g.boxItems);
    for (int i = 0; i < g.count; i++) {
        if (everyMark[i]) g.every.push_back(i);
        if (outMark[i]) g.outside.push_back(i);
        if (boxEveryMark[i]) g.boxEvery.push_back(i);
    }
}

BroadGrid cache;
int cacheValid = 0;

int matches(const BroadGrid &g, const Map *map) {
    if (g.map != map || g.elements != map->elements || g.count != map->elementCount) return 0;
    if (g.fingerprint[0] || map->fingerprint[0])
        return std::strncmp(g.fingerprint, map->fingerprint, sizeof g.fingerprint) == 0;
    return g.count == 0 ||
           std::memcmp(g.copy.data(), map->elements, (std::size_t)g.count * sizeof(MapElement)) == 0;
}

unsigned floatBits(float f) {
    unsigned u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

void mismatch(const char *what) {
    if (broad_stats.mismatches++ == 0) misc_copy(broad_stats.firstMismatch, what);
}

} // namespace

const BroadGrid *broad_gridFor(const Map *map) {
    if (!map || !map->elements || map->elementCount <= 0) return nullptr;
    if (!cacheValid || !matches(cache, map)) {
        build(cache, map);
        cacheValid = 1;
    }
    return &cache;
}

void broad_prepare(const Map *map) {
    broad_gridFor(map);
}

void broad_release() {
    cache = BroadGrid();
    cacheValid = 0;
}

void broad_gridSize(int *columns, int *rows, int *entries, int *everywhere) {
    *columns = cacheValid ? cache.nx : 0;
    *rows = cacheValid ? cache.ny : 0;
    *entries = cacheValid ? (int)cache.items.size() : 0;
    *everywhere = cacheValid ? (int)cache.every.size() : 0;
}

// ---------------------------------------------------------------------------
// Scans of a circle

BroadScan::BroadScan(const Map *map, float x, float y, float oldX, float oldY, float radius)
    : grid_(nullptr), x0_(x), y0_(y), ox_(oldX), oy_(oldY), lx_(0), ly_(0), p_(nullptr), pe_(nullptr), e_(nullptr),
      ee_(nullptr), tested_(0), wentStraight_(0), counted_(0) {
    int useGrid = forced >= 0 ? forced : broad_mode != BROAD_OFF;
    counted_ = useGrid;
    if (useGrid && radius >= 0 && radius <= BROAD_RADIUS) grid_ = broad_gridFor(map);
    if (!grid_) wentStraight_ = 1;
}

BroadScan::~BroadScan() {
    // Only the scans meant for the grid count; the reference scans do not.
    if (!counted_) return;
    broad_stats.scans++;
    broad_stats.tested += tested_;
    if (wentStraight_) broad_stats.straight++;
}

int BroadScan::first() {
    if (!grid_) return 0;
    e_ = grid_->every.data();
    ee_ = e_ + grid_->every.size();
    return lookup(-1, x0_, y0_);
}

int BroadScan::relook(int i, float x, float y) {
    return lookup(i, x, y);
}

// Finds the lists for the position and returns the first candidate after
// element `after`; past a bound, the scan goes on over every element.
int BroadScan::lookup(int after, float x, float y) {
    const double dx = (double)x - ox_, dy = (double)y - oy_;
    if (!(std::fabs(dx) <= BROAD_MOVE && std::fabs(dy) <= BROAD_MOVE)) {
        grid_ = nullptr;
        wentStraight_ = 1;
        return after + 1;
    }
    const BroadGrid &g = *grid_;
    const double fx = ((double)x - g.gx0) * g.inv, fy = ((double)y - g.gy0) * g.inv;
    const int *list, *end;
    if (fx >= 0 && fx < g.nx && fy >= 0 && fy < g.ny) {
        int c = (int)fy * g.nx + (int)fx;
        list = g.items.data() + g.start[c];
        end = g.items.data() + g.start[c + 1];
    } else {
        list = g.outside.data();
        end = list + g.outside.size();
    }
    p_ = std::upper_bound(list, end, after);
    pe_ = end;
    e_ = std::upper_bound(e_, ee_, after);
    lx_ = x;
    ly_ = y;
    return take();
}

// ---------------------------------------------------------------------------
// Check mode

int broad_checking() {
    return broad_mode == BROAD_CHECK && forced < 0;
}

int broad_checkColisions(BroadWallTest test, int *colIndex, float *x, float *y, float *vx, float *vy, float oldX,
                         float oldY, float radius, float bounce, char testOnly) {
    float sx = *x, sy = *y, svx = *vx, svy = *vy;
    forced = 0;
    int straightHit = test(&sx, &sy, &svx, &svy, oldX, oldY, radius, bounce, testOnly);
    int straightIndex = *colIndex;
    forced = 1;
    int hit = test(x, y, vx, vy, oldX, oldY, radius, bounce, testOnly);
    forced = -1;
    broad_stats.checked++;
    if (hit != straightHit || *colIndex != straightIndex || floatBits(*x) != floatBits(sx) ||
        floatBits(*y) != floatBits(sy) || floatBits(*vx) != floatBits(svx) || floatBits(*vy) != floatBits(svy)) {
        char what[200];
        misc_format(what, "wall test at (%.9g, %.9g) from (%.9g, %.9g) r %g: hit %d/%d wall %d/%d", sx, sy, oldX,
                    oldY, radius, straightHit, hit, straightIndex, *colIndex);
        mismatch(what);
    }
    return hit;
}

// ---------------------------------------------------------------------------
// The rope's hook

namespace {

// One wall of the search: the crossing is kept when it is the first or
// strictly nearer than the one kept (so ties go to the lowest index).
inline void ropeStep(const MapElement &el, float ax, float ay, float ex, float ey, int *found, float *best, float *hx,
                     float *hy) {
    float cx, cy;
    if (!misc_segmentsIntersect(ax, ay, ex, ey, (float)el.x1, (float)el.y1, (float)el.x2, (float)el.y2, &cx, &cy))
        return;
    float dx = cx - ax, dy = cy - ay;
    float d2 = dx * dx + dy * dy;
    if (!*found || d2 < *best) {
        *found = 1;
        *best = d2;
        *hx = cx;
        *hy = cy;
    }
}

int ropeStraight(const Map *map, float ax, float ay, float ex, float ey, float *hx, float *hy) {
    int found = 0;
    float best = 0;
    for (int i = 0; i < map->elementCount; i++) {
        const MapElement &el = map->elements[i];
        if (!isWall(el)) continue;
        ropeStep(el, ax, ay, ex, ey, &found, &best, hx, hy);
    }
    return found;
}

// The walls whose bounding box may meet the rope's, ascending; 0 when the
// rope is no case for the grid (not finite, or too long for it).
int ropeCandidates(BroadGrid &g, float ax, float ay, float ex, float ey) {
    g.picked.clear();
    double lx = std::min(ax, ex) - pad, hx = std::max(ax, ex) + pad;
    double ly = std::min(ay, ey) - pad, hy = std::max(ay, ey) + pad;
    if (!(std::isfinite(lx) && std::isfinite(hx) && std::isfinite(ly) && std::isfinite(hy))) return 0;
    if (++g.stampNow == 0) {
        std::fill(g.stamp.begin(), g.stamp.end(), 0u);
        g.stampNow = 1;
    }
    double fx0 = (lx - g.gx0) * g.inv, fx1 = (hx - g.gx0) * g.inv;
    double fy0 = (ly - g.gy0) * g.inv, fy1 = (hy - g.gy0) * g.inv;
    if (g.nx > 0 && fx1 >= 0 && fx0 < g.nx && fy1 >= 0 && fy0 < g.ny) {
        int c0 = fx0 < 0 ? 0 : (int)fx0, c1 = fx1 >= g.nx ? g.nx - 1 : (int)fx1;
        int r0 = fy0 < 0 ? 0 : (int)fy0, r1 = fy1 >= g.ny ? g.ny - 1 : (int)fy1;
        if ((long long)(c1 - c0 + 1) * (r1 - r0 + 1) > cellsPerWallMax) return 0;
        for (int r = r0; r <= r1; r++)
            for (int c = c0; c <= c1; c++) {
                int cell = r * g.nx + c;
                for (int k = g.boxStart[cell]; k < g.boxStart[cell + 1]; k++) {
                    int w = g.boxItems[k];
                    if (g.stamp[w] == g.stampNow) continue;
                    g.stamp[w] = g.stampNow;
                    g.picked.push_back(w);
                }
            }
    }
    g.picked.insert(g.picked.end(), g.boxEvery.begin(), g.boxEvery.end());
    std::sort(g.picked.begin(), g.picked.end());
    return 1;
}

int ropeGrid(const Map *map, float ax, float ay, float ex, float ey, float *hx, float *hy) {
    broad_stats.ropeScans++;
    BroadGrid *g = const_cast<BroadGrid *>(broad_gridFor(map));
    if (!g || !ropeCandidates(*g, ax, ay, ex, ey)) {
        broad_stats.ropeStraight++;
        return ropeStraight(map, ax, ay, ex, ey, hx, hy);
    }
    int found = 0;
    float best = 0;
    for (int i : g->picked) ropeStep(map->elements[i], ax, ay, ex, ey, &found, &best, hx, hy);
    return found;
}

} // namespace

int broad_ropeHit(const Map *map, float ax, float ay, float ex, float ey, float *hx, float *hy) {
    if (!map || !map->elements) return 0;
    if (broad_mode == BROAD_OFF) return ropeStraight(map, ax, ay, ex, ey, hx, hy);
    if (broad_mode != BROAD_CHECK) return ropeGrid(map, ax, ay, ex, ey, hx, hy);
    float sx = *hx, sy = *hy;
    int straightFound = ropeStraight(map, ax, ay, ex, ey, &sx, &sy);
    int found = ropeGrid(map, ax, ay, ex, ey, hx, hy);
    broad_stats.checked++;
    if (found != straightFound || (found && (floatBits(*hx) != floatBits(sx) || floatBits(*hy) != floatBits(sy)))) {
        char what[200];
        misc_format(what, "rope from (%.9g, %.9g) to (%.9g, %.9g): found %d/%d at (%.9g, %.9g)/(%.9g, %.9g)", ax, ay,
                    ex, ey, straightFound, found, sx, sy, *hx, *hy);
        mismatch(what);
    }
    return found;
}

// ---------------------------------------------------------------------------

float broad_squareLimit(float limit) {
    // Start just below limit squared and walk up while the root allows it.
    float q = limit * limit;
    while (q > 0 && std::sqrt(q) > limit) q = std::nextafter(q, 0.0f);
    for (;;) {
        float up = std::nextafter(q, INFINITY);
        if (!(std::sqrt(up) <= limit)) return q;
        q = up;
    }
}
