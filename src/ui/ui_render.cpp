// Menu drawing: the current screen's picture, the frames of its buttons and
// fields, the fields' texts with the typing cursor, and the program's own
// mouse pointer. The main loop calls ui_render_draw once a frame while no
// game client runs; the console panel is drawn over it afterwards.
#include <GL/gl.h>

#include <cstring>
#include <string>

#include "base/i18n.h"
#include "base/text.h"
#include "base/utf8.h"
#include "client/bindings.h"
#include "client/keys.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/game.h"
#include "game/misc.h"
#include "platform/drawing_space.h"
#include "render/fonts.h"
#include "render/readable.h"
#include "render/shapes.h"
#include "render/ui_scale.h"
#include "platform/input_state.h"
#include "platform/video.h"
#include "ui/ui.h"
#include "ui/ui_bots.h"
#include "ui/ui_join.h"
#include "ui/ui_listing.h"
#include "ui/ui_layout.h"
#include "ui/ui_replays.h"

static int cursor;  // menu frames drawn, for the cursor's blinking; never reset

// The menus' help lines drawn by the game, in the pictures' hint colour.
static const RenderRgb hintColour{0.70f, 0.66f, 0.80f};
static const float hintCellW = 10;
static const RenderRgb labelColour{0.93f, 0.90f, 0.97f};

const char *ui_scaleNote() { return tr("100 = 12-pixel letters, 0 fits the window"); }

const char *ui_mainMenuHint(char (&out)[81]) {
    // At most two keys: the line has to fit under the Exit button.
    std::string keys;
    int named = 0;
    for (const Binding &b : bindings_all()) {
        if (b.action != BIND_CONSOLE || named == 2) continue;
        // The console's own key is found by position, and what it prints
        // differs from layout to layout: say where it is.
        const char *name = b.key == KEY_BACKQUOTE ? tr("the key left of 1") : keys_name(b.key);
        if (!name) continue;
        if (named++) keys += tr(" or ");
        keys += name;
    }
    if (keys.empty())
        misc_copy(out, tr("Esc quits"));
    else
        misc_format(out, tr("Esc quits    %s opens the console"), keys.c_str());
    return out;
}

int ui_fieldShown(const EditField *field, char (&out)[81]) {
    int n = field->length;
    if (n < 0) n = 0;
    if (n > 80) n = 80;
    // Passwords never show on screen.
    bool secret = field->variable == (const void *)commands_sv_passwd ||
                  field->variable == (const void *)commands_cl_passwd;
    if (!secret) {
        std::memcpy(out, field->text, (std::size_t)n);
        out[n] = 0;
        return utf8_count(out, (std::size_t)n);
    }
    int letters = utf8_count(field->text, (std::size_t)n);
    for (int k = 0; k < letters; k++) out[k] = '*';
    out[letters] = 0;
    return letters;
}

int ui_cursorVisible(int frame, int blink) {
    if (blink == 0) return 1;
    return (frame / blink) % 2 == 0;
}

void ui_fieldText(const EditField &field, const char *text, float column, RenderRgb colour) {
    render_textPlain(text, field.left + ui_fieldCellPad + ui_fieldCellW * column, field.bottom, ui_fieldCellW,
                     ui_fieldCellH, colour);
}

void ui_drawFrame(float left, float right, float bottom, float top) {
    glBegin(GL_LINE_STRIP);
    glVertex2f(left, bottom);
    glVertex2f(right, bottom);
    glVertex2f(right, top);
    glVertex2f(left, top);
    glVertex2f(left, bottom);
    glEnd();
}

void ui_drawFieldFrame(const EditField &f, bool active) {
    if (active)
        glColor4f(1, 0, 0, 1);
    else
        glColor4f(1, 1, 1, 1);
    ui_drawFrame(f.left, f.right, f.bottom, f.top);
    glColor4f(1, 1, 1, 1);
}

// The interface scale's panel on the Options screen, in the picture's
// colours: a dark panel, the field's sunken box, its label and its note.
static void drawScalePanel() {
    const UiRect &p = ui_layoutOptionsScalePanel, &f = ui_layoutOptionsScale;
    render_plate(p.left, p.bottom, p.right, p.top, 0.62f);
    glColor4f(0.75f, 0.6f, 0.95f, 0.35f);
    ui_drawFrame(p.left, p.right, p.bottom, p.top);
    glColor4f(0.02f, 0.02f, 0.04f, 1);
    glBegin(GL_QUADS);
    glVertex2f(f.left, f.bottom);
    glVertex2f(f.right, f.bottom);
    glVertex2f(f.right, f.top);
    glVertex2f(f.left, f.top);
    glEnd();
    glColor4f(1, 1, 1, 1);
    const char *label = tr(f.caption);
    float labelW = (float)render_textGlyphs(label) * hintCellW;
    render_text(label, f.left - 6 - labelW, f.bottom, hintCellW, ui_fieldCellH, labelColour);
    render_text(ui_scaleNote(), f.right + 8, f.bottom, hintCellW, ui_fieldCellH, hintColour);
}

void drawInterface(int texture, const Button *buttons, int buttonCount, const EditField *fields, int fieldCount,
                   int activeField, void (*underControls)()) {
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
    // Opaque: nothing to blend with, and blending every pixel of the
    // screen costs a software renderer most of its frame.
    glDisable(GL_BLEND);
    // The upper three quarters of the picture fill the screen.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0.25f);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0.25f);
    glVertex2f(800, 0);
    glTexCoord2f(1, 1);
    glVertex2f(800, 600);
    glTexCoord2f(0, 1);
    glVertex2f(0, 600);
    glEnd();
    glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    if (underControls) underControls();

    glColor4f(1, 1, 1, 1);
    for (int i = 0; i < buttonCount; i++)
        if (!buttons[i].hidden) ui_drawFrame(buttons[i].left, buttons[i].right, buttons[i].bottom, buttons[i].top);

    if (fields) {
        for (int j = 0; j < fieldCount; j++) {
            const EditField &f = fields[j];
            if (f.hidden) continue;
            char shown[81];
            int n = ui_fieldShown(&f, shown);
            // Drawn as typed, carets included: fields have no colour codes.
            ui_fieldText(f, shown, 0, RenderRgb{1, 1, 1});
            // The game type's field names the type after its digit.
            if (f.variable == (const void *)&commands_sv_gametype && commands_sv_gametype >= 0 &&
                commands_sv_gametype < 5)
                ui_fieldText(f, gametypes[commands_sv_gametype], 2.5f, RenderRgb{0.8f, 0.8f, 0.8f});
            if (j == activeField && f.editable && ui_cursorVisible(cursor, commands_co_blink))
                ui_fieldText(f, "_", (float)n, RenderRgb{1, 1, 1});
            // The frame last, so the letters' outline never covers it.
            ui_drawFieldFrame(f, j == activeField);
        }
    }
    cursor++;
}

void drawCursor() {
    float x = input_mouse[0], y = input_mouse[1];
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, (GLuint)ui_texCursor);
    // The pointer's tip is its top-left corner.
    glBegin(GL_TRIANGLES);
    glTexCoord2f(0, 1);
    glVertex2f(x, y);
    glTexCoord2f(0, 0);
    glVertex2f(x, y - 20);
    glTexCoord2f(1, 0);
    glVertex2f(x + 20, y - 20);
    glTexCoord2f(0, 1);
    glVertex2f(x, y);
    glTexCoord2f(1, 0);
    glVertex2f(x + 20, y - 20);
    glTexCoord2f(1, 1);
    glVertex2f(x + 20, y);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

void ui_render_draw() {
    ui_followLanguage();
    // The bands outside the 4:3 picture stay black.
    render_beginScreen(0, 0, 0);
    glLineWidth(1);
    // At the interface's scale; the console is drawn after this, in its own.
    RenderUiSpace space(RENDER_UI_MENUS);

    switch (ui_place) {
    case UI_MAINMENU: {
        drawInterface(ui_texMainMenu, ui_buttonsMainMenu, ui_buttonsMainMenuCount, nullptr, 0, 0);
        // The console's keys can be bound anew: the picture leaves this line to us.
        char hint[81];
        render_textCentred(ui_mainMenuHint(hint), 400, 9, hintCellW, ui_fieldCellH, hintColour);
        break;
    }
    case UI_PRACTICE:
        // With bots, practice is a game of one team for the player and one
        // per bot: the Players field says so as the Bots field changes.
        if (ui_activeEditPractice != 1) {
            EditField &players = ui_editsPractice[1];
            misc_format(players.text, "%d", ui_bots > 0 ? ui_bots + 1 : commands_sv_max_players);
            players.length = (int)std::strlen(players.text);
        }
        drawInterface(ui_texPractice, ui_buttonsPractice, ui_buttonsPracticeCount, ui_editsPractice,
                      ui_editsPracticeCount, ui_activeEditPractice);
        ui_botsDraw(ui_cursorVisible(cursor, commands_co_blink));
        break;
    case UI_HOST:
        drawInterface(ui_texHost, ui_buttonsHost, ui_buttonsHostCount, ui_editsHost, ui_editsHostCount,
                      ui_activeEditHost);
        ui_botsDraw(ui_cursorVisible(cursor, commands_co_blink));
        ui_listingDraw();
        break;
    case UI_JOIN:
        drawInterface(ui_texJoin, ui_buttonsJoin, ui_buttonsJoinCount, ui_editsJoin, ui_editsJoinCount,
                      ui_activeEditJoin);
        ui_joinDraw();
        break;
    case UI_OPTIONS:
        // The fields follow their variables (a vd_reload from the console,
        // say), except the one being typed into.
        for (int j = 0; j < ui_editsOptionsCount; j++) {
            if (j == ui_activeEditOptions) continue;
            editCheckout(ui_editsOptions, j);
            // Full screen as the window is (Alt+Enter and F11 switch it
            // for this run only, and the setting stays as it was).
            EditField &f = ui_editsOptions[j];
            if (f.variable != (const void *)&commands_vd_fullscreen) continue;
            // What the window is now: the options show it when a mode change did not take.
            int full = video_isFullscreen();
            if (full != commands_vd_fullscreen) {
                misc_format(f.text, "%d", full);
                f.length = (int)std::strlen(f.text);
            }
        }
        drawInterface(ui_texOptions, ui_buttonsOptions, ui_buttonsOptionsCount, ui_editsOptions,
                      ui_editsOptionsCount, ui_activeEditOptions, drawScalePanel);
        break;
    case UI_REPLAYS: ui_replaysDraw(); break;
    default: break;
    }
    // Who plays which team depends on the bots: the practice screen's picture leaves this line to us.
    if (ui_place == UI_PRACTICE) {
        char note[81];
        render_text(ui_botsPracticeNote(note), 25, 81, hintCellW, ui_fieldCellH, hintColour);
    }
    // A local game that could not start says why on the screen it was started from.
    if ((ui_place == UI_PRACTICE || ui_place == UI_HOST) && ui_startError[0]) {
        float w = (float)render_textGlyphs(ui_startError) * RENDER_TEXT_W;
        render_plate(20, 56, 30 + w + 10, 84, 0.85f);
        render_text(ui_startError, 30, 60, RENDER_TEXT_W, RENDER_TEXT_H, RenderRgb{1, 0.45f, 0.35f});
    }
    drawCursor();
}
