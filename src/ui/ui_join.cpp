// The Join screen's server list (see ui_join.h): which servers to ask, the
// rows as the worker has them, the clicks on them and their drawing. The
// menus call these from ui.cpp and ui_render.cpp, on the main thread only.
#include "ui/ui_join.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "base/i18n.h"
#include "client/server_list.h"
#include "console/commands.h"
#include "game/game.h"
#include "base/paths.h"
#include "game/misc.h"
#include "net/net.h"
#include "net/socket.h"
#include "render/fonts.h"
#include "render/readable.h"
#include "ui/ui.h"

namespace {

int page;                  // first row shown is page * UI_JOIN_ROWS
char pendingJoin[81];      // where the Join button sent the client, "" when none
// The worker's rows as last copied (only when they changed), and the ones
// shown: filtered and sorted, as indices into rows.
ServerListRow rows[SERVERLIST_ALL_ROWS];
int rowCount;
unsigned rowsVersion;
int order[SERVERLIST_ALL_ROWS];
int shownCount;
// Sorting by a column (-1: as found, known servers first) and filters.
int sortColumn = -1;
bool sortDown;
bool hideFull, hideLocked, hideEmpty;
unsigned orderVersion;  // rowsVersion the order was made for
int measuredPage = -1;  // the page and order whose rows were sent to be measured
unsigned measuredOrder;

const RenderRgb textColour{0.93f, 0.90f, 0.97f};
const RenderRgb dimColour{0.62f, 0.60f, 0.70f};
const RenderRgb goldColour{1.0f, 0.78f, 0.30f};

// Column starts, in drawing units; each cell holds so many glyphs.
struct Column {
    float x;
    int glyphs;
    const char *caption;
};
const Column columns[] = {
    {44, 15, N_("Server")}, {236, 10, N_("Map")}, {368, 9, N_("Type")}, {484, 7, N_("Players")}, {584, 7, N_("Ping")}, {680, 8, N_("From")},
};
enum { COL_NAME, COL_MAP, COL_TYPE, COL_PLAYERS, COL_PING, COL_FROM, COL_COUNT };
const float headerBottom = 184;

// Filters on the caption line: a click hides (or shows again) such servers.
const UiRect filterButtons[] = {
    {236, 292, 205, 227, N_("Full")},
    {298, 382, 205, 227, N_("Locked")},
    {388, 460, 205, 227, N_("Empty")},
};
bool *const filterFlags[] = {&hideFull, &hideLocked, &hideEmpty};

bool hit(const UiRect &r, float x, float y) { return r.left <= x && x <= r.right && r.bottom <= y && y <= r.top; }

void addressOf(const char *host, int port, char (&out)[81]) { net_hostPortText(host, port, out); }

bool chosen(const ServerListRow &row) {
    return row.port == commands_cl_port && std::strcmp(row.host, commands_cl_hostname) == 0;
}

// The host and port fields as one address written the one way: 0, or 1
// when they hold nothing joinable. The host may be a name, an IPv4 address
// or an IPv6 one with or without brackets.
int typedAddress(char (&address)[81], char (&host)[81], int *port) {
    char typed[81];
    if (std::strchr(commands_cl_hostname, ':') && commands_cl_hostname[0] != '[')
        net_hostPortText(commands_cl_hostname, commands_cl_port, typed);
    else
        misc_format(typed, "%s:%d", commands_cl_hostname, commands_cl_port);
    if (net_parseHostPort(typed, host, port)) return 1;
    net_hostPortText(host, *port, address);
    return 0;
}

bool typedIsKept() {
    char address[81], host[81];
    int port = 0;
    return typedAddress(address, host, &port) == 0 && commands_listHas(&commands_cl_favourite, address);
}

// The kept servers first, then the recent ones not kept as well.
int knownTargets(ServerListTarget *out, int max) {
    int n = 0;
    const CommandList *lists[] = {&commands_cl_favourite, &commands_cl_recent};
    const int sources[] = {SERVERLIST_KEPT, SERVERLIST_RECENT};
    for (int l = 0; l < 2; l++)
        for (int i = 0; i < lists[l]->count; i++) {
            ServerListTarget t{};
            if (net_parseHostPort(lists[l]->items[i], t.host, &t.port)) continue;
            bool merged = false;
            for (int k = 0; k < n && !merged; k++)
                if (out[k].port == t.port && std::strcmp(out[k].host, t.host) == 0) {
                    out[k].sources |= sources[l];
                    merged = true;
                }
            if (merged || n >= max) continue;
            t.sources = sources[l];
            out[n++] = t;
        }
    return n;
}

void refresh() {
    ServerListTarget targets[COMMANDS_LIST_MAX * 2];
    int n = knownTargets(targets, COMMANDS_LIST_MAX * 2);
    // The last good internet list lies beside the settings.
    PathText cache = paths_status(commands_configFile, "internet-servers.json");
    serverlist_refresh(targets, n, commands_cl_port, commands_cl_masters, cache.text);
    measuredPage = -1;
}

int pageCount(int count) { return count <= UI_JOIN_ROWS ? 1 : (count + UI_JOIN_ROWS - 1) / UI_JOIN_ROWS; }

const char *fromText(const ServerListRow &row) {
    char address[81];
    addressOf(row.host, row.port, address);
    if (commands_listHas(&commands_cl_favourite, address)) return tr("kept");
    if (commands_listHas(&commands_cl_recent, address)) return tr("recent");
    if (row.sources & SERVERLIST_LAN) return tr("LAN");
    if (row.sources & SERVERLIST_INTERNET) return tr("internet");
    return tr("LAN");
}

bool filteredOut(const ServerListRow &row) {
    if (row.state != SERVERLIST_ANSWERED) return false;  // nothing known to filter by
    return (hideFull && row.players >= row.maxPlayers) || (hideLocked && row.secured) ||
           (hideEmpty && row.players == 0);
}

// Negative, 0 or positive as a comes before b in the column's order.
int compare(const ServerListRow &a, const ServerListRow &b, int column) {
    // A server not heard from goes last whatever the order.
    bool ka = a.state == SERVERLIST_ANSWERED, kb = b.state == SERVERLIST_ANSWERED;
    if (ka != kb) return ka ? -1 : 1;
    switch (column) {
    case COL_NAME: return strcasecmp(a.name, b.name);
    case COL_MAP: return strcasecmp(a.map, b.map);
    case COL_TYPE: return a.gametype - b.gametype;
    case COL_PLAYERS: return b.players - a.players;  // the fullest first
    case COL_PING: {
        // Not measured yet: after the measured ones.
        int ra = a.rttMs < 0 ? 1 << 30 : a.rttMs, rb = b.rttMs < 0 ? 1 << 30 : b.rttMs;
        return ra < rb ? -1 : ra > rb;
    }
    case COL_FROM: return std::strcmp(fromText(a), fromText(b));
    default: return 0;
    }
}

// Copies the worker's rows when they changed and orders the shown ones.
void update() {
    unsigned v = serverlist_version();
    if (v != rowsVersion) {
        rowCount = serverlist_rows(rows, SERVERLIST_ALL_ROWS);
        rowsVersion = v;
    }
    if (orderVersion == rowsVersion && orderVersion != 0) return;
    orderVersion = rowsVersion;
    shownCount = 0;
    for (int i = 0; i < rowCount; i++)
        if (!filteredOut(rows[i])) order[shownCount++] = i;
    if (sortColumn >= 0)
        std::stable_sort(order, order + shownCount, [](int a, int b) {
            int c = compare(rows[a], rows[b], sortColumn);
            return sortDown ? c > 0 : c < 0;
        });
}

// The order must be made anew (a filter or the sort changed).
void reorder() {
    orderVersion = 0;
    measuredPage = -1;
    update();
}

// Asks the worker to measure the internet rows on this page.
void measurePage() {
    if (page == measuredPage && orderVersion == measuredOrder) return;
    measuredPage = page;
    measuredOrder = orderVersion;
    int ask[UI_JOIN_ROWS], n = 0;
    for (int k = 0; k < UI_JOIN_ROWS; k++) {
        int i = page * UI_JOIN_ROWS + k;
        if (i >= shownCount) break;
        if (rows[order[i]].sources & SERVERLIST_INTERNET) ask[n++] = rows[order[i]].index;
    }
    serverlist_measure(ask, n);
}

void cell(const char *text, int column, float bottom, RenderRgb colour) {
    char shown[81];
    ui_joinCut(text, columns[column].glyphs, shown);
    render_text(shown, columns[column].x, bottom, RENDER_TEXT_W, RENDER_TEXT_H, colour);
}

void quad(float l, float b, float r, float t) {
    glBegin(GL_QUADS);
    glVertex2f(l, b);
    glVertex2f(r, b);
    glVertex2f(r, t);
    glVertex2f(l, t);
    glEnd();
}

// A small gold padlock left of the name: the server needs a password.
void drawLock(float x, float bottom) {
    glDisable(GL_TEXTURE_2D);
    glColor4f(goldColour.r, goldColour.g, goldColour.b, 1);
    quad(x, bottom + 3, x + 12, bottom + 11);
    glLineWidth(2);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i <= 8; i++) {
        float a = 3.14159265f * (float)i / 8;
        glVertex2f(x + 6 + 4 * std::cos(a), bottom + 11 + 5 * std::sin(a));
    }
    glEnd();
    glLineWidth(1);
    glColor4f(1, 1, 1, 1);
}

void drawButton(const UiRect &r, const char *caption, RenderRgb colour = goldColour) {
    render_plate(r.left, r.bottom, r.right, r.top, 0.9f);
    glColor4f(1, 1, 1, 1);
    ui_drawFrame(r.left, r.right, r.bottom, r.top);
    render_textCentred(caption, (r.left + r.right) / 2, r.bottom + 1, render_fitCell(caption, RENDER_TEXT_W, r.right - r.left - 6),
                       RENDER_TEXT_H, colour);
}

const char *stateText(const ServerListRow &row) {
    switch (row.state) {
    case SERVERLIST_ASKING: return tr("asking...");
    case SERVERLIST_UNKNOWN_HOST: return tr("no such host");
    case SERVERLIST_BAD_ANSWER: return tr("bad answer");
    case SERVERLIST_ANSWERED: return "";
    default: return tr("no answer");
    }
}

void drawRow(const ServerListRow &row, float bottom) {
    if (chosen(row)) {
        glDisable(GL_TEXTURE_2D);
        glColor4f(1.0f, 0.78f, 0.30f, 0.28f);
        quad(ui_layoutJoinListPlate.left + 4, bottom, ui_layoutJoinListPlate.right - 4, bottom + UI_JOIN_ROW_HEIGHT);
        glColor4f(1, 1, 1, 1);
    }
    char address[81];
    addressOf(row.host, row.port, address);
    const char *from = fromText(row);
    char text[81];
    if (row.state != SERVERLIST_ANSWERED) {
        // Not (yet) heard from: its address, and why there is nothing else.
        cell(address, COL_NAME, bottom, dimColour);
        render_text(stateText(row), columns[COL_MAP].x, bottom, RENDER_TEXT_W, RENDER_TEXT_H, dimColour);
        cell(from, COL_FROM, bottom, dimColour);
        return;
    }
    if (row.secured) drawLock(26, bottom);
    cell(row.name, COL_NAME, bottom, textColour);
    cell(row.map, COL_MAP, bottom, textColour);
    cell(row.gametype >= 0 && row.gametype < 5 ? gametypes[row.gametype] : "?", COL_TYPE, bottom, textColour);
    misc_format(text, "%d/%d", row.players, row.maxPlayers);
    cell(text, COL_PLAYERS, bottom, row.players >= row.maxPlayers ? dimColour : textColour);
    if (row.rttMs < 0)
        misc_copy(text, "...");  // an internet row on its way to being measured
    else if (row.rttMs < 1)
        misc_copy(text, "<1 ms");
    else
        misc_format(text, "%d ms", row.rttMs);
    cell(text, COL_PING, bottom, textColour);
    cell(from, COL_FROM, bottom, dimColour);
}

}  // namespace

void ui_joinOpen() {
    page = 0;
    refresh();
    orderVersion = 0;
}

void ui_joinCut(const char *text, int glyphs, char (&out)[81]) {
    static const char ellipsis[] = "...";
    const int mark = (int)sizeof ellipsis - 1;
    misc_copy(out, text);
    FontGlyph g[256];
    int n = (int)std::strlen(out);
    if (fonts_layout(out, n, g, 256, nullptr) <= glyphs) return;
    // Too long: as many whole letters as leave room for the mark, then the mark.
    int room = glyphs - mark;
    int kept = 0;
    for (int k = 1; k <= n && k + mark < (int)sizeof out; k++) {
        if (k < n && (((unsigned char)out[k]) & 0xC0) == 0x80) continue;  // inside a letter
        if (fonts_layout(out, k, g, 256, nullptr) > room) break;
        kept = k;
    }
    if (room <= 0) kept = 0;
    std::memcpy(out + kept, ellipsis, sizeof ellipsis);
}

void buttonJoinRefresh() { refresh(); }

void buttonJoinKeep() {
    char address[81], host[81];
    int port = 0;
    if (typedAddress(address, host, &port)) return;  // nothing joinable typed yet
    if (commands_listRemove(&commands_cl_favourite, address)) return;
    commands_listAdd(&commands_cl_favourite, address);
    // A kept server that is not listed yet is asked at once.
    update();
    for (int i = 0; i < rowCount; i++)
        if (rows[i].port == port && std::strcmp(rows[i].host, host) == 0) return;
    refresh();
}

int ui_joinClick(float x, float y) {
    update();
    int n = shownCount;
    int pages = pageCount(n);
    if (page >= pages) page = pages - 1;
    if (hit(ui_layoutJoinListButtons[0], x, y)) {
        buttonJoinRefresh();
        return 1;
    }
    if (hit(ui_layoutJoinListButtons[1], x, y)) {
        buttonJoinKeep();
        return 1;
    }
    if (pages > 1 && hit(ui_layoutJoinListButtons[2], x, y)) {
        page = page > 0 ? page - 1 : pages - 1;
        return 1;
    }
    if (pages > 1 && hit(ui_layoutJoinListButtons[3], x, y)) {
        page = (page + 1) % pages;
        return 1;
    }
    for (int f = 0; f < 3; f++)
        if (hit(filterButtons[f], x, y)) {
            *filterFlags[f] = !*filterFlags[f];
            page = 0;
            reorder();
            return 1;
        }
    // A column's caption sorts by it; again, the other way round.
    if (y >= headerBottom && y <= headerBottom + UI_JOIN_ROW_HEIGHT)
        for (int c = COL_COUNT - 1; c >= 0; c--)
            if (x >= columns[c].x) {
                if (sortColumn == c)
                    sortDown = !sortDown;
                else
                    sortColumn = c, sortDown = false;
                page = 0;
                reorder();
                return 1;
            }
    if (x < ui_layoutJoinListPlate.left || x > ui_layoutJoinListPlate.right) return 0;
    for (int k = 0; k < UI_JOIN_ROWS; k++) {
        int i = page * UI_JOIN_ROWS + k;
        if (i >= n) break;
        float bottom = UI_JOIN_FIRST_ROW_BOTTOM - UI_JOIN_ROW_HEIGHT * (float)k;
        if (y < bottom || y > bottom + UI_JOIN_ROW_HEIGHT) continue;
        // The fields show the choice; Join then goes there.
        misc_copy(commands_cl_hostname, rows[order[i]].host);
        commands_cl_port = rows[order[i]].port;
        for (int f = 0; f < ui_editsJoinCount; f++) editCheckout(ui_editsJoin, f);
        return 1;
    }
    return 0;
}

void ui_joinDraw() {
    int busy = 0;
    ServerListRow none;
    serverlist_rows(&none, 0, &busy);
    update();
    int n = shownCount;
    int pages = pageCount(n);
    if (page >= pages) page = pages - 1;
    measurePage();
    const UiRect &plate = ui_layoutJoinListPlate;
    // Opaque: the picture's duel scene lies under the list and would show through.
    render_plate(plate.left, plate.bottom, plate.right, plate.top, 1.0f);
    render_text(tr(plate.caption), 26, 206, RENDER_TEXT_W, RENDER_TEXT_H, goldColour);
    char status[81];
    if (busy)
        misc_copy(status, tr("asking..."));
    else if (pages > 1)
        misc_format(status, tr("page %d/%d"), page + 1, pages);
    else
        status[0] = 0;
    // After the caption, whose length depends on the language.
    float statusX = 26 + RENDER_TEXT_W * (float)(render_textGlyphs(tr(plate.caption)) + 1);
    if (statusX < 26 + 12 * 8) statusX = 26 + 12 * 8;
    render_text(status, statusX, 206, RENDER_TEXT_W, RENDER_TEXT_H, dimColour);
    int last = pages > 1 ? ui_layoutJoinListButtonsCount : 2;
    for (int b = 0; b < last; b++) {
        const char *caption = tr(ui_layoutJoinListButtons[b].caption);
        if (b == 1 && typedIsKept()) caption = tr("Forget");
        drawButton(ui_layoutJoinListButtons[b], caption);
    }
    for (int f = 0; f < 3; f++) {
        // Gold: such servers are shown; dim and struck through: hidden.
        const UiRect &r = filterButtons[f];
        bool hidden = *filterFlags[f];
        drawButton(r, tr(r.caption), hidden ? dimColour : goldColour);
        if (hidden) {
            glDisable(GL_TEXTURE_2D);
            glColor4f(dimColour.r, dimColour.g, dimColour.b, 1);
            glBegin(GL_LINES);
            glVertex2f(r.left + 4, (r.bottom + r.top) / 2);
            glVertex2f(r.right - 4, (r.bottom + r.top) / 2);
            glEnd();
            glColor4f(1, 1, 1, 1);
        }
    }
    for (int c = 0; c < COL_COUNT; c++) {
        char caption[32];
        if (c == sortColumn)
            misc_format(caption, "%s%s", tr(columns[c].caption), sortDown ? "^" : "v");
        else
            misc_copy(caption, tr(columns[c].caption));
        render_text(caption, columns[c].x, headerBottom, RENDER_TEXT_W, RENDER_TEXT_H,
                    c == sortColumn ? goldColour : dimColour);
    }
    // What came of the internet list, small, under the rows.
    char internet[81];
    serverlist_internetStatus(internet);
    if (internet[0]) render_text(internet, 26, 7, 8, 13, dimColour);
    if (n == 0) {
        const char *hint = busy            ? tr("Looking for servers on the local network...")
                           : rowCount > 0 ? tr("Every server found is hidden by the filters above.")
                                          : tr("No server found: type its address above, or Refresh.");
        render_text(hint, 44, UI_JOIN_FIRST_ROW_BOTTOM, RENDER_TEXT_W, RENDER_TEXT_H, dimColour);
    }
    for (int k = 0; k < UI_JOIN_ROWS; k++) {
        int i = page * UI_JOIN_ROWS + k;
        if (i >= n) break;
        drawRow(rows[order[i]], UI_JOIN_FIRST_ROW_BOTTOM - UI_JOIN_ROW_HEIGHT * (float)k);
    }
    glColor4f(1, 1, 1, 1);
}

void ui_joinStarting() {
    char host[81];
    int port = 0;
    if (typedAddress(pendingJoin, host, &port)) pendingJoin[0] = 0;
}

void ui_joinClientEnded(int welcomed) {
    if (welcomed && pendingJoin[0]) commands_listAdd(&commands_cl_recent, pendingJoin);
    pendingJoin[0] = 0;
}

void ui_joinCleanup() { serverlist_stop(); }
