// The plain shapes every drawer uses, in drawing-space units, and the
// projection of the 800 x 600 drawing space with its letter-box bands.
#pragma once

// A filled box, two counter-clockwise triangles (the faces culling keeps),
// in the current colour.
void render_box(float x1, float y1, float x2, float y2);
// The box's four edges as lines.
void render_outline(float x1, float y1, float x2, float y2);
// The projection becomes the drawing space of the whole window, bands
// included.
void render_screenProjection();
// The same pushed over the current projection, with a fresh modelview
// pushed too (left in the modelview); render_popScreenSpace gives both back.
void render_pushScreenSpace();
void render_popScreenSpace();
// A screen pass begins: no depth test, the drawing space's projection, and
// the window cleared to the colour r, g, b.
void render_beginScreen(float r, float g, float b);
