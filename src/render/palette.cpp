// Team palettes and their measure. The classic palette is the one the game
// always had (pure primaries and secondaries): green/yellow falls together
// for dichromats. The second keeps the hues of Okabe and Ito's colours for
// the same team names (vermillion, blue, bluish green, yellow, reddish
// purple, sky blue) but moves each one's lightness towards white or black:
// their own six come as close as 12 CIEDE2000 units under tritanopia,
// these stay 20 apart for every kind of vision (palette_check prints it).
#include "render/palette.h"

#include <cmath>

#include "console/commands.h"

namespace {
// Rows are palettes and columns are team slots, as sRGB fractions of 1. A row left out when
// PALETTE_COUNT grows would be zero-filled, so that all its teams turn black.
const PaletteRgb palettes[PALETTE_COUNT][PALETTE_TEAMS] = {
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}},
    {{237 / 255.0f, 184 / 255.0f, 143 / 255.0f},
     {13 / 255.0f, 121 / 255.0f, 182 / 255.0f},
     {241 / 255.0f, 250 / 255.0f, 247 / 255.0f},
     {140 / 255.0f, 133 / 255.0f, 38 / 255.0f},
     {111 / 255.0f, 66 / 255.0f, 91 / 255.0f},
     {121 / 255.0f, 196 / 255.0f, 238 / 255.0f}},
};

// Machado et al. 2009, severity 1.0, applied to linear RGB.
const double machado[PALETTE_VISIONS][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}},
    {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}},
    {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}},
};

// Undoes the sRGB curve, straight near black and a power above it. The matrices and the luminance
// sums hold only for linear light: 0.5 on screen is about 0.214 here.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double toSrgb(double c) {
    // A simulated colour can leave the displayable range: pure red under protanopia gets a blue of
    // -0.003882, which becomes 0.
    c = c < 0 ? 0 : c > 1 ? 1 : c;
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}
const double kPi = 3.14159265358979323846;
double deg(double r) { return r * 180.0 / kPi; }
double rad(double d) { return d * kPi / 180.0; }
}  // namespace

PaletteRgb palette_team(int palette, int slot) {
    if (palette < 0 || palette >= PALETTE_COUNT) palette = 0;
    if (slot < 0 || slot >= PALETTE_TEAMS) return PaletteRgb{1, 1, 1};
    return palettes[palette][slot];
}

const char *palette_mark(int slot) {
    // The marks live in static storage, so the returned pointer stays valid and must not be freed.
    static const char *const marks[PALETTE_TEAMS] = {"\xe2\x97\x8f", "\xe2\x96\xa0", "\xe2\x96\xb2",
                                                     "\xe2\x97\x86", "\xe2\x9c\x9a", "\xe2\x98\x85"};
    return slot >= 0 && slot < PALETTE_TEAMS ? marks[slot] : "";
}

int palette_current() {
    return commands_cl_palette >= 0 && commands_cl_palette < PALETTE_COUNT ? commands_cl_palette : 0;
}

PaletteRgb palette_simulate(PaletteRgb c, PaletteVision v) {
    // PALETTE_VISIONS is the count, not a vision, so it too falls back to normal sight.
    if (v < 0 || v >= PALETTE_VISIONS) v = PALETTE_NORMAL;
    double l[3] = {toLinear(c.r), toLinear(c.g), toLinear(c.b)}, o[3];
    for (int i = 0; i < 3; i++) o[i] = machado[v][i][0] * l[0] + machado[v][i][1] * l[1] + machado[v][i][2] * l[2];
    return PaletteRgb{(float)toSrgb(o[0]), (float)toSrgb(o[1]), (float)toSrgb(o[2])};
}

void palette_lab(PaletteRgb c, double lab[3]) {
    double r = toLinear(c.r), g = toLinear(c.g), b = toLinear(c.b);
    // Each sum is divided by the D65 white point, so white gives x = y = z = 1 and ends as L = 100
    // with a and b at 0.
    double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / 1.0;
    double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    // The straight piece meets the cube root at 216/24389 and avoids its endless slope at 0. Black
    // gives 16/116, which makes L exactly 0.
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    double fx = f(x), fy = f(y), fz = f(z);
    lab[0] = 116 * fy - 16;
    lab[1] = 500 * (fx - fy);
    lab[2] = 200 * (fy - fz);
}

// Sharma, Wu and Dalal's formulation (2005), kL = kC = kH = 1.
double palette_deltaE2000(const double p[3], const double q[3]) {
    double L1 = p[0], a1 = p[1], b1 = p[2], L2 = q[0], a2 = q[1], b2 = q[2];
    double C1 = std::hypot(a1, b1), C2 = std::hypot(a2, b2), Cm = (C1 + C2) / 2;
    // G runs from 0.5 for greys down towards 0 for strong colours, so only the a axis of
    // near-greys is stretched, by up to half.
    double Cm7 = std::pow(Cm, 7), G = 0.5 * (1 - std::sqrt(Cm7 / (Cm7 + std::pow(25.0, 7))));
    double a1p = (1 + G) * a1, a2p = (1 + G) * a2;
    double C1p = std::hypot(a1p, b1), C2p = std::hypot(a2p, b2);
    auto hue = [](double b, double a) {
        if (a == 0 && b == 0) return 0.0;
        double h = deg(std::atan2(b, a));
        return h < 0 ? h + 360 : h;
    };
    double h1p = hue(b1, a1p), h2p = hue(b2, a2p);
    double dLp = L2 - L1, dCp = C2p - C1p, dhp = 0;
    // A grey has no hue, so its hue difference stays 0. Otherwise the shorter way round counts:
    // from 350 to 10 degrees gives -340, corrected to 20.
    if (C1p * C2p != 0) {
        dhp = h2p - h1p;
        if (dhp > 180) dhp -= 360;
        else if (dhp < -180) dhp += 360;
    }
    // Turns the angle into a distance that grows with both chromas, so it can be combined with the
    // lightness and chroma differences.
    double dHp = 2 * std::sqrt(C1p * C2p) * std::sin(rad(dhp / 2));
    double Lpm = (L1 + L2) / 2, Cpm = (C1p + C2p) / 2, hpm = h1p + h2p;
    // The mean must also lie on the shorter arc: 350 and 10 average to 0, not 180. With a grey,
    // whose hue is 0, the plain sum is the other colour's hue.
    if (C1p * C2p != 0) {
        if (std::fabs(h1p - h2p) <= 180) hpm = (h1p + h2p) / 2;
        else if (h1p + h2p < 360) hpm = (h1p + h2p + 360) / 2;
        else hpm = (h1p + h2p - 360) / 2;
    }
    double T = 1 - 0.17 * std::cos(rad(hpm - 30)) + 0.24 * std::cos(rad(2 * hpm)) + 0.32 * std::cos(rad(3 * hpm + 6)) -
               0.20 * std::cos(rad(4 * hpm - 63));
    // A bell around hue 275, the blues, where Rt links chroma and hue differences; elsewhere it
    // fades to nearly nothing.
    double dTheta = 30 * std::exp(-((hpm - 275) / 25) * ((hpm - 275) / 25));
    double Cpm7 = std::pow(Cpm, 7), Rc = 2 * std::sqrt(Cpm7 / (Cpm7 + std::pow(25.0, 7)));
    // Sl is 1 at mean lightness 50 and about 1.75 at 100, so an equal lightness step counts for
    // less near white or black.
    double Sl = 1 + 0.015 * (Lpm - 50) * (Lpm - 50) / std::sqrt(20 + (Lpm - 50) * (Lpm - 50));
    double Sc = 1 + 0.045 * Cpm, Sh = 1 + 0.015 * Cpm * T, Rt = -std::sin(rad(2 * dTheta)) * Rc;
    double l = dLp / Sl, c = dCp / Sc, h = dHp / Sh;
    return std::sqrt(l * l + c * c + h * h + Rt * c * h);
}

double palette_smallestDifference(int palette, PaletteVision v, int *pi, int *pj) {
    double best = 1e9;
    double lab[PALETTE_TEAMS][3];
    // Simulation comes before the Lab conversion, so distances are between the colours as seen;
    // each team is converted once for all its pairs.
    for (int s = 0; s < PALETTE_TEAMS; s++) palette_lab(palette_simulate(palette_team(palette, s), v), lab[s]);
    for (int i = 0; i < PALETTE_TEAMS; i++)
        for (int j = i + 1; j < PALETTE_TEAMS; j++) {
            double d = palette_deltaE2000(lab[i], lab[j]);
            // The strict comparison keeps the first of equal pairs, and the reported i is below j.
            if (d < best) {
                best = d;
                if (pi) *pi = i;
                if (pj) *pj = j;
            }
        }
    return best;
}
