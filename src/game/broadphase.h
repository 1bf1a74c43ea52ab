// Which walls a moving object has to be tested against. A uniform grid over
// the map, built once per map, lists in every cell the walls that a circle
// whose centre lies in that cell could touch in this frame; the wall tests
// then run over that short list instead of every element. The tests
// themselves are untouched: the same walls are tested with the same float
// operations in the same order, only walls that cannot be touched are left
// out, so the world comes out bit for bit as from the full scan.
//
// What "could touch" means rests on the circle's radius (the game's two:
// BROAD_RADIUS for balls and mines, 5 for the other projectiles) and on how
// far its centre is from where it was at the start of the frame: the grid
// keeps lists for moves of at most 1, 2, 3, 4, 6, ... BROAD_MOVE units on
// either axis, and a scan takes those of the finest bound its actual move
// keeps (looked up again whenever a wall test moves the circle). A scan of
// another radius, or one whose move breaks the last bound (or a position
// that is not a finite number), goes on over every element from where it
// stands.
//
// A grid, once built, is never written: worlds copied from one another share
// it, also from other threads.
#pragma once

#include <climits>
#include <memory>

struct Map;
struct BroadGrid;
struct World;
struct BroadLevel;

#define BROAD_RADIUS 10
#define BROAD_MOVE 48
// Lists for moves of at most 1, 2, 3, 4, 6, ... BROAD_MOVE units.
#define BROAD_LEVELS 10

// How the wall loops pick their walls; tests and tools set it, the game
// never does. BROAD_CHECK runs every wall scan twice, over every element and
// over the grid's candidates, and counts any difference in its results.
enum { BROAD_ON = 0, BROAD_OFF = 1, BROAD_CHECK = 2 };

struct BroadStats {
    long long scans;      // wall scans of circles begun
    long long straight;   // of those, the ones that ran (or went on) over every element
    long long tested;     // walls handed to the wall test by grid scans
    long long ropeScans;  // rope searches
    long long ropeStraight;
    long long checked;    // scans compared in check mode
    long long mismatches; // differences found in check mode
    // Check mode, over the compared scans that stayed on the grid: the walls
    // they tested, and the walls whose bounding box lies within the radius
    // plus the scan's move of the circle's centre (what a plain scan over
    // every element would pick out with that exact bound).
    long long gridTested;
    long long nearby;
    char firstMismatch[200];
};

// The broad phase's part of a World: how its wall loops pick their walls,
// what they counted, and the grid of the map it last used (built on first
// use, shared by the world's copies).
struct BroadState {
    int mode = BROAD_ON;
    int forced = -1;  // check mode: which of its two scans runs now (0 every element, 1 the grid)
    BroadStats stats = {};
    std::shared_ptr<const BroadGrid> grid;
};
void broad_resetStats(BroadState &state);

// The grid of a map: the state's own, built on first use (or again when
// the state is used with another map). A map
// read from a file is known by its fingerprint; one assembled in memory
// (tests, tools) by a copy of its elements, compared on every use.
const BroadGrid *broad_gridFor(BroadState &state, const Map *map);
// Builds the map's grid now rather than in the first frame.
void broad_prepare(BroadState &state, const Map *map);
// Drops the cached grid.
void broad_release(BroadState &state);
// Size of the cached grid (cells across, down, list entries, walls tested
// from everywhere); zeros when there is none.
void broad_gridSize(const BroadState &state, int *columns, int *rows, int *entries, int *everywhere);

// The walls a circle at (x, y), which started the frame at (oldX, oldY), may
// touch, in ascending element index:
//     BroadScan walls(state, map, x, y, oldX, oldY, radius);
//     for (int i = walls.first(); i < count; i = walls.next(i, x, y)) ...
// next() takes the circle's current position and looks its cell up again
// when a wall test has moved it.
class BroadScan {
public:
    BroadScan(BroadState &state, const Map *map, float x, float y, float oldX, float oldY, float radius);
    ~BroadScan();
    BroadScan(const BroadScan &) = delete;
    BroadScan &operator=(const BroadScan &) = delete;

    int first();
    int next(int i, float x, float y) {
        if (!grid_) return i + 1;
        if (x != lx_ || y != ly_) return relook(i, x, y);
        return take();
    }

private:
    int take() {
        int a = p_ < pe_ ? *p_ : INT_MAX;
        int b = e_ < ee_ ? *e_ : INT_MAX;
        if (a < b) {
            p_++;
            tested_++;
            return a;
        }
        if (b == INT_MAX) return INT_MAX;
        e_++;
        tested_++;
        return b;
    }
    int relook(int i, float x, float y);
    int lookup(int after, float x, float y);

    BroadState *state_;
    const BroadGrid *grid_;
    const BroadLevel *level_;
    int set_;
    float x0_, y0_, ox_, oy_, lx_, ly_;
    const int *p_, *pe_, *e_, *ee_;
    long long tested_;
    unsigned char wentStraight_;
    unsigned char counted_;
};

// Check mode: runs the wall test (the game's colisions, passed in) over
// every element on copies of the values and over the grid on the values
// themselves, and counts a difference in any result. Returns the grid's.
typedef int (*BroadWallTest)(World &world, float *x, float *y, float *vx, float *vy, float oldX, float oldY,
                             float radius, float bounce, char testOnly);
int broad_checking(const BroadState &state);
int broad_checkColisions(BroadWallTest test, World &world, int *colIndex, float *x, float *y, float *vx, float *vy,
                         float oldX, float oldY, float radius, float bounce, char testOnly);

// Where a rope from (ax, ay) to (ex, ey) first catches: the crossing with a
// wall nearest to (ax, ay), ties to the lowest element index. Returns 0
// when it crosses none.
int broad_ropeHit(BroadState &state, const Map *map, float ax, float ay, float ex, float ey, float *hx, float *hy);

// The largest float square q whose single-precision root is at most limit:
// sqrtf(q) <= limit exactly when q <= broad_squareLimit(limit), and
// sqrtf(q) > limit exactly when q > it (a root is monotonic). Lets a
// distance test skip the root without changing a single answer.
float broad_squareLimit(float limit);
