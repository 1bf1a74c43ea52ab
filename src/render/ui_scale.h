// The interface's scale (cl_uiscale): how many pixels a drawing unit of the
// menus, the game's screen and the console takes on this window, each
// no larger than leaves its layout the room it needs. The drawers of the
// menus, the HUD's screen pass, the result and error screens and the
// console draw inside a RenderUiSpace; the pointer's place in the menus is
// read through render_menuPoint. The world keeps the classic space.
#pragma once

enum RenderUiKind {
    RENDER_UI_MENUS,    // the menu screens, the result and error screens: 800 x 600 units
    RENDER_UI_GAME,     // the game's screen: timer, banner, lobby and Tab table: 640 x 480
    RENDER_UI_CONSOLE,  // the console panel and the message lines: 800 x 400
    RENDER_UI_KINDS
};

// Pixels a unit of that kind takes on the current window.
float render_uiPixels(RenderUiKind kind);
// How much larger than in the classic space the game's screen draws
// (1 at cl_uiscale 0): the labels over the balls grow with it.
float render_uiGrowth();

// The height of the chat line (a console row at the top of the window) in
// the game screen's units: what the HUD's top row moves down while typing.
float render_chatLineHeight();

// Draws in the space of that kind while it lives: the projection and the
// offsets (video_xOffset, video_yOffset) become the kind's, the modelview
// starts afresh; both are given back at its end.
class RenderUiSpace {
  public:
    explicit RenderUiSpace(RenderUiKind kind);
    ~RenderUiSpace();
    RenderUiSpace(const RenderUiSpace &) = delete;
    RenderUiSpace &operator=(const RenderUiSpace &) = delete;

  private:
    float savedX, savedY;
};

// A point of the window in points (as the pointer's events give it, top-left
// origin; the window is pointsW x pointsH points) in the menus' space.
void render_menuPoint(float wx, float wy, int pointsW, int pointsH, float *x, float *y);
