// Text that stays readable over anything the world draws behind it: the
// contrast arithmetic (relative luminance and contrast ratio, the measure
// the screenshot tests apply too), lighter shades of the team colours for
// text (the balls keep their own), and a text drawer that lays a dark
// outline under every glyph, in cells of any size.
#pragma once

struct RenderRgb {
    float r, g, b;  // 0..1, as the screen shows them
};

// Relative luminance of an sRGB colour (0 black .. 1 white).
float render_luminance(RenderRgb c);
// Contrast ratio of two colours, 1 (same) .. 21 (black on white).
float render_contrast(RenderRgb a, RenderRgb b);
// The same for colours given as 8-bit channels.
float render_contrast8(int r1, int g1, int b1, int r2, int g2, int b2);

// Text shade of team slot 0..5 (red, blue, green, yellow, magenta, cyan):
// at least 7:1 against black, so it reads on the dark outline and plates.
RenderRgb render_teamText(int slot);
// Text shade of colour code 0..7: white and the bright codes as they are
// (pure red still reads 5:1 on black), blue lightened, black as a mid grey
// (a black glyph on a dark outline would vanish).
RenderRgb render_codeText(int code);

// Smallest text cell at 800 x 600: glyphs 12 units wide and 20 high show
// capitals and digits about 12 pixels tall with the game's font picture.
#define RENDER_TEXT_W 12.0f
#define RENDER_TEXT_H 20.0f

// Number of glyphs text shows (colour codes take no room).
int render_textGlyphs(const char *text);
// The cell width for text to fit `width` units: `cw`, or narrower for a
// longer text (a translation may be longer than the English it replaces).
float render_fitCell(const char *text, float cw, float width);

// Draws text with colour codes from (x, bottom), cells cw x ch, a dark
// outline under every glyph. The text starts in `start` (colour codes then
// switch to render_codeText shades); alpha multiplies everything. Switches
// texturing on and off itself. Returns the number of glyphs drawn.
int render_text(const char *text, float x, float bottom, float cw, float ch, RenderRgb start, float alpha = 1);
// The same, drawing only the glyphs that end left of `right` (a box's edge).
int render_textUpTo(const char *text, float x, float right, float bottom, float cw, float ch, RenderRgb start);
// The same for text shown as it stands (typed text: carets are drawn, no
// colour codes), all in `colour`.
int render_textPlain(const char *text, float x, float bottom, float cw, float ch, RenderRgb colour);
// The same as render_text, centred on x.
int render_textCentred(const char *text, float x, float bottom, float cw, float ch, RenderRgb start,
                       float alpha = 1);
// What a test sees drawn: the rectangle in window pixels (rows from the
// top) of a text's letter cells, with its glyph count, its starting colour
// and whether colour codes changed it, or of a plate.
struct RenderSeen {
    float left, top, right, bottom;
    int glyphs;
    int coded;
    RenderRgb colour;
    float alpha;
};
// Null in play; a test's watcher sees every text and plate as it is drawn.
extern void (*render_textSeen)(const RenderSeen &seen);
extern void (*render_plateSeen)(const RenderSeen &seen);

// A dark translucent plate behind text (boxes of the lobby, Tab and exit
// question, the banner, the result screen).
void render_plate(float x1, float y1, float x2, float y2, float alpha = 0.78f);
