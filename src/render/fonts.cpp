// The bitmap font and the colour codes. The font picture is a 16 x 16 grid
// of white glyphs on black (character 16*r + c in column c, row r from the
// top), loaded as a brightness-is-opacity texture so a glyph takes the
// current drawing colour. The console, the heads-up display, the score
// table and the menus all draw text through here.
#include "render/fonts.h"

#include <GL/gl.h>

#include <cstring>
#include <string>

#include "base/utf8.h"

#include "console/console.h"
#include "render/textures.h"
#include "render/truetype.h"

const FontColor fonts_colors[] = {
    {1, 1, 1},  // ^0 white
    {1, 0, 0},  // ^1 red
    {0, 1, 0},  // ^2 green
    {0, 0, 1},  // ^3 blue
    {1, 1, 0},  // ^4 yellow
    {0, 1, 1},  // ^5 cyan
    {1, 0, 1},  // ^6 magenta
    {0, 0, 0},  // ^7 black
};
const int fonts_colorsCount = sizeof fonts_colors / sizeof fonts_colors[0];

int fonts_colorCode(const char *text) {
    if (text && text[0] == '^' && text[1] >= '0' && text[1] < '0' + fonts_colorsCount) return text[1] - '0';
    return -1;
}

int fonts_layout(const char *text, int maxChars, FontGlyph *out, int outMax, int *finalColor) {
    int count = 0;
    unsigned char color = 0;
    if (finalColor) *finalColor = 0;
    if (!text) return 0;
    const std::size_t full = std::strlen(text);
    std::size_t length = full;
    if (maxChars >= 0 && (std::size_t)maxChars < length) length = (std::size_t)maxChars;
    for (std::size_t i = 0; i < length;) {
        int code = fonts_colorCode(text + i);
        // A code cut by the examined limit is still a code: its digit is not drawn either.
        if (code >= 0) {
            color = (unsigned char)code;
            i += 2;
            continue;
        }
        unsigned cp;
        std::size_t k = (std::size_t)utf8_decode(text + i, full - i, &cp);
        if (i + k > length) break;  // a letter cut by the limit
        if (count < outMax) {
            out[count].ch = cp;
            out[count].color = color;
            count++;
        }
        i += k;
    }
    if (finalColor) *finalColor = color;
    return count;
}

int fonts_layoutPlain(const char *text, FontGlyph *out, int outMax) {
    int count = 0;
    std::size_t n = text ? std::strlen(text) : 0;
    for (std::size_t i = 0; i < n && count < outMax;) {
        unsigned cp;
        i += (std::size_t)utf8_decode(text + i, n - i, &cp);
        out[count++] = FontGlyph{cp, 0};
    }
    return count;
}

void fonts_glyphCoords(unsigned ch, float *s0, float *t0, float *s1, float *t1) {
    int code = ch < 128 ? (int)ch : '?';
    int c = code % 16;
    int r = code / 16;
    *s0 = c / 16.0f;
    *s1 = (c + 1) / 16.0f;
    // Row 0 of the grid is the top of the picture, texture rows t 15/16 to 1.
    *t0 = (15 - r) / 16.0f;
    *t1 = (16 - r) / 16.0f;
}

void fonts_setColor(int code) {
    if (code < 0 || code >= fonts_colorsCount) code = 0;
    glColor4f(fonts_colors[code].r, fonts_colors[code].g, fonts_colors[code].b, 1.0f);
}

int console_texFont;

int fonts_loadFont(const char *path) {
    int font = textures_loadBMPAlpha(path);
    // The TrueType font draws when it opens; the picture stays as the
    // fallback. The game's own copy of the font lies beside the picture.
    std::string dir = path ? path : "";
    std::size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    if (font) truetype_open(dir.c_str());
    return font;
}

void fonts_unloadFont(int *font) {
    truetype_close();
    textures_unloadBMP(font);
}

void fonts_drawChar(int font, unsigned ch, float left, float right, float bottom, float top) {
    // Without the font picture (its loader said so) a glyph would be a solid
    // block; draw nothing instead.
    if (font == 0) return;
    float s0, t0, s1, t1;
    if (!truetype_glyph(ch, &s0, &t0, &s1, &t1)) {
        fonts_glyphCoords(ch, &s0, &t0, &s1, &t1);
        glBindTexture(GL_TEXTURE_2D, (GLuint)font);
    }
    // Counter-clockwise on screen: back faces are culled.
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(left, bottom);
    glTexCoord2f(s1, t0);
    glVertex2f(right, bottom);
    glTexCoord2f(s1, t1);
    glVertex2f(right, top);
    glTexCoord2f(s0, t1);
    glVertex2f(left, top);
    glEnd();
}

int fonts_drawText(int font, const char *text, int maxChars, float x, float bottom, float top) {
    FontGlyph glyphs[256];
    int finalColor;
    int count = fonts_layout(text, maxChars, glyphs, 256, &finalColor);
    fonts_setColor(0);
    int color = 0;
    for (int k = 0; k < count; k++) {
        if (glyphs[k].color != color) {
            color = glyphs[k].color;
            fonts_setColor(color);
        }
        fonts_drawChar(font, glyphs[k].ch, x + 10.0f * k, x + 10.0f * k + 10.0f, bottom, top);
    }
    // The colour left behind is the last one set, a code after the last glyph included.
    if (finalColor != color) fonts_setColor(finalColor);
    return count;
}

void printLine(int line, float x, const char *text) {
    fonts_drawText(console_texFont, text, -1, x, 485.0f - 20.0f * line, 500.0f - 20.0f * line);
}
