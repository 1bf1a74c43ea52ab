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

// Practice and host screens share one layout.
static const UiRect ui_layoutGameButtons[] = {
    {20, 120, 530, 550, "Varlop"},
    {130, 230, 530, 550, "FlyVarlop"},
    {240, 340, 530, 550, "WxW"},
    {75, 175, 500, 520, "Proper"},
    {185, 280, 500, 520, "RopeRace"},
    {675, 750, 395, 410, "Delete"},
    {450, 525, 335, 350, "Next map"},
    {575, 650, 335, 350, "Prev map"},
    {550, 650, 10, 50, "Cancel"},
    {690, 790, 10, 50, "Start"},  // "Host" on the host screen
};
static const int ui_layoutGameButtonsCount = 10;

static const UiRect ui_layoutGameEdits[] = {
    {150, 250, 435, 450, "Game type"},
    {150, 250, 415, 430, "Players"},
    {150, 250, 395, 410, "Balls"},
    {150, 250, 375, 390, "Time limit"},
    {150, 250, 355, 370, "Fall damage"},
    {150, 250, 335, 350, "Health"},
    {450, 750, 435, 450, "Server name"},
    {450, 550, 415, 430, "Port"},
    {450, 650, 395, 410, "Password"},
    {450, 650, 355, 370, "Map"},
};
static const int ui_layoutGameEditsCount = 10;

static const UiRect ui_layoutJoinButtons[] = {
    {300, 380, 250, 290, "Cancel"},
    {420, 500, 250, 290, "Join"},
    {475, 550, 310, 325, "Delete"},
};
static const int ui_layoutJoinButtonsCount = 3;

static const UiRect ui_layoutJoinEdits[] = {
    {250, 600, 350, 365, "Server"},
    {250, 350, 330, 345, "Port"},
    {250, 450, 310, 325, "Password"},
};
static const int ui_layoutJoinEditsCount = 3;

static const UiRect ui_layoutOptionsButtons[] = {
    {550, 700, 450, 465, "Apply"},
    {690, 790, 10, 50, "Cancel"},
};
static const int ui_layoutOptionsButtonsCount = 2;

static const UiRect ui_layoutOptionsEdits[] = {
    {100, 400, 500, 515, "Name"},
    {600, 650, 500, 515, "Width"},
    {675, 725, 500, 515, "Height"},
    {600, 650, 480, 495, "Fullscreen"},
};
static const int ui_layoutOptionsEditsCount = 4;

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
