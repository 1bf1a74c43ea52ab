// Drawing surface of the asset generator: a floating-point RGBA picture,
// anti-aliased shapes given by signed distance, text through FreeType, and
// the writers for the PNG files the game reads. Used by the picture
// and menu painters of the generator; nothing here belongs to the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
    float r, g, b, a;
};

static inline Rgba rgb(float r, float g, float b) { return Rgba{r, g, b, 1.0f}; }
static inline Rgba rgba(float r, float g, float b, float a) { return Rgba{r, g, b, a}; }
Rgba mix(Rgba x, Rgba y, float t);
Rgba shade(Rgba c, float k);  // multiplies the colour channels, keeps alpha

struct Img {
    int w = 0, h = 0;
    std::vector<Rgba> px;
    Img() = default;
    Img(int width, int height, Rgba fill);
    Rgba &at(int x, int y) { return px[(size_t)y * w + x]; }
    const Rgba &at(int x, int y) const { return px[(size_t)y * w + x]; }
};

// Coverage-weighted "over" of one colour onto one pixel.
void blendPixel(Img &img, int x, int y, Rgba c, float coverage);

// Shapes. Coordinates are pixels of the picture, y down, pixel centres at
// +0.5. A distance function returns the signed distance in pixels (negative
// inside); the painter turns it into a one-pixel anti-aliased edge.
struct Box {
    float x0, y0, x1, y1;
};
using DistFn = float (*)(float x, float y, const void *shape);
using ColourFn = Rgba (*)(float x, float y, const void *ctx);

void paintShape(Img &img, Box bounds, DistFn dist, const void *shape, Rgba colour);
void paintShapeFn(Img &img, Box bounds, DistFn dist, const void *shape, ColourFn colour,
                  const void *ctx);

void fillCircle(Img &img, float cx, float cy, float r, Rgba c);
void fillEllipse(Img &img, float cx, float cy, float rx, float ry, float angleDeg, Rgba c);
void strokeCircle(Img &img, float cx, float cy, float r, float width, Rgba c);
void fillRoundRect(Img &img, float x0, float y0, float x1, float y1, float radius, Rgba c);
void strokeRoundRect(Img &img, float x0, float y0, float x1, float y1, float radius, float width,
                     Rgba c);
void fillRoundRectV(Img &img, float x0, float y0, float x1, float y1, float radius, Rgba top,
                    Rgba bottom);  // vertical gradient
void drawLine(Img &img, float x0, float y0, float x1, float y1, float width, Rgba c);
void fillPolygon(Img &img, const float *xy, int points, Rgba c);
void fillRect(Img &img, int x0, int y0, int x1, int y1, Rgba c);  // hard edges, x1/y1 exclusive

// Shaded sphere: lit from the upper left.
void fillSphere(Img &img, float cx, float cy, float r, Rgba base);

// Text. A font is a loaded FreeType face; sizes are pixel heights of the em.
struct Font;
Font *fontOpen(const char *path);
void fontClose(Font *font);
float textWidth(Font *font, float sizePx, const char *text);
// Draws text with its baseline at y; x is the left edge of the first glyph's advance box.
void drawText(Img &img, Font *font, float sizePx, float x, float y, const char *text, Rgba c);
void drawTextCentred(Img &img, Font *font, float sizePx, float cx, float baseline, const char *text,
                     Rgba c);
// Cap height in pixels at that size (for centring capitals in a box).
float capHeight(Font *font, float sizePx);
// One glyph into a cell, scaled differently on each axis (the game's font grid).
void drawGlyphCell(Img &img, Font *font, float hSizePx, float vSizePx, int cellX, int cellY,
                   int cellW, int cellH, float baselineFromTop, unsigned code);

// Spreads the colour of covered pixels into uncovered ones, so that linear
// filtering at a mask's edge does not pull in the background colour.
void bleedColour(Img &img);

// Adds an ordered dither of under one step of 8 bits, so smooth gradients
// do not band once stored.
void ditherImage(Img &img);

// Output: PNG files of 8 bits a channel, top row first.
int writePicture(const std::string &path, const Img &img);  // RGB, alpha ignored
int writeMask(const std::string &path, const Img &img);     // alpha as grey
int writePng(const std::string &path, const Img &img);      // RGBA
int writeWav(const std::string &path, const std::vector<float> &samples, int rate);
int makeDirs(const std::string &path);  // mkdir -p of the directory part of path
