// Prints, for each team palette, the smallest CIEDE2000 difference between
// any two team colours as normal vision and the three dichromacies see
// them (Machado et al. 2009, severity 1), and the pair it falls on.
//   palette_check          the table; exit status 1 when the colour-blind-safe
//                          palette has a pair under 20
#include <cstdio>

#include "render/palette.h"

int main() {
    static const char *const visions[PALETTE_VISIONS] = {"normal", "protanopia", "deuteranopia", "tritanopia"};
    static const char *const palettes[PALETTE_COUNT] = {"classic (cl_palette 0)", "Okabe-Ito (cl_palette 1)"};
    static const char *const teams[PALETTE_TEAMS] = {"red", "blue", "green", "yellow", "magenta", "cyan"};
    int bad = 0;
    std::printf("%-26s %-13s %8s  %s\n", "palette", "vision", "min dE00", "closest pair");
    for (int p = 0; p < PALETTE_COUNT; p++)
        for (int v = 0; v < PALETTE_VISIONS; v++) {
            int i = 0, j = 0;
            double d = palette_smallestDifference(p, (PaletteVision)v, &i, &j);
            std::printf("%-26s %-13s %8.1f  %s/%s\n", palettes[p], visions[v], d, teams[i], teams[j]);
            if (p == 1 && d < 20) bad = 1;
        }
    return bad;
}
