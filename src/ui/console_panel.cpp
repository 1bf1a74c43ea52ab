// The console panel, the chat line and the message lines' drawing. main()
// calls console_init/console_cleanup, vd_reload the texture pair, input
// routes keys to console_swap/console_keyDown/console_chatterKeyDown, the
// main loop calls console_draw and the world view console_messagesDraw.
#include "ui/console_panel.h"

#include <GL/gl.h>

#include <cstring>

#include "base/i18n.h"
#include "base/utf8.h"
#include "client/client.h"
#include "console/commands.h"
#include "console/console.h"
#include "ui/line_editor.h"
#include "game/misc.h"
#include "render/ui_scale.h"
#include "render/client_render.h"
#include "platform/drawing_space.h"
#include "render/fonts.h"
#include "render/readable.h"
#include "render/shapes.h"
#include "render/textures.h"
#include "platform/input_state.h"
#include "ui/ui.h"

// The edit lines; console_preInit (the `clear` command) empties them with the ring.
static char consoleinput[81];
static int consoleinputCurrent;
static char chatter[81];
static int chatterCurrent;
// Holds the console's lock for a scope: the edit lines are read by the
// drawing and written by the keys and by `clear`.
struct ConsoleGuard {
    ConsoleGuard() { console_lock(); }
    ~ConsoleGuard() { console_unlock(); }
    ConsoleGuard(const ConsoleGuard &) = delete;
    ConsoleGuard &operator=(const ConsoleGuard &) = delete;
};

static void clearEditLines() {
    std::memset(consoleinput, 0, sizeof consoleinput);
    consoleinputCurrent = 0;
    std::memset(chatter, 0, sizeof chatter);
    chatterCurrent = 0;
}
// Registered before main runs, whenever this panel is part of the program.
static const bool clearRegistered = (console_onClear(clearEditLines), true);

static char consolehistory[81];  // one line, shared by the console and the chat line
static int consolehistoryCurrent;
static int texBackground;
static int cursor;  // frames drawn since the last key: the cursor's blink clock

static const char *const consoleVersion = "0.18";
static const int inputMax = 78;
static const int chatterMax = 74;

const char *console_input() { return consoleinput; }
const char *console_chatter() { return chatter; }
const char *console_history() { return consolehistory; }
int console_cursorVisible(int frame, int blink) { return blink == 0 || (frame / blink) % 2 == 0; }

void console_resetPanel() {
    ConsoleGuard guard;
    std::memset(consoleinput, 0, sizeof consoleinput);
    consoleinputCurrent = 0;
    std::memset(chatter, 0, sizeof chatter);
    chatterCurrent = 0;
    std::memset(consolehistory, 0, sizeof consolehistory);
    consolehistoryCurrent = 0;
    console_active = 0;
    console_chatterActive = 0;
    cursor = 0;
}

void console_setChatter(const char *text) {
    ConsoleGuard guard;
    chatterCurrent = misc_copy(chatter, text);
}

void console_loadTextures() {
    console_texFont = fonts_loadFont("graphics/fonts/console.png");
    texBackground = textures_loadBMP("graphics/console/background.png");
}

void console_unloadTextures() {
    fonts_unloadFont(&console_texFont);
    textures_unloadBMP(&texBackground);
}

int console_init() {
    console_print("Initializing console...");
    console_loadTextures();
    console_print("^2DONE");
    return 0;
}

void console_cleanup() {
    console_print("Cleaning console...");
    console_unloadTextures();
    console_print("^2DONE");
}

void console_swap() {
    console_active = !console_active;
    // The pointer follows at the end of the pass (input_updatePointer).
    if (console_active) {
        input_keyRepeat(1);
    } else {
        // The game reads held keys: repeats would only confuse it.
        if (ui_clientRunning && !console_chatterActive) input_keyRepeat(0);
    }
}

void console_keyDown(int key) {
    if (key == KEY_ESCAPE) console_swap();
    char line[81];
    line[0] = 0;
    {
        ConsoleGuard guard;
        misc_keyboardInput(key, consoleinput, &consoleinputCurrent, inputMax, true);
        if (key == KEY_RETURN && consoleinputCurrent > 0) {
            consolehistoryCurrent = misc_copy(consolehistory, consoleinput);
            misc_copy(line, consoleinput);
            std::memset(consoleinput, 0, sizeof consoleinput);
            consoleinputCurrent = 0;
        }
    }
    if (line[0]) {
        // The echo never shows a password typed as a command's argument.
        char shown[81];
        commands_maskPasswords(shown, line);
        console_print("# %s", shown);
        // Run outside the lock's scope: commands print, and `clear` empties the ring.
        commands_process(line);
    }
    ConsoleGuard guard;
    if (key == KEY_TAB) commands_completion(consoleinput, &consoleinputCurrent);
    if (key == KEY_UP) {
        misc_copy(consoleinput, consolehistory);
        consoleinputCurrent = consolehistoryCurrent;
    }
    if (key == KEY_PAGEUP) consoletextView = (consoletextView + CONSOLE_LINES - 1) % CONSOLE_LINES;
    if (key == KEY_PAGEDOWN && consoletextView != console_currentLine())
        consoletextView = (consoletextView + 1) % CONSOLE_LINES;
    if (key == KEY_END) consoletextView = console_currentLine();
    cursor = 0;
}

void console_textInput(const char *typed) {
    ConsoleGuard guard;
    misc_textInput(typed, consoleinput, &consoleinputCurrent, inputMax, true);
    cursor = 0;
}

void console_chatterTextInput(const char *typed) {
    ConsoleGuard guard;
    misc_textInput(typed, chatter, &chatterCurrent, chatterMax, true);
}

void console_chatterKeyDown(int key) {
    if (key == KEY_ESCAPE) {
        console_chatterActive = 0;
        input_keyRepeat(0);
    }
    char said[81];
    said[0] = 0;
    {
        ConsoleGuard guard;
        misc_keyboardInput(key, chatter, &chatterCurrent, chatterMax, true);
        if (key != KEY_RETURN) return;
        // The same press must not also fire or jump in the game.
        input_keys[KEY_RETURN] = 0;
        consolehistoryCurrent = misc_copy(consolehistory, chatter);
        misc_copy(said, chatter);
        std::memset(chatter, 0, sizeof chatter);
        chatterCurrent = 0;
        console_chatterActive = 0;
    }
    input_keyRepeat(0);
    if (said[0]) client_say(said);
}

// Standard projection of the drawing space, shifted by (dx, dy) units.
static void beginDrawing(float dx, float dy) {
    glDisable(GL_DEPTH_TEST);
    render_pushScreenSpace();
    glTranslatef(dx, dy, 0);
    glEnable(GL_TEXTURE_2D);
}

static void endDrawing() {
    glDisable(GL_TEXTURE_2D);
    render_popScreenSpace();
}

// The panel's and the chat line's letters: cells 10 wide (80 columns
// across) and 22 high, capitals 13 pixels tall at 800 x 600, on rows 20
// apart: a cell's top and bottom texel rows are empty, so neighbouring
// rows' letters never touch.
static const float cellW = 10, cellH = 22, rowH = 20;
// Rows of the panel, from its foot: the input line, the tr("(more)") and
// version row, then the log's newest lines up to the window's top edge.
static const float inputRow = 300, infoRow = inputRow + rowH, logRow = infoRow + rowH;
static const int logLines = (int)((600 - logRow) / rowH);

// Text on the row whose foot is `row`, its cell centred on the row.
static void drawRow(const char *text, float x, float row, RenderRgb colour, int codes) {
    float bottom = row - (cellH - rowH) / 2;
    if (codes)
        render_text(text, x, bottom, cellW, cellH, colour);
    else
        render_textPlain(text, x, bottom, cellW, cellH, colour);
}

// Plain characters, no colour codes (typed text shows as it stands).
static void drawPlain(const char *text, float x, float row, RenderRgb colour = RenderRgb{1, 1, 1}) {
    drawRow(text, x, row, colour, 0);
}

void console_draw() {
    RenderUiSpace space(RENDER_UI_CONSOLE);
    beginDrawing(0, video_yOffset);

    glBindTexture(GL_TEXTURE_2D, (GLuint)texBackground);
    if (texBackground) {
        glColor4f(1, 1, 1, commands_co_alpha / 255.0f);
    } else {
        // No picture: a plain dark panel, so the white text stays readable.
        glDisable(GL_TEXTURE_2D);
        glColor4f(0.1f, 0.1f, 0.15f, commands_co_alpha / 255.0f);
    }
    glBegin(GL_TRIANGLES);
    glTexCoord2f(0, 1);
    glVertex2f(0, 600);
    glTexCoord2f(0, 0.25f);
    glVertex2f(0, 300);
    glTexCoord2f(1, 0.25f);
    glVertex2f(800, 300);
    glTexCoord2f(0, 1);
    glVertex2f(0, 600);
    glTexCoord2f(1, 0.25f);
    glVertex2f(800, 300);
    glTexCoord2f(1, 1);
    glVertex2f(800, 600);
    glEnd();
    glEnable(GL_TEXTURE_2D);

    {
        ConsoleGuard guard;
        // Outlined: the log's colours stay readable on the panel's picture.
        for (int i = 0; i < logLines; i++) {
            char line[81];
            misc_copy(line, console_line(consoletextView - 1 - i));
            drawRow(line, 0, logRow + rowH * i, RenderRgb{1, 1, 1}, 1);
        }
        drawPlain("#", 0, inputRow);
        drawPlain(consoleinput, 20, inputRow);
        if (consoletextView != console_currentLine()) drawPlain(tr("(more)"), 0, infoRow, RenderRgb{1, 1, 0});
        int versionLength = (int)std::strlen(consoleVersion);
        drawPlain(consoleVersion, 800.0f - cellW * versionLength, infoRow);
        if (console_cursorVisible(cursor, commands_co_blink))
            drawPlain("_", 20.0f + cellW * utf8_count(consoleinput, (std::size_t)consoleinputCurrent), inputRow);
        cursor++;
    }
    endDrawing();
}

void console_messagesDraw() {
    console_messagesExpire(console_ticks());
    // Anchored at the window's bottom-left corner, right of the timer, as the
    // HUD is: on wide windows the lines stay next to it.
    RenderUiSpace space(RENDER_UI_CONSOLE);
    beginDrawing(-video_xOffset, -video_yOffset);
    {
        ConsoleGuard guard;
        // Outlined: the lines stay readable where walls and blasts pass behind them.
        // Cells 20 high: capitals about 12 pixels at 800 x 600; 80 glyphs still fit across.
        // None while the Tab table is held open: its rows fill that corner.
        // Each on a dark plate, so walls, water and blasts never strike
        // through it and every colour keeps its contrast.
        for (int i = 0; i < CONSOLE_MESSAGES && !client_render_tabHeld(); i++) {
            int glyphs = render_textGlyphs(messages[i]);
            if (glyphs <= 0) continue;
            float y = 10.0f + 20.0f * (CONSOLE_MESSAGES - 1 - i);
            render_plate(95, y - 1, 105 + 10.0f * (float)glyphs, y + 20, 0.8f);
            // A little taller than the smallest text: capitals of 12 pixels at 800 x 600.
            render_text(messages[i], 100, y - 1, 10, RENDER_TEXT_H + 2, RenderRgb{1, 1, 1});
        }
        if (console_chatterActive) {
            // Anchored at the window's top-left corner.
            glLoadIdentity();
            glTranslatef(-video_xOffset, video_yOffset, 0);
            // The typed text starts a letter after the prompt, however long
            // the language makes it ("Dire :").
            const char *prompt = tr("say:");
            float typed = cellW * (float)(utf8_count(prompt, std::strlen(prompt)) + 1);
            drawPlain(prompt, 0, 600 - rowH);
            drawPlain(chatter, typed > 50 ? typed : 50, 600 - rowH);
        }
    }
    endDrawing();
}
