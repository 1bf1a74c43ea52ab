// The broad phase of the wall tests: the grid of a map, kept by the world,
// the scan that walks a circle's candidate walls for colisions (game.cpp),
// the rope's search for its hook, and the check mode that compares all of
// them with the scan over every element.
//
// Why a wall may be left out. The game's circles have one of two radii
// (10: balls, the rope's ball, mines; 5: the other projectiles), and the grid
// is built for each. With the radius r known and the centre at most M from
// where the frame began (on both axes), every test of colisions can fire
// only inside one of these pieces around the wall:
// - a horizontal wall at height h from lo to hi: the top test needs x in
//   [lo, hi] and y in [h + r - M, h + r] (below the line h + r now, on or
//   above it at the start), the bottom test likewise below; a vertical wall
//   with the axes swapped;
// - a sloped wall y = s x + b: the upper test needs x within the upper
//   parallel segment's x range and y - s x within M (1 + |s|) below the
//   parallel line (one frame's move changes y - s x by at most that; steep
//   walls reach far along their line), the lower test likewise;
// - both end points: a box of r around each.
// The slope, sine, cosine and parallel lines are computed in float as the
// wall test computes them; a margin covers the rounding of the values it
// compares. Bands are rasterised column by column, so thin slopes stay thin.
// The bound M comes in levels (1, 2, 4, ... 48 units, with cells of about
// the pieces' size): a circle tests the list of its cell in the finest level
// that its actual move keeps. Each cell lists the walls a piece of which
// meets it, once each, in ascending index. Walls whose pieces leave the grid
// are listed for positions outside it too; walls with coordinates too large
// to round predictably, steeper than 65536 or covering too many cells are
// tested from everywhere. A circle of another radius, or one that moved
// more than the last level's bound, goes over every element.
//
// The rope's search needs a different list: misc_segmentsIntersect can
// report a crossing whenever the two bounding boxes meet (an end point on the
// other's line), so a rope tests every wall whose bounding box meets its own.
#include "game/broadphase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/game.h"
#include "game/misc.h"
#include "map/map.h"

void broad_resetStats(BroadState &state) {
    state.stats = BroadStats();
}

// One list per cell for one bound of the move: a circle whose centre moved
// at most `move` on either axis this frame tests the list of its cell in the
// finest level whose bound its move keeps.
struct BroadLevel {
    double move = 0;
    double gx0 = 0, gy0 = 0, cell = 1, inv = 1;
    int nx = 0, ny = 0;
    std::vector<int> start, items; // per cell: walls whose reach meets it
    std::vector<int> every;        // tested from everywhere
    std::vector<int> outside;      // also tested outside the grid
};

struct BroadGrid {
    // Which map this grid was built for.
    const Map *map = nullptr;
    const MapElement *elements = nullptr;
    int count = 0;
    char fingerprint[33] = "";
    std::vector<MapElement> copy; // maps without a fingerprint only

    BroadLevel levels[2][BROAD_LEVELS]; // radius 10, radius 5
    // The rope's lists, on the cells of radius 10's last level.
    std::vector<int> boxStart, boxItems; // per cell: walls whose bounding box meets it
    std::vector<int> boxEvery;           // rope candidates from everywhere

};

namespace {

const double R = BROAD_RADIUS;
// The levels' bounds of the move and the cell sizes they start from: about
// a piece of a wall's reach across, so that a cell's list holds little more
// than the walls in reach of a point in it. The steps are small where the
// walls' bands grow with the bound (one frame of a ball in flight moves it
// up to about 6 units); the projectiles, few and fast, have fewer levels
// (-1: none).
const double levelMove[2][BROAD_LEVELS] = {{1, 2, 3, 4, 6, 8, 12, 16, 24, BROAD_MOVE},
                                           {-1, 2, -1, 4, 6, 8, -1, 16, -1, BROAD_MOVE}};
const double levelCell[BROAD_LEVELS] = {4, 4, 4, 8, 8, 8, 16, 16, 32, 64};
// The radii the lists are built for: balls and mines; other projectiles.
const float setRadius[2] = {10, 5};
const double pad = 2;
const double unit = 1.0 / 16777216; // 2^-24, the relative rounding of a float
// Beyond this a wall's integer coordinates no longer convert to floats
// exactly, and the rounding of its tests grows with them.
const int coordLimit = 1 << 22;
const int cellsMax = 1 << 18;
const int cellsPerWallMax = 4096;
const std::size_t entriesMax = 4u << 20;

int isWall(const MapElement &e) {
    return e.kind == MAP_WALL || e.kind == MAP_TARGET;
}

// The margin for the rounding of coordinates of about this size.
double slack(double magnitude) {
    return 0.25 + 8 * unit * (magnitude + R + BROAD_MOVE + 8);
}

// A piece of a wall's region: a box, or over an x range the band
// blo <= y - s x <= bhi.
struct Piece {
    int band;
    double x0, x1, y0, y1; // the box, or the band's x range (y unused)
    double s, blo, bhi;
};

struct Reach {
    int every;
    int count;
    Piece pieces[4];
    double bx0, bx1, by0, by1; // bounding box, for the rope
};

void addBox(Reach *r, double x0, double x1, double y0, double y1) {
    r->pieces[r->count++] = {0, x0, x1, y0, y1, 0, 0, 0};
}

// The slope, sine, cosine and intercept of a sloped wall as the wall test
// computes them; the same for every level.
struct Slope {
    float s, sn, cs, b;
};

Slope slopeOf(const MapElement &el) {
    Slope k;
    k.s = (float)((double)el.y2 - el.y1) / (float)((double)el.x2 - el.x1);
    float th = (float)std::atan((double)k.s);
    k.sn = (float)std::sin((double)th);
    k.cs = (float)std::cos((double)th);
    k.b = el.y1 - k.s * el.x1;
    return k;
}

Reach reachOf(const MapElement &el, const Slope &slope, double M, float radius) {
    Reach r = {};
    const int x1 = el.x1, y1 = el.y1, x2 = el.x2, y2 = el.y2;
    if (std::abs((long long)x1) > coordLimit || std::abs((long long)y1) > coordLimit ||
        std::abs((long long)x2) > coordLimit || std::abs((long long)y2) > coordLimit) {
        r.every = 1;
        return r;
    }
    const double xmin = std::min(x1, x2), xmax = std::max(x1, x2);
    const double ymin = std::min(y1, y2), ymax = std::max(y1, y2);
    const double rr = radius;
    const double e = slack(std::max(std::max(std::fabs(xmin), std::fabs(xmax)), std::max(std::fabs(ymin), std::fabs(ymax))));
    r.bx0 = xmin - pad;
    r.bx1 = xmax + pad;
    r.by0 = ymin - pad;
    r.by1 = ymax + pad;
    // A short wall: the boxes around its end points meet, and one box
    // around both covers little more; a straight wall's sides lie inside it
    // too while the bound of the move is below the diameter.
    const double a = rr + e;
    const bool shortWall = xmax - xmin <= 2 * a && ymax - ymin <= 2 * a;
    const bool straight = y1 == y2 || x1 == x2;
    if (y1 == y2 && !(shortWall && M <= 2 * rr)) {
        // Top and bottom, as the test compares with y1 + r and y1 - r.
        const double top = (float)(y1 + radius), bottom = (float)(y1 - radius);
        addBox(&r, xmin - e, xmax + e, top - M - e, top + e);
        addBox(&r, xmin - e, xmax + e, bottom - e, bottom + M + e);
    } else if (x1 == x2 && !(shortWall && M <= 2 * rr)) {
        const double right = (float)(x1 + radius), left = (float)(x1 - radius);
        addBox(&r, right - M - e, right + e, ymin - e, ymax + e);
        addBox(&r, left - e, left + M + e, ymin - e, ymax + e);
    } else if (!straight) {
        const float s = slope.s, sn = slope.sn, cs = slope.cs, b = slope.b;
        if (!(std::fabs(s) <= 65536) || !(cs > 0)) {
            r.every = 1;
            return r;
        }
        const float fxmin = (float)xmin, fxmax = (float)xmax;
        const float up = b + radius / cs, down = b - radius / cs;
        const double upX0 = fxmin - radius * sn, upX1 = fxmax - radius * sn;
        const double downX0 = fxmin + radius * sn, downX1 = fxmax + radius * sn;
        const double as = std::fabs((double)s);
        const double reachX = std::max(std::fabs(xmin), std::fabs(xmax)) + rr + M + 1;
        const double move = M * (1 + as);
        const double lines = std::fabs((double)b) + rr / cs + move;
        const double h = 0.25 + 16 * unit * (lines + as * reachX + reachX + 8);
        r.pieces[r.count++] = {1, upX0 - e, upX1 + e, 0, 0, (double)s, up - move - h, up + h};
        r.pieces[r.count++] = {1, downX0 - e, downX1 + e, 0, 0, (double)s, down - h, down + move + h};
    }
    // The end points.
    if (shortWall) {
        addBox(&r, xmin - a, xmax + a, ymin - a, ymax + a);
    } else {
        addBox(&r, x1 - a, x1 + a, y1 - a, y1 + a);
        addBox(&r, x2 - a, x2 + a, y2 - a, y2 + a);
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

// Rows r0..r1 of column c.
struct Run {
    int c, r0, r1;
};

// Appends the runs of one piece clipped to the grid and returns how many
// cells they hold; past the cap, -1. Sets *leaves when the piece reaches
// beyond the grid.
long long runsOf(const BroadLevel &g, const Piece &pc, std::vector<Run> *out, int *leaves) {
    const double x0 = pc.x0, x1 = pc.x1;
    const int nx = g.nx, ny = g.ny;
    int c0 = cellOf(x0, g.gx0, g.inv, nx), c1 = cellOf(x1, g.gx0, g.inv, nx);
    if (c0 < 0 || c1 >= nx) *leaves = 1;
    c0 = std::max(c0, 0);
    c1 = std::min(c1, nx - 1);
    long long cells = 0;
    for (int c = c0; c <= c1; c++) {
        double ya, yb;
        if (!pc.band) {
            ya = pc.y0;
            yb = pc.y1;
        } else {
            double xa = std::max(x0, g.gx0 + c * g.cell), xb = std::min(x1, g.gx0 + (c + 1) * g.cell);
            double ta = pc.s * xa, tb = pc.s * xb;
            ya = std::min(ta, tb) + pc.blo;
            yb = std::max(ta, tb) + pc.bhi;
        }
        int r0 = cellOf(ya, g.gy0, g.inv, ny), r1 = cellOf(yb, g.gy0, g.inv, ny);
        if (r0 < 0 || r1 >= ny) *leaves = 1;
        r0 = std::max(r0, 0);
        r1 = std::min(r1, ny - 1);
        if (r1 < r0) continue;
        cells += r1 - r0 + 1;
        if (cells > cellsPerWallMax) return -1;
        out->push_back({c, r0, r1});
    }
    return cells;
}

// The spans of one wall from the runs of its pieces, which may overlap: per
// column, overlapping runs become one, so that every cell lists the wall
// once. Returns the cells they hold.
long long mergeRuns(const BroadLevel &g, int wall, std::vector<Run> *runs, std::vector<Span> *out) {
    std::sort(runs->begin(), runs->end(),
              [](const Run &a, const Run &b) { return a.c != b.c ? a.c < b.c : a.r0 < b.r0; });
    long long cells = 0;
    std::size_t n = runs->size();
    for (std::size_t i = 0; i < n;) {
        Run cur = (*runs)[i++];
        while (i < n && (*runs)[i].c == cur.c && (*runs)[i].r0 <= cur.r1 + 1) cur.r1 = std::max(cur.r1, (*runs)[i++].r1);
        out->push_back({wall, cur.r0 * g.nx + cur.c, cur.r1 - cur.r0 + 1});
        cells += cur.r1 - cur.r0 + 1;
    }
    return cells;
}

// Per cell, the walls of the spans in ascending index (the spans come in
// wall order, and a wall's spans do not overlap): counted, summed, then
// filled.
void fillLists(const BroadLevel &g, const std::vector<Span> &spans, std::vector<int> *start, std::vector<int> *items) {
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

// The bounding box of a wall as a box piece, for the rope.
Piece boxPiece(const Reach &r) {
    return {0, r.bx0, r.bx1, r.by0, r.by1, 0, 0, 0};
}

// Scratch of a build, kept from level to level.
struct Scratch {
    std::vector<Slope> slopes;
    std::vector<Reach> reach;
    std::vector<Span> spans, boxSpans;
    std::vector<Run> runs;
    std::vector<unsigned char> everyMark, boxEveryMark, outMark;
};

void buildLevel(BroadGrid &g, const Map *map, int set, int level, int withBoxes, Scratch &sc) {
    BroadLevel &L = g.levels[set][level];
    const double M = levelMove[set][level];
    L = BroadLevel();
    L.move = -1;
    if (M < 0) return;
    std::vector<Reach> &reach = sc.reach;
    double lx = 0, hx = 0, ly = 0, hy = 0;
    int any = 0;
    for (int i = 0; i < g.count; i++) {
        const MapElement &el = map->elements[i];
        if (!isWall(el)) continue;
        reach[i] = reachOf(el, sc.slopes[i], M, setRadius[set]);
        if (reach[i].every) continue;
        const double m = R + M + 2 * pad;
        if (!any || reach[i].bx0 - m < lx) lx = reach[i].bx0 - m;
        if (!any || reach[i].bx1 + m > hx) hx = reach[i].bx1 + m;
        if (!any || reach[i].by0 - m < ly) ly = reach[i].by0 - m;
        if (!any || reach[i].by1 + m > hy) hy = reach[i].by1 + m;
        any = 1;
    }
    L.move = M;
    if (!any) {
        for (int i = 0; i < g.count; i++)
            if (isWall(map->elements[i])) L.every.push_back(i);
        if (withBoxes) g.boxEvery = L.every;
        return;
    }
    // Coarser cells when the map is so large (or so full) that the lists
    // would grow too long. On cells that much larger than the bound, a finer
    // bound gains little over the next level: such a level is left out.
    double cell = levelCell[level];
    while ((hx - lx) / cell * ((hy - ly) / cell) > cellsMax) cell *= 2;
    if (cell > levelCell[level] && M < cell / 4 && level < BROAD_LEVELS - 1) {
        L.move = -1;
        return;
    }
    std::vector<Span> &spans = sc.spans, &boxSpans = sc.boxSpans;
    std::vector<Run> &runs = sc.runs;
    std::vector<unsigned char> &everyMark = sc.everyMark, &boxEveryMark = sc.boxEveryMark, &outMark = sc.outMark;
    for (;;) {
        L.gx0 = lx;
        L.gy0 = ly;
        L.cell = cell;
        L.inv = 1 / cell;
        L.nx = (int)std::ceil((hx - lx) * L.inv) + 1;
        L.ny = (int)std::ceil((hy - ly) * L.inv) + 1;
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
            long long n = 0;
            runs.clear();
            for (int k = 0; k < r.count && n >= 0; k++) {
                long long more = runsOf(L, r.pieces[k], &runs, &leaves);
                n = more < 0 || n + more > 4 * cellsPerWallMax ? -1 : n + more;
            }
            if (n >= 0) n = mergeRuns(L, i, &runs, &spans);
            if (n < 0) {
                everyMark[i] = 1;
            } else {
                outMark[i] = (unsigned char)leaves;
                entries += (std::size_t)n;
            }
            if (!withBoxes) continue;
            int boxLeaves = 0;
            runs.clear();
            n = runsOf(L, boxPiece(r), &runs, &boxLeaves);
            if (n >= 0 && !boxLeaves) n = mergeRuns(L, i, &runs, &boxSpans);
            if (n < 0 || boxLeaves) {
                boxEveryMark[i] = 1;
            } else {
                entries += (std::size_t)n;
            }
        }
        if (entries <= entriesMax || cell > 1e7) break;
        cell *= 2;
    }
    fillLists(L, spans, &L.start, &L.items);
    if (withBoxes) fillLists(L, boxSpans, &g.boxStart, &g.boxItems);
    for (int i = 0; i < g.count; i++) {
        if (everyMark[i]) L.every.push_back(i);
        if (outMark[i]) L.outside.push_back(i);
        if (withBoxes && boxEveryMark[i]) g.boxEvery.push_back(i);
    }
}

void build(BroadGrid &g, const Map *map) {
    g = BroadGrid();
    g.map = map;
    g.elements = map->elements;
    g.count = map->elementCount;
    misc_copy(g.fingerprint, map->fingerprint);
    if (!g.fingerprint[0]) g.copy.assign(map->elements, map->elements + map->elementCount);
    Scratch sc;
    sc.reach.resize((std::size_t)g.count);
    sc.slopes.resize((std::size_t)g.count);
    for (int i = 0; i < g.count; i++) {
        const MapElement &el = map->elements[i];
        if (isWall(el) && el.x1 != el.x2 && el.y1 != el.y2) sc.slopes[i] = slopeOf(el);
    }
    for (int set = 0; set < 2; set++)
        for (int level = 0; level < BROAD_LEVELS; level++)
            buildLevel(g, map, set, level, set == 0 && level == BROAD_LEVELS - 1, sc);
}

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

void mismatch(BroadStats &stats, const char *what) {
    if (stats.mismatches++ == 0) misc_copy(stats.firstMismatch, what);
}

} // namespace

const BroadGrid *broad_gridFor(BroadState &state, const Map *map) {
    if (!map || !map->elements || map->elementCount <= 0) return nullptr;
    if (!state.grid || !matches(*state.grid, map)) {
        // A new grid, never the one in hand: copies of the world may share it.
        std::shared_ptr<BroadGrid> g = std::make_shared<BroadGrid>();
        build(*g, map);
        state.grid = std::move(g);
    }
    return state.grid.get();
}

void broad_prepare(BroadState &state, const Map *map) {
    broad_gridFor(state, map);
}

void broad_release(BroadState &state) {
    state.grid.reset();
}

void broad_gridSize(const BroadState &state, int *columns, int *rows, int *entries, int *everywhere) {
    *columns = *rows = *entries = *everywhere = 0;
    if (!state.grid) return;
    const BroadGrid &cache = *state.grid;
    const BroadLevel &last = cache.levels[0][BROAD_LEVELS - 1];
    *columns = last.nx;
    *rows = last.ny;
    for (const auto &set : cache.levels)
        for (const BroadLevel &L : set) {
            *entries += (int)L.items.size();
            *everywhere = std::max(*everywhere, (int)L.every.size());
        }
}

// ---------------------------------------------------------------------------
// Scans of a circle

BroadScan::BroadScan(BroadState &state, const Map *map, float x, float y, float oldX, float oldY, float radius)
    : state_(&state), grid_(nullptr), level_(nullptr), set_(-1), x0_(x), y0_(y), ox_(oldX), oy_(oldY), lx_(0), ly_(0), p_(nullptr),
      pe_(nullptr), e_(nullptr), ee_(nullptr), tested_(0), wentStraight_(0), counted_(0) {
    int useGrid = state.forced >= 0 ? state.forced : state.mode != BROAD_OFF;
    counted_ = useGrid;
    set_ = radius == setRadius[0] ? 0 : radius == setRadius[1] ? 1 : -1;
    if (useGrid && set_ >= 0) grid_ = broad_gridFor(state, map);
    if (!grid_) wentStraight_ = 1;
}

BroadScan::~BroadScan() {
    // Only the scans meant for the grid count; the reference scans do not.
    if (!counted_) return;
    BroadStats &stats = state_->stats;
    stats.scans++;
    stats.tested += tested_;
    if (wentStraight_) stats.straight++;
}

int BroadScan::first() {
    if (!grid_) return 0;
    return lookup(-1, x0_, y0_);
}

int BroadScan::relook(int i, float x, float y) {
    return lookup(i, x, y);
}

// Finds the lists for the position and returns the first candidate after
// element `after`: those of the finest level whose bound the move so far
// keeps (every list is in ascending index, so the scan may change levels as
// the wall tests move the circle); past the last bound, the scan goes on
// over every element.
int BroadScan::lookup(int after, float x, float y) {
    const double dx = std::fabs((double)x - ox_), dy = std::fabs((double)y - oy_);
    const BroadLevel *L = nullptr;
    for (const BroadLevel &l : grid_->levels[set_])
        if (dx <= l.move && dy <= l.move) {
            L = &l;
            break;
        }
    if (!L) { // also a position that is not a number
        grid_ = nullptr;
        wentStraight_ = 1;
        return after + 1;
    }
    const BroadLevel &g = *L;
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
    if (L != level_) {
        level_ = L;
        e_ = g.every.data();
        ee_ = e_ + g.every.size();
    }
    e_ = std::upper_bound(e_, ee_, after);
    lx_ = x;
    ly_ = y;
    return take();
}

// ---------------------------------------------------------------------------
// Check mode

namespace {

// Walls whose bounding box is within radius + move (on either axis) of
// (x, y), the move being the larger of |x - oldX| and |y - oldY|.
long long nearbyWalls(const BroadGrid &g, float x, float y, float oldX, float oldY, float radius) {
    const double reach = radius + std::max(std::fabs((double)x - oldX), std::fabs((double)y - oldY));
    long long n = 0;
    for (int i = 0; i < g.count; i++) {
        const MapElement &e = g.elements[i];
        if (!isWall(e)) continue;
        const double lx = std::min(e.x1, e.x2), hx = std::max(e.x1, e.x2);
        const double ly = std::min(e.y1, e.y2), hy = std::max(e.y1, e.y2);
        if (x >= lx - reach && x <= hx + reach && y >= ly - reach && y <= hy + reach) n++;
    }
    return n;
}

} // namespace

int broad_checking(const BroadState &state) {
    return state.mode == BROAD_CHECK && state.forced < 0;
}

int broad_checkColisions(BroadWallTest test, World &world, int *colIndex, float *x, float *y, float *vx, float *vy,
                         float oldX, float oldY, float radius, float bounce, char testOnly) {
    BroadState &state = world.broad;
    BroadStats &stats = state.stats;
    float sx = *x, sy = *y, svx = *vx, svy = *vy;
    state.forced = 0;
    int straightHit = test(world, &sx, &sy, &svx, &svy, oldX, oldY, radius, bounce, testOnly);
    int straightIndex = *colIndex;
    const float x0 = *x, y0 = *y;
    const long long straightBefore = stats.straight, testedBefore = stats.tested;
    state.forced = 1;
    int hit = test(world, x, y, vx, vy, oldX, oldY, radius, bounce, testOnly);
    state.forced = -1;
    stats.checked++;
    if (stats.straight == straightBefore && state.grid) {
        stats.gridTested += stats.tested - testedBefore;
        stats.nearby += nearbyWalls(*state.grid, x0, y0, oldX, oldY, radius);
    }
    if (hit != straightHit || *colIndex != straightIndex || floatBits(*x) != floatBits(sx) ||
        floatBits(*y) != floatBits(sy) || floatBits(*vx) != floatBits(svx) || floatBits(*vy) != floatBits(svy)) {
        char what[200];
        misc_format(what, "wall test at (%.9g, %.9g) from (%.9g, %.9g) r %g: hit %d/%d wall %d/%d", sx, sy, oldX,
                    oldY, radius, straightHit, hit, straightIndex, *colIndex);
        mismatch(stats, what);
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
int ropeCandidates(const BroadGrid &g, float ax, float ay, float ex, float ey, std::vector<int> &picked) {
    picked.clear();
    const BroadLevel &L = g.levels[0][BROAD_LEVELS - 1];
    double lx = std::min(ax, ex) - pad, hx = std::max(ax, ex) + pad;
    double ly = std::min(ay, ey) - pad, hy = std::max(ay, ey) + pad;
    if (!(std::isfinite(lx) && std::isfinite(hx) && std::isfinite(ly) && std::isfinite(hy))) return 0;
    double fx0 = (lx - L.gx0) * L.inv, fx1 = (hx - L.gx0) * L.inv;
    double fy0 = (ly - L.gy0) * L.inv, fy1 = (hy - L.gy0) * L.inv;
    if (L.nx > 0 && fx1 >= 0 && fx0 < L.nx && fy1 >= 0 && fy0 < L.ny) {
        int c0 = fx0 < 0 ? 0 : (int)fx0, c1 = fx1 >= L.nx ? L.nx - 1 : (int)fx1;
        int r0 = fy0 < 0 ? 0 : (int)fy0, r1 = fy1 >= L.ny ? L.ny - 1 : (int)fy1;
        if ((long long)(c1 - c0 + 1) * (r1 - r0 + 1) > cellsPerWallMax) return 0;
        for (int r = r0; r <= r1; r++)
            for (int c = c0; c <= c1; c++) {
                int cell = r * L.nx + c;
                for (int k = g.boxStart[cell]; k < g.boxStart[cell + 1]; k++) picked.push_back(g.boxItems[k]);
            }
    }
    picked.insert(picked.end(), g.boxEvery.begin(), g.boxEvery.end());
    // A wall met in several cells is tested once (a second test of the same
    // wall could not change the nearest crossing anyway).
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    return 1;
}

int ropeGrid(BroadState &state, const Map *map, float ax, float ay, float ex, float ey, float *hx, float *hy) {
    state.stats.ropeScans++;
    const BroadGrid *g = broad_gridFor(state, map);
    std::vector<int> picked;
    if (!g || !ropeCandidates(*g, ax, ay, ex, ey, picked)) {
        state.stats.ropeStraight++;
        return ropeStraight(map, ax, ay, ex, ey, hx, hy);
    }
    int found = 0;
    float best = 0;
    for (int i : picked) ropeStep(map->elements[i], ax, ay, ex, ey, &found, &best, hx, hy);
    return found;
}

} // namespace

int broad_ropeHit(BroadState &state, const Map *map, float ax, float ay, float ex, float ey, float *hx, float *hy) {
    if (!map || !map->elements) return 0;
    if (state.mode == BROAD_OFF) return ropeStraight(map, ax, ay, ex, ey, hx, hy);
    if (state.mode != BROAD_CHECK) return ropeGrid(state, map, ax, ay, ex, ey, hx, hy);
    float sx = *hx, sy = *hy;
    int straightFound = ropeStraight(map, ax, ay, ex, ey, &sx, &sy);
    int found = ropeGrid(state, map, ax, ay, ex, ey, hx, hy);
    state.stats.checked++;
    if (found != straightFound || (found && (floatBits(*hx) != floatBits(sx) || floatBits(*hy) != floatBits(sy)))) {
        char what[200];
        misc_format(what, "rope from (%.9g, %.9g) to (%.9g, %.9g): found %d/%d at (%.9g, %.9g)/(%.9g, %.9g)", ax, ay,
                    ex, ey, straightFound, found, sx, sy, *hx, *hy);
        mismatch(state.stats, what);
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
