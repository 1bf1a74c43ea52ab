// The game screen's new pieces as arithmetic: labels that never overlap and
// stay on screen, the turn banner's words, team names in practice, the
// finish arrow, the zoom steps, the camera framing, the contrast measure of
// the text shades, and the tracker behind damage numbers, drowning notices
// and the result screen.
#include <gtest/gtest.h>

#include "client/keys.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "client/game_events.h"
#include "game/game.h"
#include "game/misc.h"
#include "console/console.h"
#include "map/map.h"
#include "render/hud_layout.h"
#include "render/palette.h"
#include "render/hud_preview.h"
#include "shell/input.h"
#include "render/hud_track.h"
#include "render/readable.h"
#include "record/program_world.h"

namespace {

// Builds a zeroed team with its slot marked used, so its balls start dead and without health until
// a test sets them. Passing 0 for inGame makes the team a spectator that still holds a name.
Player team(const char *name, int inGame = 1) {
    Player p{};
    p.used = 1;
    p.inGame = (unsigned char)inGame;
    misc_copy(p.name, name);
    return p;
}

TEST(HudLabels, SpawnPointsCloseTogetherStackInsteadOfOverlapping) {
    // rr1-like: balls 32 units apart on one floor, labels 72 wide.
    HudLabel l[4];
    // The balls stand at x 100, 132, 164 and 196. Centred labels 72 wide would overlap their
    // neighbours by 40. The last two fields, left and bottom, are results that the layout fills
    // in.
    for (int i = 0; i < 4; i++) l[i] = HudLabel{100.0f + 32 * i, 100, 72, 22, i == 2, 0, 0};
    // The view is given as left, bottom, right and top, followed by the gap to keep between
    // labels.
    hud_layoutLabels(l, 4, -300, -200, 700, 500, 2);
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++) EXPECT_FALSE(hud_labelsOverlap(l[i], l[j])) << i << " and " << j;
    // The active ball's label keeps the place right above its ball.
    EXPECT_FLOAT_EQ(l[2].bottom, 120);
    // The active ball is the third one, at x 100 + 2 * 32 = 164, and 36 is half the label's width.
    // The usual bottom is 20 above the ball's centre, so 100 becomes 120.
    EXPECT_FLOAT_EQ(l[2].left, 164 - 36);
    for (int i = 0; i < 4; i++) EXPECT_GE(l[i].bottom, 120) << "stacks grow upwards";
}

TEST(HudLabels, StayInsideTheViewAndGoBelowTheBallAtTheTop) {
    // Each position breaks one limit if the label stays centred 20 above its ball: at x -295 it
    // would start at -331, at x 695 it would end at 731, at y 495 it would reach 537, and at y
    // -240 it would start at -220, under the view's bottom of -200.
    struct Case {
        float x, y;
        const char *what;
    } cases[] = {{-295, 100, "left edge"}, {695, 100, "right edge"}, {200, 495, "top edge"}, {200, -240, "below"}};
    for (const Case &c : cases) {
        HudLabel l{c.x, c.y, 72, 22, 0, 0, 0};
        hud_layoutLabels(&l, 1, -300, -200, 700, 500, 2);
        EXPECT_GE(l.left, -300) << c.what;
        EXPECT_LE(l.left + l.w, 700) << c.what;
        EXPECT_GE(l.bottom, -200) << c.what;
        EXPECT_LE(l.bottom + l.h, 500) << c.what;
    }
    // Two balls near the top: the second label cannot go up, so it goes under.
    HudLabel two[2] = {{200, 470, 72, 22, 1, 0, 0}, {210, 470, 72, 22, 0, 0, 0}};
    // At the usual place both labels would span 490 to 512, past the top at 500. Even the first
    // has to come down, which leaves no room for a second row above it.
    hud_layoutLabels(two, 2, -300, -200, 700, 500, 2);
    EXPECT_FALSE(hud_labelsOverlap(two[0], two[1]));
    EXPECT_LT(two[1].bottom, 470);
}

// A ball hanging right above a fuse count (or above another ball) must stay
// visible: the label goes past it, and still keeps clear of the labels
// around it.
TEST(HudLabels, LabelsLeaveTheBallsUncovered) {
    // Strict comparisons: a label that merely touches the ball's edge does not cover it.
    auto covers = [](const HudLabel &l, const HudBox &b) {
        return l.left < b.right && b.left < l.left + l.w && l.bottom < b.top && b.bottom < l.bottom + l.h;
    };
    // Laid out alone, the label spans 180 to 220 across and 120 to 142 up. The three balls, 20
    // wide and high, reach into that area from above, from the side and from right inside it.
    struct Case {
        const char *what;
        float labelX, labelY, ballX, ballY;
    } cases[] = {
        {"ball right above the weapon", 200, 100, 205, 135},
        {"ball above and to the side", 200, 100, 225, 128},
        {"ball where the label would be", 200, 100, 200, 131},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HudBox ball{c.ballX - 10, c.ballY - 10, c.ballX + 10, c.ballY + 10};
        HudLabel l[2] = {{c.labelX, c.labelY, 40, 22, 0, 0, 0}, {c.ballX, c.ballY, 60, 22, 0, 0, 0}};
        // A copy is laid out without the ball first. This proves that the ball is really in the
        // way, since otherwise the checks after it would pass without testing anything.
        HudLabel alone = l[0];
        hud_layoutLabels(&alone, 1, -300, -200, 700, 500, 2);
        EXPECT_TRUE(covers(alone, ball)) << "the case must be one where the label would cover the ball";
        // The second label belongs to the ball in the way, so the weapon's label must avoid both
        // that ball and the ball's own label.
        hud_layoutLabels(l, 2, -300, -200, 700, 500, 2, &ball, 1);
        EXPECT_FALSE(covers(l[0], ball));
        EXPECT_FALSE(covers(l[1], ball));
        EXPECT_FALSE(hud_labelsOverlap(l[0], l[1]));
        EXPECT_GE(l[0].bottom, ball.top) << "the weapon's label goes up past the ball";
    }
    // At the top of the view there is no room above: the label goes below the weapon.
    HudBox high{195, 465, 215, 485};
    HudLabel top{200, 440, 40, 22, 0, 0, 0};
    // The usual place spans 460 to 482 and meets the ball's box, which starts at 465. Going past
    // the ball would put the label at 485 to 507, over the top of 500, so below is the way left.
    hud_layoutLabels(&top, 1, -300, -200, 700, 500, 2, &high, 1);
    EXPECT_FALSE(covers(top, high));
    EXPECT_LT(top.bottom, 440);
}

// Balls in a heap (after a blast, on a narrow ledge, at spawn points close
// together): every label finds a place of its own near its ball, covers no
// ball and no other label, and none stands over another team's ball.
TEST(HudLabels, ClustersOfBallsKeepEveryLabelNearItsOwnBall) {
    struct B {
        float x, y;
        int team;
    };
    // Two rows of the table leave their balls empty because the loops below compute them. Those
    // loops find their rows by index, so the order of the table matters.
    struct Case {
        const char *what;
        std::vector<B> balls;
        float viewLeft, viewTop;
        int crate;  // the crate right above the first ball
    } cases[] = {
        {"six of three teams in a heap",
         {{300, 100, 0}, {320, 100, 1}, {340, 100, 2}, {310, 118, 0}, {330, 118, 1}, {320, 136, 2}}, -300, 500, 0},
        {"a tower of three teams", {{300, 100, 0}, {300, 120, 1}, {300, 140, 2}}, -300, 500, 0},
        {"eight in a row, two teams", {}, -300, 500, 0},
        {"a heap against the top", {{300, 450, 0}, {320, 450, 1}, {310, 468, 2}, {330, 468, 0}}, -300, 500, 0},
        {"a heap at the left edge", {{-290, 100, 0}, {-270, 100, 1}, {-280, 118, 2}, {-260, 118, 3}}, -300, 500, 0},
        {"a heap under the crate", {{300, 100, 0}, {320, 100, 1}, {310, 118, 2}}, -300, 500, 1},
        {"four teams of four on one floor", {}, -300, 500, 0},
    };
    // Eight balls 22 apart from x 200 to 354, with the two teams alternating, so neighbouring
    // labels belong to different teams.
    for (int i = 0; i < 8; i++) cases[2].balls.push_back(B{200.0f + 22 * i, 100, i % 2});
    // Sixteen balls 24 apart from x -100 to 260. Their labels in a single row would need 16 * 60 +
    // 15 * 2 = 990 units, far more than the distance limit checked below allows, so the layout has
    // to use several rows.
    for (int i = 0; i < 16; i++) cases[6].balls.push_back(B{-100.0f + 24 * i, 100, i / 4 == 1 ? 3 : (i * 7) % 4});
    const float w = 60, h = 22, gap = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HudLabel> l;
        std::vector<HudBox> boxes;
        for (size_t i = 0; i < c.balls.size(); i++) {
            const B &b = c.balls[i];
            // The first ball is the active one in each case. The team is set separately because
            // the layout must know whose ball a label would seem to belong to.
            HudLabel one{b.x, b.y, w, h, i == 0, 0, 0};
            one.team = b.team;
            l.push_back(one);
            HudBox box{b.x - 10, b.y - 10, b.x + 10, b.y + 10};
            box.team = b.team;
            boxes.push_back(box);
        }
        // The crate spans 22 to 46 above the first ball's centre, while that ball's label would
        // take 20 to 42. Even the active label has to give way here.
        if (c.crate) boxes.push_back(HudBox{c.balls[0].x - 12, c.balls[0].y + 22, c.balls[0].x + 12, c.balls[0].y + 46});
        hud_layoutLabels(l.data(), (int)l.size(), c.viewLeft, -200, 700, c.viewTop, gap, boxes.data(), (int)boxes.size());
        for (size_t i = 0; i < l.size(); i++) {
            const HudLabel &a = l[i];
            EXPECT_GE(a.left, c.viewLeft) << i;
            EXPECT_LE(a.bottom + a.h, c.viewTop) << i;
            // Starting at i + 1 checks each pair once and keeps a label from being compared with
            // itself.
            for (size_t j = i + 1; j < l.size(); j++) EXPECT_FALSE(hud_labelsOverlap(a, l[j])) << i << " and " << j;
            for (size_t j = 0; j < boxes.size(); j++) {
                const HudBox &b = boxes[j];
                EXPECT_FALSE(a.left < b.right && b.left < a.left + a.w && a.bottom < b.top && b.bottom < a.bottom + a.h)
                    << "label " << i << " covers box " << j;
                // A separate rule from covering: a label can be clear of another team's ball and
                // still stand where it reads as that ball's label.
                EXPECT_FALSE(hud_labelOverOtherTeam(a, b)) << "label " << i << " over ball " << j;
            }
            // Near its ball: at most two rows above or below it, or beside it.
            float mid = a.left + a.w / 2;
            // With w = 60 the label's middle may be up to 74 from the ball's centre, which leaves
            // room to stand beside the ball.
            EXPECT_LE(std::fabs(mid - a.x), a.w + 14) << i;
            // The highest allowed bottom is 20 + 22 + 2 + 20 = 64 above the ball's centre. The
            // 0.01 absorbs float rounding.
            EXPECT_LE(a.bottom, a.y + 20 + h + gap + 20 + 0.01f) << i;
            // Downwards the limit is 20 + 22 + 44 = 86, because the label's own height also has to
            // fit between its bottom and the ball.
            EXPECT_GE(a.bottom, a.y - 20 - h - (h + gap + 20) - 0.01f) << i;
            // A label away from its place says so, so that a line can lead to it.
            float natLeft = a.x - a.w / 2 < c.viewLeft + 2 ? c.viewLeft + 2 : a.x - a.w / 2;
            // Being pushed in by the left edge does not count as moved: a ball at -290 would have
            // its label at -320, so its own place becomes -298. The check runs one way, and a
            // label at its place may have either value of the flag.
            if (std::fabs(a.left - natLeft) > 0.01f || std::fabs(a.bottom - (a.y + 20)) > 0.01f) {
                EXPECT_TRUE(a.moved) << i;
            }
        }
    }
}

TEST(HudLabels, TextShowsHealthOrInRopeRaceTheName) {
    char out[81];
    EXPECT_STREQ(hud_labelText(out, "Alice", 0, 100, 0), "#1 100");
    // Ball numbers are shown from 1, and health below zero shows as 0, padded to three columns so
    // that the labels keep their width.
    EXPECT_STREQ(hud_labelText(out, "Alice", 3, -5, 0), "#4   0");
    EXPECT_STREQ(hud_labelText(out, "Alice", 1, 1, 1), "Alice #2");
    // The name is cut to 12 characters, the last of which is a space here, hence the two spaces
    // before the number.
    EXPECT_STREQ(hud_labelText(out, "A very long player name", 0, 1, 1), "A very long  #1");
}

// With the colour-blind-safe palette every team's labels lead with its shape,
// so two labels of teams whose colours look alike still differ.
TEST(HudLabels, TheTeamsShapeLeadsTheLabelWhenGiven) {
    char out[81];
    std::string seen;
    for (int slot = 0; slot < 6; slot++) {
        SCOPED_TRACE(slot);
        const char *mark = palette_mark(slot);
        ASSERT_STRNE(mark, "");
        EXPECT_EQ(std::string(hud_labelText(out, "Alice", 1, 90, 0, mark)), std::string(mark) + " #2  90");
        EXPECT_EQ(std::string(hud_labelText(out, "Alice", 0, 5, 1, mark)), std::string(mark) + " Alice #1");
        // The earlier marks are kept run together in one string, so the search must come before
        // this mark is added, or it would find itself.
        EXPECT_EQ(seen.find(mark), std::string::npos) << "two teams share a shape";
        seen += mark;
    }
    EXPECT_STREQ(hud_labelText(out, "Alice", 0, 100, 0, ""), "#1 100");
}

TEST(HudBanner, NamesTheTeamTheBallAndTheTime) {
    Player p[GAME_PLAYERS] = {team("^1Alice"), team("Bob")};
    HudBanner b;
    // Team 0 and ball 1, with 42 seconds left. The colour code in the name is dropped from the
    // banner, and the ball index 1 is shown as #2.
    hud_banner(&b, p, 0, 1, 0, 42, 0);
    EXPECT_STREQ(b.pre, "");
    EXPECT_STREQ(b.team, "Alice");
    EXPECT_STREQ(b.rest, "'s turn - red #2  42 s");
    EXPECT_EQ(b.slot, 0);
    hud_banner(&b, p, 1, 0, 4, 30, 0);
    EXPECT_STREQ(b.team, "Bob");
    EXPECT_STREQ(b.rest, "'s turn - blue #1 - Race to the finish  30 s");
    // The last argument is the countdown to the start. While it runs, the banner shows it in place
    // of the turn time, which is -1 here.
    hud_banner(&b, p, 1, 0, 0, -1, 4);
    EXPECT_STREQ(b.pre, "Your turn: ");
    EXPECT_STREQ(b.rest, " blue #1 - starts in 4 s");
    hud_banner(&b, p, 5, 0, 0, 3, 0);
    EXPECT_EQ(b.slot, -1) << "no banner for an empty slot";
}

TEST(HudBanner, PracticeTeamsCarryOneNameSoTheyAreNamedByColour) {
    // Two teams in the game share a name, so the name cannot tell them apart and the slot's colour
    // replaces it.
    Player p[GAME_PLAYERS] = {team("Player"), team("Player"), team("Player", 0)};
    char out[81];
    EXPECT_STREQ(hud_teamName(out, p, 0), "Red team");
    EXPECT_STREQ(hud_teamName(out, p, 1), "Blue team");
    HudBanner b;
    hud_banner(&b, p, 1, 2, 0, 10, 0);
    EXPECT_STREQ(b.team, "Blue team");
    // The colour is left out before the ball number because the team's name already says it.
    EXPECT_STREQ(b.rest, "'s turn - #3  10 s");
    // A spectator of the same name does not make the names ambiguous.
    Player q[GAME_PLAYERS] = {team("Player"), team("Other"), team("Player", 0)};
    EXPECT_STREQ(hud_teamName(out, q, 0), "Player");
}

TEST(HudErrorScreen, SaysTheReasonInAPlayersWords) {
    // The left texts are what arrives, matched as spelled, so correcting one here would test
    // another message. Some pairs differ by a full stop or carry a map's name, and still give the
    // same kind of plain sentence.
    struct Case {
        const char *said, *shown;
    } cases[] = {
        {"Password requied", "This server needs a password."},
        {"Wrong password", "The password is wrong."},
        {"Server full", "This server is full."},
        {"Server full.", "This server is full."},
        {"Wrong md5 (your map differs from server's map)", "Your copy of this map differs from the server's."},
        {"couldn't load map: fly9.", "This game's map is not on this computer."},
        {"The host left the game.", "The host has left: the game is over."},
        {"server closed connection.", "The server has closed the connection."},
        {"Kicked by ^1admin", "Kicked by admin"},  // unknown: as it came, codes left out
        {"", "The connection has ended."},
    };
    for (const Case &c : cases) {
        char out[81];
        EXPECT_STREQ(hud_errorWords(out, c.said), c.shown) << c.said;
    }
}

TEST(HudArrow, PointsAtTheFinishFromTheScreenEdgeWithTheDistance) {
    // Finish 3400 to the right; camera on the ball.
    HudEdgeArrow a = hud_edgeArrow(0, 100, 3400, 50, 3600, 200, 0, 100, 400, 300, 1, 400, 300, 30);
    ASSERT_TRUE(a.show);
    // The screen is 800 wide with its centre at 400, and the arrow keeps a margin of 30, so its
    // tip stops at 800 - 30 = 770.
    EXPECT_NEAR(a.x, 770, 0.01);
    EXPECT_NEAR(a.y, 300, 0.01);
    EXPECT_NEAR(a.angle, 0, 0.01);
    // The distance runs to the near side of the finish box at 3400, not to its middle at 3500. The
    // ball's height of 100 lies within the box's 50 to 200, which is why the arrow points level.
    EXPECT_EQ(a.distance, 3400);
    // Up and to the left: the tip lies on the top edge.
    a = hud_edgeArrow(0, 0, -500, 2000, -400, 2100, 0, 0, 400, 300, 1, 400, 300, 30);
    ASSERT_TRUE(a.show);
    // The finish is much further up than left, so the line to it meets the top edge first, at 600
    // - 30 = 570. Angles grow from right towards up, so up and left is above 90.
    EXPECT_NEAR(a.y, 570, 0.01);
    EXPECT_LT(a.x, 400);
    EXPECT_GT(a.angle, 90);
    // In view: no arrow; zoomed out, a finish 700 away comes into view.
    EXPECT_FALSE(hud_edgeArrow(0, 0, 100, -50, 200, 50, 0, 0, 400, 300, 1, 400, 300, 30).show);
    EXPECT_TRUE(hud_edgeArrow(0, 0, 700, -50, 800, 50, 0, 0, 400, 300, 1, 400, 300, 30).show);
    // At zoom 0.5 the half width of 400 covers 800 world units, which takes in the finish from 700
    // to 800. At zoom 1 it ends at 400.
    EXPECT_FALSE(hud_edgeArrow(0, 0, 700, -50, 800, 50, 0, 0, 400, 300, 0.5f, 400, 300, 30).show);
}

TEST(HudZoom, WheelStepsStayBetweenHalfAndTwiceAndComeBack) {
    float z = 1;
    // More steps than needed, to show that the zoom stops at its limit instead of growing past it.
    for (int i = 0; i < 10; i++) z = hud_zoomStep(z, 1);
    EXPECT_FLOAT_EQ(z, 2);
    for (int i = 0; i < 20; i++) z = hud_zoomStep(z, -1);
    EXPECT_FLOAT_EQ(z, 0.5f);
    // One step up and one down must cancel out, or the zoom would drift away from 1 as the wheel
    // is turned back and forth.
    z = hud_zoomStep(hud_zoomStep(1, 1), -1);
    EXPECT_FLOAT_EQ(z, 1);
}

TEST(HudCamera, FramesBallAndCrateWhenBothFitElseTheBall) {
    float x, y;
    // Both fit, so the camera takes the midpoint: (0 + 400) / 2 = 200 and (100 + 300) / 2 = 200.
    hud_frameTarget(0, 100, 400, 300, 1, 350, 250, &x, &y);
    EXPECT_FLOAT_EQ(x, 200);
    EXPECT_FLOAT_EQ(y, 200);
    // The midpoint would be 1500 away from both, far beyond the half width of 350, so the camera
    // would show neither. It stays on the ball instead.
    hud_frameTarget(0, 100, 3000, 300, 1, 350, 250, &x, &y);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 100);
    hud_frameTarget(0, 100, 400, 300, 0, 350, 250, &x, &y);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_TRUE(hud_mouseLookEnds(1, 0, 0, 0, 0, 200));
    // The pointer has moved about 141 from where it started, within the limit of 200, so looking
    // around goes on. The move of 300 in the next check ends it, and the first argument ends it
    // without any move.
    EXPECT_FALSE(hud_mouseLookEnds(0, 100, 100, 0, 0, 200));
    EXPECT_TRUE(hud_mouseLookEnds(0, 300, 0, 0, 0, 200));
}

TEST(HudContrast, TeamTextShadesReadOnBlackWhereTheBallColoursDidNot) {
    RenderRgb black{0, 0, 0};
    // Pure blue gives little light, about 0.07 of white's, so its ratio to black is only about
    // 2.4.
    EXPECT_LT(render_contrast(RenderRgb{0, 0, 1}, black), 4.5f) << "the old blue label";
    for (int s = 0; s < GAME_PLAYERS; s++) EXPECT_GE(render_contrast(render_teamText(s), black), 7.0f) << s;
    for (int c = 0; c < 8; c++) EXPECT_GE(render_contrast(render_codeText(c), RenderRgb{0.04f, 0.03f, 0.06f}), 4.5f) << c;
    // The largest ratio there is: (1 + 0.05) / (0 + 0.05) = 21. It pins the scale that the limits
    // above are measured on.
    EXPECT_NEAR(render_contrast(RenderRgb{1, 1, 1}, black), 21, 0.01);
    EXPECT_NEAR(render_contrast8(118, 118, 118, 255, 255, 255), 4.54, 0.02);
}

// Describes one moment of a running game with two balls per team. The players and weapons are
// passed by pointer, so a test changes its own arrays between calls and the tracker sees the
// change in the next frame.
HudFrame frameOf(const Player *p, int turn, int frame, const Weapon *w = nullptr) {
    HudFrame f{};
    f.players = p;
    f.balls = 2;
    f.turn = turn;
    f.turnBall = 0;
    f.frame = frame;
    f.inProgress = 1;
    f.weapons = w;
    return f;
}

TEST(HudTracker, CountsTurnsDamageDrowningAndBallsLeftForTheResult) {
    Player p[GAME_PLAYERS] = {team("A"), team("B")};
    for (int t = 0; t < 2; t++)
        for (int b = 0; b < 2; b++) {
            p[t].balls[b].alive = 1;
            p[t].balls[b].health = 100;
            p[t].balls[b].y = 50;
        }
    HudTracker tr;
    hud_trackReset(&tr);
    HudDrowned d[4];
    // The first frame after a reset has nothing to be compared with. It sets the starting values
    // and counts the turn that is already running. The return value is the number of balls that
    // drowned in this frame.
    EXPECT_EQ(hud_trackFrame(&tr, frameOf(p, 0, 0), d, 4), 0);
    EXPECT_EQ(tr.stats[0].turnsPlayed, 1);
    // Red's turn: a blast takes 36 from a blue ball and 10 from a red one.
    p[1].balls[0].health = 64;
    p[0].balls[1].health = 90;
    // The tracker finds damage by comparing health with the frame before, 100 - 64 = 36 and 100 -
    // 90 = 10, and credits losses of other teams to the team whose turn it is.
    hud_trackFrame(&tr, frameOf(p, 0, 300), d, 4);
    EXPECT_EQ(tr.stats[0].damageDealt, 36) << "own damage is not dealt";
    int shown = 0;
    for (const HudPopup &u : tr.popups)
        if (u.age) {
            // An age of 0 marks a free place in the list. Both losses get a number on screen,
            // although only the enemy's counts as damage dealt.
            shown++;
            EXPECT_TRUE((u.amount == 36 && u.slot == 1) || (u.amount == 10 && u.slot == 0));
        }
    EXPECT_EQ(shown, 2);
    // Blue's turn: its second ball falls into the water.
    hud_trackFrame(&tr, frameOf(p, 1, 0), d, 4);
    p[1].balls[1].waterTime = 1;
    p[1].balls[1].health = 0;
    // The water time going from 0 to 1 reports the ball. Its health falls by 100 in the same
    // frame, and that loss must not be taken for a hit.
    ASSERT_EQ(hud_trackFrame(&tr, frameOf(p, 1, 100), d, 4), 1);
    EXPECT_EQ(d[0].slot, 1);
    EXPECT_EQ(d[0].ball, 1);
    p[1].balls[1].waterTime = 50;
    EXPECT_EQ(hud_trackFrame(&tr, frameOf(p, 1, 150), d, 4), 0) << "a ball drowns once";
    EXPECT_EQ(tr.stats[1].drowned, 1);
    EXPECT_EQ(tr.stats[1].damageDealt, 0) << "drowning shows no damage number and deals none";
    // Red again (frame starts over): a second turn.
    hud_trackFrame(&tr, frameOf(p, 0, 0), d, 4);
    EXPECT_EQ(tr.stats[0].turnsPlayed, 2);
    EXPECT_EQ(tr.stats[1].turnsPlayed, 1);
    EXPECT_EQ(tr.stats[0].ballsLeft, 2);
    // 100 + 90 for the two red balls.
    EXPECT_EQ(tr.stats[0].healthLeft, 190);
    // The drowned ball still has its alive mark set in this test, so that mark alone does not make
    // a ball count as left.
    EXPECT_EQ(tr.stats[1].ballsLeft, 1);
    EXPECT_EQ(tr.stats[1].healthLeft, 64);
    EXPECT_EQ(hud_trackWinner(&tr, 0, -1), HUD_RESULT_DRAW) << "two teams still stand";
    // The game ends (the server's message or the practice server's close).
    HudFrame over = frameOf(p, -1, 0);
    // Clearing this is what ends the game for the tracker. The frame has no team on turn, and the
    // totals must not be counted again from it.
    over.inProgress = 0;
    hud_trackFrame(&tr, over, d, 4);
    EXPECT_TRUE(tr.finished);
    EXPECT_EQ(tr.stats[0].healthLeft, 190) << "the score is the one before the end";
    // Ending and showing the result are two steps: the frame above sets finished, and this call
    // records the winner and marks the result as shown.
    hud_trackEnd(&tr, 0);
    EXPECT_TRUE(tr.resultShown);
    EXPECT_EQ(tr.winner, 0);
    EXPECT_EQ(hud_trackWinner(&tr, 1, 1), 1);
}

TEST(HudTracker, BlastsFlashAndThrowMoreDebrisTheLargerTheyAre) {
    Player p[GAME_PLAYERS] = {team("A"), team("B")};
    Weapon w[GAME_WEAPONS] = {};
    // Plays one blast on a fresh tracker and returns how many pieces it threw. The count is taken
    // before the ageing loop, which must empty the list.
    auto piecesFor = [&](int dropType) {
        HudTracker tr;
        hud_trackReset(&tr);
        HudDrowned d[1];
        HudFrame f = frameOf(p, 0, 0, w);
        f.dropType = dropType;
        // The weapon array is shared by both calls and is left at 1 by the first. Without this
        // reset the second call would have no change from 0 to 1, and so no new blast.
        w[0].boomTime = 0;
        hud_trackFrame(&tr, f, d, 1);
        w[0].boomTime = 1;
        hud_trackFrame(&tr, f, d, 1);
        int flashes = 0, pieces = 0;
        for (const HudFlash &x : tr.flashes) flashes += x.age != 0;
        for (const HudDebris &x : tr.debris) pieces += x.age != 0;
        EXPECT_EQ(flashes, 1);
        for (int i = 0; i < 200; i++) hud_trackAge(&tr);
        for (const HudDebris &x : tr.debris) EXPECT_EQ(x.age, 0) << "debris goes away";
        return pieces;
    };
    int bazooka = piecesFor(0), cluster = piecesFor(3);
    EXPECT_GT(bazooka, cluster);
    EXPECT_GT(cluster, 0);
}

TEST(HudTracker, ARopeThatComesBackWithoutHoldingLeavesAMarkWhereItStopped) {
    Player p[GAME_PLAYERS] = {team("A")};
    HudTracker tr;
    hud_trackReset(&tr);
    HudDrowned d[1];
    HudFrame f = frameOf(p, 0, 10);
    f.rope = 1;
    f.ropeTipX = 300;
    f.ropeTipY = 420;
    hud_trackFrame(&tr, f, d, 1);
    EXPECT_EQ(tr.missAge, 0);
    // The rope is gone without having been hooked in any frame seen so far. The mark must use the
    // tip remembered from the last frame with the rope out.
    f.rope = 0;
    hud_trackFrame(&tr, f, d, 1);
    EXPECT_EQ(tr.missAge, 1);
    EXPECT_FLOAT_EQ(tr.missAt[0], 300);
    EXPECT_FLOAT_EQ(tr.missAt[1], 420);
    // A rope that holds on is no miss.
    hud_trackReset(&tr);
    f.rope = 1;
    hud_trackFrame(&tr, f, d, 1);
    // One frame with the hook holding is enough: letting go afterwards is an ordinary release.
    f.hooked = 1;
    hud_trackFrame(&tr, f, d, 1);
    f.rope = 0;
    f.hooked = 0;
    hud_trackFrame(&tr, f, d, 1);
    EXPECT_EQ(tr.missAge, 0);
}

// A ball swinging on the rope above a floor, the crate taken, a bazooka to fire.
Map previewMap;
// A floor at height 0 and a ceiling at 600. The map keeps a pointer to this array, so both stay at
// namespace scope and outlive the setup function.
MapElement previewWalls[] = {{MAP_WALL, -800, 0, 800, 0}, {MAP_WALL, -800, 600, 800, 600}};

// Puts the global world in the one state that allows a shot from the rope: the crate taken, the
// rope hooked, and no shot fired yet. Tests call it again before each case because a shot or a
// changed field would otherwise carry over.
void swingingThrower(int dropType) {
    world = World{};
    game_resetStatics(world);
    console_messagesClear();
    previewMap = Map();
    previewMap.elements = previewWalls;
    previewMap.elementCount = 2;
    previewMap.loaded = 1;
    world.map = &previewMap;
    world.players[0] = team("A");
    world.players[1] = team("B");
    Ball &b = world.players[0].balls[0];
    b.alive = 1;
    b.health = 100;
    b.x = -150;
    b.y = 400;
    world.players[1].balls[0].alive = 1;
    world.players[1].balls[0].health = 100;
    world.players[1].balls[0].x = 500;
    world.players[1].balls[0].y = 10;
    world.turn = 0;
    world.turnBall = 0;
    world.gameInProgress = 1;
    world.doTheJob = 1;
    world.timelimit = 45;
    world.fall = 1;
    world.dropType = dropType;
    world.drop = 0;
    world.rope = world.hooked = 1;
    world.hookPos[0] = 0;
    world.hookPos[1] = 590;
    // Angle and length agree with the positions: 240 long at -37 degrees from the hook at (0, 590)
    // gives about (-144, 398), close to the ball at (-150, 400).
    world.ropeang = -37;
    world.ropelen = 240;
    world.omega = 2.1f;
    world.wind = 40;
    world.frame = 137;
    // The world claims to be at frame 137, so the key records of frames 0 to 136 are filled in as
    // if those frames had been played.
    for (int f = 0; f < 137; f++) misc_copy(world.keys[f], ".");
}

TEST(HudPreview, TheDottedLineIsTheRealShotsFirstTwentyFramesAndLeavesTheWorldAsItWas) {
    const int kinds[] = {0, 1, 5};  // bazooka, grenade, killer bee
    for (int kind : kinds) {
        SCOPED_TRACE(kind);
        // Set up again for each kind, since the real shot at the end of the loop leaves the world
        // changed.
        swingingThrower(kind);
        Player before[GAME_PLAYERS];
        std::memcpy(before, world.players, sizeof before);
        Weapon weapBefore[GAME_WEAPONS];
        std::memcpy(weapBefore, world.weap, sizeof weapBefore);
        float omega = world.omega, ang = world.ropeang;
        float dots[HUD_PREVIEW_FRAMES][2];
        ASSERT_EQ(hud_previewShot(world, dots, HUD_PREVIEW_FRAMES), HUD_PREVIEW_FRAMES);
        // It leaves with the swing: 0.4 s carry it well away from the ball.
        EXPECT_GT(std::hypot(dots[19][0] - dots[0][0], dots[19][1] - dots[0][1]), 60);
        // Nothing of the preview stays behind.
        EXPECT_EQ(std::memcmp(before, world.players, sizeof before), 0);
        EXPECT_EQ(std::memcmp(weapBefore, world.weap, sizeof weapBefore), 0);
        EXPECT_EQ(world.frame, 137);
        EXPECT_EQ(world.escape, 0);
        // Compared as bytes, so even a difference in the last bit counts. The preview has to
        // restore the swing exactly, or the real shot after it would start differently.
        EXPECT_EQ(std::memcmp(&omega, &world.omega, sizeof omega), 0);
        EXPECT_EQ(std::memcmp(&ang, &world.ropeang, sizeof ang), 0);
        EXPECT_EQ(messagesCount, 0);
        // The real shot through the turn driver: Enter held for one frame.
        std::memset(input_keys, 0, sizeof input_keys);
        input_keys[KEY_RETURN] = 1;
        for (int i = 0; i < HUD_PREVIEW_FRAMES; i++) {
            client_gameFrame(input_keys, false);
            // Released after the first frame, so the key counts as held for exactly one.
            input_keys[KEY_RETURN] = 0;
            // Stops the test if the weapon is gone, because its position would then say nothing
            // about the flight.
            ASSERT_TRUE(world.weap[0].active) << "frame " << i;
            // Equality to the bit means the preview must do the same calculations in the same
            // order as the game. A formula that is merely close would fail here.
            EXPECT_EQ(std::memcmp(&dots[i][0], &world.weap[0].x, sizeof(float)), 0) << "x of frame " << i;
            EXPECT_EQ(std::memcmp(&dots[i][1], &world.weap[0].y, sizeof(float)), 0) << "y of frame " << i;
        }
    }
    // The world is global, so the map and the running game are taken out of it before other tests
    // use it.
    world.map = nullptr;
    world.gameInProgress = 0;
    world.doTheJob = 0;
}

TEST(HudPreview, NoLineBeforeTheCrateIsTakenOrAfterTheShot) {
    float dots[HUD_PREVIEW_FRAMES][2];
    swingingThrower(0);
    world.drop = 1;
    EXPECT_EQ(hud_previewShot(world, dots, HUD_PREVIEW_FRAMES), 0);
    swingingThrower(0);
    // The rope is still out but holds nothing, so the shot has no swing to leave with.
    world.hooked = 0;
    EXPECT_EQ(hud_previewShot(world, dots, HUD_PREVIEW_FRAMES), 0);
    swingingThrower(0);
    // A nonzero escape stands for a shot already fired. The preview test above expects 0 while the
    // line is still shown.
    world.escape = 3;
    EXPECT_EQ(hud_previewShot(world, dots, HUD_PREVIEW_FRAMES), 0);
    world.map = nullptr;
    world.gameInProgress = 0;
    world.doTheJob = 0;
}

}  // namespace

// A ball that falls into the water throws up drops at the water line, once.
TEST(HudTracker, ABallFallingInSplashesOnce) {
    Player p[GAME_PLAYERS] = {team("A"), team("B")};
    p[1].balls[0].x = 300;
    p[1].balls[0].alive = 1;
    p[1].balls[0].health = 100;
    HudTracker tr;
    hud_trackReset(&tr);
    HudDrowned d[4];
    hud_trackFrame(&tr, frameOf(p, 0, 0), d, 4);
    // Counts the drops in use, leaving out debris that is not water.
    auto drops = [&] {
        int n = 0;
        for (const HudDebris &x : tr.debris) n += x.age != 0 && x.water;
        return n;
    };
    EXPECT_EQ(drops(), 0);
    // Health stays at 100, so it is the fall itself that makes the splash, not the loss of the
    // ball.
    p[1].balls[0].waterTime = 1;
    hud_trackFrame(&tr, frameOf(p, 0, 1), d, 4);
    int n = drops();
    EXPECT_GT(n, 10);
    for (const HudDebris &x : tr.debris)
        if (x.age && x.water) {
            EXPECT_NEAR(x.x, 300, 10);
            EXPECT_GT(x.vy, 0) << "drops go up";
        }
    p[1].balls[0].waterTime = 2;
    hud_trackFrame(&tr, frameOf(p, 0, 2), d, 4);
    // The water time went from 1 to 2, which is no new fall. The test does not age the debris, so
    // the first drops are still there and a second splash would raise the count.
    EXPECT_EQ(drops(), n) << "one splash per fall";
}
