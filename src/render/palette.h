// The team colours on screen and how far apart they stay for players with
// a colour-vision deficiency: two palettes (cl_palette 0 the classic six,
// 1 one built from Okabe and Ito's colour-blind-safe set), dichromat
// simulation (Machado, Oliveira and Fernandes 2009, severity 1) and the
// CIEDE2000 colour difference.
#pragma once

struct PaletteRgb {
    float r, g, b;  // sRGB 0..1
};

enum PaletteVision { PALETTE_NORMAL, PALETTE_PROTANOPIA, PALETTE_DEUTERANOPIA, PALETTE_TRITANOPIA, PALETTE_VISIONS };

#define PALETTE_COUNT 2
#define PALETTE_TEAMS 6

// Team slot 0..5 (red, blue, green, yellow, magenta, cyan: the server's
// names) in palette 0 or 1.
PaletteRgb palette_team(int palette, int slot);
// The shape that tells team slot 0..5 apart without colour (UTF-8: a
// disc, a square, a triangle, a diamond, a cross and a star), drawn on the
// balls with the colour-blind-safe palette.
const char *palette_mark(int slot);
// The palette the player chose (cl_palette), brought into range.
int palette_current();

// What a dichromat of that kind sees of c.
PaletteRgb palette_simulate(PaletteRgb c, PaletteVision v);
// CIE L*a*b* (D65) of an sRGB colour.
void palette_lab(PaletteRgb c, double lab[3]);
// CIEDE2000 difference of two L*a*b* colours.
double palette_deltaE2000(const double a[3], const double b[3]);
// Smallest CIEDE2000 difference between any two team colours of palette
// as vision v sees them; the pair goes to *i, *j when not null.
double palette_smallestDifference(int palette, PaletteVision v, int *i, int *j);
