// The Join screen's server list (see ui_join.h): which servers to ask, the
// rows as the worker has them, the clicks on them and their drawing. The
// menus call these from ui.cpp and ui_render.cpp, on the main thread only.
#include "ui/ui_join.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "client/server_list.h"
#include "console/commands.h"
#include "game/game.h"
#include "game/misc.h"
#include "net/net.h"
#include "net/socket.h"
#include "render/fonts.h"
#include "render/readable.h"
#include "ui/ui.h"

namespace {

int page;                  // first row shown is page * UI_JOIN_ROWS
char pendingJoin[81];      // where the Join button sent the client, "" when none
ServerListRow rows[SERVERLIST_ROWS];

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
    {44, 15, "Server"}, {236, 10, "Map"}, {368, 9, "Type"}, {484, 7, "Players"}, {584, 7, "Ping"}, {680, 7, "From"},
};
enum { COL_NAME, COL_MAP, COL_TYPE, COL_PLAYERS, COL_PING, COL_FROM };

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
    serverlist_refresh(targets, n, commands_cl_port);
}

int pageCount(int rowCount) { return rowCount <= UI_JOIN_ROWS ? 1 : (rowCount + UI_JOIN_ROWS - 1) / UI_JOIN_ROWS; }

// Text cut to at most `glyphs` drawn characters (colour codes kept).
void cut(const char *text, int glyphs, char (&out)[81]) {
    misc_copy(out, text);
    FontGlyph g[256];
    int n = (int)std::strlen(out);
    for (int k = 0; k <= n; k++)
        if (fonts_layout(out, k, g, 256, nullptr) > glyphs) {
            out[k - 1] = 0;
            return;
        }
}

void cell(const char *text, int column, float bottom, RenderRgb colour) {
    char shown[81];
    cut(text, columns[column].glyphs, shown);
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

void drawButton(const UiRect &r, const char *caption) {
    render_plate(r.left, r.bottom, r.right, r.top, 0.9f);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_LINE_STRIP);
    glVertex2f(r.left, r.bottom);
    glVertex2f(r.right, r.bottom);
    glVertex2f(r.right, r.top);
    glVertex2f(r.left, r.top);
    glVertex2f(r.left, r.bottom);
    glEnd();
    render_textCentred(caption, (r.left + r.right) / 2, r.bottom + 1, RENDER_TEXT_W, RENDER_TEXT_H, goldColour);
}

const char *stateText(const ServerListRow &row) {
    switch (row.state) {
    case SERVERLIST_ASKING: return "asking...";
    case SERVERLIST_UNKNOWN_HOST: return "no such host";
    case SERVERLIST_BAD_ANSWER: return "bad answer";
    case SERVERLIST_ANSWERED: return "";
    default: return "no answer";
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
    const char *from = "LAN";
    if (commands_listHas(&commands_cl_favourite, address))
        from = "kept";
    else if (commands_listHas(&commands_cl_recent, address))
        from = "recent";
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
    if (row.rttMs < 1)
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
}

void buttonJoinRefresh() { refresh(); }

void buttonJoinKeep() {
    char address[81], host[81];
    int port = 0;
    if (typedAddress(address, host, &port)) return;  // nothing joinable typed yet
    if (commands_listRemove(&commands_cl_favourite, address)) return;
    commands_listAdd(&commands_cl_favourite, address);
    // A kept server that is not listed yet is asked at once.
    int n = serverlist_rows(rows, SERVERLIST_ROWS);
    for (int i = 0; i < n; i++)
        if (rows[i].port == port && std::strcmp(rows[i].host, host) == 0) return;
    refresh();
}

int ui_joinClick(float x, float y) {
    int n = serverlist_rows(rows, SERVERLIST_ROWS);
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
    if (x < ui_layoutJoinListPlate.left || x > ui_layoutJoinListPlate.right) return 0;
    for (int k = 0; k < UI_JOIN_ROWS; k++) {
        int i = page * UI_JOIN_ROWS + k;
        if (i >= n) break;
        float bottom = UI_JOIN_FIRST_ROW_BOTTOM - UI_JOIN_ROW_HEIGHT * (float)k;
        if (y < bottom || y > bottom + UI_JOIN_ROW_HEIGHT) continue;
        // The fields show the choice; Join then goes there.
        misc_copy(commands_cl_hostname, rows[i].host);
        commands_cl_port = rows[i].port;
        for (int f = 0; f < ui_editsJoinCount; f++) editCheckout(ui_editsJoin, f);
        return 1;
    }
    return 0;
}

void ui_joinDraw() {
    int busy = 0;
    int n = serverlist_rows(rows, SERVERLIST_ROWS, &busy);
    int pages = pageCount(n);
    if (page >= pages) page = pages - 1;
    const UiRect &plate = ui_layoutJoinListPlate;
    // Opaque: the picture's duel scene lies under the list and would show through.
    render_plate(plate.left, plate.bottom, plate.right, plate.top, 1.0f);
    render_text(plate.caption, 26, 206, RENDER_TEXT_W, RENDER_TEXT_H, goldColour);
    char status[81];
    if (busy)
        misc_copy(status, "asking...");
    else if (pages > 1)
        misc_format(status, "page %d/%d", page + 1, pages);
    else
        status[0] = 0;
    render_text(status, 26 + 12 * 8, 206, RENDER_TEXT_W, RENDER_TEXT_H, dimColour);
    int last = pages > 1 ? ui_layoutJoinListButtonsCount : 2;
    for (int b = 0; b < last; b++) {
        const char *caption = ui_layoutJoinListButtons[b].caption;
        if (b == 1 && typedIsKept()) caption = "Forget";
        drawButton(ui_layoutJoinListButtons[b], caption);
    }
    for (int c = 0; c < (int)(sizeof columns / sizeof columns[0]); c++)
        render_text(columns[c].caption, columns[c].x, 184, RENDER_TEXT_W, RENDER_TEXT_H, dimColour);
    if (n == 0) {
        const char *hint = busy ? "Looking for servers on the local network..."
                                : "No server found: type its address above, or Refresh.";
        render_text(hint, 44, UI_JOIN_FIRST_ROW_BOTTOM, RENDER_TEXT_W, RENDER_TEXT_H, dimColour);
    }
    for (int k = 0; k < UI_JOIN_ROWS; k++) {
        int i = page * UI_JOIN_ROWS + k;
        if (i >= n) break;
        drawRow(rows[i], UI_JOIN_FIRST_ROW_BOTTOM - UI_JOIN_ROW_HEIGHT * (float)k);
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
