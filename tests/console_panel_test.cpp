// The console panel's keys and typed text (Enter, Tab completion, history,
// scrolling, Escape), the chat line's, the cursor's blink, the expiry of
// the message lines, and the line editor's keys and text.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "console/commands.h"
#include "console/console.h"
#include "ui/line_editor.h"
#include "game/misc.h"
#include "render/fonts.h"
#include "render/readable.h"
#include "render/truetype.h"
#include "shell/input.h"
#include "platform/video.h"
#include "ui/console_panel.h"
#include "ui/ui.h"

namespace {

class ConsolePanel : public ::testing::Test {
protected:
    void SetUp() override {
        console_preInit();
        console_resetPanel();
        console_messagesClear();
        commands_resetDefaults();
        ui_clientRunning = 0;
        console_swap();  // open, as the backquote does
        ASSERT_EQ(console_active, 1);
    }
    void TearDown() override {
        console_resetPanel();
    }
    // Typed text, as the keyboard layout made it of the keys.
    static void type(const char *text) { console_textInput(text); }
    static bool logHas(const std::string &line) {
        for (int i = 0; i < CONSOLE_LINES; i++)
            if (line == console_line(i)) return true;
        return false;
    }
};

}  // namespace

TEST_F(ConsolePanel, EnterEchoesRunsRemembersAndEmpties) {
    type("echo ^1XXXX");
    EXPECT_STREQ(console_input(), "echo ^1XXXX");
    console_keyDown(KEY_RETURN);
    EXPECT_STREQ(console_input(), "");
    EXPECT_STREQ(console_history(), "echo ^1XXXX");
    EXPECT_TRUE(logHas("# echo ^1XXXX"));
    EXPECT_TRUE(logHas("^1XXXX"));
    // Enter on an empty line does nothing at all.
    int before = console_currentLine();
    console_keyDown(KEY_RETURN);
    EXPECT_EQ(console_currentLine(), before);
    EXPECT_STREQ(console_history(), "echo ^1XXXX");
}

TEST_F(ConsolePanel, CommandsRunFromThePanelChangeVariables) {
    type("co_blink 7");
    console_keyDown(KEY_RETURN);
    EXPECT_EQ(commands_co_blink, 7);
}

TEST_F(ConsolePanel, TypedPasswordIsSetButEchoedAsStars) {
    type("rc_clpasswd secret1");
    console_keyDown(KEY_RETURN);
    EXPECT_STREQ(commands_rc_clpasswd, "secret1");
    EXPECT_TRUE(logHas("# rc_clpasswd *******"));
    for (int i = 0; i < CONSOLE_LINES; i++) EXPECT_EQ(std::strstr(console_line(i), "secret1"), nullptr);
}

TEST_F(ConsolePanel, TabCompletesAUniqueNameAndListsSeveral) {
    type("vd_rel");
    console_keyDown(KEY_TAB);
    EXPECT_STREQ(console_input(), "vd_reload ");
    // The length follows: the next character lands after the space.
    type("x");
    EXPECT_STREQ(console_input(), "vd_reload x");
    for (int i = 0; i < 20; i++) console_keyDown(KEY_BACKSPACE);
    type("sv_max");
    console_keyDown(KEY_TAB);
    EXPECT_STREQ(console_input(), "sv_max_");
    EXPECT_TRUE(logHas("^4Several commands begin so:"));
    EXPECT_TRUE(logHas("sv_max_players"));
}

TEST_F(ConsolePanel, UpRecallsTheLastLineAndDownDoesNothing) {
    type("version");
    console_keyDown(KEY_RETURN);
    type("ec");
    console_keyDown(KEY_UP);
    EXPECT_STREQ(console_input(), "version");
    console_keyDown(KEY_DOWN);
    EXPECT_STREQ(console_input(), "version");
    type("s");
    EXPECT_STREQ(console_input(), "versions");
}

TEST_F(ConsolePanel, InputStopsAt78Characters) {
    for (int i = 0; i < 100; i++) type("a");
    EXPECT_EQ(std::strlen(console_input()), 78u);
}

TEST_F(ConsolePanel, ScrollingBackHoldsTheViewUntilEnd) {
    for (int i = 0; i < 30; i++) console_print("line %d", i);
    int current = console_currentLine();
    EXPECT_EQ(consoletextView, current);
    console_keyDown(KEY_PAGEDOWN);  // at the newest line: nothing
    EXPECT_EQ(consoletextView, current);
    console_keyDown(KEY_PAGEUP);
    console_keyDown(KEY_PAGEUP);
    EXPECT_EQ(consoletextView, current - 2);
    console_print("new");
    EXPECT_EQ(consoletextView, current - 2);  // new prints do not move it
    console_keyDown(KEY_PAGEDOWN);
    EXPECT_EQ(consoletextView, current - 1);
    console_keyDown(KEY_END);
    EXPECT_EQ(consoletextView, console_currentLine());
}

TEST_F(ConsolePanel, ThousandPageUpsComeBackToTheSameView) {
    int view = consoletextView;
    for (int i = 0; i < 999; i++) console_keyDown(KEY_PAGEUP);
    EXPECT_NE(consoletextView, view);
    console_keyDown(KEY_PAGEUP);
    EXPECT_EQ(consoletextView, view);
    EXPECT_EQ(consoletextView, console_currentLine());  // "(more)" gone again
    // Cyclic below 0.
    consoletextView = 0;
    console_keyDown(KEY_PAGEUP);
    EXPECT_EQ(consoletextView, CONSOLE_LINES - 1);
}

TEST_F(ConsolePanel, EscapeClosesAndKeepsTheText) {
    type("ech");
    console_keyDown(KEY_ESCAPE);
    EXPECT_EQ(console_active, 0);
    EXPECT_STREQ(console_input(), "ech");
    console_swap();
    EXPECT_EQ(console_active, 1);
    EXPECT_STREQ(console_input(), "ech");
}

// The second argument is half the blink period. With 40 the cursor shows for 0 to 39, hides for 40
// to 79 and shows again from 80. Zero is a special case that must stay visible at every count.
TEST_F(ConsolePanel, CursorBlinksByHalfPeriodAndZeroIsSteady) {
    for (int f = 0; f < 200; f++) EXPECT_TRUE(console_cursorVisible(f, 0));
    EXPECT_TRUE(console_cursorVisible(0, 40));
    EXPECT_TRUE(console_cursorVisible(39, 40));
    EXPECT_FALSE(console_cursorVisible(40, 40));
    EXPECT_FALSE(console_cursorVisible(79, 40));
    EXPECT_TRUE(console_cursorVisible(80, 40));
}

TEST_F(ConsolePanel, ClearEmptiesRingInputAndChat) {
    console_setChatter("hello");
    type("clear");
    console_keyDown(KEY_RETURN);
    EXPECT_STREQ(console_input(), "");
    EXPECT_STREQ(console_chatter(), "");
    EXPECT_EQ(console_currentLine(), 0);
}

// ---- chat line ---------------------------------------------------------------

TEST_F(ConsolePanel, ChatEscapeKeepsTextAndEnterEmptiesAndRemembers) {
    console_swap();  // close the panel
    ui_clientRunning = 1;
    console_chatterActive = 1;
    console_chatterTextInput("hi");
    console_chatterKeyDown(KEY_ESCAPE);
    EXPECT_EQ(console_chatterActive, 0);
    EXPECT_STREQ(console_chatter(), "hi");

    console_chatterActive = 1;
    input_keys[KEY_RETURN] = 1;
    console_chatterKeyDown(KEY_RETURN);
    EXPECT_EQ(input_keys[KEY_RETURN], 0);  // the game does not see Enter
    EXPECT_EQ(console_chatterActive, 0);
    EXPECT_STREQ(console_chatter(), "");
    EXPECT_STREQ(console_history(), "hi");

    // After a chat message, Up in the console recalls it.
    console_swap();
    console_keyDown(KEY_UP);
    EXPECT_STREQ(console_input(), "hi");
    console_swap();

    // An empty Enter sends nothing, closes the line and empties the history.
    console_chatterActive = 1;
    console_chatterKeyDown(KEY_RETURN);
    EXPECT_EQ(console_chatterActive, 0);
    EXPECT_STREQ(console_history(), "");
    ui_clientRunning = 0;
}

TEST_F(ConsolePanel, ChatStopsAt74Characters) {
    console_chatterActive = 1;
    for (int i = 0; i < 90; i++) console_chatterTextInput("z");
    EXPECT_EQ(std::strlen(console_chatter()), 74u);
    console_chatterActive = 0;
}

// ---- message lines -----------------------------------------------------------

TEST_F(ConsolePanel, MessageLinesExpireOneAPassAfterFiveSeconds) {
    for (int i = 0; i < 5; i++) console_messagePrint("m%d", i);
    // Replaces the real print times with a fixed one, so the result depends only on the time
    // passed to console_messagesExpire.
    for (int i = 0; i < 5; i++) messagesTime[i] = 1000;
    EXPECT_EQ(console_messagesExpire(6000), 0);  // exactly 5 s: still shown
    // 6001 - 1000 is 5001 ms, just over the limit. All five lines are due, yet a call removes one
    // at most and returns 1. The others move down a slot, so "m1" becomes the first and slot 4 is
    // blanked with its time set to 0.
    EXPECT_EQ(console_messagesExpire(6001), 1);
    EXPECT_EQ(messagesCount, 4);
    EXPECT_STREQ(messages[0], "m1");
    EXPECT_STREQ(messages[4], "");
    EXPECT_EQ(messagesTime[4], 0u);
    for (int n = 3; n >= 0; n--) {
        EXPECT_EQ(console_messagesExpire(6001), 1);
        EXPECT_EQ(messagesCount, n);
    }
    EXPECT_EQ(console_messagesExpire(6001), 0);
    // The tick counter wrapping round is an unsigned difference.
    console_messagePrint("late");
    // A print time 256 ticks before the 32-bit counter wraps. At 0x100 the unsigned difference is
    // 0x200, or 512 ms, so the line stays. The later time wraps to 4745, but the difference is
    // still 5001 and the line expires. Comparing the times directly would get both wrong.
    messagesTime[0] = 0xFFFFFF00u;
    EXPECT_EQ(console_messagesExpire(0x100u), 0);
    EXPECT_EQ(console_messagesExpire(0xFFFFFF00u + 5001u), 1);
}

// ---- line editor ---------------------------------------------------------------

TEST(LineEditor, TypedTextKeepsPrintableAsciiOnly) {
    struct Case {
        const char *typed;
        bool allowText;
        const char *result;  // after typing into "ab"
    } cases[] = {
        {"!", true, "ab!"},  {"A", true, "abA"},  {"+", true, "ab+"},   {"~`^", true, "ab~`^"},
        {"zy", true, "abzy"}, {" ", true, "ab "},  {"\\", true, "ab\\"},
        // Every letter of the layout is kept as its bytes: umlauts, the euro
        // sign, a CJK letter; control characters and bad bytes are dropped.
        {"\xc3\xbc", true, "ab\xc3\xbc"}, {"x\xc3\x9fy", true, "abx\xc3\x9fy"}, {"\xe2\x82\xac", true, "ab\xe2\x82\xac"},
        {"\xe5\xad\x97", true, "ab\xe5\xad\x97"}, {"\t\x7f", true, "ab"}, {"\xc2\x85", true, "ab"},
        {"\xff" "c\x80\xc3", true, "abc"},
        // A numeric field: digits and nothing else.
        {"5", false, "ab5"},  {"a5-", false, "ab5"}, {" ", false, "ab"}, {"\xc2\xb2", false, "ab"},
        {"", true, "ab"},
    };
    for (const Case &c : cases) {
        char text[81] = "ab";
        int length = 2;
        int added = misc_textInput(c.typed, text, &length, 78, c.allowText);
        EXPECT_STREQ(text, c.result) << c.typed;
        EXPECT_EQ(length, (int)std::strlen(c.result)) << c.typed;
        EXPECT_EQ(added, (int)utf8_count(c.result, std::strlen(c.result)) - 2) << c.typed;
    }
    // Keys edit only: Backspace removes, any other key adds nothing.
    for (int key : {(int)'a', (int)'1', (int)' ', 13, 27, 9, 273, 282, 256, (int)'`'}) {
        char text[81] = "ab";
        int length = 2;
        misc_keyboardInput(key, text, &length, 78, true);
        EXPECT_STREQ(text, "ab") << key;
    }
}

TEST(LineEditor, BackspaceWorksAtTheMaximumAndOnEmpty) {
    char text[81] = "abc";
    int length = 3;
    EXPECT_EQ(misc_textInput("de", text, &length, 3, true), 0);
    EXPECT_STREQ(text, "abc");
    misc_keyboardInput(KEY_BACKSPACE, text, &length, 3, false);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(length, 2);
    EXPECT_EQ(misc_textInput("de", text, &length, 3, true), 1);  // up to the maximum
    EXPECT_STREQ(text, "abd");
    for (int i = 0; i < 4; i++) misc_keyboardInput(KEY_BACKSPACE, text, &length, 3, true);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(length, 0);
}

TEST(LineEditor, LimitsCountLettersAndNeverSplitOne) {
    // The limit is in letters: three umlauts fill a field of three.
    char text[81] = "";
    int length = 0;
    EXPECT_EQ(misc_textInput("\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f", text, &length, 3, true), 3);
    EXPECT_STREQ(text, "\xc3\xa4\xc3\xb6\xc3\xbc");
    EXPECT_EQ(length, 6);
    // Backspace takes the whole last letter.
    misc_keyboardInput(KEY_BACKSPACE, text, &length, 3, true);
    EXPECT_STREQ(text, "\xc3\xa4\xc3\xb6");
    EXPECT_EQ(length, 4);
    // The bytes never pass the buffer's 80: a letter that does not fit whole
    // is not added, however many letters the field would take.
    char name[81];
    std::memset(name, 'a', 79);
    name[79] = 0;
    length = 79;
    EXPECT_EQ(misc_textInput("\xc3\xab", name, &length, 200, true), 0);
    EXPECT_EQ(length, 79);
    EXPECT_EQ(misc_textInput("b", name, &length, 200, true), 1);
    EXPECT_EQ(length, 80);
    EXPECT_EQ(name[80], 0);
}

// ---- drawing (needs a display) ---------------------------------------------------

namespace {
// Pixels of the drawing-space rectangle read straight from the window.
template <class Test>
int countDrawn(int winW, int winH, float left, float right, float bottom, float top, Test test) {
    std::vector<unsigned char> px((size_t)winW * winH * 4);
    // glReadPixels returns rows from the bottom up, which matches the drawing space, where y also
    // grows upwards, so no flip is needed. Four bytes a pixel keep the rows free of padding.
    glReadPixels(0, 0, winW, winH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // One scale serves both axes. With a window 1280 wide and an xOffset of 133.33 it is 1.2, so x
    // = -133.33 falls on pixel column 0.
    float scale = winW / (800 + 2 * video_xOffset);
    int n = 0;
    // The upper bounds are exclusive, so two rectangles that share an edge never count the same
    // pixel twice.
    for (int y = (int)((bottom + video_yOffset) * scale); y < (int)((top + video_yOffset) * scale); y++)
        for (int x = (int)((left + video_xOffset) * scale); x < (int)((right + video_xOffset) * scale); x++) {
            if (x < 0 || y < 0 || x >= winW || y >= winH) continue;
            const unsigned char *p = &px[((size_t)y * winW + x) * 4];
            if (test(p[0], p[1], p[2])) n++;
        }
    return n;
}
// The gap between 90 and 150 leaves out half-blended glyph edges, and no pixel can pass more than
// one of the three colour tests.
bool red(int r, int g, int b) { return r > 150 && g < 90 && b < 90; }
bool green(int r, int g, int b) { return g > 150 && r < 90 && b < 90; }
bool white(int r, int g, int b) { return r > 150 && g > 150 && b > 150; }
}  // namespace

TEST(ConsoleDrawing, MessageLinesAtTheBottomAndChatLineAtTheTopLeftCorner) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    const int w = 1280, h = 720;  // wide: the chat line hangs in the left band
    ASSERT_EQ(video_openWindow(w, h, 0), 0);
    video_pinDriver();
    video_setupOGL(w, h);
    console_texFont = fonts_loadFont(TARNWICK_FIXTURES "/bmp/console_font.bmp");
    ASSERT_NE(console_texFont, 0);

    console_resetPanel();
    console_messagesClear();
    console_messagePrint("^1RRRR");
    console_messagePrint("^2GGGG");
    console_chatterActive = 1;
    console_setChatter("^1ab");
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    console_messagesDraw();

    // Oldest line (slot 0) at y 90-110, the next at 70-90, from 100 units
    // right of the window's left edge (next to the timer, as the HUD is).
    float left = -video_xOffset;
    EXPECT_GT(countDrawn(w, h, left + 100, left + 140, 90, 110, red), 10);
    EXPECT_EQ(countDrawn(w, h, left + 100, left + 140, 90, 110, green), 0);
    EXPECT_GT(countDrawn(w, h, left + 100, left + 140, 70, 90, green), 10);
    EXPECT_EQ(countDrawn(w, h, left, left + 100, 0, 110, white), 0);
    EXPECT_EQ(countDrawn(w, h, 100, 140, 70, 110, red), 0);  // not in the 4:3 centre
    // "say:" and the typed text, white and as typed (no colour codes), at the
    // window's own top-left corner: x from -xOffset.
    EXPECT_GT(countDrawn(w, h, left, left + 40, 585, 600, white), 10);
    EXPECT_GT(countDrawn(w, h, left + 50, left + 80, 585, 600, white), 10);
    EXPECT_EQ(countDrawn(w, h, left, left + 100, 580, 600, red), 0);

    console_chatterActive = 0;
    glClear(GL_COLOR_BUFFER_BIT);
    console_messagesDraw();
    EXPECT_EQ(countDrawn(w, h, left, left + 100, 580, 600, white), 0);  // closed: not drawn

    fonts_unloadFont(&console_texFont);
    console_messagesClear();
    console_resetPanel();
    SDL_Quit();
}

// TrueType text: the system's DejaVu draws the letters, a CJK letter comes
// from a fallback font, a bad sequence draws as one replacement glyph, and
// drawing the same text again renders nothing new (the atlas caches it).
TEST(TrueTypeDrawing, UmlautsCjkAndBadBytesDrawFromTheCachedAtlas) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    const int w = 800, h = 600;
    ASSERT_EQ(video_openWindow(w, h, 0), 0);
    video_pinDriver();
    video_setupOGL(w, h);
    console_texFont = fonts_loadFont(TARNWICK_FIXTURES "/bmp/console_font.bmp");
    ASSERT_NE(console_texFont, 0);
    ASSERT_TRUE(truetype_active()) << "no TrueType font found";
    EXPECT_NE(std::string(truetype_fontFile()).find("DejaVuSansMono-Bold.ttf"), std::string::npos)
        << truetype_fontFile();

    // Each text alone in a 40-unit cell at (100, 300); white pixels counted.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 800, 0, 600, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    auto drawn = [&](const char *text) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        render_text(text, 100, 300, 40, 40, RenderRgb{1, 1, 1});
        return countDrawn(w, h, 90, 150, 290, 350, white);
    };
    int u = drawn("u"), uUml = drawn("\xc3\xbc"), cjk = drawn("\xe5\xad\x97"), space = drawn(" ");
    std::printf("white pixels: u %d, u-umlaut %d, CJK %d\n", u, uUml, cjk);
    EXPECT_GT(u, 40);
    EXPECT_GT(uUml, u) << "the dots are drawn";
    EXPECT_GT(cjk, 40) << "no fallback font drew the CJK letter";
    EXPECT_EQ(space, 0);
    // A bad sequence: one replacement glyph per bad byte, the letters after it intact.
    EXPECT_EQ(render_text("\xff" "a\xc3", 100, 300, 40, 40, RenderRgb{1, 1, 1}), 3);
    EXPECT_GT(drawn("\xff"), 40);
    // A letter no font has (a private-use code point) is the replacement too.
    EXPECT_GT(drawn("\xee\x80\x80"), 40);

    int before = truetype_rendered();
    for (int frame = 0; frame < 3; frame++) drawn("J\xc3\xbcrgen Zo\xc3\xab \xe5\xad\x97");
    int after = truetype_rendered();
    for (int frame = 0; frame < 10; frame++) drawn("J\xc3\xbcrgen Zo\xc3\xab \xe5\xad\x97");
    EXPECT_EQ(truetype_rendered(), after) << "glyphs rendered again on later frames";
    EXPECT_LE(after - before, 3);  // only the new letters

    fonts_unloadFont(&console_texFont);
    EXPECT_FALSE(truetype_active());
    SDL_Quit();
}
