// The world as a place: the map's walls drawn as textured beams with a
// thickness of their own, the closed loops of walls filled as land, the sky
// above the background picture and the water. Walls and land never change
// during a map's life, so they are put together once per map into one GL
// display list; a frame replays it. Drawing only: the collisions stay the
// map's lines.
#pragma once

#include <vector>

struct Map;

// Half the beam's thickness in world units.
#define SCENERY_BEAM_HALF 5.0f

// The closed loops of walls (walls whose ends meet, end to end, back to
// where they began), each as the corners in order. Walls of other kinds and
// open chains are left out; a loop of more than maxCorners corners too.
struct SceneryLoop {
    std::vector<float> xy;  // x0 y0 x1 y1 ...
};
std::vector<SceneryLoop> scenery_loops(const Map *map, int maxCorners = 512);

// Triangles covering a simple polygon (corners in either order), three
// corners of x y each: ear clipping. Returns the number of triangles.
int scenery_triangulate(const std::vector<float> &xy, std::vector<float> *triangles);

// Draws the land and the beams of `map` (GL context current, world pass):
// from the display list built at the map's first frame. `wxwTargets`
// leaves the target walls out (they change colour as they are touched and
// are drawn each frame by the caller).
void scenery_drawStatic(const Map *map, int wxwTargets, int girderTexture, int landTexture);
// One beam from (x1, y1) to (x2, y2) in the current colour.
void scenery_beam(float x1, float y1, float x2, float y2, int girderTexture);
// Forgets the display list (the window and its GL context are going).
void scenery_forget();
