// TrueType glyphs for every text on screen: DejaVu Sans Mono Bold from the
// system (fontconfig, else the package's path, else the copy beside the
// font picture), a fallback font for letters it lacks (CJK), and the glyphs
// cached in one texture atlas of equal cells laid out like the font
// picture's, so a glyph costs one quad as before.
#pragma once

// Opens the font and makes the atlas (a GL context must be current).
// bundledDir is where the game's own copy lies. 1 when TrueType is in use;
// 0 leaves the bitmap font in charge.
int truetype_open(const char *bundledDir);
void truetype_close();
// 1 while TrueType draws the text.
int truetype_active();
// The file the text font was opened from ("" when none).
const char *truetype_fontFile();
// Binds the atlas and gives the texture coordinates of cp's cell, caching
// the glyph first if needed (a letter no font has shows as U+FFFD). 0 when
// TrueType is not in use.
int truetype_glyph(unsigned cp, float *s0, float *t0, float *s1, float *t1);
// Makes the cells fit text drawn `cellPixels` pixels tall (32, 64 or 128
// pixels a cell; the atlas is rendered anew when that changes). Returns the
// cell's size in pixels.
int truetype_fitCell(float cellPixels);
// The cell's size in pixels now.
int truetype_cellPixels();
// Glyphs rendered into the atlas so far (a figure for tests and timing).
int truetype_rendered();
