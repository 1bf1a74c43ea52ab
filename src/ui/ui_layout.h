// Where every button and edit field of the menu screens lies, in the
// 800 x 600 drawing space (y up), with the caption its screen picture shows.
// The menus hit-test these rectangles and the asset generator paints the
// captions into the pictures from the same rows, so the two cannot drift.
#pragma once

struct UiRect {
    float left, right, bottom, top;
    const char *caption;
};

static const UiRect ui_layoutMainMenu[] = {
    {200, 600, 450, 500, "Practice"},
    {200, 600, 350, 400, "Host game"},
    {200, 600, 250, 300, "Join game"},
    {200, 600, 150, 200, "Options"},
    {200, 600, 50, 100, "Exit"},
    // Beside Join game, clear of the swinging ball above it.
    {620, 770, 250, 300, "Replays"},
};
static const int ui_layoutMainMenuCount = 6;

// Practice and host screens share one layout. Fields are 22 units tall, a
// row every 26, for their letters' cells (below); the server name field
// holds its longest name (29 letters).
static const UiRect ui_layoutGameButtons[] = {
    {20, 130, 522, 548, "Varlop"},
    {140, 250, 522, 548, "FlyVarlop"},
    {260, 370, 522, 548, "WxW"},
    {80, 190, 492, 518, "Proper"},
    {200, 310, 492, 518, "RopeRace"},
    {690, 785, 406, 428, "Delete"},
    {438, 538, 328, 350, "Next map"},
    {558, 658, 328, 350, "Prev map"},
    {550, 650, 10, 50, "Cancel"},
    {690, 790, 10, 50, "Start"},  // "Host" on the host screen
};
static const int ui_layoutGameButtonsCount = 10;

static const UiRect ui_layoutGameEdits[] = {
    {150, 300, 458, 480, "Game type"},
    {150, 300, 432, 454, "Players"},
    {150, 300, 406, 428, "Balls"},
    {150, 300, 380, 402, "Time limit"},
    {150, 300, 354, 376, "Fall damage"},
    {150, 300, 328, 350, "Health"},
    {438, 790, 458, 480, "Server name"},
    {438, 518, 432, 454, "Port"},
    {438, 678, 406, 428, "Password"},
    {438, 678, 354, 376, "Map"},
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
    {438, 468, 380, 402, "Bots"},
    {640, 730, 380, 402, "Bot level"},
};
static const int ui_layoutBotEditsCount = 2;

static const UiRect ui_layoutJoinButtons[] = {
    {300, 380, 240, 280, "Cancel"},
    {420, 500, 240, 280, "Join"},
    {492, 572, 298, 320, "Delete"},
};
static const int ui_layoutJoinButtonsCount = 3;

static const UiRect ui_layoutJoinEdits[] = {
    {250, 662, 350, 372, "Server"},
    {250, 330, 324, 346, "Port"},
    {250, 482, 298, 320, "Password"},
};
static const int ui_layoutJoinEditsCount = 3;

static const UiRect ui_layoutOptionsButtons[] = {
    {600, 760, 438, 462, "Apply"},
    {690, 790, 10, 50, "Cancel"},
};
static const int ui_layoutOptionsButtonsCount = 2;

// Volume and mute have a panel of their own below the video mode's Apply
// button (they need none), lined up with the name and full screen fields.
static const UiRect ui_layoutOptionsEdits[] = {
    {110, 470, 497, 519, "Name"},
    {592, 650, 497, 519, "Width"},
    {676, 734, 497, 519, "Height"},
    {600, 630, 471, 493, "Fullscreen"},
    {110, 160, 380, 402, "Volume"},
    {600, 630, 380, 402, "Mute"},
};
static const int ui_layoutOptionsEditsCount = 6;
static const UiRect ui_layoutOptionsSoundPanel = {20, 780, 366, 416, "Sound"};
// The interface's scale has a panel of its own under the sound's, drawn by
// the game (the picture has none): its field in the volume's column, the
// label left of it and what the number means right of it.
static const UiRect ui_layoutOptionsScalePanel = {20, 780, 300, 350, "Interface"};
// Three digits and the typing cursor.
static const UiRect ui_layoutOptionsScale = {110, 170, 314, 336, "Size %"};

// The Replays screen: the list of recordings fills the panel's left part
// (rows drawn by the game), scroll buttons beside it.
static const UiRect ui_layoutReplaysButtons[] = {
    {710, 775, 440, 500, "Up"},
    {710, 775, 118, 178, "Down"},
    {550, 650, 10, 50, "Back"},
    {690, 790, 10, 50, "Play"},
};
static const int ui_layoutReplaysButtonsCount = 4;
// The list: a header row, then UI_REPLAYS_ROWS rows of recordings.
static const UiRect ui_layoutReplaysList = {30, 700, 118, 530, "Recordings"};
#define UI_REPLAYS_ROWS 12
#define UI_REPLAYS_ROW_H 32.0f

// The letters of a field's text: cells 12 x 22 from `ui_fieldCellPad` right
// of the field's left edge and from its bottom edge (a cell's top and
// bottom texel rows are empty, so the letters keep off the frame), capitals
// 13 pixels tall at 800 x 600.
static const float ui_fieldCellW = 12, ui_fieldCellH = 22, ui_fieldCellPad = 3;
