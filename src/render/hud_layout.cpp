// Pure arithmetic of the game screen's labels, banner, finish arrow, zoom
// and camera framing (see hud_layout.h).
#include "render/hud_layout.h"

#include <cmath>
#include <cstring>

#include "base/i18n.h"
#include "game/misc.h"

// Works out positions, texts and scales for the game screen from its arguments; it draws nothing
// and keeps no state between calls. hud_layoutLabels places labels one after another and tests
// each against those already placed, while hud_labelsOverlap is the same test without a gap, in
// which boxes that merely touch do not overlap. hud_teamName strips colour codes and falls back to
// the slot's colour when a name is empty or shared, and hud_banner builds its line on that name.
// The arrow, zoom and camera arithmetic stands apart from the labels, save for the shared clampf.
int hud_labelsOverlap(const HudLabel &a, const HudLabel &b) {
    return a.left < b.left + b.w && b.left < a.left + a.w && a.bottom < b.bottom + b.h && b.bottom < a.bottom + a.h;
}

// The overlap test with a gap kept free between the boxes. The comparisons are strict, so a label
// moved up to exactly the gap above another no longer clashes with it.
static int clashes(const HudLabel &a, const HudLabel &b, float gap) {
    return a.left < b.left + b.w + gap && b.left < a.left + a.w + gap && a.bottom < b.bottom + b.h + gap &&
           b.bottom < a.bottom + a.h + gap;
}

static float clampf(float v, float lo, float hi) {
    if (hi < lo) return lo;  // a label wider than the view keeps to its left edge
    return v < lo ? lo : v > hi ? hi : v;
}

static int clashesBox(const HudLabel &a, const HudBox &b, float gap) {
    return a.left < b.right + gap && b.left < a.left + a.w + gap && a.bottom < b.top + gap &&
           b.bottom < a.bottom + a.h + gap;
}

int hud_labelOverOtherTeam(const HudLabel &l, const HudBox &ball) {
    if (l.team < 0 || ball.team < 0 || ball.team == l.team) return 0;
    float mid = l.left + l.w / 2;
    if (mid < ball.left || mid > ball.right) return 0;
    // Below the label, and near enough to be read as its ball.
    return ball.top <= l.bottom + 0.01f && l.bottom - ball.top < 2 * l.h + 20;
}

// Whether the segment (x0, y0)-(x1, y1) passes through the box's inside.
static int segmentCrosses(float x0, float y0, float x1, float y1, const HudBox &b) {
    float t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {x0 - b.left, b.right - x0, y0 - b.bottom, b.top - y0};
    for (int i = 0; i < 4; i++) {
        if (p[i] == 0) {
            if (q[i] <= 0) return 0;
            continue;
        }
        float t = q[i] / p[i];
        if (p[i] < 0) {
            if (t > t0) t0 = t;
        } else if (t < t1) {
            t1 = t;
        }
        if (t0 >= t1) return 0;
    }
    return 1;
}

void hud_labelLeader(const HudLabel &l, float *x, float *y) {
    *x = l.x < l.left ? l.left : l.x > l.left + l.w ? l.left + l.w : l.x;
    *y = l.y < l.bottom ? l.bottom : l.y > l.bottom + l.h ? l.bottom + l.h : l.y;
}

namespace {

// One label's search for a free place among those placed before it.
struct Placer {
    const HudLabel *placed[GAME_PLAYERS * GAME_BALLS + GAME_WEAPONS * 2];
    int placedCount = 0;
    const HudBox *boxes = nullptr;
    int boxCount = 0;
    float viewLeft, viewBottom, viewRight, viewTop, gap;

    // 0 free; 1 only over another team's ball; 2 covers something or leaves the view.
    int trouble(const HudLabel &l) const {
        const float edge = 2;
        if (l.left < viewLeft + edge - 0.01f || l.left + l.w > viewRight - edge + 0.01f ||
            l.bottom < viewBottom + edge - 0.01f || l.bottom + l.h > viewTop - edge + 0.01f)
            return 2;
        for (int m = 0; m < placedCount; m++)
            if (clashes(l, *placed[m], gap)) return 2;
        int over = 0;
        // The line that would lead from the ball to the label passes no
        // other team's ball.
        float px, py;
        hud_labelLeader(l, &px, &py);
        for (int m = 0; m < boxCount; m++) {
            const HudBox &b = boxes[m];
            if (clashesBox(l, b, gap)) return 2;
            over |= hud_labelOverOtherTeam(l, b);
            if (l.team >= 0 && b.team >= 0 && b.team != l.team) {
                HudBox inner{b.left + 2, b.bottom + 2, b.right - 2, b.top - 2};
                over |= segmentCrosses(l.x, l.y, px, py, inner);
            }
        }
        return over;
    }
};

}  // namespace

void hud_layoutLabels(HudLabel *labels, int n, float viewLeft, float viewBottom, float viewRight, float viewTop,
                      float gap, const HudBox *keepClear, int keepClearCount) {
    if (n <= 0) return;
    const int maxN = GAME_PLAYERS * GAME_BALLS + GAME_WEAPONS * 2;
    if (n > maxN) n = maxN;
    // The active ball's label first, then from the lowest ball up, so
    // stacks grow upwards from the ground.
    int order[maxN];
    for (int i = 0; i < n; i++) order[i] = i;
    auto before = [&](int a, int b) {
        if (labels[a].active != labels[b].active) return labels[a].active > labels[b].active;
        if (labels[a].y != labels[b].y) return labels[a].y < labels[b].y;
        if (labels[a].x != labels[b].x) return labels[a].x < labels[b].x;
        return a < b;
    };
    for (int i = 1; i < n; i++)
        for (int j = i; j > 0 && before(order[j], order[j - 1]); j--) {
            int t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    const float edge = 2;
    Placer P;
    P.boxes = keepClear;
    P.boxCount = keepClear ? keepClearCount : 0;
    P.viewLeft = viewLeft;
    P.viewBottom = viewBottom;
    P.viewRight = viewRight;
    P.viewTop = viewTop;
    P.gap = gap;
    for (int k = 0; k < n; k++) {
        HudLabel &l = labels[order[k]];
        float natLeft = clampf(l.x - l.w / 2, viewLeft + edge, viewRight - edge - l.w);
        float natBottom = l.y + 20;
        float below = l.y - 20 - l.h;
        // Two rows at most above the ball (a ball's height more to go past
        // one in the way), as many below.
        float maxUp = l.h + gap + 20;
        // The rows to try: right above, above what is in the way, the
        // second row; the same below; beside the ball at its height.
        float rows[2 * (maxN + 16) + 8];
        int rowCount = 0;
        rows[rowCount++] = natBottom;
        rows[rowCount++] = natBottom + l.h + gap;
        rows[rowCount++] = below;
        rows[rowCount++] = below - l.h - gap;
        rows[rowCount++] = l.y - l.h / 2;
        // Edges of what stands near: the places right past it.
        float lefts[2 * (maxN + 16) + 8];
        int leftCount = 0;
        lefts[leftCount++] = natLeft;
        lefts[leftCount++] = l.x + 14;           // beside the ball, right
        lefts[leftCount++] = l.x - 14 - l.w;     // and left
        auto near = [&](float left, float bottom, float right, float top) {
            return right > l.x - 2 * l.w && left < l.x + 2 * l.w && top > below - l.h - maxUp &&
                   bottom < natBottom + l.h + maxUp;
        };
        auto edges = [&](float left, float bottom, float right, float top) {
            if (!near(left, bottom, right, top)) return;
            if (rowCount + 2 <= (int)(sizeof rows / sizeof rows[0])) {
                rows[rowCount++] = top + gap;
                rows[rowCount++] = bottom - gap - l.h;
            }
            if (leftCount + 2 <= (int)(sizeof lefts / sizeof lefts[0])) {
                lefts[leftCount++] = right + gap;
                lefts[leftCount++] = left - gap - l.w;
            }
        };
        for (int m = 0; m < P.placedCount; m++) {
            const HudLabel &o = *P.placed[m];
            edges(o.left, o.bottom, o.left + o.w, o.bottom + o.h);
        }
        for (int m = 0; m < P.boxCount; m++) edges(keepClear[m].left, keepClear[m].bottom, keepClear[m].right, keepClear[m].top);
        // The best place by how far it strays. Sideways within half the
        // label costs little (it still stands over its ball), past that
        // steeply; up a row costs little; beside or below the ball costs
        // after the label's width (a wide label there reaches far).
        float bestCost = 0, bestLeft = natLeft, bestBottom = natBottom;
        int bestTrouble = 3;
        for (int r = 0; r < rowCount; r++) {
            float bottom = rows[r];
            float up = bottom - natBottom, down = below - bottom;
            int side = bottom < natBottom - 0.01f && bottom > below + 0.01f;
            int isUp = up >= -0.01f && up <= maxUp + 0.01f, isDown = down >= -0.01f && down <= maxUp + 0.01f;
            if (!side && !isUp && !isDown) continue;
            for (int c = 0; c < leftCount; c++) {
                float left = clampf(lefts[c], viewLeft + edge, viewRight - edge - l.w);
                float dx = std::fabs(left + l.w / 2 - l.x);
                if (dx > l.w + 14) continue;
                float cost;
                if (side) {
                    // Beside the ball only where it leaves the ball's own box.
                    if (left < l.x + 12 && left + l.w > l.x - 12) continue;
                    cost = 1.8f * l.w;
                } else {
                    cost = dx <= l.w / 2 ? 2 * dx : l.w + 8 * (dx - l.w / 2);
                    cost += isUp ? 0.5f * (up > 0 ? up : 0) : 2.2f * l.w + 3 * (down > 0 ? down : 0);
                }
                if (bestTrouble == 0 && cost >= bestCost) continue;
                HudLabel t = l;
                t.left = left;
                t.bottom = bottom;
                int tr = P.trouble(t);
                if (tr < bestTrouble || (tr == bestTrouble && cost < bestCost)) {
                    bestTrouble = tr;
                    bestCost = cost;
                    bestLeft = left;
                    bestBottom = bottom;
                }
            }
        }
        if (bestTrouble < 2) {
            l.left = bestLeft;
            l.bottom = bestBottom;
        } else {
            // No free room anywhere near: keep it on screen above the ball.
            l.left = natLeft;
            l.bottom = clampf(natBottom, viewBottom + edge, viewTop - edge - l.h);
        }
        l.moved = std::fabs(l.left - natLeft) > 0.01f || std::fabs(l.bottom - natBottom) > 0.01f;
        P.placed[P.placedCount++] = &l;
    }
}

// Removes '^' with a digit from 0 to 7 and keeps other carets: "^1Ann^9" becomes "Ann^9". Null
// gives an empty text, and stopping at 80 leaves room for the end mark.
char *hud_stripCodes(char (&out)[81], const char *text) {
    int n = 0;
    for (int i = 0; text && text[i] && n < 80;) {
        if (text[i] == '^' && text[i + 1] >= '0' && text[i + 1] <= '7') {
            i += 2;
            continue;
        }
        out[n++] = text[i++];
    }
    out[n] = 0;
    return out;
}

static const char *const colourWords[GAME_PLAYERS] = {N_("Red"),    N_("Blue"),    N_("Green"),
                                                       N_("Yellow"), N_("Magenta"), N_("Cyan")};
// The same inside a sentence ("red #2").
static const char *const colourWordsLower[GAME_PLAYERS] = {N_("red"),    N_("blue"),    N_("green"),
                                                            N_("yellow"), N_("magenta"), N_("cyan")};

// Whether the team goes by its colour: no name, or the name of another team too.
static int namedByColour(const Player players[GAME_PLAYERS], int slot, char (&mine)[81]) {
    char other[81];
    hud_stripCodes(mine, players[slot].name);
    int shared = mine[0] == 0;
    for (int p = 0; p < GAME_PLAYERS && !shared; p++) {
        if (p == slot || !players[p].used || !players[p].inGame) continue;
        if (std::strcmp(hud_stripCodes(other, players[p].name), mine) == 0) shared = 1;
    }
    return shared;
}

char *hud_teamName(char (&out)[81], const Player players[GAME_PLAYERS], int slot) {
    out[0] = 0;
    if (slot < 0 || slot >= GAME_PLAYERS) return out;
    char mine[81];
    if (namedByColour(players, slot, mine))
        misc_format(out, tr("%s team"), tr(colourWords[slot]));
    else
        misc_copy(out, mine);
    return out;
}

char *hud_errorWords(char (&out)[81], const char *reason) {
    struct Words {
        const char *said, *shown;
        int prefix;  // the said text starts the reason (a name or an address follows)
    };
    // The server's texts are the protocol's and stay as they are on the
    // wire; these are the client's words for them.
    static const Words table[] = {
        {"Password requied", N_("This server needs a password."), 0},
        {"Wrong password", N_("The password is wrong."), 0},
        {"Name too long", N_("Your name is too long."), 0},
        {"Wrong md5", N_("Your copy of this map differs from the server's."), 1},
        {"Server full", N_("This server is full."), 1},
        {"Protocol incompatibility", N_("This server runs another version of the game."), 0},
        {"Protocol incompability.", N_("This server speaks another version of the game."), 0},
        {"The host left the game.", N_("The host has left: the game is over."), 0},
        {"Game has ended", N_("The game is over."), 0},
        {"Timeout", N_("The server stopped hearing from this game."), 0},
        {"server closed connection.", N_("The server has closed the connection."), 0},
        {"server did not answer.", N_("The server did not answer."), 0},
        {"couldn't connect.", N_("Nothing answers at this address and port."), 0},
        {"couldn't resolve hostname.", N_("No computer has this name."), 0},
        {"couldn't load map: ", N_("This game's map is not on this computer."), 1},
        {"too much data!.", N_("The server sent more than a game can take."), 0},
        {"too many lines in one packet!", N_("The server sent more than a game can take."), 0},
    };
    const char *r = reason ? reason : "";
    for (const Words &w : table) {
        std::size_t n = std::strlen(w.said);
        if (w.prefix ? std::strncmp(r, w.said, n) == 0 : std::strcmp(r, w.said) == 0) {
            misc_copy(out, tr(w.shown));
            return out;
        }
    }
    hud_stripCodes(out, r);
    if (!out[0]) misc_copy(out, tr("The connection has ended."));
    return out;
}

char *hud_labelText(char (&out)[81], const char *teamName, int ball, int health, int ropeRace, const char *mark) {
    int number = (ball % 10 + 10) % 10 + 1;
    // The team's shape leads (it tells teams apart without their colour).
    char lead[16] = "";
    if (mark && *mark) misc_format(lead, "%.8s ", mark);
    if (ropeRace) {
        // Long names are cut so the label stays a label.
        char name[81];
        misc_copy(name, teamName ? teamName : "");
        if (std::strlen(name) > 12) name[12] = 0;
        misc_format(out, "%s%s #%d", lead, name, number);
    } else {
        if (health < 0) health = 0;
        // Three places, as the classic label: every label of a game is as wide.
        misc_format(out, "%s#%d %3d", lead, number, health);
    }
    return out;
}

void hud_banner(HudBanner *out, const Player players[GAME_PLAYERS], int slot, int ball, int gametype,
                int secondsLeft, int ownCountdown) {
    out->pre[0] = out->team[0] = out->rest[0] = 0;
    out->slot = -1;
    if (slot < 0 || slot >= GAME_PLAYERS || !players[slot].used) return;
    out->slot = slot;
    hud_teamName(out->team, players, slot);
    int number = (ball % 10 + 10) % 10 + 1;
    char colour[81];
    char mine[81];
    if (namedByColour(players, slot, mine))
        misc_format(colour, "#%d", number);
    else
        misc_format(colour, "%s #%d", tr(colourWordsLower[slot]), number);
    char time[81] = "";
    if (gametype == 4)
        misc_copy(time, tr(" - Race to the finish"));
    if (ownCountdown > 0) {
        misc_copy(out->pre, tr("Your turn: "));
        char rest[81];
        misc_format(rest, tr(" %s - starts in %d s"), colour, ownCountdown);
        misc_copy(out->rest, rest);
        return;
    }
    char rest[81];
    if (secondsLeft >= 0)
        misc_format(rest, tr("'s turn - %s%s  %d s"), colour, time, secondsLeft);
    else
        misc_format(rest, tr("'s turn - %s%s"), colour, time);
    misc_copy(out->rest, rest);
}

HudEdgeArrow hud_edgeArrow(float bx, float by, float x1, float y1, float x2, float y2, float cx, float cy,
                           float halfW, float halfH, float zoom, float sx, float sy, float margin) {
    HudEdgeArrow a{0, sx, sy, 0, 0};
    float lx = x1 < x2 ? x1 : x2, hx = x1 < x2 ? x2 : x1, ly = y1 < y2 ? y1 : y2, hy = y1 < y2 ? y2 : y1;
    // Clamping gives the area's nearest point. From inside that is the ball itself, so the
    // distance is 0; 30 left of and 40 below a corner it is 50. It is set even if the arrow stays
    // hidden.
    float px = clampf(bx, lx, hx), py = clampf(by, ly, hy);
    a.distance = (int)std::lround(std::sqrt((double)(px - bx) * (px - bx) + (double)(py - by) * (py - by)));
    // Aim at the finish's point nearest to the screen's centre.
    float tx = clampf(cx, lx, hx), ty = clampf(cy, ly, hy);
    float dx = (tx - cx) * zoom, dy = (ty - cy) * zoom;
    float w = halfW - margin, h = halfH - margin;
    if (w <= 0 || h <= 0) return a;
    if (std::fabs(dx) <= w && std::fabs(dy) <= h) return a;  // the finish is in view
    float t = 1;
    // t is the share of the way to the finish that still fits. With w = 356, h = 256, dx = 712 and
    // dy = 128, x allows 0.5 and y allows 2, so the arrow lands 356 right of and 64 above the
    // centre.
    if (std::fabs(dx) > 0) t = w / std::fabs(dx);
    if (std::fabs(dy) > 0 && h / std::fabs(dy) < t) t = h / std::fabs(dy);
    a.show = 1;
    a.x = sx + dx * t;
    a.y = sy + dy * t;
    a.angle = (float)(std::atan2((double)dy, (double)dx) * 180.0 / 3.14159265358979323846);
    return a;
}

float hud_zoomStep(float zoom, int steps) {
    // Written this way round, the test also catches a NaN, which fails every comparison.
    if (!(zoom > 0)) zoom = 1;
    for (int i = 0; i < steps; i++) zoom *= 1.25f;
    for (int i = 0; i < -steps; i++) zoom /= 1.25f;
    // Snap near 1 so in and out again comes back to today's scale exactly.
    if (std::fabs(zoom - 1) < 0.01f) zoom = 1;
    return zoom < HUD_ZOOM_MIN ? HUD_ZOOM_MIN : zoom > HUD_ZOOM_MAX ? HUD_ZOOM_MAX : zoom;
}

void hud_frameTarget(float bx, float by, float crateX, float crateY, int crate, float halfW, float halfH,
                     float *tx, float *ty) {
    *tx = bx;
    *ty = by;
    if (!crate) return;
    // The middle is half the distance from both, so twice the half view is the limit. With halfW
    // 320, a ball at 0 and a crate at 600 fit: the target is 300.
    if (std::fabs(crateX - bx) <= 2 * halfW && std::fabs(crateY - by) <= 2 * halfH) {
        *tx = (bx + crateX) / 2;
        *ty = (by + crateY) / 2;
    }
}

int hud_mouseLookEnds(int keyPressed, float ballX, float ballY, float lookX, float lookY, float far) {
    if (keyPressed) return 1;
    float dx = ballX - lookX, dy = ballY - lookY;
    // Compares squares to spare the root, so far must not be negative. Exactly far away still
    // holds the look: 180 and 240 give 90000, which is not more than 300 * 300.
    return dx * dx + dy * dy > far * far;
}
