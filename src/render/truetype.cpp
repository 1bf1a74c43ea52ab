// The TrueType atlas. Each glyph is rendered once into a 32 x 32 cell of a
// 512 x 512 texture (64 or 128 pixels a cell when the interface is drawn
// larger, so letters are rendered at the size they show), white with the glyph's coverage as opacity, placed in
// its cell as the font picture places its glyphs (advance box centred, the
// baseline at the same height, the same horizontal stretch), so the
// drawers' cells and outlines fit unchanged. When the 256 cells are full
// the atlas starts over.
#include "render/truetype.h"

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/utf8.h"
#include "console/console.h"

namespace {
// The cell follows the size the text is drawn at (truetype_fitCell): 32,
// 64 or 128 pixels, 16 x 16 cells to the atlas.
const int kPerRow = 16, kCells = kPerRow * kPerRow;
int kCell = 32, kAtlas = kCell * kPerRow;
// The font picture's glyphs scaled to a 32-pixel cell: 42 pixels a em
// across, 27 high, the baseline 23.4 pixels from the cell's top (and in
// proportion in larger cells).
float kHSize = 42.0f, kVSize = 27.0f, kBaseline = 23.4f;
void setCell(int cell) {
    kCell = cell;
    kAtlas = cell * kPerRow;
    kHSize = 42.0f * cell / 32;
    kVSize = 27.0f * cell / 32;
    kBaseline = 23.4f * cell / 32;
}
const char *kKnownPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";
const char *kFileName = "DejaVuSansMono-Bold.ttf";

struct Fallback {
    std::string file;
    TTF_Font *font;
};

TTF_Font *mainFont = nullptr;
std::string mainFile;
std::vector<Fallback> fallbacks;
GLuint atlas = 0;
std::unordered_map<unsigned, int> cells;
int used = 0, rendered = 0, ttfInited = 0, fcInited = 0;

TTF_Font *openStretched(const char *file, float hSize, float vSize) {
    // Points at 72 dpi are pixels; the horizontal dpi makes the stretch.
    return TTF_OpenFontDPI(file, (int)std::lround(vSize), (unsigned)std::lround(72.0f * hSize / vSize), 72);
}

// The file fontconfig gives for pattern, when its family is `family`
// (fontconfig always answers something) or, with family null, when it has cp.
std::string fontconfigFile(const char *pattern, const char *family, unsigned cp) {
    std::string out;
    if (!FcInit()) return out;
    fcInited = 1;
    FcPattern *p = FcNameParse((const FcChar8 *)pattern);
    if (!p) return out;
    FcCharSet *want = nullptr;
    if (!family) {
        want = FcCharSetCreate();
        FcCharSetAddChar(want, cp);
        FcPatternAddCharSet(p, FC_CHARSET, want);
    }
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult r;
    FcPattern *m = FcFontMatch(nullptr, p, &r);
    if (m) {
        FcChar8 *file = nullptr, *fam = nullptr;
        FcCharSet *has = nullptr;
        bool ok = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch;
        if (ok && family)
            ok = FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch && std::strcmp((const char *)fam, family) == 0;
        if (ok && !family)
            ok = FcPatternGetCharSet(m, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, cp);
        if (ok) out = (const char *)file;
        FcPatternDestroy(m);
    }
    if (want) FcCharSetDestroy(want);
    FcPatternDestroy(p);
    return out;
}

bool readable(const std::string &file) {
    SDL_RWops *f = file.empty() ? nullptr : SDL_RWFromFile(file.c_str(), "rb");
    if (f) SDL_RWclose(f);
    return f != nullptr;
}

// The font that draws cp: the main one, else a fallback found for it.
TTF_Font *fontFor(unsigned cp) {
    if (TTF_GlyphIsProvided32(mainFont, cp)) return mainFont;
    for (const Fallback &f : fallbacks)
        if (f.font && TTF_GlyphIsProvided32(f.font, cp)) return f.font;
    // A few fallback files at most: every letter asks fontconfig only once
    // (its cell is cached, U+FFFD when nothing has it).
    if (fallbacks.size() >= 4) return nullptr;
    std::string file = fontconfigFile("sans:weight=bold", nullptr, cp);
    if (file.empty()) return nullptr;
    for (const Fallback &f : fallbacks)
        if (f.file == file) return nullptr;
    // Wide letters (an em across) would not fit the stretched cell: the
    // fallback is drawn at the cell's own proportions.
    TTF_Font *font = openStretched(file.c_str(), kCell - 4.0f, kVSize);
    fallbacks.push_back(Fallback{file, font});
    return font && TTF_GlyphIsProvided32(font, cp) ? font : nullptr;
}

void clearAtlas() {
    std::vector<unsigned char> zero((size_t)kAtlas * kAtlas * 4, 0);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kAtlas, kAtlas, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
    cells.clear();
    used = 0;
}

// Renders cp into cell `cell`.
void renderInto(int cell, unsigned cp) {
    std::vector<unsigned char> px((size_t)kCell * kCell * 4, 0);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 255;
    TTF_Font *font = fontFor(cp);
    if (!font) {
        font = mainFont;
        cp = UTF8_REPLACEMENT;
    }
    SDL_Surface *s = cp == ' ' ? nullptr : TTF_RenderGlyph32_Blended(font, cp, SDL_Color{255, 255, 255, 255});
    if (s) {
        SDL_Surface *c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        if (c && SDL_LockSurface(c) == 0) {
            int ox = (kCell - c->w) / 2;
            int ascent = TTF_FontAscent(font), base = (int)std::lround(kBaseline);
            int oy = base - ascent;
            // A capital's accent or umlaut ("Ü", "É") reaches above the
            // cell: its rows above the baseline are pressed into the cell
            // (a little shorter, the accent kept) instead of cut off.
            // ASCII keeps its glyphs exactly as they were.
            int ink = c->h;
            for (int y = 0; y < c->h && ink == c->h; y++) {
                const Uint32 *row = (const Uint32 *)((const unsigned char *)c->pixels + (size_t)y * c->pitch);
                for (int x = 0; x < c->w; x++)
                    if (row[x] >> 24) {
                        ink = y;
                        break;
                    }
            }
            bool press = cp >= 0x80 && oy + ink < 1 && ink < ascent && base > 1;
            // One pixel of margin stays empty so filtering never reaches the
            // neighbouring cell.
            for (int y = 0; y < c->h; y++) {
                int ty = oy + y;
                if (press && y < ascent) ty = y < ink ? 0 : 1 + (y - ink) * (base - 1) / (ascent - ink);
                if (ty < 1 || ty >= kCell - 1) continue;
                const Uint32 *row = (const Uint32 *)((const unsigned char *)c->pixels + (size_t)y * c->pitch);
                for (int x = 0; x < c->w; x++) {
                    int tx = ox + x;
                    if (tx < 1 || tx >= kCell - 1) continue;
                    // The texture's first row is the cell's bottom; rows
                    // pressed together keep the strongest coverage.
                    unsigned char &alpha = px[((size_t)(kCell - 1 - ty) * kCell + tx) * 4 + 3];
                    unsigned char a = (unsigned char)(row[x] >> 24);
                    if (a > alpha) alpha = a;
                }
            }
            SDL_UnlockSurface(c);
        }
        if (c) SDL_FreeSurface(c);
    }
    glBindTexture(GL_TEXTURE_2D, atlas);
    glTexSubImage2D(GL_TEXTURE_2D, 0, (cell % kPerRow) * kCell, (cell / kPerRow) * kCell, kCell, kCell, GL_RGBA,
                    GL_UNSIGNED_BYTE, px.data());
    rendered++;
}

// Fills the atlas anew at the current cell size from the open main font's file.
void startAtlas() {
    if (!atlas) glGenTextures(1, &atlas);
    glBindTexture(GL_TEXTURE_2D, atlas);
    // Linear as the font picture: at the smallest text (20 of 32 pixels)
    // mipmaps would blur the letters' edges below the contrast they need.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    clearAtlas();
    // The printable ASCII up front: one upload instead of one per first use.
    for (unsigned cp = 32; cp < 127; cp++) {
        cells[cp] = used;
        renderInto(used++, cp);
    }
}
}  // namespace

int truetype_open(const char *bundledDir) {
    truetype_close();
    if (!TTF_WasInit() && TTF_Init() != 0) {
        console_print("  fonts: no TrueType (%s); the font picture draws the text.", TTF_GetError());
        return 0;
    }
    ttfInited = 1;
    std::string candidates[3] = {fontconfigFile("DejaVu Sans Mono:style=Bold", "DejaVu Sans Mono", 0), kKnownPath,
                                 std::string(bundledDir ? bundledDir : ".") + "/" + kFileName};
    for (const std::string &file : candidates) {
        if (!readable(file)) continue;
        mainFont = openStretched(file.c_str(), kHSize, kVSize);
        if (mainFont) {
            mainFile = file;
            break;
        }
    }
    if (!mainFont) {
        console_print("  fonts: no DejaVu Sans Mono Bold found; the font picture draws the text.");
        truetype_close();
        return 0;
    }
    TTF_SetFontHinting(mainFont, TTF_HINTING_LIGHT);
    startAtlas();
    return 1;
}

int truetype_fitCell(float cellPixels) {
    // The smallest cell at least as large as the text is drawn (a little
    // smaller for the plain 32: a cell drawn a few pixels larger reads as
    // sharp), so letters are rendered at their size, not blown up.
    int cell = cellPixels <= 34 ? 32 : cellPixels <= 80 ? 64 : 128;
    if (!truetype_active() || cell == kCell) return kCell;
    std::string file = mainFile;
    TTF_Font *font = openStretched(file.c_str(), 42.0f * cell / 32, 27.0f * cell / 32);
    if (!font) return kCell;  // keeps the cells it has
    TTF_CloseFont(mainFont);
    mainFont = font;
    TTF_SetFontHinting(mainFont, TTF_HINTING_LIGHT);
    // The fallbacks are found again at the new size as letters ask for them.
    for (Fallback &f : fallbacks)
        if (f.font) TTF_CloseFont(f.font);
    fallbacks.clear();
    setCell(cell);
    startAtlas();
    return kCell;
}

void truetype_close() {
    setCell(32);
    if (atlas) glDeleteTextures(1, &atlas);
    atlas = 0;
    cells.clear();
    used = 0;
    if (mainFont) TTF_CloseFont(mainFont);
    mainFont = nullptr;
    mainFile.clear();
    for (Fallback &f : fallbacks)
        if (f.font) TTF_CloseFont(f.font);
    fallbacks.clear();
    if (ttfInited) TTF_Quit();
    ttfInited = 0;
    // fontconfig's configuration and caches are let go with the fonts.
    if (fcInited) FcFini();
    fcInited = 0;
}

int truetype_active() { return mainFont != nullptr && atlas != 0; }

const char *truetype_fontFile() { return mainFile.c_str(); }

int truetype_rendered() { return rendered; }

int truetype_cellPixels() { return kCell; }

int truetype_glyph(unsigned cp, float *s0, float *t0, float *s1, float *t1) {
    if (!truetype_active()) return 0;
    auto it = cells.find(cp);
    int cell;
    if (it != cells.end()) {
        cell = it->second;
        glBindTexture(GL_TEXTURE_2D, atlas);
    } else {
        if (used >= kCells) clearAtlas();
        cell = used++;
        cells[cp] = cell;
        renderInto(cell, cp);  // leaves the atlas bound
    }
    int c = cell % kPerRow, r = cell / kPerRow;
    *s0 = (float)(c * kCell) / kAtlas;
    *s1 = (float)((c + 1) * kCell) / kAtlas;
    *t0 = (float)(r * kCell) / kAtlas;
    *t1 = (float)((r + 1) * kCell) / kAtlas;
    return 1;
}
