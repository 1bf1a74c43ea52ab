// The Replays screen (see ui_replays.h): the list of recordings, its
// scrolling and choice, and the start of a playback; the playback keys and
// the state line on the game screen.
#include "ui/ui_replays.h"

#include <GL/gl.h>

#include <cstring>

#include "base/i18n.h"
#include "base/text.h"
#include "base/utf8.h"
#include "client/client.h"
#include "client/desync_report.h"
#include "client/keys.h"
#include "console/console.h"
#include "render/ui_scale.h"
#include "platform/drawing_space.h"
#include "server/replay_feeder.h"
#include "ui/replay_start.h"
#include "render/readable.h"
#include "render/shapes.h"
#include "ui/ui.h"
#include "ui/ui_join.h"
#include "ui/ui_layout.h"

// Keeps the list of recordings, moves a choice and a scroll position through it, and starts and
// steers a playback. A refresh fills the list and resets the choice, the top row and the message;
// clicks, keys and the wheel then change these, and drawing reads them again each time. Rows are
// plain indexes into the list, so an index or reference taken before a refresh must not be used
// after it. During a playback the feeder holds pause, speed and turn, while a pending skip is
// remembered here. ui_replaysLeft ends it: it clears the skip, stops the feeder and reloads the
// list.
std::vector<ReplaySummary> ui_replaysList;
int ui_replaysSelected = -1;
int ui_replaysTop;
char ui_replaysMessage[161];

static const RenderRgb kText = {0.93f, 0.90f, 0.97f};
static const RenderRgb kHeader = {1.0f, 0.78f, 0.30f};
static const RenderRgb kBad = {1.0f, 0.55f, 0.45f};

// ---------------------------------------------------------------------------
// Rows

// A received name as the list shows it: colour codes and control
// characters left out.
static void plainText(char (&out)[81], const std::string &in) {
    int n = 0;
    // n counts the bytes written and stops at 80, which leaves the last of the 81 for the
    // terminating zero.
    for (size_t i = 0; i < in.size() && n < 80; i++) {
        // Unsigned, so that the bytes of UTF-8 letters (128 and up) do not turn negative and pass
        // for control characters below.
        unsigned char c = (unsigned char)in[i];
        // Caret and digit go together: "^1Tom" becomes "Tom". A caret at the end or before
        // anything but a digit stays.
        if (c == '^' && i + 1 < in.size() && in[i + 1] >= '0' && in[i + 1] <= '9') {
            i++;
            continue;
        }
        // A control character is replaced by '?', not dropped, so it still takes up one place.
        out[n++] = c < 32 || c == 127 ? '?' : (char)c;
    }
    out[n] = 0;
}

UiReplayRow ui_replaysRow(const ReplaySummary &s) {
    // Zeroed, so every text starts out empty.
    UiReplayRow r{};
    // "YYYY-MM-DD HH:MM:SS" without the seconds.
    char date[81];
    plainText(date, s.header.date);
    misc_copy(r.date, date);
    // "YYYY-MM-DD HH:MM" is 16 characters; a shorter date is left as it is.
    if (std::strlen(r.date) > 16) r.date[16] = 0;
    plainText(r.map, s.header.map);
    std::string players;
    for (const std::string &p : s.header.players) {
        char name[81];
        plainText(name, p);
        if (!name[0]) continue;  // no empty name between commas
        if (!players.empty()) players += ", ";
        players += name;
    }
    misc_copy(r.players, players.c_str());
    // Part seconds are dropped: 3725900 ms gives 3725 s, shown as "1:02:05", and 59999 ms shows as
    // "0:59".
    unsigned seconds = s.lengthMs / 1000;
    if (seconds >= 3600)
        misc_format(r.length, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        misc_format(r.length, "%u:%02u", seconds / 60, seconds % 60);
    // Cut: the file ends early (a crash), or the game was left before its end.
    if (s.truncated || s.leftEarly) misc_format(r.length, tr("%s cut"), std::string(r.length).c_str());
    r.bad = !s.ok();
    return r;
}

// Tries all the names first, then one fewer each time, until the text fits. For Tester, Bot 2 and
// Bot 3 in 15 glyphs: all three need 20, "Tester, Bot 2 +1" needs 16, so the result is "Tester
// +2".
void ui_replaysFitPlayers(const ReplaySummary &s, int glyphs, char (&out)[81]) {
    std::vector<std::string> names;
    for (const std::string &p : s.header.players) {
        char name[81];
        plainText(name, p);
        if (name[0]) names.push_back(name);
    }
    out[0] = 0;
    // As many whole names as fit, then how many more ("Tester, Bot 2 +3").
    for (size_t shown = names.size(); shown >= 1; shown--) {
        std::string t;
        for (size_t i = 0; i < shown; i++) t += (i ? ", " : "") + names[i];
        if (shown < names.size()) t += " +" + std::to_string(names.size() - shown);
        // Counted in characters, not bytes, since a letter outside ASCII takes several bytes but
        // one glyph.
        if (utf8_count(t.c_str(), t.size()) <= glyphs) {
            misc_copy(out, t.c_str());
            return;
        }
    }
    // With no names the loop above never ran, and out is already "". The lines below need
    // names[0].
    if (names.empty()) return;
    // Not even the first name: it is cut, with the count after it.
    std::string more = names.size() > 1 ? " +" + std::to_string(names.size() - 1) : "";
    char first[81];
    // The count is plain ASCII, so its size in bytes is also its width: with 15 glyphs and " +2"
    // after it, the name gets 12.
    ui_joinCut(names[0].c_str(), glyphs - (int)more.size(), first);
    misc_format(out, "%s%s", first, more.c_str());
}

// Compares one row with the whole list. An index outside the list or an unreadable recording is
// never a look-alike.
bool ui_replaysLooksLikeAnother(int index) {
    if (index < 0 || index >= (int)ui_replaysList.size()) return false;
    const ReplaySummary &a = ui_replaysList[(size_t)index];
    if (!a.ok()) return false;
    for (size_t i = 0; i < ui_replaysList.size(); i++) {
        const ReplaySummary &b = ui_replaysList[i];
        if ((int)i == index || !b.ok()) continue;
        // The stored values are compared, not the shown text: dates that differ only in their
        // seconds count as different.
        if (a.header.date == b.header.date && a.header.map == b.header.map && a.header.players == b.header.players &&
            a.lengthMs == b.lengthMs && a.truncated == b.truncated && a.leftEarly == b.leftEarly)
            return true;
    }
    return false;
}

void ui_replaysDateCell(int index, int glyphs, char (&out)[81]) {
    // Cleared first, so an index outside the list gives an empty cell.
    out[0] = 0;
    if (index < 0 || index >= (int)ui_replaysList.size()) return;
    const ReplaySummary &s = ui_replaysList[(size_t)index];
    if (!ui_replaysLooksLikeAnother(index)) {
        misc_copy(out, ui_replaysRow(s).date);
        return;
    }
    // Copies of one recording: their files' names tell them apart, and
    // copies differ at the end of the name ("... (2).twr").
    const char *slash = std::strrchr(s.path.c_str(), '/');
    char name[81];
    plainText(name, slash ? slash + 1 : s.path.c_str());
    size_t n = std::strlen(name);
    // The ending goes only when something is left before it. n shrinks with the name, as the
    // counting below relies on it.
    if (n > 4 && std::strcmp(name + n - 4, ".twr") == 0) name[n -= 4] = 0;
    int count = utf8_count(name, n);
    if (count <= glyphs) {
        misc_copy(out, name);
        return;
    }
    // The name's end, after "...".
    const char *from = name + n;
    // Steps back one character at a time, so the cut never falls inside a UTF-8 letter. Three
    // glyphs are kept for the dots: a cell of 16 shows the last 13 characters.
    for (int kept = 0; kept < glyphs - 3 && from > name; kept++) from = name + utf8_back(name, (size_t)(from - name));
    misc_format(out, "...%s", from);
}

// ---------------------------------------------------------------------------
// The list

static int rowCount() { return (int)ui_replaysList.size(); }

// Keeps the choice on a row that exists and in view.
static void keepInView() {
    // An empty list turns the choice into -1, which means none.
    if (ui_replaysSelected >= rowCount()) ui_replaysSelected = rowCount() - 1;
    if (ui_replaysSelected >= 0) {
        if (ui_replaysSelected < ui_replaysTop) ui_replaysTop = ui_replaysSelected;
        // Scrolls just far enough to make the choice the last visible row: with 10 rows to a
        // screen, choice 12 gives top 3, showing rows 3 to 12.
        if (ui_replaysSelected >= ui_replaysTop + UI_REPLAYS_ROWS) ui_replaysTop = ui_replaysSelected - UI_REPLAYS_ROWS + 1;
    }
    // The last page stays full: the top may not pass the row count less one screen, and is 0 when
    // everything fits.
    int maxTop = rowCount() > UI_REPLAYS_ROWS ? rowCount() - UI_REPLAYS_ROWS : 0;
    if (ui_replaysTop > maxTop) ui_replaysTop = maxTop;
    if (ui_replaysTop < 0) ui_replaysTop = 0;
}

void ui_replaysRefresh(const char *folder) {
    PathText dir = desync_folder();  // the replays folder, "" before the folders are chosen
    if (folder && folder[0]) misc_copy(dir.text, folder);
    // Without a folder nothing is read and the list is simply empty.
    ui_replaysList = dir.text[0] ? replay_list(dir.text) : std::vector<ReplaySummary>();
    // The first row is chosen at once, so Enter works without picking a row.
    ui_replaysSelected = ui_replaysList.empty() ? -1 : 0;
    ui_replaysTop = 0;
    if (ui_replaysList.empty())
        misc_copy(ui_replaysMessage, tr("No recordings yet: every game you play or watch is recorded."));
    else
        ui_replaysMessage[0] = 0;
    keepInView();
}

void buttonReplays() {
    ui_replaysRefresh();
    ui_place = UI_REPLAYS;
}

// Moves the view and leaves the choice alone, so the chosen row may go out of sight; the next
// choose() brings it back.
static void scroll(int rows) {
    ui_replaysTop += rows;
    int maxTop = rowCount() > UI_REPLAYS_ROWS ? rowCount() - UI_REPLAYS_ROWS : 0;
    if (ui_replaysTop > maxTop) ui_replaysTop = maxTop;
    if (ui_replaysTop < 0) ui_replaysTop = 0;
}

// Takes any index and pulls it into the list, so the key handler can add or subtract without
// checks: Page Down near the end lands on the last row. On an empty list it does nothing.
static void choose(int index) {
    if (rowCount() == 0) return;
    if (index < 0) index = 0;
    if (index >= rowCount()) index = rowCount() - 1;
    ui_replaysSelected = index;
    keepInView();
    const ReplaySummary &s = ui_replaysList[(size_t)index];
    if (!s.ok())
        misc_format(ui_replaysMessage, tr("This recording cannot be played: %s"), s.error.c_str());
    else
        ui_replaysMessage[0] = 0;
}

// Row i of the screen (0 = the first under the header).
static float rowTop(int i) { return ui_layoutReplaysList.top - 30 - UI_REPLAYS_ROW_H * (float)i; }

// The reverse of rowTop: the list index under a point, or -1 beside the rows or on a blank one.
static int rowAt(float x, float y) {
    const UiRect &l = ui_layoutReplaysList;
    if (x < l.left || x > l.right) return -1;
    for (int i = 0; i < UI_REPLAYS_ROWS; i++)
        if (y <= rowTop(i) && y > rowTop(i) - UI_REPLAYS_ROW_H) return ui_replaysTop + i < rowCount() ? ui_replaysTop + i : -1;
    return -1;
}

static void buttonUp() { scroll(-UI_REPLAYS_ROWS); }
static void buttonDown() { scroll(UI_REPLAYS_ROWS); }
static void buttonBack() { ui_place = UI_MAINMENU; }

// The values follow the order of Button's fields, left and right before bottom and top.
static Button button(const UiRect &r, void (*handler)()) { return Button{r.left, r.right, r.bottom, r.top, handler, 0}; }
static const Button buttons[] = {
    button(ui_layoutReplaysButtons[0], buttonUp),
    button(ui_layoutReplaysButtons[1], buttonDown),
    button(ui_layoutReplaysButtons[2], buttonBack),
    button(ui_layoutReplaysButtons[3], ui_replaysPlay),
};
// Drawing passes the layout's count along with this table, so the two must agree. The check covers
// the number of handlers, not their order.
static_assert(sizeof buttons / sizeof buttons[0] == ui_layoutReplaysButtonsCount, "a handler per button");

// Buttons are tried before rows, and the first one hit ends the click.
void ui_replaysClick(float x, float y) {
    for (const Button &b : buttons) {
        if (b.left <= x && x <= b.right && b.bottom <= y && y <= b.top) {
            ui_playClick();
            b.handler();
            return;
        }
    }
    int row = rowAt(x, y);
    if (row < 0) return;
    ui_playClick();
    // A click on the row already chosen plays it.
    if (row == ui_replaysSelected && ui_replaysList[(size_t)row].ok())
        ui_replaysPlay();
    else
        choose(row);
}

int ui_replaysKey(int key) {
    switch (key) {
    case KEY_UP: choose(ui_replaysSelected - 1); return 1;
    case KEY_DOWN: choose(ui_replaysSelected + 1); return 1;
    case KEY_PAGEUP: choose(ui_replaysSelected - UI_REPLAYS_ROWS); return 1;
    case KEY_PAGEDOWN: choose(ui_replaysSelected + UI_REPLAYS_ROWS); return 1;
    case KEY_HOME: choose(0); return 1;
    // On an empty list this passes -1, which choose() ignores.
    case KEY_END: choose(rowCount() - 1); return 1;
    case KEY_RETURN:
    case KEY_KP_ENTER: ui_replaysPlay(); return 1;
    default: return 0;
    }
}

// A smaller top index lies higher in the list, so wheel up subtracts.
void ui_replaysWheel(int direction) { scroll(direction > 0 ? -3 : 3); }

// ---------------------------------------------------------------------------
// Drawing

// Text cut to `glyphs` characters.
static void cell(const char *text, int glyphs, float x, float bottom, RenderRgb colour) {
    char t[81];
    misc_copy(t, text);
    // A glyphs of -1 means no cut here; the headings and the already fitted players use it.
    if (glyphs >= 0 && glyphs < 80 && (int)std::strlen(t) > glyphs) t[glyphs] = 0;
    render_text(t, x, bottom, RENDER_TEXT_W, RENDER_TEXT_H, colour);
}

// Columns, in glyphs from the list's left edge.
static const int colDate = 0, colMap = 18, colPlayers = 30, colLength = 46;

void ui_replaysDraw() {
    // The background and buttons come first, as the rows are painted over them. There are no
    // fields, hence no active one.
    drawInterface(ui_texReplays, buttons, ui_layoutReplaysButtonsCount, nullptr, 0, -1);
    const UiRect &l = ui_layoutReplaysList;
    float x0 = l.left + 8, cw = RENDER_TEXT_W;
    float head = l.top - 24;
    cell(tr("Date"), -1, x0 + cw * colDate, head, kHeader);
    cell(tr("Map"), -1, x0 + cw * colMap, head, kHeader);
    cell(tr("Players"), -1, x0 + cw * colPlayers, head, kHeader);
    cell(tr("Length"), -1, x0 + cw * colLength, head, kHeader);
    for (int i = 0; i < UI_REPLAYS_ROWS && ui_replaysTop + i < rowCount(); i++) {
        int index = ui_replaysTop + i;
        const ReplaySummary &s = ui_replaysList[(size_t)index];
        UiReplayRow r = ui_replaysRow(s);
        float top = rowTop(i), bottom = top - UI_REPLAYS_ROW_H + 6;
        // The highlight is drawn before the row's texts so that they lie on top of it.
        if (index == ui_replaysSelected) {
            glColor4f(1.0f, 0.78f, 0.30f, 0.28f);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glBegin(GL_QUADS);
            glVertex2f(l.left + 2, top - UI_REPLAYS_ROW_H + 1);
            glVertex2f(l.right - 2, top - UI_REPLAYS_ROW_H + 1);
            glVertex2f(l.right - 2, top - 1);
            glVertex2f(l.left + 2, top - 1);
            glEnd();
        }
        RenderRgb c = r.bad ? kBad : kText;
        char date[81];
        ui_replaysDateCell(index, colMap - colDate - 2, date);
        cell(date, colMap - colDate - 2, x0 + cw * colDate, bottom, c);
        if (r.bad) {
            // No date to show: the file's name says which one it is.
            const char *slash = std::strrchr(s.path.c_str(), '/');
            char name[81];
            plainText(name, slash ? slash + 1 : s.path.c_str());
            cell(name, colMap - colDate - 2, x0 + cw * colDate, bottom, c);
            char why[81];
            misc_format(why, tr("unreadable: %s"), s.error.c_str());
            // The reason runs over the map, players and length columns, which a bad row leaves
            // out: 55 - 18 = 37 glyphs.
            cell(why, 55 - colMap, x0 + cw * colMap, bottom, c);
            continue;
        }
        cell(r.map, colPlayers - colMap - 1, x0 + cw * colMap, bottom, c);
        char players[81];
        // 46 - 30 - 1 = 15 glyphs, the last one left as a gap before the length.
        ui_replaysFitPlayers(s, colLength - colPlayers - 1, players);
        cell(players, -1, x0 + cw * colPlayers, bottom, c);
        cell(r.length, 9, x0 + cw * colLength, bottom, c);
    }
    if (rowCount() > UI_REPLAYS_ROWS) {
        char where[40];
        // Counted from 1 for the reader; the last row shown is capped at the row count.
        misc_format(where, "%d-%d/%d", ui_replaysTop + 1,
                    ui_replaysTop + UI_REPLAYS_ROWS < rowCount() ? ui_replaysTop + UI_REPLAYS_ROWS : rowCount(),
                    rowCount());
        render_textCentred(where, 742, 300, 9, 22, kText);  // capitals 13 pixels at 800 x 600
    }
    // The message in two lines at most, broken at a space.
    const int perLine = 74;
    const char *m = ui_replaysMessage;
    for (int line = 0; line < 2 && *m; line++) {
        int n = (int)std::strlen(m);
        if (n > perLine) {
            n = perLine;
            // Looks back from character 74 to 38 for a space. If there is none, the line is cut
            // hard at 74.
            for (int k = perLine; k > perLine / 2; k--)
                if (m[k] == ' ') {
                    n = k;
                    break;
                }
        }
        char t[81];
        misc_format(t, "%.*s", n, m);
        render_text(t, l.left, 90 - 24 * line, 10, 22, kBad);
        m += n;
        while (*m == ' ') m++;
    }
}

// ---------------------------------------------------------------------------
// Playback

void ui_replaysPlay() {
    if (ui_replaysSelected < 0 || ui_replaysSelected >= rowCount()) return;
    // A reference into the list: nothing may refresh the list before its last use below.
    const ReplaySummary &s = ui_replaysList[(size_t)ui_replaysSelected];
    if (!s.ok()) {
        misc_format(ui_replaysMessage, tr("This recording cannot be played: %s"), s.error.c_str());
        return;
    }
    char why[81];
    // Nonzero means the playback did not start, with the reason in why.
    if (ui_playRecording(s.path.c_str(), why))
        misc_format(ui_replaysMessage, tr("This recording cannot be played: %s"), why);
    else
        ui_replaysMessage[0] = 0;
}

bool ui_replaysPlaying() { return ui_clientRunning && client_playingRecording; }

bool ui_replaysPaused() { return ui_replaysPlaying() && feeder_status().paused; }

// The turn (client_turnSerial) a skip was asked in; -1 when none.
static int skipFrom = -1;
static const int skipFrames = 10;

// The pause is looked at before the skip, so pausing during a skip keeps it pending and it goes on
// afterwards.
int ui_replaysFramesPerPass() {
    if (!ui_replaysPlaying()) return 1;
    if (feeder_status().paused) return 0;
    // The skip ends where the next turn begins.
    if (skipFrom >= 0 && client_turnSerial.load() != skipFrom) skipFrom = -1;
    // A skip asked in turn serial 7 runs 10 frames a pass until the serial changes, then 1 again.
    return skipFrom >= 0 ? skipFrames : 1;
}

void ui_replaysLeft() {
    skipFrom = -1;
    // Copied before the feeder stops, as it is needed after the refresh to find the row.
    std::string played = feeder_status().path;
    feeder_stop();
    // Puts the choice back on the first row, so the search must follow it. If the recording is no
    // longer listed, the first row stays chosen.
    ui_replaysRefresh();
    // The choice stays on the recording just watched.
    for (int i = 0; i < rowCount(); i++)
        if (ui_replaysList[(size_t)i].path == played) choose(i);
    ui_place = UI_REPLAYS;
}

int ui_replaysGameKey(int key) {
    // Without a playback every key is left to the normal game.
    if (!ui_replaysPlaying()) return 0;
    static const int speeds[] = {1, 2, 4, 8};
    switch (key) {
    case KEY_SPACE: {
        feeder_togglePause();
        // The status is asked again after the switch, so the message tells the new state.
        console_print("  replay: %s", feeder_status().paused ? "paused" : "going on");
        return 1;
    }
    case KEY_RIGHT:
        feeder_nextTurn();
        // Remembers the turn being left; ui_replaysFramesPerPass ends the skip once the serial
        // differs from it.
        skipFrom = client_turnSerial.load();
        console_print("  replay: on to the next turn");
        return 1;
    case KEY_1:
    case KEY_2:
    case KEY_3:
    case KEY_4:
        // Relies on KEY_1 to KEY_4 being consecutive: key 3 gives index 2, speed 4.
        feeder_setSpeed(speeds[key - KEY_1]);
        console_print("  replay: speed x%d", speeds[key - KEY_1]);
        return 1;
    case KEY_ESCAPE:
        // Straight back to the list: a playback has nothing to lose.
        client_cleanup();
        return 1;
    default: return 0;
    }
}

void ui_replaysOverlayText(char (&out)[81]) {
    // One copy of the status serves the whole line.
    FeederStatus s = feeder_status();
    char where[40];
    // Whole seconds. Minutes are not split into hours here: 3725 s reads "62:05".
    unsigned at = s.positionMs / 1000, length = s.lengthMs / 1000;
    misc_format(where, "%u:%02u / %u:%02u", at / 60, at % 60, length / 60, length % 60);
    // "cut" appears only once a cut recording has reached its end, not while it is still playing.
    misc_format(out, tr("Replay x%d  turn %d/%d  %s%s%s"), s.speed, s.turn, s.turns, where, s.paused ? tr("  paused") : "",
                s.cut && s.ended ? tr("  cut") : "");
}

void ui_replaysDrawOverlay() {
    char text[81];
    ui_replaysOverlayText(text);
    // Top right under the wind, clear of the banner in the middle; in the
    // game screen's space of the whole window.
    RenderUiSpace space(RENDER_UI_GAME);
    const float cw = 9, ch = 15;
    // The width follows from the glyph count, so the line grows to the left from a fixed right
    // edge.
    float w = (float)render_textGlyphs(text) * cw;
    float right = 800 + video_xOffset - 6, top = 600 + video_yOffset - 40;
    // The plate is 8 wider than the text, which starts 4 in from its left edge and so has 4 free
    // on both sides.
    render_plate(right - w - 8, top - ch - 6, right, top, 0.7f);
    render_text(text, right - w - 4, top - ch - 3, cw, ch, kText);
}
