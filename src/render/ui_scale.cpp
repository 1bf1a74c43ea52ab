// The interface's scale: the spaces of the menus, the game's screen and the
// console on the current window, and the TrueType cells to match.
#include "render/ui_scale.h"

#include <GL/gl.h>

#include "console/commands.h"
#include "platform/drawing_space.h"
#include "render/shapes.h"
#include "render/truetype.h"

// The least room each kind's layout needs, in units: the menus' pictures
// and the result screen fill 800 x 600; the Tab table is 620 units wide and
// reaches from 90 to 510; the console's 80 columns take 800 and its panel 300.
static const float needs[RENDER_UI_KINDS][2] = {{800, 600}, {640, 480}, {800, 400}};

float render_uiPixels(RenderUiKind kind) {
    if (kind < 0 || kind >= RENDER_UI_KINDS) kind = RENDER_UI_MENUS;
    return video_uiPixels(commands_cl_uiscale, video_pixelWidth, video_pixelHeight, needs[kind][0], needs[kind][1]);
}

float render_uiGrowth() {
    float classic = video_uiPixels(0, video_pixelWidth, video_pixelHeight, 800, 600);
    return classic > 0 ? render_uiPixels(RENDER_UI_GAME) / classic : 1;
}

float render_chatLineHeight() {
    // A console row is 20 units at the console's scale.
    float game = render_uiPixels(RENDER_UI_GAME);
    return game > 0 ? 20 * render_uiPixels(RENDER_UI_CONSOLE) / game : 20;
}

RenderUiSpace::RenderUiSpace(RenderUiKind kind) : savedX(video_xOffset), savedY(video_yOffset) {
    float pixels = render_uiPixels(kind);
    // Letters rendered at the size the largest space draws them (cells 22
    // units tall), the same for every space of the frame: the atlas is
    // made anew only when the scale or the window changes.
    float largest = pixels;
    for (int k = 0; k < RENDER_UI_KINDS; k++) {
        float p = render_uiPixels((RenderUiKind)k);
        if (p > largest) largest = p;
    }
    truetype_fitCell(22 * largest);
    if (video_pixelWidth > 0 && video_pixelHeight > 0)
        video_offsetsAt(pixels, video_pixelWidth, video_pixelHeight, &video_xOffset, &video_yOffset);
    render_pushScreenSpace();
}

RenderUiSpace::~RenderUiSpace() {
    render_popScreenSpace();
    video_xOffset = savedX;
    video_yOffset = savedY;
}

void render_menuPoint(float wx, float wy, int pointsW, int pointsH, float *x, float *y) {
    int w = video_pixelWidth > 0 ? video_pixelWidth : pointsW, h = video_pixelHeight > 0 ? video_pixelHeight : pointsH;
    // A HiDPI window has more pixels than points.
    float px = pointsW > 0 ? wx * (float)w / (float)pointsW : wx, py = pointsH > 0 ? wy * (float)h / (float)pointsH : wy;
    video_windowToSpaceAt(px, py, w, h, render_uiPixels(RENDER_UI_MENUS), x, y);
}
