// The server list on the Join screen: the servers found on the local
// network, the ones last joined and the kept ones, each with what its SCAN
// answer says (name, map, game type, players / maximum, a lock for a
// password, round trip), with Refresh, Keep / Forget and page buttons. A
// click on a row fills the host and port fields; the screen's Join button
// joins it. The lists live in the configuration (cl_recent, cl_favourite);
// the queries run on the server list's worker (client/server_list.h), so
// drawing only copies its rows.
#pragma once

#include "base/i18n.h"
#include "ui/ui_layout.h"

// Drawing-space rectangles: the list's plate, its buttons and its rows.
static const UiRect ui_layoutJoinListPlate = {16, 784, 6, 230, N_("Servers")};
static const UiRect ui_layoutJoinListButtons[] = {
    {560, 660, 205, 227, N_("Refresh")},
    {670, 770, 205, 227, N_("Keep")},  // "Forget" when the chosen server is kept
    {470, 505, 205, 227, "<"},
    {515, 550, 205, 227, ">"},
};
static const int ui_layoutJoinListButtonsCount = 4;
#define UI_JOIN_ROWS 8          // rows on one page
#define UI_JOIN_ROW_HEIGHT 20.0f
#define UI_JOIN_FIRST_ROW_BOTTOM 162.0f  // row k spans bottom - 20 k .. + 20

// The screen opens: ask every known server and the network again.
void ui_joinOpen();
// A click on the Join screen; 1 when it hit the list or one of its buttons.
int ui_joinClick(float x, float y);
// Draws the list over the lower part of the Join screen's picture.
void ui_joinDraw();
// The Join button was pressed: the address is remembered, and listed among
// the recent servers once that server has welcomed the client.
void ui_joinStarting();
// The game client ended (the menus are back); welcomed: its server had
// welcomed it.
void ui_joinClientEnded(int welcomed);
// At exit: ends the list's worker.
void ui_joinCleanup();

// A list cell's text: at most `glyphs` drawn letters (colour codes kept);
// a longer text is cut between letters and ends in "...".
void ui_joinCut(const char *text, int glyphs, char (&out)[81]);

// Buttons, for the click table and tests.
void buttonJoinRefresh();
void buttonJoinKeep();
