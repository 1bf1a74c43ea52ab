// Readable text: the contrast measure, the text shades of the team colours,
// and the outlined text drawer every new screen text uses.
#include "render/readable.h"

#include <GL/gl.h>

#include <cmath>

#include "console/console.h"
#include "render/fonts.h"
#include "render/palette.h"
#include "render/shapes.h"

static float linear(float c) {
    if (c < 0) c = 0;
    if (c > 1) c = 1;
    return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float render_luminance(RenderRgb c) {
    return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
}

float render_contrast(RenderRgb a, RenderRgb b) {
    float la = render_luminance(a), lb = render_luminance(b);
    if (la < lb) {
        float t = la;
        la = lb;
        lb = t;
    }
    return (la + 0.05f) / (lb + 0.05f);
}

float render_contrast8(int r1, int g1, int b1, int r2, int g2, int b2) {
    return render_contrast(RenderRgb{r1 / 255.0f, g1 / 255.0f, b1 / 255.0f},
                           RenderRgb{r2 / 255.0f, g2 / 255.0f, b2 / 255.0f});
}

// The team colours pushed towards white until they read on a dark ground.
static const RenderRgb teamText[6] = {
    {1.0f, 0.42f, 0.42f},  // red
    {0.50f, 0.65f, 1.0f},  // blue
    {0.35f, 1.0f, 0.35f},  // green
    {1.0f, 1.0f, 0.30f},   // yellow
    {1.0f, 0.45f, 1.0f},   // magenta
    {0.30f, 1.0f, 1.0f},   // cyan
};

RenderRgb render_teamText(int slot) {
    if (slot < 0 || slot >= 6) return RenderRgb{1, 1, 1};
    if (palette_current() == 0) return teamText[slot];
    // The colour-blind-safe palette's colour, lightened towards white until
    // it reads 7:1 on black as the classic shades do.
    PaletteRgb p = palette_team(palette_current(), slot);
    RenderRgb c{p.r, p.g, p.b};
    for (int step = 0; step < 20 && render_contrast(c, RenderRgb{0, 0, 0}) < 7.0f; step++)
        c = RenderRgb{c.r + (1 - c.r) * 0.1f, c.g + (1 - c.g) * 0.1f, c.b + (1 - c.b) * 0.1f};
    return c;
}

RenderRgb render_codeText(int code) {
    switch (code) {
    case 3: return teamText[1];
    case 7: return RenderRgb{0.62f, 0.62f, 0.62f};
    default:
        if (code < 0 || code >= fonts_colorsCount) return RenderRgb{1, 1, 1};
        return RenderRgb{fonts_colors[code].r, fonts_colors[code].g, fonts_colors[code].b};
    }
}

int render_textGlyphs(const char *text) {
    FontGlyph g[256];
    return fonts_layout(text, -1, g, 256, nullptr);
}

void (*render_textSeen)(const RenderSeen &seen) = nullptr;
void (*render_plateSeen)(const RenderSeen &seen) = nullptr;

// The rectangle (x0, y0) - (x1, y1) of the current matrices in window pixels.
static RenderSeen seenAt(float x0, float y0, float x1, float y1) {
    GLfloat m[16], p[16];
    GLint v[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetIntegerv(GL_VIEWPORT, v);
    auto project = [&](float x, float y, float *wx, float *wy) {
        float ex = m[0] * x + m[4] * y + m[12], ey = m[1] * x + m[5] * y + m[13];
        float cx = p[0] * ex + p[4] * ey + p[12], cy = p[1] * ex + p[5] * ey + p[13];
        *wx = v[0] + (cx + 1) / 2 * v[2];
        *wy = v[3] - (v[1] + (cy + 1) / 2 * v[3]);  // rows from the top
    };
    RenderSeen s{};
    float ax, ay, bx, by;
    project(x0, y0, &ax, &ay);
    project(x1, y1, &bx, &by);
    s.left = ax < bx ? ax : bx;
    s.right = ax < bx ? bx : ax;
    s.top = ay < by ? ay : by;
    s.bottom = ay < by ? by : ay;
    return s;
}

float render_fitCell(const char *text, float cw, float width) {
    int glyphs = render_textGlyphs(text);
    return glyphs > 0 && (float)glyphs * cw > width ? width / (float)glyphs : cw;
}

// Outlined glyphs: each glyph in black, shifted about 1.5 pixels in eight
// directions, then the glyphs in their colours (colour 0 in `start`).
static void drawOutlined(const FontGlyph *g, int n, float x, float bottom, float cw, float ch, RenderRgb start,
                         float alpha) {
    if (n == 0 || console_texFont == 0) return;
    glEnable(GL_TEXTURE_2D);
    // One unit is at least one pixel at 800 x 600 and more in larger
    // windows, where the outline grows with the text.
    const float o = ch * 0.08f;
    static const float dirs[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // A glyph's ink fills the middle 60% of its cell: in narrow cells (80
    // columns across, 20 high) the quad is drawn wider than the advance,
    // centred on its cell, so letters keep their shape; the margins that
    // then overlap are transparent.
    const float qw = cw > ch * 0.65f ? cw : ch * 0.65f, inset = (cw - qw) / 2;
    glColor4f(0, 0, 0, alpha);
    for (int d = 0; d < 8; d++)
        for (int k = 0; k < n; k++) {
            float l = x + cw * k + inset + dirs[d][0] * o, b = bottom + dirs[d][1] * o;
            fonts_drawChar(console_texFont, g[k].ch, l, l + qw, b, b + ch);
        }
    for (int k = 0; k < n; k++) {
        RenderRgb c = g[k].color == 0 ? start : render_codeText(g[k].color);
        glColor4f(c.r, c.g, c.b, alpha);
        float l = x + cw * k + inset;
        fonts_drawChar(console_texFont, g[k].ch, l, l + qw, bottom, bottom + ch);
    }
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    if (render_textSeen) {
        RenderSeen s = seenAt(x, bottom, x + cw * n, bottom + ch);
        s.glyphs = n;
        s.colour = start;
        s.alpha = alpha;
        for (int k = 0; k < n; k++) s.coded |= g[k].color != 0;
        render_textSeen(s);
    }
}

int render_text(const char *text, float x, float bottom, float cw, float ch, RenderRgb start, float alpha) {
    FontGlyph g[256];
    int n = fonts_layout(text, -1, g, 256, nullptr);
    drawOutlined(g, n, x, bottom, cw, ch, start, alpha);
    return n;
}

int render_textUpTo(const char *text, float x, float right, float bottom, float cw, float ch, RenderRgb start) {
    FontGlyph g[256];
    int room = cw > 0 ? (int)((right - x) / cw) : 0;
    if (room <= 0) return 0;
    int n = fonts_layout(text, -1, g, room < 256 ? room : 256, nullptr);
    drawOutlined(g, n, x, bottom, cw, ch, start, 1);
    return n;
}

int render_textPlain(const char *text, float x, float bottom, float cw, float ch, RenderRgb colour) {
    FontGlyph g[256];
    int n = fonts_layoutPlain(text, g, 256);
    drawOutlined(g, n, x, bottom, cw, ch, colour, 1);
    return n;
}

int render_textCentred(const char *text, float x, float bottom, float cw, float ch, RenderRgb start, float alpha) {
    return render_text(text, x - render_textGlyphs(text) * cw / 2, bottom, cw, ch, start, alpha);
}

void render_plate(float x1, float y1, float x2, float y2, float alpha) {
    if (render_plateSeen) render_plateSeen(seenAt(x1, y1, x2, y2));
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.04f, 0.03f, 0.06f, alpha);
    render_box(x1, y1, x2, y2);
    glColor4f(1, 1, 1, 1);
}
