// Colour codes and glyph layout of every text on screen, and the font grid's
// texture coordinates.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "render/fonts.h"
#include "render/textures.h"

namespace {
// Glyphs as "<char><colour digit>" pairs, e.g. "H1i1".
std::string layout(const char *text, int maxChars = -1, int *finalColor = nullptr) {
    FontGlyph g[100];
    int n = fonts_layout(text, maxChars, g, 100, finalColor);
    std::string out;
    for (int i = 0; i < n; i++) {
        if (g[i].ch < 128) {
            out += (char)g[i].ch;
        } else {
            char b[16];
            std::snprintf(b, sizeof b, "<%X>", g[i].ch);
            out += b;
        }
        out += (char)('0' + g[i].color);
    }
    return out;
}
}  // namespace

TEST(FontsColourCodes, TableOfTexts) {
    struct Case {
        const char *text;
        const char *glyphs;
        int finalColor;
    } cases[] = {
        {"^1Hi", "H1i1", 1},
        {"a^9b", "a0^090b0", 0},  // not a code: the caret is drawn
        {"ab^", "a0b0^0", 0},     // a caret at the end is drawn
        {"^2^3x", "x3", 3},
        {"", "", 0},
        {"^7", "", 7},  // a code alone draws nothing
        {"^^1x", "^0x1", 1},
        {"^0w^6m^8", "w0m6^686", 6},
    };
    for (const Case &c : cases) {
        int final = -1;
        EXPECT_EQ(layout(c.text, -1, &final), c.glyphs) << c.text;
        EXPECT_EQ(final, c.finalColor) << c.text;
    }
    EXPECT_EQ(layout(nullptr), "");
}

TEST(FontsColourCodes, ColoursOfTheEightCodes) {
    ASSERT_EQ(fonts_colorsCount, 8);
    const float want[8][3] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {0, 0, 0}};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(fonts_colors[i].r, want[i][0]) << i;
        EXPECT_EQ(fonts_colors[i].g, want[i][1]) << i;
        EXPECT_EQ(fonts_colors[i].b, want[i][2]) << i;
    }
    EXPECT_EQ(fonts_colorCode("^5"), 5);
    EXPECT_EQ(fonts_colorCode("^8"), -1);
    EXPECT_EQ(fonts_colorCode("^"), -1);
    EXPECT_EQ(fonts_colorCode("x1"), -1);
}

TEST(FontsLayout, Utf8LettersAndBadBytes) {
    EXPECT_EQ(layout("^1J\xc3\xbcrgen"), "J1<FC>1r1g1e1n1");
    EXPECT_EQ(layout("Zo\xc3\xab \xe5\xad\x97"), "Z0o0<EB>0 0<5B57>0");
    // Bad bytes: one U+FFFD each, the letters after them intact, colour codes too.
    EXPECT_EQ(layout("a\xff\xc3^2b\x80"), "a0<FFFD>0<FFFD>0b2<FFFD>2");
    // A letter cut by the examined limit is not drawn.
    EXPECT_EQ(layout("a\xc3\xbc", 2), "a0");
    EXPECT_EQ(layout("a\xc3\xbc", 3), "a0<FC>0");
    FontGlyph g[4];
    EXPECT_EQ(fonts_layoutPlain("^1\xc3\xbc\xff", g, 4), 4);
    EXPECT_EQ(g[2].ch, 0xFCu);
    EXPECT_EQ(g[3].ch, 0xFFFDu);
    // Every byte value at every position: no reader goes past the text.
    for (int b = 1; b < 256; b++) {
        char t[4] = {'x', (char)b, (char)b, 0};
        EXPECT_LE(fonts_layout(t, -1, g, 4, nullptr), 3);
    }
}

TEST(FontsLayout, ExaminesAtMostTheGivenCharactersAndStoresAtMostOutMax) {
    EXPECT_EQ(layout("abcdef", 3), "a0b0c0");
    EXPECT_EQ(layout("^1abc", 3), "a1");  // the code counts as examined characters
    FontGlyph g[2];
    EXPECT_EQ(fonts_layout("abcdef", -1, g, 2, nullptr), 2);
}

TEST(FontsGrid, CapitalASamplesColumnOneRowFour) {
    float s0, t0, s1, t1;
    fonts_glyphCoords('A', &s0, &t0, &s1, &t1);
    EXPECT_FLOAT_EQ(s0, 1 / 16.0f);
    EXPECT_FLOAT_EQ(s1, 2 / 16.0f);
    EXPECT_FLOAT_EQ(t0, 11 / 16.0f);
    EXPECT_FLOAT_EQ(t1, 12 / 16.0f);
    // Code 0 is the top-left cell; high codes stay inside the texture.
    fonts_glyphCoords(0, &s0, &t0, &s1, &t1);
    EXPECT_FLOAT_EQ(t1, 1.0f);
    fonts_glyphCoords(0x5B57, &s0, &t0, &s1, &t1);
    EXPECT_GE(t0, 0.0f);
    EXPECT_LE(t1, 1.0f);
}

// With linear filtering a glyph that touches its cell's edge bleeds into the
// neighbouring glyphs on screen: every font picture keeps a dark one-pixel
// border round each of its 16 x 16 cells.
TEST(FontsPicture, GlyphsStayInsideTheirCells) {
    std::vector<std::string> paths = {std::string(TARNWICK_FIXTURES) + "/bmp/console_font.bmp",
                                      std::string(TARNWICK_DATA_DIR) + "/graphics/fonts/console.png"};
    for (const std::string &path : paths) {
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) continue;  // the game's pictures may not be there yet
        std::vector<unsigned char> bytes(1 << 22);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        BmpPicture pic;
        ASSERT_EQ(textures_parsePicture(bytes.data(), bytes.size(), &pic), 0) << path;
        ASSERT_EQ(pic.width % 16, 0) << path;
        ASSERT_EQ(pic.height % 16, 0) << path;
        int cw = pic.width / 16, ch = pic.height / 16, lit = 0;
        for (int y = 0; y < pic.height; y++)
            for (int x = 0; x < pic.width; x++) {
                bool edge = x % cw == 0 || x % cw == cw - 1 || y % ch == 0 || y % ch == ch - 1;
                if (edge && pic.pixels[((size_t)y * pic.width + x) * 3 + 2] > 32) lit++;
            }
        EXPECT_EQ(lit, 0) << path;
        textures_freePicture(&pic);
    }
}
