// BMP and PNG parsing and the three loaders: good pictures give the texels the
// drawers expect, hostile files are refused with one console line and never
// read past their end. The GL cases open a small window and skip without a
// display.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_opengl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "render/textures.h"
#include "platform/video.h"

namespace {

// Builds small pictures in memory, with headers that can be made to contradict their pixels, and
// checks what the texture code makes of them. The parsing and building tests work on byte arrays
// alone, the loading tests write the bytes to temporary files and read the console lines that
// result, and the window tests read the uploaded texels back from GL. The PNG pictures are derived
// from the BMP ones, so both formats can be held against the same pixel formula.
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}
// Writes the low 16 bits, low byte first, as BMP headers store them: 24 becomes 0x18, 0x00. The
// vector must already reach at + 1.
void put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

// The defaults describe a picture the parser accepts: 4 x 4 at 24 bits has rows of 12 bytes
// without padding, 48 bytes of pixels and 102 bytes in all. A test changes just the fields it is
// about.
struct BmpSpec {
    int width = 4, height = 4, bits = 24, compression = 0;
    long long sizeField = -1;  // -1: the right value for padded rows
    long long cut = -1;        // bytes dropped from the end
    const char *signature = "BM";
    int headerSize = 40;
    // Changes the header field alone; makeBmp puts the pixels at 54 whatever it says. The type is
    // wide enough for 0xFFFFFFF0.
    long long offset = 54;
};

// A BMP whose pixel (x, y) (y from the bottom) is blue x*16, green y*16, red 200.
std::vector<uint8_t> makeBmp(const BmpSpec &s) {
    // Rounds a row up to a multiple of four bytes: width 3 gives 9 + 3 = 12, width 4 stays at 12,
    // and width 5 gives 15 + 3 = 18, cut down to 16.
    long long stride = ((long long)s.width * 3 + 3) & ~3LL;
    // Sides outside 1 to 64 get no pixels, so a header can claim a huge picture while the file
    // stays at 54 bytes.
    long long pixelBytes = s.width > 0 && s.height > 0 && s.width <= 64 && s.height <= 64 ? stride * s.height : 0;
    std::vector<uint8_t> b((size_t)(54 + pixelBytes), 0);
    b[0] = (uint8_t)s.signature[0];
    b[1] = (uint8_t)s.signature[1];
    // The length is taken before the cut below, so a truncated file still claims its full size.
    put32(b, 2, (uint32_t)b.size());
    put32(b, 10, (uint32_t)s.offset);
    put32(b, 14, (uint32_t)s.headerSize);
    // The cast keeps the bits of a negative side: -4 is stored as FC FF FF FF.
    put32(b, 18, (uint32_t)s.width);
    put32(b, 22, (uint32_t)s.height);
    put16(b, 26, 1);
    put16(b, 28, (uint32_t)s.bits);
    put32(b, 30, (uint32_t)s.compression);
    put32(b, 34, (uint32_t)(s.sizeField >= 0 ? s.sizeField : stride * s.height));
    if (pixelBytes)
        for (int y = 0; y < s.height; y++)
            for (int x = 0; x < s.width; x++) {
                // Row 0 is the bottom one and comes first. In the 4 x 4 picture pixel (1, 2) lies
                // at 54 + 24 + 3 = 81.
                uint8_t *p = &b[(size_t)(54 + stride * y + 3 * x)];
                p[0] = (uint8_t)(x * 16);
                p[1] = (uint8_t)(y * 16);
                p[2] = 200;
            }
    if (s.cut > 0) b.resize(b.size() - (size_t)s.cut);
    return b;
}

// Gives 1 when the picture is refused with both pointers null, 2 when it is refused but a pointer
// was left behind, and 0 when it is accepted. The picture is released before the bytes because its
// pixels may point into them, so the caller must not read p->pixels afterwards.
int parse(const std::vector<uint8_t> &b, BmpPicture *p) {
    // An exact-size heap copy, so any read past the end trips the sanitizer.
    uint8_t *copy = (uint8_t *)std::malloc(b.size() ? b.size() : 1);
    // data() of an empty vector may be null, which memcpy must not be given even for 0 bytes.
    if (!b.empty()) std::memcpy(copy, b.data(), b.size());
    int r = textures_parseBMP(copy, b.size(), p);
    // Judged before textures_freePicture, which resets owned and would hide a pointer left behind
    // by a refusal.
    int refusedClean = r == 1 && p->pixels == nullptr && p->owned == nullptr;
    textures_freePicture(p);
    std::free(copy);
    return refusedClean ? 1 : r == 1 ? 2 : 0;
}

// The file is left in place and a second call with the same name replaces it, so pictures needed
// together must have different names.
std::string writeTemp(const std::string &name, const std::vector<uint8_t> &b) {
    std::string path = ::testing::TempDir() + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    return path;
}

// Lines printed since `from`.
std::vector<std::string> linesSince(int from) {
    std::vector<std::string> out;
    // The console lines form a ring, so the index wraps at CONSOLE_LINES. No new line gives an
    // empty list, and exactly CONSOLE_LINES new ones would look the same.
    for (int i = from; i != console_currentLine(); i = (i + 1) % CONSOLE_LINES) out.push_back(console_line(i));
    return out;
}

}  // namespace

TEST(TexturesParse, AcceptsPlainPictureAndKeepsRowsBottomUp) {
    BmpSpec s;
    std::vector<uint8_t> b = makeBmp(s);
    BmpPicture p;
    ASSERT_EQ(textures_parseBMP(b.data(), b.size(), &p), 0);
    EXPECT_EQ(p.width, 4);
    EXPECT_EQ(p.height, 4);
    // Rows without padding need no copy: the pixels point into the file's own bytes, so b has to
    // outlive p.
    EXPECT_EQ(p.pixels, b.data() + 54);
    EXPECT_EQ(p.owned, nullptr);
    // Pixel (1, 2): stored row 2, third pixel triple of row.
    EXPECT_EQ(p.pixels[(2 * 4 + 1) * 3 + 0], 16);
    // Green is the row times 16, so 32 proves row 2; rows turned upside down would give row 1 and
    // 16 here.
    EXPECT_EQ(p.pixels[(2 * 4 + 1) * 3 + 1], 32);
    textures_freePicture(&p);
}

TEST(TexturesParse, PaddedRowsAreAcceptedAndPacked) {
    BmpSpec s;
    s.width = 3;  // 9 bytes a row, stored as 12
    s.height = 2;
    std::vector<uint8_t> b = makeBmp(s);
    BmpPicture p;
    ASSERT_EQ(textures_parseBMP(b.data(), b.size(), &p), 0);
    // Dropping the padding takes a copy, which the picture then owns.
    ASSERT_NE(p.owned, nullptr);
    // Row 1 starts at byte 9 once packed. With the padding kept it would start at 12, and bytes 9
    // and 10 would both be 0.
    EXPECT_EQ(p.pixels[9 + 0], 0);   // (0,1) blue
    EXPECT_EQ(p.pixels[9 + 1], 16);  // (0,1) green
    EXPECT_EQ(p.pixels[9 + 3], 16);  // (1,1) blue
    textures_freePicture(&p);
    EXPECT_EQ(p.owned, nullptr);
}

TEST(TexturesParse, DataOffsetFieldIsHonoured) {
    BmpSpec s;
    std::vector<uint8_t> b = makeBmp(s);
    // Move the pixels 16 bytes further, as a file with a colour table would.
    b.insert(b.begin() + 54, 16, 0xEE);
    // The pixels now start at 54 + 16 = 70. The length field still says 102 although the vector
    // holds 118 bytes, and the picture has to be accepted all the same.
    put32(b, 10, 70);
    BmpPicture p;
    ASSERT_EQ(textures_parseBMP(b.data(), b.size(), &p), 0);
    EXPECT_EQ(p.pixels, b.data() + 70);
}

struct HostileCase {
    const char *name;
    BmpSpec spec;
};

TEST(TexturesParse, HostileFilesAreRefused) {
    std::vector<HostileCase> cases;
    // Each case starts from a fresh BmpSpec, so it differs from an accepted picture only by what
    // its lambda changes.
    auto add = [&](const char *name, auto change) {
        HostileCase c{name, BmpSpec()};
        change(c.spec);
        cases.push_back(c);
    };
    add("bad signature", [](BmpSpec &s) { s.signature = "MB"; });
    add("8 bits a pixel", [](BmpSpec &s) { s.bits = 8; });
    add("32 bits a pixel", [](BmpSpec &s) { s.bits = 32; });
    add("run-length compressed", [](BmpSpec &s) { s.compression = 1; });
    add("bitfields", [](BmpSpec &s) { s.compression = 3; });
    add("size field 0", [](BmpSpec &s) { s.sizeField = 0; });
    // The right size is 4 rows of 12 bytes, 48, so this case and the next miss it by one on either
    // side.
    add("size field too small", [](BmpSpec &s) { s.sizeField = 47; });
    add("size field too large", [](BmpSpec &s) { s.sizeField = 49; });
    add("size field beyond the file", [](BmpSpec &s) { s.sizeField = 0x7FFFFFFF; });
    add("unpadded size for a padded width", [](BmpSpec &s) {
        s.width = 3;
        // This makes 36 bytes, while the stored rows of 12 bytes need 48.
        s.sizeField = 3 * 3 * 4;
    });
    add("truncated pixels", [](BmpSpec &s) { s.cut = 1; });
    // Takes off the 48 pixel bytes and 10 more, which leaves 44 of the 54 header bytes.
    add("truncated header", [](BmpSpec &s) { s.cut = 48 + 10; });
    add("width 0", [](BmpSpec &s) { s.width = 0; });
    add("negative width", [](BmpSpec &s) { s.width = -4; });
    add("top-down (negative height)", [](BmpSpec &s) { s.height = -4; });
    // A row would take 0xC0000000 bytes; four of them make 0x300000000, of which the size field
    // keeps the low 32 bits, 0.
    add("huge width", [](BmpSpec &s) { s.width = 0x40000000; });
    add("huge height", [](BmpSpec &s) { s.height = 0x7FFFFFFF; });
    add("huge both, size wrapping 32 bits", [](BmpSpec &s) {
        s.width = 65536;
        s.height = 65536;
        // 65536 * 3 * 65536 is 3 * 2^32, whose low 32 bits are 0. The field therefore agrees with
        // a product computed in 32 bits, and the check has to calculate wider than that.
        s.sizeField = 0;
    });
    add("core header", [](BmpSpec &s) { s.headerSize = 12; });
    // 20 + 48 = 68 still lies within the 102 bytes, so a check of the end alone would let this
    // through.
    add("offset inside the header", [](BmpSpec &s) { s.offset = 20; });
    // In 32 bits 0xFFFFFFF0 + 48 wraps to 0x20, which would pass for an offset inside the file.
    add("offset past the end", [](BmpSpec &s) { s.offset = 0xFFFFFFF0u; });
    for (const HostileCase &c : cases) {
        BmpPicture p;
        EXPECT_EQ(parse(makeBmp(c.spec), &p), 1) << c.name;
    }
}

TEST(TexturesParse, EveryTruncationOfAGoodFileIsRefused) {
    std::vector<uint8_t> good = makeBmp(BmpSpec());
    // Runs from the empty file to one that lacks just its last byte, 101 of 102.
    for (size_t n = 0; n < good.size(); n++) {
        std::vector<uint8_t> b(good.begin(), good.begin() + (long)n);
        BmpPicture p;
        EXPECT_EQ(parse(b, &p), 1) << n;
    }
    BmpPicture p;
    // A null pointer is refused even when a length comes with it.
    EXPECT_EQ(textures_parseBMP(nullptr, 100, &p), 1);
}

// The picture of makeBmp saved as PNG by SDL_image: 24-bit, or 32-bit with
// an alpha channel that is not the picture's business.
std::vector<uint8_t> makePng(const BmpSpec &spec, bool alpha) {
    std::vector<uint8_t> bmp = makeBmp(spec);
    BmpPicture p;
    // An empty result makes the caller's own assertion fail, since no parser accepts zero bytes as
    // a picture.
    if (textures_parseBMP(bmp.data(), bmp.size(), &p) != 0) return {};
    SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, p.width, p.height, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            // The surface is filled from the top and the parsed rows run from the bottom, so y = 0
            // of a picture 4 high reads row 3.
            const uint8_t *in = p.pixels + ((size_t)(p.height - 1 - y) * p.width + x) * 3;
            uint8_t *out = (uint8_t *)s->pixels + (size_t)s->pitch * y + 4 * x;
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            // The opacity differs by column (0, 60, 120, 180), so a reader that blended the
            // colours with it would give other pixels than the BMP.
            out[3] = (uint8_t)(x * 60);
        }
    textures_freePicture(&p);
    // With alpha this is s itself, which is why the release below checks for that and does not
    // free it twice.
    SDL_Surface *saved = alpha ? s : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
    std::string path = ::testing::TempDir() + "tex_made.png";
    IMG_SavePNG(saved, path.c_str());
    if (saved != s) SDL_FreeSurface(saved);
    SDL_FreeSurface(s);
    // Room for 65536 bytes, shrunk to the number really read; these tiny pictures stay far below
    // it.
    std::vector<uint8_t> b(1 << 16);
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    b.resize(std::fread(b.data(), 1, b.size(), f));
    std::fclose(f);
    return b;
}

TEST(TexturesParse, PngGivesTheSamePixelsAsBmp) {
    BmpSpec odd;
    odd.width = 5;  // rows a BMP pads
    odd.height = 3;
    for (const BmpSpec &spec : {BmpSpec(), odd})
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(std::to_string(spec.width) + (alpha ? " RGBA" : " RGB"));
            std::vector<uint8_t> bmp = makeBmp(spec), png = makePng(spec, alpha);
            BmpPicture fromBmp, fromPng;
            // Both formats go through the same call, which gets bytes and no file name, so the
            // format has to be told from the content.
            ASSERT_EQ(textures_parsePicture(bmp.data(), bmp.size(), &fromBmp), 0);
            ASSERT_EQ(textures_parsePicture(png.data(), png.size(), &fromPng), 0);
            ASSERT_EQ(fromPng.width, spec.width);
            ASSERT_EQ(fromPng.height, spec.height);
            // Both results are packed, bottom row first and blue first. For 5 x 3 that is 45
            // bytes, although the BMP stores rows of 16.
            size_t n = (size_t)spec.width * spec.height * 3;
            EXPECT_EQ(std::vector<uint8_t>(fromPng.pixels, fromPng.pixels + n),
                      std::vector<uint8_t>(fromBmp.pixels, fromBmp.pixels + n));
            textures_freePicture(&fromBmp);
            textures_freePicture(&fromPng);
        }
}

TEST(TexturesParse, BadPngFilesAreRefused) {
    std::vector<uint8_t> good = makePng(BmpSpec(), false);
    // The cases below overwrite bytes 16 to 23, so the file has to be longer than that.
    ASSERT_GT(good.size(), 24u);
    // Works like parse, with the same three results, but goes through textures_parsePicture.
    auto parsePng = [](const std::vector<uint8_t> &b) {
        uint8_t *copy = (uint8_t *)std::malloc(b.size() ? b.size() : 1);
        if (!b.empty()) std::memcpy(copy, b.data(), b.size());
        BmpPicture p;
        int r = textures_parsePicture(copy, b.size(), &p);
        int clean = r == 1 && p.pixels == nullptr && p.owned == nullptr;
        textures_freePicture(&p);
        std::free(copy);
        return clean ? 1 : r == 1 ? 2 : 0;
    };
    // Cut anywhere before the image end chunk: nothing to show.
    for (size_t n = 0; n + 12 < good.size(); n++)
        EXPECT_EQ(parsePng(std::vector<uint8_t>(good.begin(), good.begin() + (long)n)), 1) << n;
    // A side over the limit is refused from the header, before decoding.
    for (int side : {0, 1})
        for (uint32_t v : {0u, (uint32_t)TEXTURES_MAX_SIDE + 1, 0xFFFFFFFFu}) {
            std::vector<uint8_t> b = good;
            // A PNG header keeps the width at byte 16 and the height at byte 20, high byte first,
            // so i = 0 takes the top eight bits.
            for (int i = 0; i < 4; i++) b[16 + 4 * side + i] = (uint8_t)(v >> (24 - 8 * i));
            EXPECT_EQ(parsePng(b), 1) << side << " " << v;
        }
    std::vector<uint8_t> junk = good;
    // The first 33 bytes, the 8 of the signature and the 25 of the header chunk, stay intact: the
    // size still reads well and the refusal has to come from what follows.
    for (size_t i = 33; i < junk.size(); i++) junk[i] ^= 0x5A;
    EXPECT_EQ(parsePng(junk), 1);
}

TEST(TexturesBuild, ChannelsAndOpacityPerLoader) {
    // Stored pixels (blue, green, red): pure red, black, white, grey 128.
    uint8_t px[4 * 3] = {0, 0, 255, 0, 0, 0, 255, 255, 255, 128, 128, 128};
    // owned is null because the pixels live on the stack and there is nothing to release.
    BmpPicture pic{4, 1, px, nullptr};
    uint8_t rgb[12];
    textures_buildRGB(&pic, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 0);

    uint8_t rgba[16];
    textures_buildAlpha(&pic, rgba);
    EXPECT_EQ(rgba[0], 255);  // red kept as red
    EXPECT_EQ(rgba[2], 0);
    EXPECT_EQ(rgba[3], 255);  // opacity = red
    EXPECT_EQ(rgba[7], 0);    // black: transparent
    EXPECT_EQ(rgba[8], 255);
    EXPECT_EQ(rgba[11], 255);  // white: opaque white
    EXPECT_EQ(rgba[15], 128);  // grey 128: 128/255

    // Mask: white, black, white, black.
    uint8_t mk[12] = {255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0};
    BmpPicture mask{4, 1, mk, nullptr};
    uint8_t bgra[16];
    textures_buildWithAlpha(&pic, &mask, bgra);
    EXPECT_EQ(bgra[0], 0);  // stored order: blue first (uploaded as BGRA)
    EXPECT_EQ(bgra[2], 255);
    EXPECT_EQ(bgra[3], 255);
    EXPECT_EQ(bgra[7], 0);
    EXPECT_EQ(bgra[11], 255);
    // Opacity comes from the mask alone: the grey pixel, which had 128 from its own red above,
    // gets 0 here.
    EXPECT_EQ(bgra[15], 0);
}

TEST(TexturesLoad, MissingOrBadFilesGiveZeroAndOneMessage) {
    console_preInit();
    std::string good = writeTemp("tex_good.bmp", makeBmp(BmpSpec()));
    BmpSpec small;
    // The mask is a good picture by itself, 8 x 4, and is refused only because the colour picture
    // is 4 x 4.
    small.width = 8;
    std::string wide = writeTemp("tex_wide_mask.bmp", makeBmp(small));
    BmpSpec bad;
    bad.bits = 32;
    std::string hostile = writeTemp("tex_32.bmp", makeBmp(bad));
    std::string missing = ::testing::TempDir() + "no_such_picture.bmp";

    // a and b are the arguments of the load, of which the loaders without a mask ignore b; named
    // is the file the message must mention.
    struct Case {
        const char *name;
        int (*load)(const std::string &, const std::string &);
        std::string a, b, named;
    };
    auto plain = [](const std::string &a, const std::string &) { return textures_loadBMP(a.c_str()); };
    auto alpha = [](const std::string &a, const std::string &) { return textures_loadBMPAlpha(a.c_str()); };
    auto with = [](const std::string &a, const std::string &b) {
        return textures_loadBMPWithAlpha(a.c_str(), b.c_str());
    };
    std::vector<Case> cases = {
        {"missing opaque", plain, missing, "", missing},
        {"missing alpha", alpha, missing, "", missing},
        {"hostile opaque", plain, hostile, "", hostile},
        {"missing colour file", with, missing, good, missing},
        {"missing mask", with, good, missing, missing},
        {"hostile mask", with, good, hostile, hostile},
        {"mask of another size", with, good, wide, wide},
    };
    for (const Case &c : cases) {
        // Taken before the load, so that linesSince returns this case's lines alone.
        int from = console_currentLine();
        EXPECT_EQ(c.load(c.a, c.b), 0) << c.name;
        std::vector<std::string> lines = linesSince(from);
        // An assertion and not an expectation, because lines[0] below needs a line to exist.
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0], "  textures: could not load " + c.named + ".") << c.name;
    }
}

TEST(TexturesLoad, UnloadOfNothingIsHarmless) {
    textures_unloadBMP(nullptr);
    // 0 stands for no texture, the value a failed load returns, so it can be unloaded without a
    // check.
    int none = 0;
    textures_unloadBMP(&none);
    EXPECT_EQ(none, 0);
}

// ---- With a GL context ------------------------------------------------------

class TexturesGL : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves out the test body.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        ASSERT_EQ(video_openWindow(64, 64, 0), 0);
        video_pinDriver();
    }
    void TearDown() override {
        // TearDown runs after a skipped SetUp too, when SDL was not started, hence the same
        // condition again.
        if (std::getenv("DISPLAY")) SDL_Quit();
    }
    // Reads four bytes a texel, red first, whatever layout the loader uploaded: texel (x, y) is at
    // (y * w + x) * 4. The texture stays bound afterwards.
    static std::vector<uint8_t> texels(int name, int w, int h) {
        std::vector<uint8_t> t((size_t)w * h * 4);
        glBindTexture(GL_TEXTURE_2D, (GLuint)name);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
        return t;
    }
};

TEST_F(TexturesGL, LoadersGiveTheExpectedTexels) {
    // Pixel 0 red, 1 black, 2 white, 3 grey; second row the same.
    BmpSpec s;
    s.height = 2;
    std::vector<uint8_t> b = makeBmp(s);
    const uint8_t row[12] = {0, 0, 255, 0, 0, 0, 255, 255, 255, 128, 128, 128};
    // The pixels start at 54 and a row takes 12 bytes, so the second row starts at 66. Blue comes
    // first: 0, 0, 255 is red.
    std::memcpy(&b[54], row, 12);
    std::memcpy(&b[66], row, 12);
    std::string colour = writeTemp("tex_colour.bmp", b);
    const uint8_t maskRow[12] = {255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255};
    // The header is kept and just the pixels change, so the mask has the same size as the picture,
    // as the loader demands.
    std::memcpy(&b[54], maskRow, 12);
    std::memcpy(&b[66], maskRow, 12);
    std::string mask = writeTemp("tex_colour_.bmp", b);

    int opaque = textures_loadBMP(colour.c_str());
    ASSERT_NE(opaque, 0);
    std::vector<uint8_t> t = texels(opaque, 4, 2);
    EXPECT_EQ(t[0], 255);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[2], 0);
    EXPECT_EQ(t[3], 255);

    int alpha = textures_loadBMPAlpha(colour.c_str());
    ASSERT_NE(alpha, 0);
    t = texels(alpha, 4, 2);
    EXPECT_EQ(t[4 + 3], 0);     // black: transparent
    EXPECT_EQ(t[8 + 3], 255);   // white: opaque
    EXPECT_EQ(t[12 + 3], 128);  // grey

    int with = textures_loadBMPWithAlpha(colour.c_str(), mask.c_str());
    ASSERT_NE(with, 0);
    GLint bound = 0;
    // Asked before texels is called, which binds the texture itself and would hide a loader that
    // had not.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, with);  // left bound
    t = texels(with, 4, 2);
    EXPECT_EQ(t[0], 255);  // red pixel stays red
    EXPECT_EQ(t[2], 0);
    EXPECT_EQ(t[3], 255);      // white mask: opaque
    EXPECT_EQ(t[8 + 3], 0);    // black mask over white: transparent
    // The white mask makes the grey pixel fully opaque, where textures_loadBMPAlpha gave it 128.
    EXPECT_EQ(t[12 + 3], 255);

    textures_unloadBMP(&opaque);
    EXPECT_EQ(opaque, 0);
    // Unloading one texture must leave the others alive.
    EXPECT_EQ(glIsTexture((GLuint)alpha), GL_TRUE);
    textures_unloadBMP(&alpha);
    textures_unloadBMP(&alpha);  // twice is harmless
    textures_unloadBMP(&with);
    // GL keeps an error until it is asked for, so this also catches one raised by an earlier call
    // in the test.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(TexturesGL, PaddedWidthUploadsPackedRows) {
    BmpSpec s;
    s.width = 3;
    s.height = 2;
    std::string path = writeTemp("tex_padded.bmp", makeBmp(s));
    // The packed rows are 9 bytes long. Uploaded with GL's default row alignment of 4, row 1 would
    // be read from byte 12 instead of 9 and its colours would shift.
    int name = textures_loadBMP(path.c_str());
    ASSERT_NE(name, 0);
    std::vector<uint8_t> t = texels(name, 3, 2);
    // Texel (2, 1): red 200, green 16, blue 32.
    const uint8_t *p = &t[(1 * 3 + 2) * 4];
    EXPECT_EQ(p[0], 200);
    EXPECT_EQ(p[1], 16);
    EXPECT_EQ(p[2], 32);
    textures_unloadBMP(&name);
}
