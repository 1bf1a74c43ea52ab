// The colour measure behind cl_palette: CIEDE2000 against Sharma, Wu and
// Dalal's published pairs, the dichromat simulation, and the palettes'
// smallest team-to-team differences.
#include <gtest/gtest.h>

#include "console/commands.h"
#include "render/palette.h"
#include "render/readable.h"

TEST(PaletteDeltaE2000, SharmasTestPairs) {
    struct Case {
        double a[3], b[3], want;
    } cases[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 3.1571, -77.2803}, {50, 0, -82.7485}, 2.8615},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, -1.3802, -84.2814}, {50, 0, -82.7485}, 1.0},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{50, 2.5, 0}, {50, 3.2592, 0.3350}, 1.0},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{22.7233, 20.0904, -46.694}, {23.0331, 14.973, -42.5619}, 2.0373},
        {{2.0776, 0.0795, -1.135}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(palette_deltaE2000(c.a, c.b), c.want, 1e-4) << c.want;
        EXPECT_NEAR(palette_deltaE2000(c.b, c.a), c.want, 1e-4) << "symmetric";
    }
}

TEST(PaletteSimulation, DichromatsLoseTheirAxis) {
    double lab[3];
    palette_lab(PaletteRgb{1, 1, 1}, lab);
    EXPECT_NEAR(lab[0], 100, 0.01);
    EXPECT_NEAR(lab[1], 0, 0.01);
    // Grey stays grey for every vision; pure red and green fall close
    // together for the red-green kinds and stay apart for tritanopia.
    for (int v = 0; v < PALETTE_VISIONS; v++) {
        PaletteRgb g = palette_simulate(PaletteRgb{0.5f, 0.5f, 0.5f}, (PaletteVision)v);
        EXPECT_NEAR(g.r, 0.5f, 0.01f) << v;
        EXPECT_NEAR(g.b, 0.5f, 0.01f) << v;
    }
    auto diff = [](PaletteRgb x, PaletteRgb y, PaletteVision v) {
        double a[3], b[3];
        palette_lab(palette_simulate(x, v), a);
        palette_lab(palette_simulate(y, v), b);
        return palette_deltaE2000(a, b);
    };
    PaletteRgb green{0, 0.6f, 0}, olive{0.6f, 0.5f, 0};
    EXPECT_GT(diff(green, olive, PALETTE_NORMAL), 20);
    EXPECT_LT(diff(green, olive, PALETTE_DEUTERANOPIA), diff(green, olive, PALETTE_NORMAL) / 2);
}

TEST(PaletteTeams, TheSafePaletteKeepsEveryPairTwentyApart) {
    for (int v = 0; v < PALETTE_VISIONS; v++) {
        EXPECT_GE(palette_smallestDifference(1, (PaletteVision)v, nullptr, nullptr), 20.0) << v;
    }
    // The classic six: green and yellow all but meet for a protanope.
    int i = -1, j = -1;
    EXPECT_LT(palette_smallestDifference(0, PALETTE_PROTANOPIA, &i, &j), 10.0);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(j, 3);
    // cl_palette picks the palette every team colour comes from; text shades
    // stay readable (7:1 on black) in both.
    int saved = commands_cl_palette;
    for (int p = 0; p < PALETTE_COUNT; p++) {
        commands_cl_palette = p;
        EXPECT_EQ(palette_current(), p);
        for (int s = 0; s < PALETTE_TEAMS; s++)
            EXPECT_GE(render_contrast(render_teamText(s), RenderRgb{0, 0, 0}), 7.0f) << p << "/" << s;
    }
    commands_cl_palette = 7;
    EXPECT_EQ(palette_current(), 0);
    commands_cl_palette = saved;
}
