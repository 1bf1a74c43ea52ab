// Drawing primitives, FreeType text and the PNG/WAV writers of the asset
// generator (see canvas.h). Everything is deterministic: the same inputs give
// the same bytes, so the generated data can be checked against the tree.
#include "canvas.h"

#include "base/utf8.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

// Shapes are painted by measuring a signed distance at each pixel centre of a padded box, turning
// it into coverage and mixing a colour in through blendPixel. The fill and stroke functions pack
// their parameters into a small struct on the stack and hand it over as an untyped pointer,
// together with the distance function that knows its layout. Text ends in the same blendPixel,
// with glyph bitmaps from FreeType as coverage. For output, colours are clamped to bytes,
// filtered, compressed and wrapped in PNG chunks, while sound samples become 16-bit WAV data; both
// leave through writeFile, which creates the folders first.
Rgba mix(Rgba x, Rgba y, float t) {
    return Rgba{x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
                x.a + (y.a - x.a) * t};
}

// Nothing is clamped here: a k above 1 can push channels past 1, and sphereColour and toByte cut
// that off later.
Rgba shade(Rgba c, float k) { return Rgba{c.r * k, c.g * k, c.b * k, c.a}; }

Img::Img(int width, int height, Rgba fill) : w(width), h(height), px((size_t)width * height, fill) {}

static float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Pixels outside the picture are dropped here, so callers may pass coordinates beyond the edges.
// Colours are stored without alpha multiplied in, which is why the weighted sum is divided by the
// resulting alpha.
void blendPixel(Img &img, int x, int y, Rgba c, float coverage) {
    if (x < 0 || y < 0 || x >= img.w || y >= img.h) return;
    float sa = clamp01(c.a * coverage);
    if (sa <= 0) return;
    Rgba &d = img.at(x, y);
    // The old pixel keeps only what the new colour leaves open. Half coverage of an opaque colour
    // over an opaque pixel gives sa 0.5, da 0.5 and oa 1, a plain average; over an empty pixel da
    // is 0, so the new colour arrives undiluted with alpha 0.5.
    float da = d.a * (1 - sa);
    float oa = sa + da;
    if (oa <= 0) return;
    d.r = (c.r * sa + d.r * da) / oa;
    d.g = (c.g * sa + d.g * da) / oa;
    d.b = (c.b * sa + d.b * da) / oa;
    d.a = oa;
}

// The box only limits the work, dist alone decides the outline, so a box that is too small cuts
// the shape off. The pointers are cast back without any check: shape must be the struct dist
// expects and ctx the one colour expects. Both are used only during the call.
void paintShapeFn(Img &img, Box b, DistFn dist, const void *shape, ColourFn colour, const void *ctx) {
    // The soft edge reaches half a pixel past the outline, so the box is widened by two pixels
    // before it is cut to the picture. A box wholly outside the picture leaves an empty range and
    // paints nothing.
    int x0 = std::max(0, (int)std::floor(b.x0) - 2), y0 = std::max(0, (int)std::floor(b.y0) - 2);
    int x1 = std::min(img.w - 1, (int)std::ceil(b.x1) + 2);
    int y1 = std::min(img.h - 1, (int)std::ceil(b.y1) + 2);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            float px = x + 0.5f, py = y + 0.5f;
            float d = dist(px, py, shape);
            // A centre exactly on the outline gets coverage 0.5, one half a pixel inside gets 1
            // and one half a pixel outside gets 0.
            float cov = clamp01(0.5f - d);
            if (cov > 0) blendPixel(img, x, y, colour(px, py, ctx), cov);
        }
}

static Rgba constColour(float, float, const void *ctx) { return *(const Rgba *)ctx; }

void paintShape(Img &img, Box b, DistFn dist, const void *shape, Rgba colour) {
    paintShapeFn(img, b, dist, shape, constColour, &colour);
}

struct Circle {
    float cx, cy, r;
};
static float circleDist(float x, float y, const void *s) {
    const Circle *c = (const Circle *)s;
    return std::sqrt((x - c->cx) * (x - c->cx) + (y - c->cy) * (y - c->cy)) - c->r;
}

void fillCircle(Img &img, float cx, float cy, float r, Rgba c) {
    Circle s{cx, cy, r};
    paintShape(img, Box{cx - r, cy - r, cx + r, cy + r}, circleDist, &s, c);
}

struct Ring {
    float cx, cy, r, hw;
};
// Measures from the circle of radius r in the middle of the stroke, then takes off half the width.
// With r 10 and hw 1, a point 10.5 from the centre gives -0.5 and one 12 from it gives 1.
static float ringDist(float x, float y, const void *s) {
    const Ring *c = (const Ring *)s;
    return std::fabs(std::sqrt((x - c->cx) * (x - c->cx) + (y - c->cy) * (y - c->cy)) - c->r) - c->hw;
}

void strokeCircle(Img &img, float cx, float cy, float r, float width, Rgba c) {
    Ring s{cx, cy, r, width / 2};
    float e = r + width;
    paintShape(img, Box{cx - e, cy - e, cx + e, cy + e}, ringDist, &s, c);
}

// ca and sa are the cosine and sine of the rotation, worked out once so that the distance function
// need not do it for each pixel.
struct Ellipse {
    float cx, cy, rx, ry, ca, sa;
};
static float ellipseDist(float x, float y, const void *s) {
    const Ellipse *e = (const Ellipse *)s;
    float dx = x - e->cx, dy = y - e->cy;
    // Turns the offset back into the ellipse's own axes, u along rx and v along ry. As y points
    // down, a positive angle turns the ellipse clockwise on screen.
    float u = dx * e->ca + dy * e->sa, v = -dx * e->sa + dy * e->ca;
    // Scaled-circle distance: exact enough for the one-pixel edge.
    float k = std::sqrt((u * u) / (e->rx * e->rx) + (v * v) / (e->ry * e->ry));
    // At the exact centre the gradient below is zero, so the distance to the nearest edge, the
    // smaller radius, is returned directly.
    if (k <= 0) return -std::min(e->rx, e->ry);
    float gx = u / (e->rx * e->rx), gy = v / (e->ry * e->ry);
    float g = std::sqrt(gx * gx + gy * gy);
    // k is 1 on the outline and grows by g / k per pixel, so dividing k - 1 by that slope gives
    // pixels. With rx 10, ry 5 and a point 12 along the long axis, k is 1.2 and g 0.12, which
    // gives 2. Both radii must be non-zero.
    return (k - 1) * k / (g > 1e-6f ? g : 1e-6f);
}

void fillEllipse(Img &img, float cx, float cy, float rx, float ry, float angleDeg, Rgba c) {
    float a = angleDeg * 3.14159265f / 180.0f;
    Ellipse s{cx, cy, rx, ry, std::cos(a), std::sin(a)};
    // The larger radius on both axes encloses the ellipse at any angle.
    float m = std::max(rx, ry);
    paintShape(img, Box{cx - m, cy - m, cx + m, cy + m}, ellipseDist, &s, c);
}

struct RRect {
    float x0, y0, x1, y1, r;
};
// The rectangle is shrunk by the radius to an inner core, and the distance to that core less the
// radius rounds the corners. For 20 x 10 with radius 3 the core's half size is 7 x 2: the point
// (19, 9) is 2 beyond it on both axes, 2.83 - 3 = -0.17, just inside. The radius must not exceed
// half the shorter side, or the core's size turns negative and the formula no longer describes
// that rectangle.
static float rrectDist(float x, float y, const void *s) {
    const RRect *q = (const RRect *)s;
    float cx = (q->x0 + q->x1) / 2, cy = (q->y0 + q->y1) / 2;
    float hx = (q->x1 - q->x0) / 2 - q->r, hy = (q->y1 - q->y0) / 2 - q->r;
    float dx = std::fabs(x - cx) - hx, dy = std::fabs(y - cy) - hy;
    float ox = std::max(dx, 0.0f), oy = std::max(dy, 0.0f);
    // The first term counts only outside the core and the second only within it, where it is the
    // negative distance to the nearest core side.
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0f) - q->r;
}

void fillRoundRect(Img &img, float x0, float y0, float x1, float y1, float radius, Rgba c) {
    RRect s{x0, y0, x1, y1, radius};
    paintShape(img, Box{x0, y0, x1, y1}, rrectDist, &s, c);
}

struct RRectStroke {
    RRect r;
    float hw;
};
static float rrectStrokeDist(float x, float y, const void *s) {
    const RRectStroke *q = (const RRectStroke *)s;
    // Taking the absolute distance to the outline puts half of the stroke inside the rectangle and
    // half outside.
    return std::fabs(rrectDist(x, y, &q->r)) - q->hw;
}

void strokeRoundRect(Img &img, float x0, float y0, float x1, float y1, float radius, float width,
                     Rgba c) {
    RRectStroke s{{x0, y0, x1, y1, radius}, width / 2};
    paintShape(img, Box{x0 - width, y0 - width, x1 + width, y1 + width}, rrectStrokeDist, &s, c);
}

struct VGrad {
    float y0, y1;
    Rgba top, bottom;
};
static Rgba vgradColour(float, float y, const void *ctx) {
    const VGrad *g = (const VGrad *)ctx;
    // The clamp holds the end colours for edge pixels whose centres lie just above y0 or below y1.
    // The two must differ, since their difference is the divisor.
    return mix(g->top, g->bottom, clamp01((y - g->y0) / (g->y1 - g->y0)));
}

void fillRoundRectV(Img &img, float x0, float y0, float x1, float y1, float radius, Rgba top,
                    Rgba bottom) {
    RRect s{x0, y0, x1, y1, radius};
    VGrad g{y0, y1, top, bottom};
    paintShapeFn(img, Box{x0, y0, x1, y1}, rrectDist, &s, vgradColour, &g);
}

struct Segment {
    float x0, y0, x1, y1, hw;
};
static float segmentDist(float x, float y, const void *s) {
    const Segment *q = (const Segment *)s;
    float dx = q->x1 - q->x0, dy = q->y1 - q->y0;
    float l2 = dx * dx + dy * dy;
    // t is the position of the nearest point along the line, 0 at the start and 1 at the end.
    // Clamping it to that range gives the line round caps, and a line of no length becomes a dot
    // as wide as the stroke.
    float t = l2 > 0 ? ((x - q->x0) * dx + (y - q->y0) * dy) / l2 : 0;
    t = clamp01(t);
    float ex = x - (q->x0 + t * dx), ey = y - (q->y0 + t * dy);
    return std::sqrt(ex * ex + ey * ey) - q->hw;
}

void drawLine(Img &img, float x0, float y0, float x1, float y1, float width, Rgba c) {
    Segment s{x0, y0, x1, y1, width / 2};
    float e = width;
    paintShape(img, Box{std::min(x0, x1) - e, std::min(y0, y1) - e, std::max(x0, x1) + e,
                        std::max(y0, y1) + e},
               segmentDist, &s, c);
}

// Borrows the caller's array of n points, stored as x, y pairs; it must stay alive while the
// polygon is painted.
struct Poly {
    const float *xy;
    int n;
};
static float polyDist(float x, float y, const void *s) {
    const Poly *p = (const Poly *)s;
    float best = 1e30f;
    bool inside = false;
    // j trails i by one and starts at the last point, so the outline closes itself and the first
    // point need not be repeated.
    for (int i = 0, j = p->n - 1; i < p->n; j = i++) {
        float xi = p->xy[2 * i], yi = p->xy[2 * i + 1], xj = p->xy[2 * j], yj = p->xy[2 * j + 1];
        float dx = xi - xj, dy = yi - yj, l2 = dx * dx + dy * dy;
        float t = l2 > 0 ? clamp01(((x - xj) * dx + (y - yj) * dy) / l2) : 0;
        float ex = x - (xj + t * dx), ey = y - (yj + t * dy);
        // Squared distances are compared, which leaves a single square root for the end.
        best = std::min(best, ex * ex + ey * ey);
        // Flips for each edge crossed by a ray going right from the point, so an odd count means
        // inside and areas covered twice by a self-crossing outline become holes. The first test
        // rejects horizontal edges and so keeps the division away from zero.
        if (((yi > y) != (yj > y)) && (x < (xj - xi) * (y - yi) / (yj - yi) + xi)) inside = !inside;
    }
    float d = std::sqrt(best);
    return inside ? -d : d;
}

void fillPolygon(Img &img, const float *xy, int points, Rgba c) {
    // Starts inside out so that the first point sets all four sides.
    Box b{1e30f, 1e30f, -1e30f, -1e30f};
    for (int i = 0; i < points; i++) {
        b.x0 = std::min(b.x0, xy[2 * i]);
        b.x1 = std::max(b.x1, xy[2 * i]);
        b.y0 = std::min(b.y0, xy[2 * i + 1]);
        b.y1 = std::max(b.y1, xy[2 * i + 1]);
    }
    Poly s{xy, points};
    paintShape(img, b, polyDist, &s, c);
}

void fillRect(Img &img, int x0, int y0, int x1, int y1, Rgba c) {
    // Goes through blendPixel even at full coverage, so a translucent colour tints what is there
    // and does not replace it.
    for (int y = std::max(0, y0); y < std::min(img.h, y1); y++)
        for (int x = std::max(0, x0); x < std::min(img.w, x1); x++) blendPixel(img, x, y, c, 1);
}

struct Sphere {
    float cx, cy, r;
    Rgba base;
};
static Rgba sphereColour(float x, float y, const void *ctx) {
    const Sphere *s = (const Sphere *)ctx;
    float nx = (x - s->cx) / s->r, ny = (y - s->cy) / s->r;
    float nz2 = 1 - nx * nx - ny * ny;
    // Edge pixels can have centres just beyond the radius, where nz2 is negative; they are treated
    // as the rim facing sideways, which avoids the root of a negative number.
    float nz = nz2 > 0 ? std::sqrt(nz2) : 0;
    // Light from the upper left and somewhat in front.
    const float lx = -0.45f, ly = -0.55f, lz = 0.70f;
    // The squares of the light vector add up to 0.995, near enough to unit length that the dot
    // product is used as it is. Surfaces turned away from the light are held at 0.
    float lambert = std::max(0.0f, nx * lx + ny * ly + nz * lz);
    // The shadow side keeps 0.30 of the base colour and the brightest point reaches about 1.10,
    // which the clamps below bring back into range.
    float k = 0.30f + 0.80f * lambert;
    Rgba c = shade(s->base, k);
    // Highlight: reflection of the light around the normal, seen from the front.
    float rz = 2 * (nx * lx + ny * ly + nz * lz) * nz - lz;
    // The high power keeps the highlight small: rz of 1 adds 0.75 to each channel, while 0.9 adds
    // only about 0.06.
    float spec = std::pow(std::max(0.0f, rz), 24.0f) * 0.75f;
    c.r = clamp01(c.r + spec);
    c.g = clamp01(c.g + spec);
    c.b = clamp01(c.b + spec);
    c.a = s->base.a;
    return c;
}

void fillSphere(Img &img, float cx, float cy, float r, Rgba base) {
    // One struct gives the edge and the other the shading, so centre and radius must be the same
    // in both.
    Circle shape{cx, cy, r};
    Sphere ctx{cx, cy, r, base};
    paintShapeFn(img, Box{cx - r, cy - r, cx + r, cy + r}, circleDist, &shape, sphereColour, &ctx);
}

// ---- text ----

struct Font {
    FT_Library lib;
    FT_Face face;
};

// The caller owns the result and releases it with fontClose. FreeType calls return non-zero on
// failure, and each failing step undoes the ones before it and returns null.
Font *fontOpen(const char *path) {
    Font *f = new Font;
    if (FT_Init_FreeType(&f->lib)) {
        delete f;
        return nullptr;
    }
    if (FT_New_Face(f->lib, path, 0, &f->face)) {
        FT_Done_FreeType(f->lib);
        delete f;
        return nullptr;
    }
    return f;
}

void fontClose(Font *f) {
    // main closes its fonts even after some failed to open, so null has to be accepted.
    if (!f) return;
    // The face belongs to the library and has to go before it.
    FT_Done_Face(f->face);
    FT_Done_FreeType(f->lib);
    delete f;
}

// Sizes in 26.6 fixed point; fractional pixel sizes keep the layout exact.
static void setSize(Font *f, float hPx, float vPx) {
    // At 72 dots per inch one point is one pixel, so 12.5 pixels are passed as 800. The size stays
    // set in the face, which is why the text functions set it again before loading glyphs.
    FT_Set_Char_Size(f->face, (FT_F26Dot6)std::lround(hPx * 64), (FT_F26Dot6)std::lround(vPx * 64), 72,
                     72);
}

float textWidth(Font *f, float sizePx, const char *text) {
    setSize(f, sizePx, sizePx);
    long pen = 0;
    for (const char *p = text; *p;) {
        unsigned code;
        // p moves on before the glyph is loaded, so a character that fails to load adds no width
        // and cannot stall the loop.
        p += utf8_decode(p, std::strlen(p), &code);
        if (FT_Load_Char(f->face, code, FT_LOAD_DEFAULT)) continue;
        pen += f->face->glyph->advance.x;
    }
    // Advances are summed in 64ths of a pixel and converted once at the end, so no rounding builds
    // up along the text.
    return pen / 64.0f;
}

float capHeight(Font *f, float sizePx) {
    setSize(f, sizePx, sizePx);
    // Falls back to an estimate of 0.73 of the size when the letter cannot be loaded.
    if (FT_Load_Char(f->face, 'H', FT_LOAD_DEFAULT)) return sizePx * 0.73f;
    return f->face->glyph->metrics.horiBearingY / 64.0f;
}

// Needs a glyph already rendered to a grey bitmap of one byte a pixel. (ox, oy) is the pen
// position on the baseline, and the clip rectangle excludes its right and bottom limits.
static void blitGlyph(Img &img, FT_GlyphSlot g, int ox, int oy, Rgba c, int clipX0, int clipY0,
                      int clipX1, int clipY1) {
    const FT_Bitmap &bm = g->bitmap;
    for (unsigned row = 0; row < bm.rows; row++)
        for (unsigned col = 0; col < bm.width; col++) {
            // bitmap_top counts upwards from the baseline while picture rows count downwards,
            // hence the subtraction: with the baseline at 20 and a top of 9, the first row lands
            // on 11.
            int x = ox + g->bitmap_left + (int)col, y = oy - g->bitmap_top + (int)row;
            if (x < clipX0 || y < clipY0 || x >= clipX1 || y >= clipY1) continue;
            // Rows are pitch bytes apart, which can be more than the glyph's width.
            float cov = bm.buffer[row * bm.pitch + col] / 255.0f;
            blendPixel(img, x, y, c, cov);
        }
}

void drawText(Img &img, Font *f, float sizePx, float x, float y, const char *text, Rgba c) {
    setSize(f, sizePx, sizePx);
    // Glyphs are placed on whole pixels (hinted outlines stay sharp); the pen keeps fractions.
    long pen = std::lround(x * 64);
    int base = (int)std::lround(y);
    for (const char *p = text; *p;) {
        unsigned code;
        p += utf8_decode(p, std::strlen(p), &code);
        if (FT_Load_Char(f->face, code, FT_LOAD_RENDER)) continue;
        // Adding 32 before the shift rounds to the nearest pixel: a pen of 670 (10.47 pixels)
        // gives 10 and 672 (10.5) gives 11.
        blitGlyph(img, f->face->glyph, (int)((pen + 32) >> 6), base, c, 0, 0, img.w, img.h);
        pen += f->face->glyph->advance.x;
    }
}

void drawTextCentred(Img &img, Font *f, float sizePx, float cx, float baseline, const char *text,
                     Rgba c) {
    drawText(img, f, sizePx, cx - textWidth(f, sizePx, text) / 2, baseline, text, c);
}

void drawGlyphCell(Img &img, Font *f, float hSizePx, float vSizePx, int cellX, int cellY, int cellW,
                   int cellH, float baselineFromTop, unsigned code) {
    setSize(f, hSizePx, vSizePx);
    // Light hinting adjusts the outline only vertically, so the widths follow the horizontal size.
    // A glyph that fails to load leaves its cell as it was.
    if (FT_Load_Char(f->face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) return;
    FT_GlyphSlot g = f->face->glyph;
    // Centre the advance box in the cell; one pixel of margin stays empty so
    // linear filtering never reaches the neighbouring glyph.
    int adv = (int)(g->advance.x >> 6);
    // A 16-pixel cell and an advance of 10 give 3 pixels on the left. An advance wider than the
    // cell makes the offset negative, and the clipping below trims the overhang.
    int ox = cellX + (cellW - adv) / 2;
    int oy = cellY + (int)std::lround(baselineFromTop);
    blitGlyph(img, g, ox, oy, rgb(1, 1, 1), cellX + 1, cellY + 1, cellX + cellW - 1, cellY + cellH - 1);
}

void bleedColour(Img &img) {
    // A few rounds of averaging covered neighbours into uncovered pixels.
    std::vector<float> weight(img.px.size());
    // A weight of 1 marks a pixel whose colour can be trusted as a source. Pixels with alpha of
    // 0.02 or less count as uncovered and take a colour from their neighbours.
    for (size_t i = 0; i < img.px.size(); i++) weight[i] = img.px[i].a > 0.02f ? 1.0f : 0.0f;
    for (int round = 0; round < 8; round++) {
        // Each round reads the old state and writes to copies, so the result does not depend on
        // the scan order and colour moves one pixel in each direction per round, eight in all.
        std::vector<Rgba> next = img.px;
        std::vector<float> nextW = weight;
        for (int y = 0; y < img.h; y++)
            for (int x = 0; x < img.w; x++) {
                size_t i = (size_t)y * img.w + x;
                // A pixel that has a colour, painted or filled in an earlier round, is left alone.
                if (weight[i] > 0) continue;
                float r = 0, g = 0, b = 0, n = 0;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        int xx = x + dx, yy = y + dy;
                        if (xx < 0 || yy < 0 || xx >= img.w || yy >= img.h) continue;
                        size_t j = (size_t)yy * img.w + xx;
                        if (weight[j] <= 0) continue;
                        r += img.px[j].r;
                        g += img.px[j].g;
                        b += img.px[j].b;
                        n += 1;
                    }
                if (n > 0) {
                    next[i].r = r / n;
                    next[i].g = g / n;
                    next[i].b = b / n;
                    nextW[i] = 1;
                }
            }
        // Alpha stays as painted; only the hidden colours change.
        for (size_t i = 0; i < img.px.size(); i++) {
            float a = img.px[i].a;
            img.px[i] = next[i];
            img.px[i].a = a;
        }
        // Only now do the pixels filled in this round become sources for the next.
        weight = nextW;
    }
}

void ditherImage(Img &img) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            // The 16 entries become offsets from -0.47 to +0.47 of an 8-bit step that average to
            // zero, so overall brightness is kept. All three channels get the same offset, which
            // avoids coloured speckles.
            float d = ((bayer[y & 3][x & 3] + 0.5f) / 16.0f - 0.5f) / 255.0f;
            Rgba &p = img.at(x, y);
            p.r = clamp01(p.r + d);
            p.g = clamp01(p.g + d);
            p.b = clamp01(p.b + d);
        }
}

// ---- files ----

static void put16(std::vector<uint8_t> &v, unsigned x) {
    v.push_back(x & 0xff);
    v.push_back((x >> 8) & 0xff);
}
// WAV files are little-endian, so the low half goes first; PNG needs the opposite order and uses
// putBe32.
static void put32(std::vector<uint8_t> &v, uint32_t x) {
    put16(v, x & 0xffff);
    put16(v, x >> 16);
}

// Creates each prefix that ends before a slash: for out/graphics/a.png that is out, then
// out/graphics, while the last part is left to the caller. Starting at 1 skips the slash of an
// absolute path. A folder that already exists is no error.
int makeDirs(const std::string &path) {
    for (size_t i = 1; i < path.size(); i++) {
        if (path[i] != '/') continue;
        std::string dir = path.substr(0, i);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return 1;
    }
    return 0;
}

static int writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    if (makeDirs(path)) {
        std::fprintf(stderr, "gen_assets: cannot create the folder of %s\n", path.c_str());
        return 1;
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "gen_assets: cannot write %s\n", path.c_str());
        return 1;
    }
    size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Buffered data may reach the disk only in fclose, so its result counts too. It stands first
    // in the condition so that the file is closed even after a short write.
    int bad = std::fclose(f) != 0 || n != bytes.size();
    if (bad) std::fprintf(stderr, "gen_assets: short write on %s\n", path.c_str());
    return bad;
}

// Clamps before scaling, so that a colour beyond the range does not wrap around when cut to a
// byte.
static uint8_t toByte(float v) { return (uint8_t)std::lround(clamp01(v) * 255.0f); }

static void putBe32(std::vector<uint8_t> &v, uint32_t x) {
    v.push_back((uint8_t)(x >> 24));
    v.push_back((uint8_t)(x >> 16));
    v.push_back((uint8_t)(x >> 8));
    v.push_back((uint8_t)x);
}

// The length covers only the data, whereas the checksum covers type and data, so start is taken
// after the length is written. type must hold four characters, and empty data is allowed, as for
// IEND.
static void pngChunk(std::vector<uint8_t> &v, const char *type, const std::vector<uint8_t> &data) {
    putBe32(v, (uint32_t)data.size());
    size_t start = v.size();
    v.insert(v.end(), type, type + 4);
    v.insert(v.end(), data.begin(), data.end());
    putBe32(v, (uint32_t)crc32(0, v.data() + start, (uInt)(v.size() - start)));
}

// Picks whichever of left, up and upper left is closest to a + b - c. For 10, 20 and 12 the
// estimate is 18, so 20 is chosen. Ties go to a, then b; readers of the file repeat the same
// choice, so this order must not change.
static int paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Rows of `channels` bytes a pixel, top row first. Each row gets the filter
// whose bytes sum smallest as signed values (the usual choice of encoders);
// zlib at its highest level then packs them. Nothing here depends on time,
// machine or chance, so a run writes the bytes the last one wrote.
static int writePngRows(const std::string &path, int w, int h, int channels, const std::vector<uint8_t> &rows) {
    static const uint8_t colourType[] = {0, 0, 0, 2, 6};  // grey, -, -, RGB, RGBA
    size_t stride = (size_t)w * channels;
    std::vector<uint8_t> raw;
    // The extra byte per row holds the filter type.
    raw.reserve((size_t)h * (stride + 1));
    std::vector<uint8_t> zero(stride, 0), best, cand(stride);
    for (int y = 0; y < h; y++) {
        const uint8_t *cur = rows.data() + stride * y;
        // The top row has nothing above it and is predicted from a row of zeros, as the PNG format
        // requires.
        const uint8_t *up = y > 0 ? cur - stride : zero.data();
        long bestSum = -1;
        int bestType = 0;
        for (int type = 0; type < 5; type++) {
            long sum = 0;
            for (size_t i = 0; i < stride; i++) {
                // The left neighbour is a whole pixel back, so each byte is compared with the same
                // channel; the first pixel of a row uses 0.
                int a = i >= (size_t)channels ? cur[i - channels] : 0;
                int b = up[i];
                int c = i >= (size_t)channels ? up[i - channels] : 0;
                int pred = type == 0 ? 0 : type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : paeth(a, b, c);
                // The difference wraps modulo 256 and the reader's addition wraps back. A byte of
                // 5 predicted as 10 is stored as 251, and the sum below counts it as 5.
                cand[i] = (uint8_t)(cur[i] - pred);
                sum += cand[i] < 128 ? cand[i] : 256 - cand[i];
            }
            // The negative start makes the first type win by default, and on a tie the lower type
            // stays.
            if (bestSum < 0 || sum < bestSum) {
                bestSum = sum;
                bestType = type;
                best = cand;
            }
        }
        raw.push_back((uint8_t)bestType);
        raw.insert(raw.end(), best.begin(), best.end());
    }
    // compressBound gives the worst-case size for the buffer; compress2 then puts the real length
    // into zsize, to which the buffer is trimmed.
    uLongf zsize = compressBound((uLong)raw.size());
    std::vector<uint8_t> z(zsize);
    if (compress2(z.data(), &zsize, raw.data(), (uLong)raw.size(), 9) != Z_OK) {
        std::fprintf(stderr, "gen_assets: cannot compress %s\n", path.c_str());
        return 1;
    }
    z.resize(zsize);
    std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    putBe32(ihdr, (uint32_t)w);
    putBe32(ihdr, (uint32_t)h);
    ihdr.insert(ihdr.end(), {8, colourType[channels], 0, 0, 0});  // 8 bits, deflate, adaptive filters, no interlace
    pngChunk(v, "IHDR", ihdr);
    pngChunk(v, "IDAT", z);
    pngChunk(v, "IEND", {});
    return writeFile(path, v);
}

// channels 4: RGBA; 3: the colours, alpha ignored; 1: alpha as grey.
static int writePngImg(const std::string &path, const Img &img, int channels) {
    std::vector<uint8_t> rows;
    rows.reserve((size_t)img.w * img.h * channels);
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            const Rgba &p = img.at(x, y);
            if (channels == 1) {
                rows.push_back(toByte(p.a));
                continue;
            }
            rows.push_back(toByte(p.r));
            rows.push_back(toByte(p.g));
            rows.push_back(toByte(p.b));
            if (channels == 4) rows.push_back(toByte(p.a));
        }
    return writePngRows(path, img.w, img.h, channels, rows);
}

int writePng(const std::string &path, const Img &img) { return writePngImg(path, img, 4); }
int writePicture(const std::string &path, const Img &img) { return writePngImg(path, img, 3); }
int writeMask(const std::string &path, const Img &img) { return writePngImg(path, img, 1); }

int writeWav(const std::string &path, const std::vector<float> &samples, int rate) {
    // Each sample takes two bytes.
    uint32_t dataSize = (uint32_t)samples.size() * 2;
    std::vector<uint8_t> v;
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    // Counts everything after this field: 4 bytes for WAVE, 24 for the format chunk, 8 for the
    // data chunk's header, then the samples.
    put32(v, 36 + dataSize);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(v, 16);
    put16(v, 1);  // PCM
    put16(v, 1);  // mono
    put32(v, (uint32_t)rate);
    // Bytes per second, followed by bytes per sample frame and bits per sample; all three must
    // change together if the sample format does.
    put32(v, (uint32_t)rate * 2);
    put16(v, 2);
    put16(v, 16);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    put32(v, dataSize);
    for (float s : samples) {
        float c = s < -1 ? -1 : (s > 1 ? 1 : s);
        // Scaling by 32767 keeps both ends symmetric and within 16 bits: 1 becomes 32767 and -1
        // becomes -32767.
        int q = (int)std::lround(c * 32767.0f);
        // The mask keeps the two's complement bits of negative values, so -1 is stored as 0xffff.
        put16(v, (unsigned)(q & 0xffff));
    }
    return writeFile(path, v);
}
