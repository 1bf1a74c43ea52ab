// The game's own pictures: the font grid, the console panel, the world
// background, the balls, weapons, crate, aiming arrow, key icons, weapon
// labels, the wait sign and the menu pointer. Called by gen_assets.cpp;
// the ball, weapon and scenery painters are reused by menus.cpp.
#include <cmath>
#include <cstdio>

#include "assets.h"

static const float kPi = 3.14159265f;

// Team colours in slot order: red, blue, green, yellow, magenta, cyan. A
// little lighter than the pure colours so that the shading shows.
static const Rgba teamColours[] = {
    {0.92f, 0.16f, 0.12f, 1}, {0.20f, 0.36f, 1.00f, 1}, {0.16f, 0.80f, 0.22f, 1},
    {1.00f, 0.86f, 0.12f, 1}, {0.90f, 0.22f, 0.90f, 1}, {0.12f, 0.86f, 0.90f, 1},
};
static const int teamColoursCount = 6;

static void glow(Img &img, float cx, float cy, float r, Rgba c) {
    for (int y = (int)(cy - r); y <= (int)(cy + r) + 1; y++)
        for (int x = (int)(cx - r); x <= (int)(cx + r) + 1; x++) {
            float d = std::sqrt((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy));
            if (d >= r) continue;
            float k = 1 - d / r;
            blendPixel(img, x, y, c, k * k);
        }
}

// ---- balls ----

void paintBall(Img &img, float cx, float cy, float s, int team) {
    Rgba base = teamColours[team % teamColoursCount];
    float r = 30.5f * s;
    fillCircle(img, cx, cy, r, shade(base, 0.30f));  // rim
    fillSphere(img, cx, cy, r - 1.6f * s, base);
    // The face looks right; the game mirrors the picture for a ball facing left.
    Rgba white = rgb(0.98f, 0.98f, 0.96f), black = rgb(0.05f, 0.04f, 0.06f);
    Rgba line = shade(base, 0.25f);
    // Big eyes: a ball is drawn only 20 units across.
    fillEllipse(img, cx + 4.0f * s, cy - 7.0f * s, 8.6f * s, 10.6f * s, 0, line);
    fillEllipse(img, cx + 20.0f * s, cy - 7.0f * s, 7.4f * s, 10.0f * s, 0, line);
    fillEllipse(img, cx + 4.0f * s, cy - 7.0f * s, 7.2f * s, 9.2f * s, 0, white);
    fillEllipse(img, cx + 20.0f * s, cy - 7.0f * s, 6.0f * s, 8.6f * s, 0, white);
    fillCircle(img, cx + 7.5f * s, cy - 6.0f * s, 4.2f * s, black);
    fillCircle(img, cx + 22.4f * s, cy - 6.0f * s, 3.8f * s, black);
    fillCircle(img, cx + 8.8f * s, cy - 7.8f * s, 1.3f * s, white);
    fillCircle(img, cx + 23.6f * s, cy - 7.6f * s, 1.2f * s, white);
    // Brows: a determined look.
    drawLine(img, cx - 3.0f * s, cy - 21.0f * s, cx + 10.0f * s, cy - 17.5f * s, 3.0f * s, line);
    drawLine(img, cx + 15.5f * s, cy - 18.0f * s, cx + 25.5f * s, cy - 20.5f * s, 2.8f * s, line);
    // Grin: a short arc under the eyes.
    float prevX = 0, prevY = 0;
    for (int i = 0; i <= 8; i++) {
        float a = (20 + i * 12.5f) * kPi / 180;
        float x = cx + 14.0f * s + 10.0f * s * std::cos(a), y = cy + 4.0f * s + 9.0f * s * std::sin(a);
        if (i > 0) drawLine(img, prevX, prevY, x, y, 2.8f * s, line);
        prevX = x;
        prevY = y;
    }
}

// ---- weapons ----

void paintZooka(Img &img, float cx, float cy, float s) {
    auto X = [&](float v) { return cx + (v - 32) * s; };
    auto Y = [&](float v) { return cy + (v - 32) * s; };
    // Exhaust flame behind the tail (the shell flies to the right).
    glow(img, X(9), Y(32), 9 * s, rgba(1.0f, 0.55f, 0.10f, 0.9f));
    glow(img, X(11), Y(32), 5 * s, rgba(1.0f, 0.95f, 0.55f, 1.0f));
    Rgba fin = rgb(0.55f, 0.12f, 0.10f);
    float finTop[] = {X(14), Y(26), X(7), Y(15), X(13), Y(15), X(24), Y(26)};
    float finBot[] = {X(14), Y(38), X(24), Y(38), X(13), Y(49), X(7), Y(49)};
    fillPolygon(img, finTop, 4, fin);
    fillPolygon(img, finBot, 4, fin);
    fillRoundRectV(img, X(13), Y(24.5f), X(47), Y(39.5f), 3 * s, rgb(0.62f, 0.68f, 0.40f),
                   rgb(0.22f, 0.27f, 0.12f));
    fillRect(img, (int)X(20), (int)Y(24.5f), (int)X(23), (int)Y(39.5f), rgba(0.85f, 0.80f, 0.30f, 0.9f));
    float nose[] = {X(46), Y(24.5f), X(55), Y(27), X(61), Y(32), X(55), Y(37), X(46), Y(39.5f)};
    fillPolygon(img, nose, 5, rgb(0.85f, 0.18f, 0.12f));
    drawLine(img, X(47), Y(27.5f), X(56), Y(29.5f), 1.6f * s, rgba(1, 0.7f, 0.6f, 0.8f));
    drawLine(img, X(15), Y(27.5f), X(45), Y(27.5f), 1.6f * s, rgba(0.9f, 0.95f, 0.7f, 0.6f));
    fillRect(img, (int)X(44.5f), (int)Y(24.5f), (int)X(46.5f), (int)Y(39.5f), rgba(0.1f, 0.1f, 0.05f, 0.8f));
}

void paintGrenade(Img &img, float cx, float cy, float s) {
    auto X = [&](float v) { return cx + (v - 32) * s; };
    auto Y = [&](float v) { return cy + (v - 32) * s; };
    Rgba metal = rgb(0.55f, 0.55f, 0.58f);
    // Pin ring and lever.
    strokeCircle(img, X(19), Y(12), 5 * s, 2.2f * s, rgb(0.75f, 0.75f, 0.78f));
    drawLine(img, X(34), Y(12), X(47), Y(20), 3.2f * s, metal);
    drawLine(img, X(47), Y(20), X(49), Y(34), 3.2f * s, metal);
    fillRoundRectV(img, X(25), Y(9), X(39), Y(18), 2 * s, rgb(0.75f, 0.75f, 0.78f), rgb(0.35f, 0.35f, 0.38f));
    fillEllipse(img, X(32), Y(38), 16.5f * s, 19.5f * s, 0, rgb(0.08f, 0.16f, 0.06f));
    // Body: a shaded egg with the grooves of a pineapple grenade.
    struct Ctx {
        float cx, cy, rx, ry;
    } ctx{X(32), Y(38), 15.5f * s, 18.5f * s};
    for (int y = (int)(ctx.cy - ctx.ry) - 1; y <= (int)(ctx.cy + ctx.ry) + 1; y++)
        for (int x = (int)(ctx.cx - ctx.rx) - 1; x <= (int)(ctx.cx + ctx.rx) + 1; x++) {
            float nx = (x + 0.5f - ctx.cx) / ctx.rx, ny = (y + 0.5f - ctx.cy) / ctx.ry;
            float d2 = nx * nx + ny * ny;
            if (d2 >= 1) continue;
            float nz = std::sqrt(1 - d2);
            float lambert = std::fmax(0.0f, -0.45f * nx - 0.5f * ny + 0.74f * nz);
            Rgba c = shade(rgb(0.30f, 0.52f, 0.18f), 0.35f + 0.85f * lambert);
            // Grooves: dark where the phase of a 4 x 5 grid comes near a line.
            float gu = std::fabs(std::sin(nx * 2.2f * kPi)), gv = std::fabs(std::sin(ny * 2.6f * kPi));
            if (gu < 0.18f || gv < 0.18f) c = shade(c, 0.55f);
            float cov = std::fmin(1.0f, (1 - std::sqrt(d2)) * ctx.rx);
            blendPixel(img, x, y, c, cov);
        }
    fillEllipse(img, X(25), Y(28), 4 * s, 3 * s, -30, rgba(1, 1, 0.9f, 0.35f));
}

void paintDynamite(Img &img, float cx, float cy, float s) {
    auto X = [&](float v) { return cx + (v - 32) * s; };
    auto Y = [&](float v) { return cy + (v - 32) * s; };
    // The stick stands on the ground: its foot is the picture's lower edge.
    fillRoundRectV(img, X(19), Y(22), X(45), Y(63), 5 * s, rgb(0.95f, 0.28f, 0.20f), rgb(0.55f, 0.06f, 0.05f));
    fillRoundRect(img, X(22), Y(24), X(27), Y(61), 2 * s, rgba(1, 0.65f, 0.55f, 0.55f));
    fillRect(img, (int)X(19), (int)Y(36), (int)X(45), (int)Y(46), rgb(0.93f, 0.88f, 0.72f));
    for (int i = 0; i < 3; i++)  // "TNT" suggested by three dark marks on the band
        fillRect(img, (int)X(24 + i * 6.5f), (int)Y(38.5f), (int)X(28 + i * 6.5f), (int)Y(43.5f),
                 rgb(0.2f, 0.1f, 0.08f));
    fillRoundRect(img, X(19), Y(20), X(45), Y(25), 2 * s, rgb(0.80f, 0.74f, 0.58f));
    // Fuse with its spark.
    float px = X(32), py = Y(21);
    for (int i = 1; i <= 10; i++) {
        float t = i / 10.0f;
        float x = X(32 + 8 * t + 3 * std::sin(t * kPi * 1.5f)), y = Y(21 - 13 * t);
        drawLine(img, px, py, x, y, 2.4f * s, rgb(0.35f, 0.28f, 0.2f));
        px = x;
        py = y;
    }
    glow(img, px, py, 8 * s, rgba(1.0f, 0.65f, 0.1f, 1));
    glow(img, px, py, 4 * s, rgba(1.0f, 1.0f, 0.7f, 1));
}

void paintCluster(Img &img, float cx, float cy, float s) {
    auto X = [&](float v) { return cx + (v - 32) * s; };
    auto Y = [&](float v) { return cy + (v - 32) * s; };
    fillRoundRectV(img, X(27), Y(7), X(37), Y(15), 2 * s, rgb(0.7f, 0.7f, 0.72f), rgb(0.35f, 0.35f, 0.38f));
    fillCircle(img, X(32), Y(35), 22 * s, rgb(0.05f, 0.05f, 0.08f));
    fillSphere(img, X(32), Y(35), 20.5f * s, rgb(0.32f, 0.36f, 0.50f));
    // A band of small bomblets around the middle: this bomb splits.
    for (int i = 0; i < 5; i++) {
        float a = (-60 + i * 30) * kPi / 180;
        fillSphere(img, X(32 + 16 * std::sin(a)), Y(37), 3.6f * s, rgb(1.0f, 0.45f, 0.12f));
    }
}

void paintClusterFragment(Img &img, float cx, float cy, float s) {
    auto X = [&](float v) { return cx + (v - 32) * s; };
    auto Y = [&](float v) { return cy + (v - 32) * s; };
    // A small glowing bomblet; the picture is drawn larger than the bomb, so
    // the pellet itself fills only the middle.
    glow(img, X(32), Y(32), 20 * s, rgba(1.0f, 0.45f, 0.05f, 0.75f));
    fillCircle(img, X(32), Y(32), 10.5f * s, rgb(0.25f, 0.08f, 0.02f));
    fillSphere(img, X(32), Y(32), 9.5f * s, rgb(1.0f, 0.55f, 0.15f));
    float fin[] = {X(24), Y(24), X(21), Y(18), X(28), Y(23)};
    fillPolygon(img, fin, 3, rgb(0.6f, 0.2f, 0.05f));
}

void paintHamster(Img &img, float cx, float cy, float s, int frame) {
    // Faces left: the game mirrors it for a hamster walking right. (cx, cy)
    // is the middle of the 64 x 64 frame; the body sits low, feet at the bottom.
    auto X = [&](float v) { return cx + (v - 32) * s; };
    auto Y = [&](float v) { return cy + (v - 32) * s; };
    Rgba fur = rgb(0.86f, 0.56f, 0.26f), dark = rgb(0.40f, 0.22f, 0.08f), cream = rgb(0.98f, 0.90f, 0.74f);
    Rgba pink = rgb(0.98f, 0.62f, 0.66f);
    float f1 = frame ? 25.0f : 19.0f, f2 = frame ? 38.0f : 44.0f;
    fillEllipse(img, X(f1), Y(57), 5.0f * s, 3.5f * s, 0, pink);
    fillEllipse(img, X(f2), Y(57), 5.0f * s, 3.5f * s, 0, pink);
    fillCircle(img, X(55), Y(42), 4 * s, fur);  // tail
    fillEllipse(img, X(35), Y(40), 21.5f * s, 17.5f * s, 0, dark);
    fillEllipse(img, X(35), Y(40), 20.0f * s, 16.0f * s, 0, fur);
    fillEllipse(img, X(31), Y(47), 14.0f * s, 8.5f * s, 0, cream);
    fillCircle(img, X(19), Y(38), 11.5f * s, dark);
    fillCircle(img, X(19), Y(38), 10.5f * s, fur);
    fillEllipse(img, X(14), Y(43), 7 * s, 5 * s, 0, cream);  // cheek
    fillCircle(img, X(24), Y(25), 5.5f * s, dark);
    fillCircle(img, X(24), Y(25), 4.6f * s, fur);
    fillCircle(img, X(24), Y(25), 2.6f * s, pink);
    fillEllipse(img, X(44), Y(30), 9 * s, 5 * s, 0, rgba(1, 0.85f, 0.55f, 0.5f));  // back shine
    fillCircle(img, X(14), Y(34), 2.9f * s, rgb(0.05f, 0.03f, 0.02f));
    fillCircle(img, X(13.2f), Y(33), 1.0f * s, rgb(1, 1, 1));
    fillCircle(img, X(8), Y(40), 2.3f * s, pink);
    Rgba whisker = rgba(0.3f, 0.2f, 0.1f, 0.8f);
    drawLine(img, X(9), Y(42), X(1), Y(40), 0.9f * s, whisker);
    drawLine(img, X(9), Y(43), X(2), Y(45), 0.9f * s, whisker);
    // Front paws move with the frame.
    fillEllipse(img, X(frame ? 17.0f : 13.0f), Y(51), 3.2f * s, 2.6f * s, 0, pink);
}

struct BeeBody {
    float cx, cy, s;
};
static Rgba beeStripes(float x, float, const void *ctx) {
    const BeeBody *b = (const BeeBody *)ctx;
    float u = (x - b->cx) / b->s;  // body units, head to the left
    int band = (int)std::floor((u + 30) / 6.0f);
    return (band % 2) ? rgb(0.10f, 0.08f, 0.05f) : rgb(1.0f, 0.80f, 0.10f);
}

struct EllipseShape {
    float cx, cy, rx, ry;
};
static float ellipseShapeDist(float x, float y, const void *p) {
    const EllipseShape *e = (const EllipseShape *)p;
    float u = (x - e->cx) / e->rx, v = (y - e->cy) / e->ry;
    return (std::sqrt(u * u + v * v) - 1) * std::fmin(e->rx, e->ry);
}

void paintBee(Img &img, float cx, float cy, float s, int frame) {
    // Faces left, like the hamster; two wing beats.
    auto X = [&](float v) { return cx + (v - 32) * s; };
    auto Y = [&](float v) { return cy + (v - 32) * s; };
    Rgba wing = rgba(0.85f, 0.93f, 1.0f, 0.65f), wingEdge = rgba(0.5f, 0.6f, 0.8f, 0.8f);
    if (frame == 0) {
        fillEllipse(img, X(40), Y(16), 8.5f * s, 13.5f * s, 25, wingEdge);
        fillEllipse(img, X(40), Y(16), 7.5f * s, 12.5f * s, 25, wing);
    }
    float sting[] = {X(52), Y(33), X(63), Y(38), X(52), Y(42)};
    fillPolygon(img, sting, 3, rgb(0.15f, 0.12f, 0.1f));
    fillEllipse(img, X(37), Y(37), 18.5f * s, 12.5f * s, 0, rgb(0.12f, 0.08f, 0.03f));
    EllipseShape body{X(37), Y(37), 17.0f * s, 11.0f * s};
    BeeBody bc{X(37), Y(37), s};
    paintShapeFn(img, Box{body.cx - body.rx, body.cy - body.ry, body.cx + body.rx, body.cy + body.ry},
                 ellipseShapeDist, &body, beeStripes, &bc);
    fillEllipse(img, X(35), Y(31), 12 * s, 4 * s, 0, rgba(1, 1, 0.9f, 0.3f));
    // Head with an angry red eye and antennae.
    drawLine(img, X(14), Y(28), X(8), Y(16), 1.6f * s, rgb(0.1f, 0.08f, 0.05f));
    drawLine(img, X(18), Y(27), X(17), Y(15), 1.6f * s, rgb(0.1f, 0.08f, 0.05f));
    fillCircle(img, X(16), Y(36), 10 * s, rgb(0.12f, 0.10f, 0.08f));
    fillCircle(img, X(12), Y(34), 4.3f * s, rgb(0.95f, 0.1f, 0.08f));
    fillCircle(img, X(11), Y(33), 1.4f * s, rgb(1, 0.9f, 0.8f));
    drawLine(img, X(7), Y(28), X(17), Y(31), 2.0f * s, rgb(0.9f, 0.75f, 0.1f));
    if (frame == 0) {
        fillEllipse(img, X(32), Y(18), 7 * s, 12 * s, 10, wingEdge);
        fillEllipse(img, X(32), Y(18), 6 * s, 11 * s, 10, wing);
    } else {
        fillEllipse(img, X(38), Y(31), 15 * s, 6.5f * s, -12, wingEdge);
        fillEllipse(img, X(38), Y(31), 14 * s, 5.5f * s, -12, wing);
    }
}

void paintCrate(Img &img, float cx, float cy, float s, bool tinted) {
    // Grey wood that the game tints brown; for an icon the tint is applied here.
    auto X = [&](float v) { return cx + (v - 32) * s; };
    auto Y = [&](float v) { return cy + (v - 32) * s; };
    auto C = [&](float g) {
        return tinted ? rgb(g * 0.75f, g * 0.45f, g * 0.15f) : rgb(g, g, g);
    };
    fillRoundRect(img, X(1), Y(1), X(63), Y(63), 3 * s, C(0.40f));
    for (int i = 0; i < 4; i++) {  // planks
        float y0 = 9 + i * 11.5f;
        fillRect(img, (int)X(9), (int)Y(y0), (int)X(55), (int)Y(y0 + 10.5f), C(i % 2 ? 0.74f : 0.80f));
    }
    drawLine(img, X(11), Y(53), X(53), Y(11), 7 * s, C(0.48f));
    drawLine(img, X(11), Y(53), X(53), Y(11), 5 * s, C(0.96f));
    fillRoundRect(img, X(2), Y(2), X(62), Y(9), 2 * s, C(1.0f));
    fillRoundRect(img, X(2), Y(55), X(62), Y(62), 2 * s, C(0.90f));
    fillRoundRect(img, X(2), Y(2), X(9), Y(62), 2 * s, C(0.95f));
    fillRoundRect(img, X(55), Y(2), X(62), Y(62), 2 * s, C(0.88f));
    const float nails[] = {5.5f, 5.5f, 58.5f, 5.5f, 5.5f, 58.5f, 58.5f, 58.5f};
    for (int i = 0; i < 4; i++) fillCircle(img, X(nails[2 * i]), Y(nails[2 * i + 1]), 1.6f * s, C(0.35f));
}

// ---- scenery ----

static float hillHeight(float u, const float *amp, const float *phase, const int *waves, int n) {
    float h = 0;
    for (int i = 0; i < n; i++) h += amp[i] * std::sin(2 * kPi * waves[i] * u + phase[i]);
    return h;
}

void paintScenery(Img &img, float horizon, unsigned seed, bool moon) {
    Rng rng(seed);
    // The top row is the game's clear colour, which fills the sky above the
    // tiles, so the tile's upper edge does not show; the sky brightens
    // quickly below it and warms towards the horizon.
    const Rgba top = rgb(0.23f, 0.16f, 0.24f), upper = rgb(0.26f, 0.17f, 0.28f), mid = rgb(0.29f, 0.18f, 0.31f),
               low = rgb(0.46f, 0.25f, 0.32f);
    for (int y = 0; y < img.h; y++) {
        float t = y / horizon;
        Rgba c = t < 0.06f  ? mix(top, upper, t / 0.06f)
                 : t < 0.5f ? mix(upper, mid, (t - 0.06f) / 0.44f)
                            : mix(mid, low, std::fmin(1.0f, (t - 0.5f) / 0.5f));
        for (int x = 0; x < img.w; x++) img.at(x, y) = c;
    }
    // Stars, thinning towards the horizon; drawn with wrap-around so the tile repeats.
    int stars = img.w * img.h / 900;
    for (int i = 0; i < stars; i++) {
        float x = rng.uniform() * img.w, y = rng.uniform() * horizon * 0.75f;
        float b = 0.25f + 0.75f * rng.uniform();
        b *= 1 - y / (horizon * 0.8f);
        b *= std::fmin(1.0f, y / (horizon * 0.08f));  // none at the very top: the tile's edge stays soft
        float r = 0.5f + 0.9f * rng.uniform() * rng.uniform();
        for (int k = -1; k <= 1; k++) fillCircle(img, x + k * img.w, y, r, rgba(1, 0.95f, 0.85f, b));
    }
    // A pale moon with a faint halo.
    if (moon) {
    float mx = img.w * 0.80f, my = horizon * 0.20f, mr = img.w * 0.026f;
    glow(img, mx, my, mr * 4, rgba(0.7f, 0.6f, 0.8f, 0.25f));
    fillCircle(img, mx, my, mr, rgb(0.93f, 0.90f, 0.82f));
    fillCircle(img, mx + mr * 0.35f, my - mr * 0.2f, mr * 0.22f, rgba(0.75f, 0.72f, 0.68f, 0.6f));
    fillCircle(img, mx - mr * 0.3f, my + mr * 0.35f, mr * 0.15f, rgba(0.75f, 0.72f, 0.68f, 0.6f));
    }
    // Two ranges of hills; every wave fits a whole number of times across.
    const int waves[] = {1, 2, 3, 5, 8, 13};
    const int wavesCount = 6;
    struct Range {
        float base, scale;
        Rgba colour;
    } ranges[] = {
        {0.70f, 0.16f, rgb(0.21f, 0.13f, 0.25f)},
        {0.86f, 0.10f, rgb(0.13f, 0.085f, 0.15f)},
    };
    for (const Range &range : ranges) {
        float amp[wavesCount], phase[wavesCount];
        for (int i = 0; i < wavesCount; i++) {
            amp[i] = range.scale * horizon * (0.5f / (1 + i)) * (0.5f + rng.uniform());
            phase[i] = rng.uniform() * 2 * kPi;
        }
        for (int x = 0; x < img.w; x++) {
            float u = (x + 0.5f) / img.w;
            float ridge = range.base * horizon - std::fabs(hillHeight(u, amp, phase, waves, wavesCount));
            for (int y = (int)ridge - 1; y < (int)horizon + 2 && y < img.h; y++) {
                if (y < 0) continue;
                float cov = std::fmin(1.0f, std::fmax(0.0f, y + 0.5f - ridge + 0.5f));
                // Haze: the range gets lighter towards its foot.
                float haze = (y - ridge) / (horizon - ridge + 1);
                blendPixel(img, x, y, mix(range.colour, shade(low, 0.6f), 0.25f * haze), cov);
            }
        }
    }
    // Below the water line the picture is covered by the game's water; keep it dark.
    for (int y = (int)horizon + 1; y < img.h; y++)
        for (int x = 0; x < img.w; x++) img.at(x, y) = rgb(0.118f, 0.078f, 0.114f);
}

// ---- files ----

static int save(const std::string &root, const char *name, const Img &img) {
    return writePicture(root + name, img);
}

// A colour picture and its mask from one transparent canvas.
static int saveWithMask(const std::string &root, const char *name, const char *maskName, Img img) {
    int bad = writeMask(root + maskName, img);
    bleedColour(img);
    return bad | writePicture(root + name, img);
}

static int genFont(const std::string &root, const Fonts &f) {
    // 16 x 16 cells of 16 x 16 pixels; the game draws a cell 10 units wide and
    // 15 high, so the glyphs are rendered 1.5 times wider than tall to look
    // right once squeezed.
    Img img(256, 256, rgb(0, 0, 0));
    for (unsigned code = 33; code < 127; code++) {
        int col = code % 16, row = code / 16;
        drawGlyphCell(img, f.monoBold, 21.0f, 13.5f, col * 16, row * 16, 16, 16, 11.7f, code);
    }
    return save(root, "graphics/fonts/console.png", img);
}

static int genConsoleBack(const std::string &root, const Fonts &f) {
    // 1024 x 512; the panel shows the upper three quarters (rows 0-383).
    Img img(1024, 512, rgb(0, 0, 0));
    for (int y = 0; y < 512; y++) {
        float t = std::fmin(1.0f, y / 384.0f);
        Rgba c = mix(rgb(0.04f, 0.04f, 0.10f), rgb(0.13f, 0.08f, 0.19f), t);
        if (y % 4 == 0) c = shade(c, 0.85f);
        for (int x = 0; x < 1024; x++) img.at(x, y) = c;
    }
    const char *mark = "TARNWICK";
    drawText(img, f.sansBold, 80, 1000 - textWidth(f.sansBold, 80, mark), 340, mark, rgba(0.6f, 0.5f, 0.9f, 0.08f));
    // The input line (panel y 300-315, rows 365-383) gets a lighter strip
    // under a thin rule; a gold edge closes the panel.
    for (int y = 364; y < 381; y++)
        for (int x = 0; x < 1024; x++) img.at(x, y) = rgb(0.16f, 0.10f, 0.23f);
    fillRect(img, 0, 362, 1024, 364, rgb(0.45f, 0.35f, 0.65f));
    fillRect(img, 0, 381, 1024, 512, rgb(0.95f, 0.65f, 0.18f));
    ditherImage(img);
    return save(root, "graphics/console/background.png", img);
}

static int genWorldBack(const std::string &root) {
    // 1024 x 1024. A tile shows rows 10 to 768 for world y 500 to -100, so
    // the water line y = 0 falls on row 1024 * (1 - (0.25 + 0.74 / 6)).
    Img img(1024, 1024, rgb(0, 0, 0));
    float horizon = 1024.0f * (1 - (0.25f + 0.74f / 6.0f));
    // No moon: the tile repeats every 800 units, and a wide window shows two
    // tiles at once, so a single landmark in the sky would appear twice.
    paintScenery(img, horizon, 7, false);
    ditherImage(img);
    return save(root, "graphics/game/world/back.png", img);
}

// A wall's beam, 128 x 32, repeating along its length: a violet steel
// girder (the menus' night colours) with a lit upper edge, a dark lower
// one, a web of diagonal braces and rivets, and a thin dark outline.
static int genGirder(const std::string &root) {
    Img img(128, 32, rgb(0, 0, 0));
    const Rgba body = rgb(0.42f, 0.34f, 0.52f), light = rgb(0.78f, 0.68f, 0.88f), dark = rgb(0.16f, 0.11f, 0.21f);
    for (int y = 0; y < 32; y++) {
        float t = y / 31.0f;  // 0 the upper edge (the picture's first row is drawn on the lit side)
        Rgba c = t < 0.22f ? mix(light, body, t / 0.22f) : t < 0.78f ? body : mix(body, dark, (t - 0.78f) / 0.22f);
        for (int x = 0; x < 128; x++) img.at(x, y) = c;
    }
    // The web between the flanges: braces that meet on the tile's edges, so it repeats.
    const Rgba web = rgb(0.30f, 0.23f, 0.38f);
    for (int k = 0; k < 2; k++) {
        float x0 = k * 64.0f;
        drawLine(img, x0, 8, x0 + 32, 24, 3, web);
        drawLine(img, x0 + 32, 24, x0 + 64, 8, 3, web);
    }
    fillRect(img, 0, 6, 128, 8, shade(body, 1.15f));
    fillRect(img, 0, 24, 128, 26, shade(body, 0.8f));
    for (int k = 0; k < 4; k++) {
        float x = 16 + 32.0f * k;
        fillCircle(img, x, 4, 1.6f, rgb(0.95f, 0.65f, 0.18f));
        fillCircle(img, x, 28, 1.6f, shade(rgb(0.95f, 0.65f, 0.18f), 0.6f));
    }
    fillRect(img, 0, 0, 128, 1, dark);
    fillRect(img, 0, 31, 128, 32, rgb(0.06f, 0.04f, 0.08f));
    ditherImage(img);
    return save(root, "graphics/game/world/girder.png", img);
}

// The land inside closed walls, 128 x 128, repeating both ways: dark
// violet rock with lighter and darker stones and a few gold grains.
static int genLand(const std::string &root) {
    Img img(128, 128, rgb(0.20f, 0.13f, 0.22f));
    Rng rng(11);
    for (int i = 0; i < 70; i++) {
        float x = rng.uniform() * 128, y = rng.uniform() * 128, r = 3 + 9 * rng.uniform();
        float k = 0.75f + 0.55f * rng.uniform();
        Rgba c = rgba(0.26f * k, 0.17f * k, 0.28f * k, 0.7f);
        for (int dx = -1; dx <= 1; dx++)
            for (int dy = -1; dy <= 1; dy++) fillEllipse(img, x + dx * 128, y + dy * 128, r, r * 0.7f, 0, c);
    }
    for (int i = 0; i < 40; i++) {
        float x = rng.uniform() * 128, y = rng.uniform() * 128;
        for (int dx = -1; dx <= 1; dx++)
            for (int dy = -1; dy <= 1; dy++)
                fillCircle(img, x + dx * 128, y + dy * 128, 0.9f, rgba(0.95f, 0.65f, 0.18f, 0.35f));
    }
    ditherImage(img);
    return save(root, "graphics/game/world/land.png", img);
}

static int genBalls(const std::string &root) {
    int bad = 0;
    Img mask(64, 64, rgba(0, 0, 0, 0));
    fillCircle(mask, 32, 32, 30.5f, rgb(1, 1, 1));
    bad |= writeMask(root + "graphics/game/balls/ball_.png", mask);
    for (int team = 0; team < teamColoursCount; team++) {
        Img img(64, 64, rgba(0, 0, 0, 0));
        paintBall(img, 32, 32, 1, team);
        bleedColour(img);
        std::string name = "graphics/game/balls/ball" + std::to_string(team) + ".png";
        bad |= writePicture(root + name, img);
    }
    return bad;
}

static int genWeapons(const std::string &root) {
    int bad = 0;
    struct One {
        const char *name, *mask;
        void (*paint)(Img &, float, float, float);
    } ones[] = {
        {"graphics/game/weapons/zooka.png", "graphics/game/weapons/zooka_.png", paintZooka},
        {"graphics/game/weapons/grenade.png", "graphics/game/weapons/grenade_.png", paintGrenade},
        {"graphics/game/weapons/dynamite.png", "graphics/game/weapons/dynamite_.png", paintDynamite},
        {"graphics/game/weapons/cluster.png", "graphics/game/weapons/cluster_.png", paintCluster},
        {"graphics/game/weapons/cluster2.png", "graphics/game/weapons/cluster2_.png", paintClusterFragment},
    };
    for (const One &o : ones) {
        Img img(64, 64, rgba(0, 0, 0, 0));
        o.paint(img, 32, 32, 1);
        bad |= saveWithMask(root, o.name, o.mask, img);
    }
    // Two animation frames side by side.
    Img ham(128, 64, rgba(0, 0, 0, 0)), bee(128, 64, rgba(0, 0, 0, 0));
    for (int frame = 0; frame < 2; frame++) {
        paintHamster(ham, 32 + 64 * frame, 32, 1, frame);
        paintBee(bee, 32 + 64 * frame, 32, 1, frame);
    }
    bad |= saveWithMask(root, "graphics/game/weapons/hamster.png", "graphics/game/weapons/hamster_.png", ham);
    bad |= saveWithMask(root, "graphics/game/weapons/killerbee.png", "graphics/game/weapons/killerbee_.png", bee);
    Img box(64, 64, rgba(0, 0, 0, 0));
    paintCrate(box, 32, 32, 1, false);
    bad |= saveWithMask(root, "graphics/game/box.png", "graphics/game/box_.png", box);
    return bad;
}

static int genArrowAndCursor(const std::string &root) {
    // Brightness is opacity: white figures with a grey rim on black.
    Img arrow(64, 64, rgb(0, 0, 0));
    float outer[] = {21, 2, 43, 2, 43, 30, 56, 30, 32, 62, 8, 30, 21, 30};
    float inner[] = {24.5f, 5, 39.5f, 5, 39.5f, 33, 50, 33, 32, 57, 14, 33, 24.5f, 33};
    fillPolygon(arrow, outer, 7, rgb(0.5f, 0.5f, 0.5f));
    fillPolygon(arrow, inner, 7, rgb(1, 1, 1));
    int bad = save(root, "graphics/game/arrow.png", arrow);
    // The pointer's tip is the picture's top-left corner.
    Img cursor(32, 32, rgb(0, 0, 0));
    float po[] = {0.5f, 0.5f, 0.5f, 27, 7.5f, 21, 12.5f, 31.5f, 18, 29, 13, 19, 22.5f, 19};
    float pi[] = {2.5f, 5, 2.5f, 22.5f, 7.8f, 17.8f, 13.4f, 28.6f, 15.4f, 27.6f, 10.2f, 17, 17.5f, 17};
    fillPolygon(cursor, po, 7, rgb(0.45f, 0.45f, 0.45f));
    fillPolygon(cursor, pi, 7, rgb(1, 1, 1));
    bad |= save(root, "graphics/ui/cursor.png", cursor);
    return bad;
}

static void keycap(Img &img, float x0, float y0, float x1, float y1, Rgba light, Rgba dark) {
    float r = (y1 - y0) * 0.16f;
    fillRoundRect(img, x0, y0, x1, y1, r, shade(dark, 0.55f));
    fillRoundRectV(img, x0 + 2, y0 + 2, x1 - 2, y1 - 2, r * 0.8f, light, dark);
    fillRoundRectV(img, x0 + (y1 - y0) * 0.12f, y0 + (y1 - y0) * 0.08f, x1 - (y1 - y0) * 0.12f,
                   y1 - (y1 - y0) * 0.2f, r * 0.7f, mix(light, rgb(1, 1, 1), 0.3f), light);
}

static int genKeys(const std::string &root, const Fonts &f) {
    int bad = 0;
    const char *names[] = {"graphics/game/up.png", "graphics/game/right.png", "graphics/game/down.png",
                           "graphics/game/left.png"};
    for (int dir = 0; dir < 4; dir++) {
        Img img(64, 64, rgb(0.06f, 0.05f, 0.08f));
        keycap(img, 2, 2, 62, 62, rgb(0.90f, 0.90f, 0.92f), rgb(0.55f, 0.55f, 0.60f));
        // An arrow pointing up, turned a quarter for each direction.
        const float up[] = {0, -17, 14, 0, 5, 0, 5, 14, -5, 14, -5, 0, -14, 0};
        float pts[14];
        float a = dir * kPi / 2, ca = std::cos(a), sa = std::sin(a);
        for (int i = 0; i < 7; i++) {
            pts[2 * i] = 32 + up[2 * i] * ca - up[2 * i + 1] * sa;
            pts[2 * i + 1] = 29 + up[2 * i] * sa + up[2 * i + 1] * ca;
        }
        fillPolygon(img, pts, 7, rgb(0.12f, 0.12f, 0.16f));
        bad |= save(root, names[dir], img);
    }
    // Upper half: the rope key; lower half: the fire key.
    Img rs(128, 128, rgb(0.06f, 0.05f, 0.08f));
    keycap(rs, 3, 3, 125, 61, rgb(0.98f, 0.90f, 0.40f), rgb(0.70f, 0.55f, 0.10f));
    keycap(rs, 3, 67, 125, 125, rgb(1.0f, 0.45f, 0.35f), rgb(0.70f, 0.12f, 0.08f));
    drawTextCentred(rs, f.sansBold, 30, 64, 42, "ROPE", rgb(0.25f, 0.18f, 0.05f));
    drawTextCentred(rs, f.sansBold, 30, 64, 106, "FIRE", rgb(1, 1, 0.92f));
    bad |= save(root, "graphics/game/ropeshoot.png", rs);
    return bad;
}

static void labelPanel(Img &img, Rgba accent) {
    fillRect(img, 0, 0, img.w, img.h, rgb(0.05f, 0.04f, 0.07f));
    fillRoundRectV(img, 2, 2, img.w - 2, img.h - 2, 12, rgb(0.22f, 0.18f, 0.30f), rgb(0.09f, 0.07f, 0.13f));
    strokeRoundRect(img, 4, 4, img.w - 4, img.h - 4, 11, 4, accent);
}

// The weapon icons carry no caption: on screen the icon is 50 units square,
// too small for readable letters, so the game writes the weapon's name
// beside it.
static int genLabels(const std::string &root) {
    struct Label {
        const char *file;
        Rgba accent;
    } labels[] = {
        {"graphics/game/zooka.png", rgb(0.65f, 0.75f, 0.35f)},
        {"graphics/game/grenade.png", rgb(0.35f, 0.75f, 0.30f)},
        {"graphics/game/dynamite.png", rgb(0.95f, 0.30f, 0.20f)},
        {"graphics/game/cluster.png", rgb(1.0f, 0.55f, 0.15f)},
        {"graphics/game/hamsters.png", rgb(0.90f, 0.62f, 0.30f)},
        {"graphics/game/killerbee.png", rgb(1.0f, 0.82f, 0.10f)},
    };
    int bad = 0;
    for (int i = 0; i < 6; i++) {
        Img img(128, 128, rgb(0, 0, 0));
        labelPanel(img, labels[i].accent);
        switch (i) {
        case 0: paintZooka(img, 66, 64, 1.75f); break;
        case 1: paintGrenade(img, 64, 62, 1.7f); break;
        case 2: paintDynamite(img, 64, 58, 1.6f); break;
        case 3:
            paintCluster(img, 58, 64, 1.4f);
            paintClusterFragment(img, 98, 46, 0.8f);
            paintClusterFragment(img, 90, 86, 0.7f);
            break;
        case 4:
            paintHamster(img, 82, 62, 1.25f, 1);
            paintHamster(img, 40, 70, 0.9f, 0);
            break;
        case 5: paintBee(img, 64, 64, 1.8f, 0); break;
        }
        bad |= save(root, labels[i].file, img);
    }
    return bad;
}

static int genLag(const std::string &root) {
    // The wait sign: an hourglass in the upper part; the game writes WAIT
    // under it in letters large enough to read.
    Img img(128, 128, rgb(0, 0, 0));
    labelPanel(img, rgb(0.95f, 0.25f, 0.20f));
    Rgba frame = rgb(0.55f, 0.35f, 0.15f), glass = rgba(0.8f, 0.9f, 1.0f, 0.35f), sand = rgb(1.0f, 0.80f, 0.25f);
    float g[] = {48, 14, 80, 14, 66, 38, 80, 62, 48, 62, 62, 38};
    fillPolygon(img, g, 6, glass);
    float top[] = {53, 20, 75, 20, 64, 34};
    fillPolygon(img, top, 3, sand);
    float bottom[] = {64, 46, 76, 58, 52, 58};
    fillPolygon(img, bottom, 3, sand);
    drawLine(img, 64, 34, 64, 56, 2, sand);
    fillRoundRect(img, 44, 9, 84, 15, 3, frame);
    fillRoundRect(img, 44, 61, 84, 67, 3, frame);
    return save(root, "graphics/game/lag.png", img);
}

int genPictures(const std::string &root, const Fonts &fonts) {
    int bad = 0;
    bad |= genFont(root, fonts);
    bad |= genConsoleBack(root, fonts);
    bad |= genWorldBack(root);
    bad |= genGirder(root);
    bad |= genLand(root);
    bad |= genBalls(root);
    bad |= genWeapons(root);
    bad |= genArrowAndCursor(root);
    bad |= genKeys(root, fonts);
    bad |= genLabels(root);
    bad |= genLag(root);
    return bad;
}
