// The game's data files: every picture and sound the game loads is present,
// in the layout its loader and drawer assume, and the committed files are
// exactly what the asset generator (tools/assets) makes.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "render/textures.h"
#include "platform/audio.h"
#include "ui/ui_layout.h"

namespace {

enum Loader { kOpaque, kBrightnessAlpha, kWithMask };

struct PictureFile {
    const char *path;
    Loader loader;
    const char *mask;  // for kWithMask
};

// Every picture the game loads: the client's textures, the console's two
// and the menus' six.
const PictureFile pictures[] = {
    {"graphics/game/arrow.png", kBrightnessAlpha, nullptr},
    {"graphics/game/zooka.png", kOpaque, nullptr},
    {"graphics/game/grenade.png", kOpaque, nullptr},
    {"graphics/game/dynamite.png", kOpaque, nullptr},
    {"graphics/game/cluster.png", kOpaque, nullptr},
    {"graphics/game/killerbee.png", kOpaque, nullptr},
    {"graphics/game/hamsters.png", kOpaque, nullptr},
    {"graphics/game/up.png", kOpaque, nullptr},
    {"graphics/game/down.png", kOpaque, nullptr},
    {"graphics/game/left.png", kOpaque, nullptr},
    {"graphics/game/right.png", kOpaque, nullptr},
    {"graphics/game/ropeshoot.png", kOpaque, nullptr},
    {"graphics/game/lag.png", kOpaque, nullptr},
    {"graphics/game/weapons/zooka.png", kWithMask, "graphics/game/weapons/zooka_.png"},
    {"graphics/game/weapons/grenade.png", kWithMask, "graphics/game/weapons/grenade_.png"},
    {"graphics/game/weapons/dynamite.png", kWithMask, "graphics/game/weapons/dynamite_.png"},
    {"graphics/game/weapons/cluster.png", kWithMask, "graphics/game/weapons/cluster_.png"},
    {"graphics/game/weapons/cluster2.png", kWithMask, "graphics/game/weapons/cluster2_.png"},
    {"graphics/game/weapons/hamster.png", kWithMask, "graphics/game/weapons/hamster_.png"},
    {"graphics/game/weapons/killerbee.png", kWithMask, "graphics/game/weapons/killerbee_.png"},
    {"graphics/game/balls/ball0.png", kWithMask, "graphics/game/balls/ball_.png"},
    {"graphics/game/balls/ball1.png", kWithMask, "graphics/game/balls/ball_.png"},
    {"graphics/game/balls/ball2.png", kWithMask, "graphics/game/balls/ball_.png"},
    {"graphics/game/balls/ball3.png", kWithMask, "graphics/game/balls/ball_.png"},
    {"graphics/game/balls/ball4.png", kWithMask, "graphics/game/balls/ball_.png"},
    {"graphics/game/balls/ball5.png", kWithMask, "graphics/game/balls/ball_.png"},
    {"graphics/game/box.png", kWithMask, "graphics/game/box_.png"},
    {"graphics/game/world/back.png", kOpaque, nullptr},
    {"graphics/fonts/console.png", kBrightnessAlpha, nullptr},
    {"graphics/console/background.png", kOpaque, nullptr},
    {"graphics/ui/mainmenu.png", kOpaque, nullptr},
    {"graphics/ui/practice.png", kOpaque, nullptr},
    {"graphics/ui/host.png", kOpaque, nullptr},
    {"graphics/ui/join.png", kOpaque, nullptr},
    {"graphics/ui/options.png", kOpaque, nullptr},
    {"graphics/ui/replays.png", kOpaque, nullptr},
    {"graphics/ui/cursor.png", kBrightnessAlpha, nullptr},
};

const char *const sounds[] = {
    "sounds/colision1.wav", "sounds/colision2.wav", "sounds/colision3.wav", "sounds/rope1.wav",
    "sounds/rope2.wav",     "sounds/hamster1.wav",  "sounds/hamster2.wav",  "sounds/hamster3.wav",
    "sounds/hamster4.wav",  "sounds/boom.wav",      "sounds/jump.wav",      "sounds/throw.wav",
    "sounds/water.wav",     "sounds/chat.wav",      "sounds/moo.wav",       "sounds/oneandonly.wav",
    "sounds/click.wav",     "sounds/clonk.wav",     "sounds/turn.wav",      "sounds/tick.wav",
};

std::string dataPath(const char *rel) { return std::string(TARNWICK_DATA_DIR) + "/" + rel; }

std::vector<unsigned char> readFile(const std::string &path) {
    std::vector<unsigned char> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

uint32_t le32(const std::vector<unsigned char> &b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}
unsigned le16(const std::vector<unsigned char> &b, size_t at) { return b[at] | (b[at + 1] << 8); }

bool powerOfTwo(long v) { return v > 0 && (v & (v - 1)) == 0; }

// A picture parsed by the game's own reader; pixel (x, y) counts y from the TOP.
struct Picture {
    std::vector<unsigned char> bytes;
    BmpPicture bmp{};
    bool ok = false;
    explicit Picture(const char *rel) : bytes(readFile(dataPath(rel))) {
        ok = !bytes.empty() && textures_parsePicture(bytes.data(), bytes.size(), &bmp) == 0;
    }
    ~Picture() {
        if (ok) textures_freePicture(&bmp);
    }
    Picture(const Picture &) = delete;
    Picture &operator=(const Picture &) = delete;
    int w() const { return bmp.width; }
    int h() const { return bmp.height; }
    // Red, green, blue 0-255.
    void rgb(int x, int y, int c[3]) const {
        const unsigned char *p = bmp.pixels + ((size_t)(bmp.height - 1 - y) * bmp.width + x) * 3;
        c[0] = p[2];
        c[1] = p[1];
        c[2] = p[0];
    }
    int grey(int x, int y) const {
        int c[3];
        rgb(x, y, c);
        return c[0];
    }
};

uint32_t be32(const std::vector<unsigned char> &b, size_t at) {
    return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | b[at + 3];
}

// Pictures are 8-bit RGB PNG files and masks 8-bit grey ones, not
// interlaced, with power-of-two sides.
TEST(GameData, EveryPictureIsAnRgbPngAndEveryMaskAGreyOneWithPowerOfTwoSides) {
    for (const PictureFile &pf : pictures)
        for (const char *path : {pf.path, pf.mask}) {
            if (!path) continue;
            SCOPED_TRACE(path);
            std::vector<unsigned char> b = readFile(dataPath(path));
            ASSERT_GE(b.size(), 33u) << "missing or truncated";
            const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
            EXPECT_EQ(0, std::memcmp(b.data(), signature, 8));
            EXPECT_EQ(0, std::memcmp(b.data() + 12, "IHDR", 4));
            uint32_t w = be32(b, 16), h = be32(b, 20);
            EXPECT_TRUE(powerOfTwo((int32_t)w)) << w;
            EXPECT_TRUE(powerOfTwo((int32_t)h)) << h;
            EXPECT_EQ(8, b[24]) << "bits a channel";
            EXPECT_EQ(path == pf.mask ? 0 : 2, b[25]) << "colour type";
            EXPECT_EQ(0, b[28]) << "interlaced";
        }
}

TEST(GameData, EveryPictureGoesThroughTheGamesOwnLoaderSteps) {
    for (const PictureFile &pf : pictures) {
        SCOPED_TRACE(pf.path);
        Picture pic(pf.path);
        ASSERT_TRUE(pic.ok);
        std::vector<unsigned char> out((size_t)pic.w() * pic.h() * 4);
        switch (pf.loader) {
        case kOpaque: textures_buildRGB(&pic.bmp, out.data()); break;
        case kBrightnessAlpha: textures_buildAlpha(&pic.bmp, out.data()); break;
        case kWithMask: {
            Picture mask(pf.mask);
            ASSERT_TRUE(mask.ok) << pf.mask;
            ASSERT_EQ(pic.w(), mask.w()) << "a mask has its picture's size";
            ASSERT_EQ(pic.h(), mask.h()) << "a mask has its picture's size";
            textures_buildWithAlpha(&pic.bmp, &mask.bmp, out.data());
            break;
        }
        }
    }
}

// Opacity comes from one channel of a grey picture (red for the brightness
// pictures, blue for masks): the three channels must agree, and a mask
// must cut a shape (not all opaque, not all clear).
TEST(GameData, MasksAndBrightnessPicturesAreGreyAndCutAShape) {
    std::set<std::string> seen;
    for (const PictureFile &pf : pictures) {
        const char *path = pf.loader == kWithMask ? pf.mask : pf.loader == kBrightnessAlpha ? pf.path : nullptr;
        if (!path || !seen.insert(path).second) continue;
        SCOPED_TRACE(path);
        Picture pic(path);
        ASSERT_TRUE(pic.ok);
        int opaque = 0, clear = 0, notGrey = 0;
        for (int y = 0; y < pic.h(); y++)
            for (int x = 0; x < pic.w(); x++) {
                int c[3];
                pic.rgb(x, y, c);
                notGrey += c[0] != c[1] || c[1] != c[2];
                opaque += c[0] == 255;
                clear += c[0] == 0;
            }
        EXPECT_EQ(0, notGrey);
        EXPECT_GT(opaque, 0);
        EXPECT_GT(clear, 0);
    }
}

// The font is a 16 x 16 grid, row 0 at the top, codes in ASCII order; each
// glyph keeps off its cell's edge so linear filtering never shows a
// neighbour's pixels.
TEST(GameData, FontGridHoldsEachPrintableCharacterInItsOwnCell) {
    Picture font("graphics/fonts/console.png");
    ASSERT_TRUE(font.ok);
    ASSERT_EQ(0, font.w() % 16);
    ASSERT_EQ(0, font.h() % 16);
    const int cw = font.w() / 16, ch = font.h() / 16;
    auto cell = [&](int code, int &ink, int &edge, double &meanRow) {
        ink = edge = 0;
        double rows = 0;
        for (int y = 0; y < ch; y++)
            for (int x = 0; x < cw; x++) {
                int v = font.grey((code % 16) * cw + x, (code / 16) * ch + y);
                if (v == 0) continue;
                ink += v;
                rows += (double)v * y;
                if (x == 0 || y == 0 || x == cw - 1 || y == ch - 1) edge++;
            }
        meanRow = ink ? rows / ink / ch : 0;
    };
    for (int code = 0; code < 256; code++) {
        SCOPED_TRACE(code);
        int ink, edge;
        double mean;
        cell(code, ink, edge, mean);
        EXPECT_EQ(0, edge);
        if (code > 32 && code < 127) {
            EXPECT_GT(ink, 255 * 3) << "printable character without a glyph";
        } else {
            EXPECT_EQ(0, ink) << "space, control codes and codes above 126 are blank";
        }
    }
    // Orientation: the underscore sits low in its cell, the caret high, the
    // hyphen in between (a picture stored upside down swaps them).
    int ink, edge;
    double underscore, caret, hyphen;
    cell('_', ink, edge, underscore);
    cell('^', ink, edge, caret);
    cell('-', ink, edge, hyphen);
    EXPECT_GT(underscore, 0.7);
    EXPECT_LT(caret, 0.45);
    EXPECT_LT(caret, hyphen);
    EXPECT_LT(hyphen, underscore);
}

// Share of strongly coloured pixels (by the test) in the left and right half
// of one frame [x0, x0 + w) of a picture.
void sideCounts(const Picture &pic, int x0, int w, const std::function<bool(const int *)> &test, int &left,
                int &right) {
    left = right = 0;
    for (int y = 0; y < pic.h(); y++)
        for (int x = x0; x < x0 + w; x++) {
            int c[3];
            pic.rgb(x, y, c);
            if (test(c)) (x < x0 + w / 2 ? left : right)++;
        }
}

// The drawers show balls and the bazooka shell unmirrored when they face
// right, the hamster and the killer bee unmirrored when they face left.
TEST(GameData, FacesAndNosesPointTheWayTheDrawersExpect) {
    auto eyeWhite = [](const int *c) { return c[0] > 235 && c[1] > 235 && c[2] > 235; };
    for (int team = 0; team < 6; team++) {
        std::string path = "graphics/game/balls/ball" + std::to_string(team) + ".png";
        SCOPED_TRACE(path);
        Picture ball(path.c_str());
        ASSERT_TRUE(ball.ok);
        int l, r;
        sideCounts(ball, 0, ball.w(), eyeWhite, l, r);
        EXPECT_GT(r, 3 * l + 20) << "the eyes look right";
    }
    auto red = [](const int *c) { return c[0] > 170 && c[1] < 90 && c[2] < 90; };
    Picture zooka("graphics/game/weapons/zooka.png"), zmask("graphics/game/weapons/zooka_.png");
    ASSERT_TRUE(zooka.ok && zmask.ok);
    int l, r;
    sideCounts(zooka, 0, zooka.w(), red, l, r);
    EXPECT_GT(r, 2 * l) << "the shell's red nose points right";
    // Killer bee: its red eye in the left half of each frame.
    Picture bee("graphics/game/weapons/killerbee.png");
    ASSERT_TRUE(bee.ok);
    for (int frame = 0; frame < 2; frame++) {
        sideCounts(bee, frame * bee.w() / 2, bee.w() / 2, red, l, r);
        EXPECT_GT(l, 2 * r + 5) << "frame " << frame;
    }
}

// A ball and the crate fill their drawn square; the shared ball mask is a
// disc (its corners clear, its centre opaque).
TEST(GameData, BallMaskIsADiscAndDynamiteStandsOnTheLowerEdge) {
    Picture mask("graphics/game/balls/ball_.png");
    ASSERT_TRUE(mask.ok);
    int w = mask.w(), h = mask.h();
    EXPECT_EQ(255, mask.grey(w / 2, h / 2));
    EXPECT_EQ(255, mask.grey(2, h / 2));
    EXPECT_EQ(255, mask.grey(w / 2, 2));
    EXPECT_EQ(0, mask.grey(0, 0));
    EXPECT_EQ(0, mask.grey(w - 1, h - 1));
    // The dynamite square reaches 5 units below its origin: the stick's foot
    // is the bottom of the picture, so it stands where the weapon lies.
    Picture dyn("graphics/game/weapons/dynamite_.png");
    ASSERT_TRUE(dyn.ok);
    EXPECT_GT(dyn.grey(dyn.w() / 2, dyn.h() - 2), 200);
}

// The menus show the upper three quarters of a screen picture on the whole
// 800 x 600 drawing space (t = 0.25 at y = 0, t = 1 at y = 600, and the
// picture's first stored row is t = 0). Map a drawing-space point to the
// picture pixel the menu shows there.
void menuPixel(const Picture &pic, float x, float y, int c[3]) {
    float s = x / 800.0f, t = 0.25f + 0.75f * y / 600.0f;
    int px = (int)(s * pic.w()), rowFromBottom = (int)(t * pic.h());
    if (px >= pic.w()) px = pic.w() - 1;
    if (rowFromBottom >= pic.h()) rowFromBottom = pic.h() - 1;
    pic.rgb(px, pic.h() - 1 - rowFromBottom, c);
}

bool buttonColour(const int *c) { return c[0] > 150 && c[0] > c[2] + 80; }     // warm orange
bool fieldColour(const int *c) { return c[0] < 20 && c[1] < 20 && c[2] < 30; }  // near black

struct Screen {
    const char *path;
    const UiRect *buttons;
    int buttonCount;
    const UiRect *edits;
    int editCount;
};

TEST(GameData, MenuPicturesPaintButtonsAndFieldsExactlyWhereTheMenuTablesPutThem) {
    const Screen screens[] = {
        {"graphics/ui/mainmenu.png", ui_layoutMainMenu, ui_layoutMainMenuCount, nullptr, 0},
        {"graphics/ui/practice.png", ui_layoutGameButtons, ui_layoutGameButtonsCount, ui_layoutGameEdits,
         ui_layoutGameEditsCount},
        {"graphics/ui/host.png", ui_layoutGameButtons, ui_layoutGameButtonsCount, ui_layoutGameEdits,
         ui_layoutGameEditsCount},
        {"graphics/ui/join.png", ui_layoutJoinButtons, ui_layoutJoinButtonsCount, ui_layoutJoinEdits,
         ui_layoutJoinEditsCount},
        {"graphics/ui/options.png", ui_layoutOptionsButtons, ui_layoutOptionsButtonsCount, ui_layoutOptionsEdits,
         ui_layoutOptionsEditsCount},
        {"graphics/ui/replays.png", ui_layoutReplaysButtons, ui_layoutReplaysButtonsCount, nullptr, 0},
    };
    for (const Screen &sc : screens) {
        SCOPED_TRACE(sc.path);
        Picture pic(sc.path);
        ASSERT_TRUE(pic.ok);
        ASSERT_EQ(pic.w(), pic.h()) << "4:3 on screen takes a square picture (3/4 of its height shown)";
        int c[3];
        // The Practice screen leaves out the server's name, port and password.
        bool practice = std::string(sc.path) == "graphics/ui/practice.png";
        for (int i = 0; i < sc.buttonCount; i++) {
            if (practice && i == UI_GAME_PASSWORD_DELETE) continue;
            const UiRect &r = sc.buttons[i];
            SCOPED_TRACE(r.caption);
            float my = (r.bottom + r.top) / 2;
            // Inside near each side edge (clear of the caption), and just outside.
            menuPixel(pic, r.left + 2, my, c);
            EXPECT_TRUE(buttonColour(c)) << "left inner edge " << c[0] << "," << c[1] << "," << c[2];
            menuPixel(pic, r.right - 2, my, c);
            EXPECT_TRUE(buttonColour(c)) << "right inner edge";
            menuPixel(pic, r.left + 6, r.top - 2, c);
            EXPECT_TRUE(buttonColour(c)) << "upper inner edge";
            menuPixel(pic, r.left + 6, r.bottom + 2, c);
            EXPECT_TRUE(buttonColour(c)) << "lower inner edge";
            menuPixel(pic, r.left - 3, my, c);
            EXPECT_FALSE(buttonColour(c)) << "left of the button";
            menuPixel(pic, r.right + 5, my, c);
            EXPECT_FALSE(buttonColour(c)) << "right of the button";
        }
        for (int i = 0; i < sc.editCount; i++) {
            if (practice && i >= UI_GAME_FIRST_SERVER_EDIT && i <= UI_GAME_LAST_SERVER_EDIT) continue;
            const UiRect &r = sc.edits[i];
            SCOPED_TRACE(r.caption);
            // The game writes the value in white across the whole field: keep it dark.
            for (float x = r.left + 1; x < r.right - 1; x += 4)
                for (float y = r.bottom + 1; y < r.top - 1; y += 3) {
                    menuPixel(pic, x, y, c);
                    ASSERT_TRUE(fieldColour(c)) << "at " << x << "," << y;
                }
        }
    }
}

// Tiles of the world background lie side by side: its left and right
// columns must continue each other as smoothly as neighbouring columns do.
TEST(GameData, WorldBackgroundJoinsSideways) {
    Picture back("graphics/game/world/back.png");
    ASSERT_TRUE(back.ok);
    auto columnDiff = [&](int a, int b) {
        double sum = 0;
        for (int y = 0; y < back.h() * 3 / 4; y++) {
            int ca[3], cb[3];
            back.rgb(a, y, ca);
            back.rgb(b, y, cb);
            for (int k = 0; k < 3; k++) sum += std::abs(ca[k] - cb[k]);
        }
        return sum / (back.h() * 3 / 4);
    };
    double seam = columnDiff(back.w() - 1, 0);
    double typical = (columnDiff(10, 11) + columnDiff(300, 301) + columnDiff(700, 701)) / 3;
    EXPECT_LT(seam, typical * 2 + 1.0) << "seam " << seam << " typical " << typical;
}

struct Wav {
    unsigned channels = 0, rate = 0, bits = 0, format = 0;
    std::vector<int16_t> samples;
};

bool parseWav(const std::vector<unsigned char> &b, Wav &w) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4)) return false;
    size_t at = 12;
    bool haveFmt = false;
    while (at + 8 <= b.size()) {
        uint32_t len = le32(b, at + 4);
        if (at + 8 + len > b.size()) return false;
        if (!std::memcmp(b.data() + at, "fmt ", 4) && len >= 16) {
            w.format = le16(b, at + 8);
            w.channels = le16(b, at + 10);
            w.rate = le32(b, at + 12);
            w.bits = le16(b, at + 22);
            haveFmt = true;
        } else if (!std::memcmp(b.data() + at, "data", 4) && haveFmt) {
            for (size_t i = 0; i + 1 < len; i += 2) w.samples.push_back((int16_t)le16(b, at + 8 + i));
            return true;
        }
        at += 8 + len + (len & 1);
    }
    return false;
}

TEST(GameData, EverySoundIsShortAudiblePcmAndDistinct) {
    std::set<std::vector<unsigned char>> contents;
    for (const char *rel : sounds) {
        SCOPED_TRACE(rel);
        std::vector<unsigned char> b = readFile(dataPath(rel));
        ASSERT_FALSE(b.empty()) << "missing";
        Wav w;
        ASSERT_TRUE(parseWav(b, w));
        EXPECT_EQ(1u, w.format) << "PCM";
        EXPECT_EQ(16u, w.bits);
        EXPECT_EQ(22050u, w.rate) << "the rate the game opens the mixer with";
        ASSERT_GT(w.channels, 0u);
        double seconds = (double)w.samples.size() / w.channels / w.rate;
        EXPECT_GT(seconds, 0.02);
        EXPECT_LT(seconds, 2.0) << "effects are short";
        int peak = 0;
        for (int16_t s : w.samples) peak = std::max(peak, std::abs((int)s));
        EXPECT_GT(peak, 6000) << "too quiet";
        EXPECT_LT(peak, 32767) << "clipped";
        EXPECT_TRUE(contents.insert(b).second) << "same as another sound";
    }
}

TEST(GameData, EverySoundLoadsWithTheGamesMixerLoader) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (audio_init() != 0) GTEST_SKIP() << "no sound device, not even the dummy one";
    for (const char *rel : sounds) {
        SCOPED_TRACE(rel);
        std::string path = dataPath(rel);
        Mix_Chunk *chunk = audio_loadWAV(path.c_str());
        ASSERT_NE(nullptr, chunk);
        EXPECT_GT(chunk->alen, 0u);
        audio_unloadWAV(chunk);
    }
    audio_cleanup();
}

// ---- the generator ----

void listFiles(const std::string &root, const std::string &rel, std::vector<std::string> &out) {
    DIR *d = opendir((root + "/" + rel).c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string sub = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (stat((root + "/" + sub).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            listFiles(root, sub, out);
        else
            out.push_back(sub);
    }
    closedir(d);
}

void removeTree(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR *d = opendir(path.c_str())) {
            std::vector<std::string> names;
            while (dirent *e = readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
            closedir(d);
            for (const std::string &n : names) removeTree(path + "/" + n);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

TEST(GameData, GeneratorRecreatesTheCommittedFilesByteForByte) {
#ifndef TARNWICK_GEN_ASSETS
    GTEST_SKIP() << "the asset generator was not built (no FreeType)";
#else
    char dir[] = "/tmp/tarnwick-assets-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(TARNWICK_GEN_ASSETS, TARNWICK_GEN_ASSETS, dir, (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "generator failed";
    std::vector<std::string> made;
    listFiles(dir, "", made);
    std::set<std::string> madeSet(made.begin(), made.end());
    // Everything the game loads is made by the generator...
    for (const PictureFile &pf : pictures) {
        EXPECT_TRUE(madeSet.count(pf.path)) << pf.path;
        if (pf.mask) {
            EXPECT_TRUE(madeSet.count(pf.mask)) << pf.mask;
        }
    }
    for (const char *rel : sounds) EXPECT_TRUE(madeSet.count(rel)) << rel;
    // ...and what it makes is what data/ holds.
    for (const std::string &rel : made) {
        SCOPED_TRACE(rel);
        std::vector<unsigned char> fresh = readFile(std::string(dir) + "/" + rel);
        std::vector<unsigned char> committed = readFile(dataPath(rel.c_str()));
        EXPECT_FALSE(committed.empty()) << "not in data/";
        EXPECT_TRUE(fresh == committed) << "differs from data/ (run tools/gen_assets.sh and commit)";
    }
    removeTree(dir);
#endif
}

}  // namespace
