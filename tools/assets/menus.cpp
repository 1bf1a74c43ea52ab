// The six menu screens. Each picture is 1024 x 1024; the menus show its
// upper three quarters on the whole 800 x 600 drawing space, so one unit is
// 1.28 pixels on both axes and drawing-space y (up) lands on picture row
// (600 - y) * 1.28. Every button and field is painted from the rows of
// ui/ui_layout.h, the same table the menus hit-test. Called by gen_assets.cpp.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets.h"
#include "base/i18n.h"
#include "ui/ui_layout.h"

// Paints each menu screen on its own canvas and writes it as a BMP. A screen starts from the
// shared sky and water, then adds panels, and after them the buttons, fields, labels and small
// scenes. Later paint covers earlier paint, so the order of calls matters. Positions are given in
// drawing units and converted to pixels at the moment of painting, while a few fine details such
// as outlines and shadows are plain pixels. The finished picture is dithered once, just before it
// is written.
static const float kScale = 1.28f;
static float PX(float x) { return x * kScale; }
// Flips the axis: y = 600 gives row 0 and y = 0 gives row 768. A rectangle's top therefore has the
// smaller row and must be passed as y0.
static float PY(float y) { return (600 - y) * kScale; }
// For lengths and text sizes, which have no origin and must not be flipped.
static float PS(float units) { return units * kScale; }

// Every caption, label and hint: DejaVu at 17 units shows capitals 12.4
// units tall, 12 pixels at 800 x 600.
static const float kTextUnits = 17;
static const float kLabelUnits = kTextUnits;

// A text that would run past the edge of its panel is the layout's fault
// (or its translation's): say so, and fail the run.
static int misfits;
static void checkFits(Font *font, float sizeUnits, float x, float right, const char *text) {
    float w = textWidth(font, PS(sizeUnits), text) / kScale;
    if (x + w > right) {
        std::fprintf(stderr, "gen_assets: \"%s\" (%s) runs %.0f units past its panel\n", text, i18n_language(),
                     x + w - right);
        misfits++;
    }
}
// The left edge of the panel a screen's field labels stand on.
static float labelLimit;

static const Rgba kLabel = {0.93f, 0.90f, 0.97f, 1};
static const Rgba kHint = {0.70f, 0.66f, 0.80f, 1};
static const Rgba kGold = {1.0f, 0.78f, 0.30f, 1};

static Img menuBase() {
    Img img(1024, 1024, rgb(0, 0, 0));
    // The horizon is row 716.8. The scenery sets every pixel, so it has to come before anything
    // else on the canvas.
    paintScenery(img, PY(40), 11, false);
    // Gentle water at the foot of the screen with a few reflections.
    for (int y = (int)PY(40); y < 1024; y++)
        for (int x = 0; x < 1024; x++) {
            // Runs from 0 at row 716.8 to 1 at row 768, the foot of the visible part. The clamp
            // below keeps the rows under that at the darkest colour.
            float t = (y - PY(40)) / PS(40);
            img.at(x, y) = mix(rgb(0.22f, 0.14f, 0.24f), rgb(0.09f, 0.06f, 0.10f), std::fmin(1.0f, t));
        }
    // The fixed seed gives the same streaks on every run, which the data test needs when it
    // compares the pictures. Adding or reordering draws moves all later streaks.
    Rng rng(5);
    for (int i = 0; i < 60; i++) {
        // Rows fall between 720.8 and about 764.3, so each streak lies in the water and above the
        // cut at row 768.
        float x = rng.uniform() * 1024, y = PY(40) + 4 + rng.uniform() * PS(34);
        float w = 8 + rng.uniform() * 40;
        drawLine(img, x, y, x + w, y, 1.4f, rgba(0.75f, 0.55f, 0.75f, 0.25f));
    }
    return img;
}

static int save(const std::string &path, Img img) {
    ditherImage(img);
    return writePicture(path, img);
}

// The fill is translucent and would darken whatever is already there, so call this before painting
// the contents. The edge is 1.5 pixels wide, not units.
static void panel(Img &img, float left, float right, float bottom, float top) {
    fillRoundRect(img, PX(left), PY(top), PX(right), PY(bottom), PS(8), rgba(0.03f, 0.02f, 0.06f, 0.62f));
    strokeRoundRect(img, PX(left), PY(top), PX(right), PY(bottom), PS(8), 1.5f, rgba(0.75f, 0.6f, 0.95f, 0.35f));
}

// Text whose capitals sit centred in the band bottom..top (drawing units).
static float baselineFor(Font *font, float size, float bottom, float top) {
    float cap = capHeight(font, size);
    // Rows grow downwards, so adding half the cap height puts the baseline below the middle. For
    // the band 545 to 595 the middle is row 38.4; capitals 30 pixels tall get baseline 53.4 and
    // span 23.4 to 53.4.
    return (PY(bottom) + PY(top)) / 2 + cap / 2;
}

static void title(Img &img, const Fonts &f, const char *text, float sizeUnits, float cx, float bottom,
                  float top) {
    float size = PS(sizeUnits);
    // The left edge is worked out once so that the shadow, outline and face share it and differ
    // only by their offsets.
    float x = PX(cx) - textWidth(f.sansBold, size, text) / 2;
    float base = baselineFor(f.sansBold, size, bottom, top);
    drawText(img, f.sansBold, size, x + 3, base + 4, text, rgba(0, 0, 0, 0.6f));
    // Stamps the text at 21 offsets, the 5 x 5 square without its corners, which makes a rounded
    // outline about two pixels wide. The gold face must come last to cover the middle.
    for (int dx = -2; dx <= 2; dx++)
        for (int dy = -2; dy <= 2; dy++)
            if (dx * dx + dy * dy <= 5) drawText(img, f.sansBold, size, x + dx, base + dy, text, rgb(0.35f, 0.12f, 0.05f));
    drawText(img, f.sansBold, size, x, base, text, kGold);
}

static void button(Img &img, const Fonts &f, const UiRect &r, const char *caption) {
    float x0 = PX(r.left), x1 = PX(r.right), y0 = PY(r.top), y1 = PY(r.bottom);
    float h = y1 - y0;
    float radius = std::fmin(PS(6), h * 0.3f);
    fillRoundRect(img, x0 + 2, y0 + 3, x1 + 2, y1 + 3, radius, rgba(0, 0, 0, 0.45f));  // shadow
    fillRoundRectV(img, x0, y0, x1, y1, radius, rgb(1.0f, 0.78f, 0.32f), rgb(0.78f, 0.38f, 0.10f));
    fillRoundRectV(img, x0 + 2, y0 + 2, x1 - 2, y0 + h * 0.45f, radius * 0.8f, rgba(1, 1, 0.9f, 0.35f),
                   rgba(1, 1, 0.9f, 0.05f));
    // Small buttons' captions keep capitals of 12 pixels at 800 x 600.
    float size = h > PS(30) ? std::fmin(std::fmin(h * 0.62f, PS(24)), h * 0.45f) : PS(kTextUnits);
    while (size > 8 && textWidth(f.sansBold, size, caption) > (x1 - x0) - 8) size -= 0.5f;
    float base = (y0 + y1) / 2 + capHeight(f.sansBold, size) / 2;
    drawTextCentred(img, f.sansBold, size, (x0 + x1) / 2 + 1, base + 1, caption, rgba(1, 0.95f, 0.8f, 0.5f));
    drawTextCentred(img, f.sansBold, size, (x0 + x1) / 2, base, caption, rgb(0.22f, 0.08f, 0.03f));
}

// Left and top are rounded down, right and bottom up, because fillRect excludes its end edges.
// Edges at 129.28 and 193.28 fill columns 129 to 193, so the whole hit area is covered.
static void field(Img &img, const UiRect &r) {
    // A sunken dark box: the game writes the value in white on top.
    fillRect(img, (int)PX(r.left), (int)PY(r.top), (int)std::ceil(PX(r.right)), (int)std::ceil(PY(r.bottom)),
             rgb(0.02f, 0.02f, 0.04f));
    fillRect(img, (int)PX(r.left), (int)PY(r.top), (int)std::ceil(PX(r.right)), (int)PY(r.top) + 2,
             rgb(0.0f, 0.0f, 0.0f));
}


static void labelLeft(Img &img, const Fonts &f, const UiRect &r, const char *text) {
    float size = PS(kLabelUnits);
    float w = textWidth(f.sans, size, text) / kScale;
    if (r.left - 6 - w < labelLimit + 4) {
        std::fprintf(stderr, "gen_assets: label \"%s\" (%s) runs %.0f units past its panel\n", text,
                     i18n_language(), labelLimit + 4 - (r.left - 6 - w));
        misfits++;
    }
    float base = baselineFor(f.sans, size, r.bottom, r.top);
    drawText(img, f.sans, size, PX(r.left - 6) - textWidth(f.sans, size, text), base, text, kLabel);
}

// What a field's values mean, right of it.
static void noteRight(Img &img, const Fonts &f, const UiRect &r, const char *text) {
    float size = PS(kLabelUnits);
    drawText(img, f.sans, size, PX(r.right + 8), baselineFor(f.sans, size, r.bottom, r.top), text, kHint);
}

static void labelAbove(Img &img, const Fonts &f, const UiRect &r, const char *text) {
    float size = PS(kTextUnits);
    drawTextCentred(img, f.sans, size, PX((r.left + r.right) / 2), PY(r.top + 4), text, kHint);
}

static void textAt(Img &img, Font *font, float sizeUnits, float x, float baselineY, const char *text, Rgba c) {
    drawText(img, font, PS(sizeUnits), PX(x), PY(baselineY), text, c);
}

// Practice and host share the layout; only the title, the start caption and
// the last note differ (practice leaves its note to the game: it depends on
// the bots).
static Img gameScreen(const Fonts &f, const char *name, const char *startCaption, const char *note, bool practice) {
    Img img = menuBase();
    title(img, f, name, 34, 590, 545, 595);
    textAt(img, f.sans, kTextUnits, 20, 555, tr("Game type presets"), kHint);
    panel(img, 10, 790, 318, 490);
    for (int i = 0; i < ui_layoutGameButtonsCount; i++) {
        if (practice && i == UI_GAME_PASSWORD_DELETE) continue;  // practice has no password of its own
        const char *caption = i == ui_layoutGameButtonsCount - 1 ? startCaption : tr(ui_layoutGameButtons[i].caption);
        button(img, f, ui_layoutGameButtons[i], caption);
    }
    for (int i = 0; i < ui_layoutGameEditsCount; i++) {
        // Practice stays on this computer: no server name, port or password.
        if (practice && i >= UI_GAME_FIRST_SERVER_EDIT && i <= UI_GAME_LAST_SERVER_EDIT) continue;
        field(img, ui_layoutGameEdits[i]);
        // The right column's labels stand right of the left column's fields.
        labelLimit = ui_layoutGameEdits[i].left > 400 ? ui_layoutGameEdits[0].right : 10;
        labelLeft(img, f, ui_layoutGameEdits[i], tr(ui_layoutGameEdits[i].caption));
    }
    for (int i = 0; i < ui_layoutBotEditsCount; i++) {
        field(img, ui_layoutBotEdits[i]);
        labelLimit = i == 0 ? ui_layoutGameEdits[0].right : ui_layoutBotEdits[i - 1].right;
        labelLeft(img, f, ui_layoutBotEdits[i], tr(ui_layoutBotEdits[i].caption));
    }
    // What the numbers in the fields mean.
    const float helpRight = 545;
    panel(img, 10, helpRight, 64, 308);
    textAt(img, f.sansBold, 18, 25, 286, tr("Game types"), kGold);
    const char *types[] = {
        N_("0  Varlop: the base game, last team standing wins"),
        N_("1  FlyVarlop: fly across the middle to unlock the weapon"),
        N_("2  WxW: touch every green wall to unlock the weapon"),
        N_("3  Proper: one ball a team, three weapons, crates heal"),
        N_("4  RopeRace: swing into the finish area first"),
    };
    const char *hints[] = {
        N_("Type a game type's digit, or press its preset."),
        N_("Fall damage: 1 on, 0 off.  Time limit: seconds a turn."),
        N_("Click a field, type, press Enter to keep the value."),
    };
    for (int i = 0; i < 5; i++) {
        textAt(img, f.sans, kTextUnits, 25, 262 - i * 21, tr(types[i]), kLabel);
        checkFits(f.sans, kTextUnits, 25, helpRight - 8, tr(types[i]));
    }
    for (int i = 0; i < 3; i++) {
        textAt(img, f.sans, kTextUnits, 25, 150 - i * 21, tr(hints[i]), kHint);
        checkFits(f.sans, kTextUnits, 25, helpRight - 8, tr(hints[i]));
    }
    if (note) {
        textAt(img, f.sans, kTextUnits, 25, 150 - 3 * 21, note, kHint);
        checkFits(f.sans, kTextUnits, 25, helpRight - 8, note);
    }
    if (practice) {
        textAt(img, f.sans, kTextUnits, 330, 462, tr("Practice stays on this computer:"), kHint);
        textAt(img, f.sans, kTextUnits, 330, 441, tr("no server name, port or password."), kHint);
        checkFits(f.sans, kTextUnits, 330, 780, tr("Practice stays on this computer:"));
        checkFits(f.sans, kTextUnits, 330, 780, tr("no server name, port or password."));
    }
    // A little scene: a ball on its rope under a wall, and a ledge with a
    // crate, dynamite and a hamster on the way.
    Rgba wall = rgb(1, 1, 1);
    drawLine(img, PX(600), PY(295), PX(780), PY(295), 2, wall);
    drawLine(img, PX(730), PY(295), PX(660), PY(185), 3, rgb(1, 1, 0.2f));
    paintBall(img, PX(660), PY(185), PS(30) / 64, 3);
    drawLine(img, PX(570), PY(100), PX(785), PY(100), 2, wall);
    paintCrate(img, PX(750), PY(115), PS(28) / 64, true);
    paintDynamite(img, PX(695), PY(112), PS(26) / 64);
    paintHamster(img, PX(615), PY(110), PS(30) / 64, 0);
    return img;
}

static Img mainScreen(const Fonts &f) {
    Img img = menuBase();
    title(img, f, "TARNWICK", 78, 400, 510, 592);
    for (int i = 0; i < ui_layoutMainMenuCount; i++) button(img, f, ui_layoutMainMenu[i], tr(ui_layoutMainMenu[i].caption));
    // Two balls swinging on their ropes beside the buttons, a crate below.
    struct Swing {
        float hookX, hookY, ballX, ballY;
        int team;
    } swings[] = {{30, 600, 100, 300, 0}, {780, 600, 705, 390, 1}};
    for (const Swing &sw : swings) {
        drawLine(img, PX(sw.hookX), PY(sw.hookY), PX(sw.ballX), PY(sw.ballY), 3, rgb(1, 1, 0.2f));
        paintBall(img, PX(sw.ballX), PY(sw.ballY), PS(56) / 64, sw.team);
    }
    paintBall(img, PX(700), PY(173), PS(40) / 64, 2);
    paintCrate(img, PX(100), PY(140), PS(40) / 64, true);
    paintGrenade(img, PX(150), PY(130), PS(30) / 64);
    drawLine(img, PX(40), PY(118), PX(185), PY(118), 2, rgb(1, 1, 1));
    drawLine(img, PX(630), PY(152), PX(770), PY(152), 2, rgb(1, 1, 1));
    // The line of keys below the buttons is the game's: it names the keys
    // bound to the console, which the player may change.
    return img;
}

static Img joinScreen(const Fonts &f) {
    Img img = menuBase();
    // The server list covers the lower part of the screen, so the hints sit
    // between the title and the fields.
    title(img, f, tr("JOIN GAME"), 40, 400, 450, 500);
    // Room left of the fields for the longest translation of their labels.
    panel(img, 112, 688, 230, 386);
    labelLimit = 112;
    for (int i = 0; i < ui_layoutJoinEditsCount; i++) {
        field(img, ui_layoutJoinEdits[i]);
        labelLeft(img, f, ui_layoutJoinEdits[i], tr(ui_layoutJoinEdits[i].caption));
    }
    for (int i = 0; i < ui_layoutJoinButtonsCount; i++) button(img, f, ui_layoutJoinButtons[i], tr(ui_layoutJoinButtons[i].caption));
    drawTextCentred(img, f.sans, PS(kTextUnits), PX(400), PY(419), tr("Enter the server's address and port, then Join."),
                    kHint);
    drawTextCentred(img, f.sans, PS(kTextUnits), PX(400), PY(398),
                    tr("Games are played on port 22200 unless the host says otherwise."), kHint);
    for (const char *hint : {tr("Enter the server's address and port, then Join."),
                             tr("Games are played on port 22200 unless the host says otherwise.")}) {
        float w = textWidth(f.sans, PS(kTextUnits), hint) / kScale;
        checkFits(f.sans, kTextUnits, 400 - w / 2, 780, hint);
    }
    // Two teams face each other across the water; a shell is on its way.
    drawLine(img, PX(50), PY(100), PX(230), PY(100), 2, rgb(1, 1, 1));
    drawLine(img, PX(570), PY(130), PX(750), PY(130), 2, rgb(1, 1, 1));
    paintBall(img, PX(150), PY(115), PS(30) / 64, 0);
    paintBall(img, PX(660), PY(145), PS(30) / 64, 1);
    for (int i = 1; i < 12; i++) {  // the shell's path, as dots
        float u = i / 16.0f, x = 165 + u * 480, y = 118 + 28 * u + 160 * u * (1 - u);
        fillCircle(img, PX(x), PY(y), 2.2f, rgba(1, 1, 0.8f, 0.5f));
    }
    paintZooka(img, PX(165 + 0.77f * 480), PY(118 + 28 * 0.77f + 160 * 0.77f * 0.23f), PS(40) / 64);
    return img;
}

static Img optionsScreen(const Fonts &f) {
    Img img = menuBase();
    title(img, f, tr("OPTIONS"), 40, 400, 552, 596);
    panel(img, 20, 780, 428, 546);
    const UiRect &sound = ui_layoutOptionsSoundPanel, &languagePanel = ui_layoutOptionsLanguagePanel;
    panel(img, sound.left, sound.right, sound.bottom, sound.top);
    panel(img, languagePanel.left, languagePanel.right, languagePanel.bottom, languagePanel.top);
    for (int i = 0; i < ui_layoutOptionsEditsCount; i++) field(img, ui_layoutOptionsEdits[i]);
    // Name and full screen carry their labels on the left; width and height
    // sit too close together for that, so theirs go above, with the row's
    // name to the left of the pair.
    const UiRect &name = ui_layoutOptionsEdits[0], &width = ui_layoutOptionsEdits[1],
                 &height = ui_layoutOptionsEdits[2], &full = ui_layoutOptionsEdits[3];
    labelLimit = 20;
    labelLeft(img, f, name, tr(name.caption));
    labelLimit = name.right;
    labelLeft(img, f, full, tr(full.caption));
    labelAbove(img, f, width, tr(width.caption));
    labelAbove(img, f, height, tr(height.caption));
    labelLeft(img, f, width, tr("Video mode"));
    float size = PS(kLabelUnits);
    drawTextCentred(img, f.sans, size, PX((width.right + height.left) / 2), baselineFor(f.sans, size, width.bottom, width.top),
                    "x", kLabel);
    noteRight(img, f, full, tr("1 on, 0 off"));
    for (int i = 0; i < ui_layoutOptionsButtonsCount; i++)
        button(img, f, ui_layoutOptionsButtons[i], tr(ui_layoutOptionsButtons[i].caption));
    // The sound's row, in the name field's and the full screen field's
    // columns; it needs no Apply.
    const UiRect &volume = ui_layoutOptionsEdits[4], &mute = ui_layoutOptionsEdits[5];
    labelLimit = sound.left;
    labelLeft(img, f, volume, tr(volume.caption));
    labelLimit = volume.right + 8 + textWidth(f.sans, size, tr("0 silent, 100 loudest")) / kScale;
    labelLeft(img, f, mute, tr(mute.caption));
    noteRight(img, f, volume, tr("0 silent, 100 loudest"));
    noteRight(img, f, mute, tr("1 on, 0 off"));
    const UiRect &language = ui_layoutOptionsEdits[6];
    labelLimit = languagePanel.left;
    labelLeft(img, f, language, tr(language.caption));
    noteRight(img, f, language, tr("empty: the system's; en, de, fr"));
    checkFits(f.sans, kLabelUnits, language.right + 8, languagePanel.right - 8, tr("empty: the system's; en, de, fr"));
    textAt(img, f.sans, kTextUnits, 40, 468, tr("Your name is shown to the other players."), kHint);
    textAt(img, f.sans, kTextUnits, 40, 444, tr("Press Enter in a field to keep the value."), kHint);
    // Clear of the full screen field's label on the row above.
    checkFits(f.sans, kTextUnits, 40, 500, tr("Your name is shown to the other players."));
    checkFits(f.sans, kTextUnits, 40, 590, tr("Press Enter in a field to keep the value."));
    // The six team colours lined up on a ledge.
    drawLine(img, PX(60), PY(118), PX(540), PY(118), 2, rgb(1, 1, 1));
    for (int team = 0; team < 6; team++) paintBall(img, PX(100 + team * 80), PY(140), PS(44) / 64, team);
    return img;
}

static Img replaysScreen(const Fonts &f) {
    Img img = menuBase();
    title(img, f, tr("REPLAYS"), 40, 400, 545, 592);
    panel(img, 20, 780, 60, 538);
    // The list's box: the game writes the header and the rows on it.
    const UiRect &list = ui_layoutReplaysList;
    fillRect(img, (int)PX(list.left), (int)PY(list.top), (int)std::ceil(PX(list.right)), (int)std::ceil(PY(list.bottom)),
             rgba(0.02f, 0.02f, 0.04f, 0.85f));
    for (int i = 0; i < ui_layoutReplaysButtonsCount; i++)
        button(img, f, ui_layoutReplaysButtons[i], tr(ui_layoutReplaysButtons[i].caption));
    textAt(img, f.sans, kTextUnits, 24, 38, tr("Watching: Space pauses, Right skips to the next turn,"), kHint);
    textAt(img, f.sans, kTextUnits, 24, 16, tr("1-4 set the speed x1 x2 x4 x8, Esc comes back here."), kHint);
    checkFits(f.sans, kTextUnits, 24, 545, tr("Watching: Space pauses, Right skips to the next turn,"));
    checkFits(f.sans, kTextUnits, 24, 545, tr("1-4 set the speed x1 x2 x4 x8, Esc comes back here."));
    return img;
}

static int genScreens(const std::string &dir, const Fonts &f) {
    int bad = 0;
    bad |= save(dir + "mainmenu.png", mainScreen(f));
    bad |= save(dir + "practice.png", gameScreen(f, tr("PRACTICE"), tr("Start"), nullptr, true));
    bad |= save(dir + "host.png", gameScreen(f, tr("HOST GAME"), tr("Host"),
                                             tr("Host: others join on the port shown; you play too."), false));
    bad |= save(dir + "join.png", joinScreen(f));
    bad |= save(dir + "options.png", optionsScreen(f));
    bad |= save(dir + "replays.png", replaysScreen(f));
    return bad;
}

// The pictures in English into graphics/ui/, then in each language of po/
// into graphics/ui/<language>/ from the catalog the build made.
int genMenus(const std::string &root, const Fonts &f) {
    i18n_use(nullptr, "");
    int bad = genScreens(root + "graphics/ui/", f);
    std::string languages = TARNWICK_LANGUAGES;
    std::size_t at = 0;
    while (at < languages.size()) {
        std::size_t end = languages.find(' ', at);
        if (end == std::string::npos) end = languages.size();
        std::string language = languages.substr(at, end - at);
        at = end + 1;
        if (language.empty()) continue;
        std::string mo = std::string(TARNWICK_BUILD_LOCALE) + "/" + language + "/LC_MESSAGES/tarnwick.mo";
        std::FILE *file = std::fopen(mo.c_str(), "rb");
        std::vector<unsigned char> bytes;
        if (file) {
            unsigned char chunk[65536];
            std::size_t got;
            while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
            std::fclose(file);
        }
        char why[160];
        I18nCatalog *catalog = i18n_parse(bytes.data(), bytes.size(), why);
        if (!catalog) {
            std::fprintf(stderr, "gen_assets: %s: %s\n", mo.c_str(), file ? why : "cannot read it");
            bad = 1;
            continue;
        }
        i18n_use(catalog, language.c_str());
        bad |= genScreens(root + "graphics/ui/" + language + "/", f);
        i18n_use(nullptr, "");
        i18n_free(catalog);
    }
    if (misfits) bad = 1;
    return bad;
}
