// Where every button and edit field of the menu screens lies, in the
// 800 x 600 drawing space (y up), with the caption its screen picture shows.
// The menus hit-test these rectangles and the asset generator paints the
// captions into the pictures from the same rows, so the two cannot drift.
#pragma once

#include "base/i18n.h"

struct UiRect {
    float left, right, bottom, top;
    const char *caption;
};

static const UiRect ui_layoutMainMenu[] = {
    {200, 600, 450, 500, N_("Practice")},
    {200, 600, 350, 400, N_("Host game")},
    {200, 600, 250, 300, N_("Join game")},
    {200, 600, 150, 200, N_("Options")},
    {200, 600, 50, 100, N_("Exit")},
    // Beside Join game, clear of the swinging ball above it.
    {620, 770, 250, 300, N_("Replays")},
};
static const int ui_layoutMainMenuCount = 6;

// Practice and host screens share one layout. Fields are 22 units tall, a
// row every 26, for their letters' cells (below); the server name field
// holds its longest name (29 letters).
static const UiRect ui_layoutGameButtons[] = {
    {20, 130, 522, 548, N_("Varlop")},
    {140, 250, 522, 548, N_("FlyVarlop")},
    {260, 370, 522, 548, N_("WxW")},
    {80, 190, 492, 518, N_("Proper")},
    {200, 310, 492, 518, N_("RopeRace")},
    {690, 785, 406, 428, N_("Delete")},
    {438, 538, 328, 350, N_("Next map")},
    {558, 658, 328, 350, N_("Prev map")},
    {550, 650, 10, 50, N_("Cancel")},
    {690, 790, 10, 50, N_("Start")},  // "Host" on the host screen
};
static const int ui_layoutGameButtonsCount = 10;

static const UiRect ui_layoutGameEdits[] = {
    {150, 300, 458, 480, N_("Game type")},
    {150, 300, 432, 454, N_("Players")},
    {150, 300, 406, 428, N_("Balls")},
    {150, 300, 380, 402, N_("Time limit")},
    {150, 300, 354, 376, N_("Fall damage")},
    {150, 300, 328, 350, N_("Health")},
    {438, 790, 458, 480, N_("Server name")},
    {438, 518, 432, 454, N_("Port")},
    {438, 678, 406, 428, N_("Password")},
    {438, 678, 354, 376, N_("Map")},
};
static const int ui_layoutGameEditsCount = 10;
// The rows of the Host screen that the Practice screen leaves out: server
// name, port and password, and the password's Delete button.
#define UI_GAME_FIRST_SERVER_EDIT 6
#define UI_GAME_LAST_SERVER_EDIT 8
#define UI_GAME_PASSWORD_DELETE 5

// The computer players' fields, on both game screens, in the row between
// the password and the map.
static const UiRect ui_layoutBotEdits[] = {
    {438, 468, 380, 402, N_("Bots")},
    {640, 730, 380, 402, N_("Bot level")},
};
static const int ui_layoutBotEditsCount = 2;

static const UiRect ui_layoutJoinButtons[] = {
    {300, 380, 240, 280, N_("Cancel")},
    {420, 500, 240, 280, N_("Join")},
    {492, 572, 298, 320, N_("Delete")},
};
static const int ui_layoutJoinButtonsCount = 3;

static const UiRect ui_layoutJoinEdits[] = {
    {250, 662, 350, 372, N_("Server")},
    {250, 330, 324, 346, N_("Port")},
    {250, 482, 298, 320, N_("Password")},
};
static const int ui_layoutJoinEditsCount = 3;

static const UiRect ui_layoutOptionsButtons[] = {
    {600, 760, 438, 462, N_("Apply")},
    {690, 790, 10, 50, N_("Cancel")},
};
static const int ui_layoutOptionsButtonsCount = 2;

// Volume and mute have a panel of their own below the video mode's Apply
// button (they need none), lined up with the name and full screen fields;
// it reaches further left than the panel above, for the volume's label in
// its longest translation.
static const UiRect ui_layoutOptionsEdits[] = {
    {110, 470, 497, 519, N_("Name")},
    {592, 650, 497, 519, N_("Width")},
    {676, 734, 497, 519, N_("Height")},
    {600, 630, 471, 493, N_("Fullscreen")},
    {110, 160, 380, 402, N_("Volume")},
    {600, 630, 380, 402, N_("Mute")},
    // The language has its panel below the scale's: empty follows the
    // system's, else a code ("de").
    {110, 180, 246, 268, N_("Language")},
};
static const int ui_layoutOptionsEditsCount = 7;
static const UiRect ui_layoutOptionsSoundPanel = {8, 792, 366, 416, N_("Sound")};
// The interface's scale has a panel of its own under the sound's, drawn by
// the game (the picture has none): its field in the volume's column, the
// label left of it and what the number means right of it.
static const UiRect ui_layoutOptionsScalePanel = {8, 792, 300, 350, N_("Interface")};
// Three digits and the typing cursor.
static const UiRect ui_layoutOptionsScale = {110, 170, 314, 336, N_("Size %")};
// The language's panel, under the scale's.
static const UiRect ui_layoutOptionsLanguagePanel = {8, 792, 232, 282, N_("Language")};

// The Replays screen: the list of recordings fills the panel's left part
// (rows drawn by the game), scroll buttons beside it.
static const UiRect ui_layoutReplaysButtons[] = {
    {710, 775, 440, 500, N_("Up")},
    {710, 775, 118, 178, N_("Down")},
    {550, 650, 10, 50, N_("Back")},
    {690, 790, 10, 50, N_("Play")},
};
static const int ui_layoutReplaysButtonsCount = 4;
// The list: a header row, then UI_REPLAYS_ROWS rows of recordings.
static const UiRect ui_layoutReplaysList = {30, 700, 118, 530, N_("Recordings")};
#define UI_REPLAYS_ROWS 12
#define UI_REPLAYS_ROW_H 32.0f

// The letters of a field's text: cells 12 x 22 from `ui_fieldCellPad` right
// of the field's left edge and from its bottom edge (a cell's top and
// bottom texel rows are empty, so the letters keep off the frame), capitals
// 13 pixels tall at 800 x 600.
static const float ui_fieldCellW = 12, ui_fieldCellH = 22, ui_fieldCellPad = 3;
