// The bitmap font (a 16 x 16 grid of glyphs, graphics/fonts/console.png),
// the colour codes (^0 .. ^7) shared by every text on screen, and the line
// writer of the heads-up display.
#pragma once

struct FontColor {
    float r, g, b;
};

// ^0 white, ^1 red, ^2 green, ^3 blue, ^4 yellow, ^5 cyan, ^6 magenta, ^7 black.
extern const FontColor fonts_colors[];
extern const int fonts_colorsCount;

// 0..7 if text starts with a colour code (a caret and a digit 0-7), else -1.
int fonts_colorCode(const char *text);

// One drawn character of a text (a Unicode code point: texts are UTF-8, a
// bad sequence shows as U+FFFD) and the colour code in force for it.
struct FontGlyph {
    unsigned ch;
    unsigned char color;  // index into fonts_colors
};

// Splits text into drawn glyphs, skipping colour codes; examines at most
// maxChars bytes of text (negative: no limit; a letter cut by the limit is
// not drawn) and stores at most outMax
// glyphs. Returns the number stored. A text starts in white (0); finalColor
// (may be null) gets the colour in force at the end.
int fonts_layout(const char *text, int maxChars, FontGlyph *out, int outMax, int *finalColor);

// Texture coordinates of the grid cell that holds ch (a character the grid
// lacks takes the question mark's).
void fonts_glyphCoords(unsigned ch, float *s0, float *t0, float *s1, float *t1);

// Sets the current GL colour to colour code `code` (opaque).
void fonts_setColor(int code);

// The console font (its old name kept): the console panel, the menus' fields
// and the HUD draw with it.
extern int console_texFont;

int fonts_loadFont(const char *path);
void fonts_unloadFont(int *font);
// Draws ch's glyph into the rectangle in the current colour; the caller has
// switched 2-D texturing on. With font 0 (not loaded) nothing is drawn.
void fonts_drawChar(int font, unsigned ch, float left, float right, float bottom, float top);
// Glyphs of text shown as it stands (typed text: carets drawn, no colour
// codes), all in colour 0; at most outMax. Returns the number stored.
int fonts_layoutPlain(const char *text, FontGlyph *out, int outMax);
// Draws text with colour codes, 10 units a glyph from x, starting white;
// returns the number of glyphs drawn. Shared by the console and the HUD.
int fonts_drawText(int font, const char *text, int maxChars, float x, float bottom, float top);
// One heads-up display line: line 0 at y 485-500, each further line 20 lower.
void printLine(int line, float x, const char *text);
