// The menus: the screen tables (buttons and edit fields), their handlers,
// clicks and keys, the list of maps found in maps/, and the start of a
// practice, hosted or joined game. The window calls ui_init / ui_cleanup and
// the texture loaders; the input routing calls ui_click and ui_keyDown while
// no game client runs; ui_render.cpp draws what these tables hold.
#include "ui/ui.h"

#include <SDL.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/i18n.h"
#include "base/paths.h"
#include "client/client.h"
#include "console/commands.h"
#include "console/console.h"
#include "ui/line_editor.h"
#include "game/misc.h"
#include "map/map.h"
#include "render/game_textures.h"
#include "render/hud_draw.h"
#include "render/textures.h"
#include "server/server.h"
#include "platform/audio.h"
#include "platform/input_state.h"
#include "ui/ui_bots.h"
#include "ui/ui_join.h"
#include "ui/ui_listing.h"
#include "ui/ui_layout.h"
#include "ui/ui_replays.h"

unsigned char ui_clientRunning;
unsigned char ui_quitNow;
int ui_place;
char ui_startError[81];
int ui_gameFrom = 0;

// The game's HUD learns where its Back button leads.
static void setGameFrom(int from) {
    ui_gameFrom = from;
    switch (from) {
    case UI_PRACTICE: hud_backTo = N_("Back to Practice"); break;
    case UI_HOST: hud_backTo = N_("Back to Host"); break;
    case UI_JOIN: hud_backTo = N_("Back to Join"); break;
    default: hud_backTo = N_("Back to the menu"); break;
    }
    hud_backFromPractice = from == UI_PRACTICE;
}

int ui_activeEditPractice = -1, ui_activeEditHost = -1, ui_activeEditJoin = -1, ui_activeEditOptions = -1;
int ui_texMainMenu, ui_texPractice, ui_texHost, ui_texJoin, ui_texOptions, ui_texReplays, ui_texCursor;

char maps[UI_MAPS][81];
int mapsCount;

static Mix_Chunk *sndClick;
static Mix_Chunk *sndClonk;
static SDL_Thread *serverthread;
static SDL_Thread *startThread(int (*fn)(void *), void *data) { return SDL_CreateThread(fn, "server", data); }
SDL_Thread *(*ui_startThread)(int (*fn)(void *), void *data) = startThread;

// The game screen takes the window from the menus and gives it back.
static void clientScreen(int running) {
    ui_clientRunning = (unsigned char)running;
    if (running) {
        input_mouse[0] = input_mouse[1] = 0;  // the camera starts at the world's corner
        hud_reset();  // nothing of the last game's score or result on the new one
    } else {
        // A playback comes back to the list of recordings.
        // The pointer away from every button (in the game it was the camera's).
        input_mouse[0] = 400;
        input_mouse[1] = 300;
        // Back where the game was started from, its fields as they are now.
        int from = ui_gameFrom;
        // A later game from the console starts from the main menu.
        setGameFrom(UI_MAINMENU);
        ui_joinClientEnded(client_welcomed.load());
        if (client_playingRecording)
            ui_replaysLeft();
        else if (from == UI_PRACTICE)
            buttonPractice();
        else if (from == UI_HOST)
            buttonHost();
        else if (from == UI_JOIN)
            buttonJoin();
        else
            ui_place = UI_MAINMENU;
    }
}

// The client's hooks into the floors above it, given before main runs
// wherever the menus are part of the program.
static const bool clientHooked = [] {
    client_hooks.loadSound = audio_loadWAV;
    client_hooks.unloadSound = audio_unloadWAV;
    client_hooks.playSound = audio_play;
    client_hooks.screen = clientScreen;
    client_hooks.keyRepeat = input_keyRepeat;
    return true;
}();

static const int keyEnter = 13;
static const int keyEscape = 27;

// The rectangles come from the shared layout rows, so the hit areas and the
// captions painted into the screen pictures cannot drift apart.
static Button button(const UiRect &r, void (*handler)()) { return Button{r.left, r.right, r.bottom, r.top, handler, 0}; }
static Button hiddenButton(const UiRect &r, void (*handler)()) {
    return Button{r.left, r.right, r.bottom, r.top, handler, 1};
}

EditField ui_editField(const UiRect &r, const char *command, int isText, int editable, void *variable,
                       int maxLength) {
    EditField f{};
    f.left = r.left;
    f.right = r.right;
    f.bottom = r.bottom;
    f.top = r.top;
    f.command = command;
    f.isText = (unsigned char)isText;
    f.editable = (unsigned char)editable;
    f.variable = variable;
    f.maxLength = maxLength;
    return f;
}

static EditField clamped(EditField f) {
    f.clamps = 1;
    return f;
}

const Button ui_buttonsMainMenu[] = {
    button(ui_layoutMainMenu[0], buttonPractice), button(ui_layoutMainMenu[1], buttonHost),
    button(ui_layoutMainMenu[2], buttonJoin),     button(ui_layoutMainMenu[3], buttonOptions),
    button(ui_layoutMainMenu[4], buttonExit),     button(ui_layoutMainMenu[5], buttonReplays),
};
const int ui_buttonsMainMenuCount = 6;

const Button ui_buttonsPractice[] = {
    button(ui_layoutGameButtons[0], buttonPracticeVarlop),
    button(ui_layoutGameButtons[1], buttonPracticeFlyVarlop),
    button(ui_layoutGameButtons[2], buttonPracticeWxW),
    button(ui_layoutGameButtons[3], buttonPracticeProper),
    button(ui_layoutGameButtons[4], buttonPracticeRR),
    hiddenButton(ui_layoutGameButtons[5], buttonPracticeDelSvPasswd),
    button(ui_layoutGameButtons[6], buttonNextMap),
    button(ui_layoutGameButtons[7], buttonPrevMap),
    button(ui_layoutGameButtons[8], buttonCancel),
    button(ui_layoutGameButtons[9], buttonStartPractice),
};
const int ui_buttonsPracticeCount = 10;

const Button ui_buttonsHost[] = {
    button(ui_layoutGameButtons[0], buttonHostVarlop),
    button(ui_layoutGameButtons[1], buttonHostFlyVarlop),
    button(ui_layoutGameButtons[2], buttonHostWxW),
    button(ui_layoutGameButtons[3], buttonHostProper),
    button(ui_layoutGameButtons[4], buttonHostRR),
    button(ui_layoutGameButtons[5], buttonHostDelSvPasswd),
    button(ui_layoutGameButtons[6], buttonNextMap),
    button(ui_layoutGameButtons[7], buttonPrevMap),
    button(ui_layoutGameButtons[8], buttonCancel),
    button(ui_layoutGameButtons[9], buttonHostHost),
};
const int ui_buttonsHostCount = 10;

const Button ui_buttonsJoin[] = {
    button(ui_layoutJoinButtons[0], buttonCancel),
    button(ui_layoutJoinButtons[1], buttonJoinJoin),
    button(ui_layoutJoinButtons[2], buttonDelClPasswd),
};
const int ui_buttonsJoinCount = 3;

const Button ui_buttonsOptions[] = {
    button(ui_layoutOptionsButtons[0], buttonApplyVideo),
    button(ui_layoutOptionsButtons[1], buttonCancel),
};
const int ui_buttonsOptionsCount = 2;

// Practice and host screens have the same fields, each screen its own copy.
#define UI_GAME_EDITS                                                                                 \
    {                                                                                                 \
        ui_editField(ui_layoutGameEdits[0], "sv_gametype", 0, 1, &commands_sv_gametype, 1),           \
            ui_editField(ui_layoutGameEdits[1], "sv_max_players", 0, 1, &commands_sv_max_players, 1), \
            ui_editField(ui_layoutGameEdits[2], "sv_balls", 0, 1, &commands_sv_balls, 1),             \
            ui_editField(ui_layoutGameEdits[3], "sv_timelimit", 0, 1, &commands_sv_timelimit, 2),     \
            ui_editField(ui_layoutGameEdits[4], "sv_fall", 0, 1, &commands_sv_fall, 1),               \
            ui_editField(ui_layoutGameEdits[5], "sv_health", 0, 1, &commands_sv_health, 3),           \
            ui_editField(ui_layoutGameEdits[6], "sv_name", 1, 1, commands_sv_name, 29),               \
            ui_editField(ui_layoutGameEdits[7], "sv_port", 0, 1, &commands_sv_port, 5),               \
            ui_editField(ui_layoutGameEdits[8], "sv_passwd", 1, 1, commands_sv_passwd, 19),           \
            ui_editField(ui_layoutGameEdits[9], "sv_map", 1, 1, commands_sv_map, 19),                 \
    }

EditField ui_editsPractice[] = UI_GAME_EDITS;
const int ui_editsPracticeCount = 10;
// Practice stays on this computer: its server's name, port and password do nothing.
static const bool practiceHidden = [] {
    for (int i = UI_GAME_FIRST_SERVER_EDIT; i <= UI_GAME_LAST_SERVER_EDIT; i++) ui_editsPractice[i].hidden = 1;
    return true;
}();
EditField ui_editsHost[] = UI_GAME_EDITS;
const int ui_editsHostCount = 10;

EditField ui_editsJoin[] = {
    ui_editField(ui_layoutJoinEdits[0], "cl_hostname", 1, 1, commands_cl_hostname, 34),
    ui_editField(ui_layoutJoinEdits[1], "cl_port", 0, 1, &commands_cl_port, 5),
    ui_editField(ui_layoutJoinEdits[2], "cl_passwd", 1, 1, commands_cl_passwd, 19),
};
const int ui_editsJoinCount = 3;

EditField ui_editsOptions[] = {
    ui_editField(ui_layoutOptionsEdits[0], "name", 1, 1, commands_name, 29),
    ui_editField(ui_layoutOptionsEdits[1], "vd_width", 0, 1, &commands_vd_width, 4),
    ui_editField(ui_layoutOptionsEdits[2], "vd_height", 0, 1, &commands_vd_height, 4),
    ui_editField(ui_layoutOptionsEdits[3], "vd_fullscreen", 0, 1, &commands_vd_fullscreen, 1),
    clamped(ui_editField(ui_layoutOptionsEdits[4], "snd_volume", 0, 1, &commands_snd_volume, 3)),
    ui_editField(ui_layoutOptionsEdits[5], "snd_mute", 0, 1, &commands_snd_mute, 1),
    ui_editField(ui_layoutOptionsScale, "cl_uiscale", 0, 1, &commands_cl_uiscale, 3),
    ui_editField(ui_layoutOptionsEdits[6], "cl_language", 1, 1, commands_cl_language, 5),
};
const int ui_editsOptionsCount = 8;

static_assert(sizeof ui_buttonsMainMenu / sizeof(Button) == ui_layoutMainMenuCount, "main menu rows");
static_assert(sizeof ui_buttonsPractice / sizeof(Button) == ui_layoutGameButtonsCount, "practice rows");
static_assert(sizeof ui_buttonsHost / sizeof(Button) == ui_layoutGameButtonsCount, "host rows");
static_assert(sizeof ui_buttonsJoin / sizeof(Button) == ui_layoutJoinButtonsCount, "join rows");
static_assert(sizeof ui_buttonsOptions / sizeof(Button) == ui_layoutOptionsButtonsCount, "options rows");
static_assert(sizeof ui_editsPractice / sizeof(EditField) == ui_layoutGameEditsCount, "practice fields");
static_assert(sizeof ui_editsJoin / sizeof(EditField) == ui_layoutJoinEditsCount, "join fields");
// The pictured fields and the interface's scale.
static_assert(sizeof ui_editsOptions / sizeof(EditField) == ui_layoutOptionsEditsCount + 1, "options fields");

// The tables of one screen, for the click and key handling.
struct Screen {
    const Button *buttons;
    int buttonCount;
    EditField *fields;
    int fieldCount;
    int *active;
};

static Screen screenOf(int place) {
    switch (place) {
    case UI_PRACTICE:
        return {ui_buttonsPractice, ui_buttonsPracticeCount, ui_editsPractice, ui_editsPracticeCount,
                &ui_activeEditPractice};
    case UI_HOST: return {ui_buttonsHost, ui_buttonsHostCount, ui_editsHost, ui_editsHostCount, &ui_activeEditHost};
    case UI_JOIN: return {ui_buttonsJoin, ui_buttonsJoinCount, ui_editsJoin, ui_editsJoinCount, &ui_activeEditJoin};
    case UI_OPTIONS:
        return {ui_buttonsOptions, ui_buttonsOptionsCount, ui_editsOptions, ui_editsOptionsCount,
                &ui_activeEditOptions};
    default: return {ui_buttonsMainMenu, ui_buttonsMainMenuCount, nullptr, 0, nullptr};
    }
}

static void checkoutAll(EditField *fields, int count) {
    for (int i = 0; i < count; i++) editCheckout(fields, i);
}

// A menu picture in the language in use (its captions are painted in),
// else the English one.
static int loadMenuPicture(const char *file) {
    const char *language = i18n_language();
    char name[160];
    for (int cut = 0; cut < 2 && language[0]; cut++) {
        char code[16];
        misc_copy(code, language);
        if (cut) {
            char *underscore = std::strchr(code, '_');
            if (!underscore) break;
            *underscore = 0;
        }
        misc_format(name, "graphics/ui/%s/%s", code, file);
        if (access(paths_data(name).text, R_OK) == 0) return textures_loadBMP(name);
    }
    misc_format(name, "graphics/ui/%s", file);
    return textures_loadBMP(name);
}

static void loadMenuPictures() {
    ui_texMainMenu = loadMenuPicture("mainmenu.png");
    ui_texPractice = loadMenuPicture("practice.png");
    ui_texHost = loadMenuPicture("host.png");
    ui_texJoin = loadMenuPicture("join.png");
    ui_texOptions = loadMenuPicture("options.png");
    ui_texReplays = loadMenuPicture("replays.png");
}

static void unloadMenuPictures() {
    textures_unloadBMP(&ui_texMainMenu);
    textures_unloadBMP(&ui_texPractice);
    textures_unloadBMP(&ui_texHost);
    textures_unloadBMP(&ui_texJoin);
    textures_unloadBMP(&ui_texOptions);
    textures_unloadBMP(&ui_texReplays);
}

// The language cl_language (or the system) names, put in use when it
// changes, from the console, the Options screen or a configuration file:
// the texts change at once, the menu pictures with them.
static char languageFollowed[81];
static bool languageStarted;

void ui_followLanguage() {
    if (languageStarted && std::strcmp(languageFollowed, commands_cl_language) == 0) return;
    bool first = !languageStarted;
    languageStarted = true;
    misc_copy(languageFollowed, commands_cl_language);
    char before[16], why[200];
    misc_copy(before, i18n_language());
    const char *now = i18n_start(i18n_environment(commands_cl_language), why);
    if (why[0]) console_print(tr("The translation could not be read: %s"), why);
    if (first && now[0]) console_print(tr("Language: %s"), now);
    if (!first && std::strcmp(before, now) != 0) {
        console_print(tr("Language: %s"), now[0] ? now : "en");
        if (ui_texMainMenu) {
            unloadMenuPictures();
            loadMenuPictures();
        }
    }
}

void ui_loadTextures() {
    ui_followLanguage();
    loadMenuPictures();
    ui_texCursor = textures_loadBMPAlpha("graphics/ui/cursor.png");
    // The game screen's pictures live as long as the menus' (the window).
    render_loadGameTextures();
}

void ui_unloadTextures() {
    unloadMenuPictures();
    textures_unloadBMP(&ui_texCursor);
    render_unloadGameTextures();
}

void ui_loadSounds() {
    audio_unloadWAV(sndClick);
    audio_unloadWAV(sndClonk);
    sndClick = audio_loadWAV("sounds/click.wav");
    sndClonk = audio_loadWAV("sounds/clonk.wav");
}

int ui_init() {
    console_print("Initializing ui...");
    ui_loadTextures();
    EditField *all[] = {ui_editsPractice, ui_editsHost, ui_editsJoin, ui_editsOptions};
    const int counts[] = {ui_editsPracticeCount, ui_editsHostCount, ui_editsJoinCount, ui_editsOptionsCount};
    for (int s = 0; s < 4; s++)
        for (int i = 0; i < counts[s]; i++) {
            all[s][i].text[0] = 0;
            all[s][i].length = 0;
        }
    std::memset(maps, 0, sizeof maps);
    mapsCount = 0;
    // The player's own maps first: a name found twice is listed once.
    for (int folder = 0; folder < paths_mapFolderCount(); folder++)
        if (DIR *dir = opendir(paths_mapFolder(folder))) {
            while (struct dirent *entry = readdir(dir)) addMap(entry->d_name);
            closedir(dir);
        }
    // At the first start the mixer opens after the window (ui_loadSounds then).
    if (audio_isOpen()) ui_loadSounds();
    console_print("^2DONE");
    return 0;
}

static void reapServer();

void ui_cleanup() {
    console_print("Cleaning ui...");
    reapServer();
    ui_joinCleanup();
    ui_unloadTextures();
    audio_unloadWAV(sndClick);
    audio_unloadWAV(sndClonk);
    sndClick = nullptr;
    sndClonk = nullptr;
    console_print("^2DONE");
}

int isMap(const char *name) {
    for (int i = 0; i < mapsCount; i++)
        if (std::strcmp(maps[i], name) == 0) return i;
    return -1;
}

void addMap(const char *fileName) {
    if (!fileName) return;
    std::size_t n = std::strlen(fileName);
    if (n < 5 || std::strcmp(fileName + n - 4, ".twm") != 0) return;
    if (mapsCount >= UI_MAPS) return;
    char name[81];
    // The name without its extension, cut to 80 characters.
    std::size_t keep = n - 4 < sizeof name ? n - 4 : sizeof name - 1;
    misc_copyN(name, keep + 1, fileName);
    if (isMap(name) != -1) return;
    misc_copy(maps[mapsCount], name);
    mapsCount++;
}

void editCheckout(EditField *fields, int index) {
    EditField &f = fields[index];
    if (f.isText)
        misc_copy(f.text, (const char *)f.variable);
    else
        misc_format(f.text, "%d", *(const int *)f.variable);
    f.length = (int)std::strlen(f.text);
}

static void applyPreset(int preset, int place);

// The field's digits as the nearest value of its variable's range.
static void clampToRange(EditField &f) {
    int row = commands_find(f.command);
    if (row < 0 || commands_var(row).kind != COMMAND_INT) return;
    const CommandVar &v = commands_var(row);
    long value = std::strtol(f.text, nullptr, 10);
    if (value < v.minimum) value = v.minimum;
    if (value > v.maximum) value = v.maximum;
    misc_format(f.text, "%ld", value);
    f.length = (int)std::strlen(f.text);
}

void editCommit(EditField *fields, int index) {
    EditField &f = fields[index];
    // An emptied language field means the system's language; the console
    // cannot set a text to nothing.
    if (f.variable == (const void *)commands_cl_language && f.length == 0) {
        commands_cl_language[0] = 0;
        return;
    }
    // A game type comes with its preset's other values (its map allows it).
    if (f.variable == (const void *)&commands_sv_gametype && f.length == 1 && f.text[0] >= '0' && f.text[0] <= '4') {
        applyPreset(f.text[0] - '0', fields == ui_editsHost ? UI_HOST : UI_PRACTICE);
        return;
    }
    if (f.clamps && !f.isText && f.length > 0) clampToRange(f);
    char line[81];
    misc_format(line, "%s %s", f.command, f.text);
    commands_process(line);
    // Show what the variable really holds: a refused value comes back as the old one.
    editCheckout(fields, index);
}

// What the Options, Practice and Host screens held when they opened (or
// were last applied or started): Cancel and Escape give it back, so edits
// the player leaves without using are not kept.
#define UI_KEPT_FIELDS 10
struct Kept {
    int place = -1;
    char texts[UI_KEPT_FIELDS][81];
    int bots;
    char botLevel[81];
};
static Kept kept;

static void keep(int place) {
    Screen s = screenOf(place);
    kept.place = place;
    for (int i = 0; i < s.fieldCount && i < UI_KEPT_FIELDS; i++) {
        EditField &f = s.fields[i];
        if (f.isText)
            misc_copy(kept.texts[i], (const char *)f.variable);
        else
            misc_format(kept.texts[i], "%d", *(const int *)f.variable);
    }
    kept.bots = ui_bots;
    misc_copy(kept.botLevel, ui_botLevel);
}

static void giveBack() {
    if (kept.place != ui_place) return;
    kept.place = -1;
    Screen s = screenOf(ui_place);
    for (int i = 0; i < s.fieldCount && i < UI_KEPT_FIELDS; i++) {
        EditField &f = s.fields[i];
        if (f.isText) {
            misc_copyN((char *)f.variable, 81, kept.texts[i]);
        } else if (std::atoi(kept.texts[i]) != *(const int *)f.variable) {
            // Through the console, so what hears a setting (the mixer) hears it again.
            char line[81];
            misc_format(line, "%s %s", f.command, kept.texts[i]);
            commands_process(line);
        }
    }
    if (ui_place == UI_PRACTICE || ui_place == UI_HOST) {
        ui_bots = kept.bots;
        misc_copy(ui_botLevel, kept.botLevel);
        ui_botsCheckout();
    }
    for (int i = 0; i < s.fieldCount; i++) editCheckout(s.fields, i);
}

void buttonPractice() {
    ui_startError[0] = 0;
    checkoutAll(ui_editsPractice, ui_editsPracticeCount);
    ui_botsCheckout();
    ui_place = UI_PRACTICE;
    keep(UI_PRACTICE);
}

void buttonHost() {
    ui_startError[0] = 0;
    checkoutAll(ui_editsHost, ui_editsHostCount);
    ui_botsCheckout();
    ui_place = UI_HOST;
    keep(UI_HOST);
}

void buttonJoin() {
    checkoutAll(ui_editsJoin, ui_editsJoinCount);
    ui_place = UI_JOIN;
    ui_joinOpen();
}

void buttonOptions() {
    checkoutAll(ui_editsOptions, ui_editsOptionsCount);
    ui_place = UI_OPTIONS;
    keep(UI_OPTIONS);
}

void buttonExit() { ui_quitNow = 1; }

void buttonCancel() {
    giveBack();
    ui_place = UI_MAINMENU;
}

void ui_playClick() { audio_play(sndClick); }

void ui_click(float x, float y) {
    int place = ui_place;
    if (place == UI_REPLAYS) {
        ui_replaysClick(x, y);
        return;
    }
    // The tables of the screen the click began on, even if a handler switches screens.
    Screen s = screenOf(place);
    if (s.active && *s.active != -1) {
        editCommit(s.fields, *s.active);
        *s.active = -1;
    }
    for (int i = 0; i < s.buttonCount; i++) {
        const Button &b = s.buttons[i];
        if (!b.hidden && b.left <= x && x <= b.right && b.bottom <= y && y <= b.top) {
            audio_play(sndClick);
            b.handler();
        }
    }
    for (int i = 0; i < s.fieldCount; i++) {
        const EditField &f = s.fields[i];
        if (!f.hidden && f.left <= x && x <= f.right && f.bottom <= y && y <= f.top) {
            audio_play(sndClick);
            *s.active = i;
        }
    }
    if ((place == UI_PRACTICE || place == UI_HOST) && ui_botsClick(x, y)) audio_play(sndClick);
    if (place == UI_JOIN && ui_joinClick(x, y)) audio_play(sndClick);
    if (place == UI_HOST && ui_listingClick(x, y)) audio_play(sndClick);
}

void ui_keyDown(int key) {
    if (ui_place == UI_REPLAYS && ui_replaysKey(key)) return;
    if (key == keyEscape) {
        if (ui_place == UI_MAINMENU) {
            ui_quitNow = 1;
        } else {
            // The field being edited is neither committed nor deactivated;
            // the screen's other edits are given back too.
            giveBack();
            ui_place = UI_MAINMENU;
            audio_play(sndClick);
        }
        return;
    }
    if ((ui_place == UI_PRACTICE || ui_place == UI_HOST) && ui_botsKey(key)) {
        audio_play(sndClonk);
        return;
    }
    Screen s = screenOf(ui_place);
    if (!s.active || *s.active < 0 || *s.active >= s.fieldCount) return;
    EditField &f = s.fields[*s.active];
    if (!f.editable) return;
    // The game type is one digit: a typed digit replaces it.
    if (f.variable == (const void *)&commands_sv_gametype && key >= '0' && key <= '9') f.length = 0;
    misc_keyboardInput(key, f.text, &f.length, f.maxLength, f.isText != 0);
    audio_play(sndClonk);
    if (key == keyEnter) {
        editCommit(s.fields, *s.active);
        *s.active = -1;
    }
}

void ui_textInput(const char *typed) {
    if ((ui_place == UI_PRACTICE || ui_place == UI_HOST) && ui_botsText(typed)) return;
    Screen s = screenOf(ui_place);
    if (!s.active || *s.active < 0 || *s.active >= s.fieldCount) return;
    EditField &f = s.fields[*s.active];
    if (f.editable) misc_textInput(typed, f.text, &f.length, f.maxLength, f.isText != 0);
}

// One row of presets per game type; the practice buttons set two players,
// the host buttons six.
struct Preset {
    int gametype, balls, timelimit, fall, health;
    const char *map;
    int ballsEditable;
};

static const Preset presets[] = {
    {0, 4, 45, 1, 100, "varlop1", 1}, {1, 4, 45, 1, 100, "fly1", 1},   {2, 4, 45, 1, 100, "wxw1", 1},
    {3, 1, 15, 1, 200, "proper1", 0}, {4, 1, 30, 0, 1, "rr1", 0},
};
static const int presetsCount = 5;

static const int ballsField = 2;

static void applyPreset(int preset, int place) {
    if (preset < 0 || preset >= presetsCount) return;
    const Preset &p = presets[preset];
    EditField *fields = place == UI_HOST ? ui_editsHost : ui_editsPractice;
    int count = place == UI_HOST ? ui_editsHostCount : ui_editsPracticeCount;
    fields[ballsField].editable = (unsigned char)p.ballsEditable;
    char line[81];
    misc_format(line, "sv_gametype %d", p.gametype);
    commands_process(line);
    misc_format(line, "sv_max_players %d", place == UI_HOST ? 6 : 2);
    commands_process(line);
    misc_format(line, "sv_balls %d", p.balls);
    commands_process(line);
    misc_format(line, "sv_timelimit %d", p.timelimit);
    commands_process(line);
    misc_format(line, "sv_fall %d", p.fall);
    commands_process(line);
    misc_format(line, "sv_health %d", p.health);
    commands_process(line);
    misc_format(line, "sv_map %s", p.map);
    commands_process(line);
    checkoutAll(fields, count);
}

void buttonPracticeVarlop() { applyPreset(0, UI_PRACTICE); }
void buttonPracticeFlyVarlop() { applyPreset(1, UI_PRACTICE); }
void buttonPracticeWxW() { applyPreset(2, UI_PRACTICE); }
void buttonPracticeProper() { applyPreset(3, UI_PRACTICE); }
void buttonPracticeRR() { applyPreset(4, UI_PRACTICE); }
void buttonHostVarlop() { applyPreset(0, UI_HOST); }
void buttonHostFlyVarlop() { applyPreset(1, UI_HOST); }
void buttonHostWxW() { applyPreset(2, UI_HOST); }
void buttonHostProper() { applyPreset(3, UI_HOST); }
void buttonHostRR() { applyPreset(4, UI_HOST); }

// Steps through the map list to the next map that allows the current game
// type; with no such map nothing changes.
static void stepMap(int step) {
    if (mapsCount <= 0) return;
    int index = isMap(commands_sv_map);
    int gametype = commands_sv_gametype;
    for (int attempt = 0; attempt < 9999; attempt++) {
        index += step;
        if (index >= mapsCount) index = 0;
        if (index < 0) index = mapsCount - 1;
        Map *map = map_load(maps[index], 1);
        int allowed = map && gametype >= 0 && gametype < 5 && map->gameTypes[gametype];
        map_unload(map);
        if (allowed) {
            misc_copy(commands_sv_map, maps[index]);
            checkoutAll(ui_editsHost, ui_editsHostCount);
            checkoutAll(ui_editsPractice, ui_editsPracticeCount);
            return;
        }
    }
}

void buttonNextMap() { stepMap(1); }
void buttonPrevMap() { stepMap(-1); }

SDL_sem *server_semUI = nullptr;

static int serverThreadMain(void *mode) { return server_thread((int)(intptr_t)mode); }
static void serverStarted() { SDL_SemPost(server_semUI); }
static int ownClientPort() { return client_ownPort.load(); }

// A local server ends when its own player leaves it (or when it fails to
// start): its thread is waited for before another starts and at exit, so
// two servers never share the server's state and none is left unjoined.
static void reapServer() {
    if (!serverthread) return;
    SDL_WaitThread(serverthread, nullptr);
    serverthread = nullptr;
}

// Starts a local server (1 hosted, 2 practice), waits until it has started
// or failed, then starts the client on it.
static void startLocalGame(int mode) {
    int from = mode == 2 ? UI_PRACTICE : UI_HOST;
    reapServer();
    // Practice stays on this machine, with computer players too.
    server_loopbackOnly = mode == 2;
    mode = ui_botsBeforeStart(mode);
    server_semUI = SDL_CreateSemaphore(0);
    if (!server_semUI) {
        console_print("ui: Couldn't create semaphore!");
        return;
    }
    // The local client passes its own server's password check with the
    // host's password; the player's cl_passwd for other servers stays.
    misc_copy(client_localPassword, commands_sv_passwd);
    server_started = serverStarted;
    // The last game's port means nothing now; this game's client sets its own.
    client_ownPort = 0;
    server_hostPort = ownClientPort;
    serverthread = ui_startThread(serverThreadMain, (void *)(intptr_t)mode);
    if (!serverthread) {
        // No server thread means no post would ever come: do not wait.
        SDL_DestroySemaphore(server_semUI);
        server_semUI = nullptr;
        console_print("ui: Couldn't start the server thread!");
        return;
    }
    SDL_SemWait(server_semUI);
    SDL_DestroySemaphore(server_semUI);
    server_semUI = nullptr;
    // The semaphore's post carries the outcome; the console above says why.
    if (server_startFailed) {
        reapServer();
        console_print("ui: The server did not start.");
        // The screen the game was started from says why, and stays.
        misc_copy(ui_startError, server_startError[0] ? server_startError : tr("The server did not start."));
        return;
    }
    ui_startError[0] = 0;
    client_local = 1;
    client_localPort = server_listenPort;
    setGameFrom(from);
    client_init();
    ui_botsAfterStart();
}

// Once per game, when the server has taken the player in: a joined server
// goes into the recent list and the settings are written at once (with the
// port and password that worked), so a crash loses none of it; the host of
// a game without bots is put in the game, as the bots' starter does it
// for a game with bots.
void ui_clientFrame() {
    ui_followLanguage();
    static int seen;
    int in = client_welcomed && client_connected;
    if (!in) {
        seen = 0;  // not yet (or no longer): the next game is seen anew
        return;
    }
    if (seen) return;
    seen = 1;
    if (ui_gameFrom == UI_JOIN) {
        ui_joinClientEnded(1);
        commands_saveConfig();
    }
    if (ui_gameFrom == UI_HOST && ui_bots <= 0) {
        console_print("  ui: the host is put in the game.");
        client_ingame();
    }
}

void ui_menuFrame() {
    if (!hud_playAgain) return;
    hud_playAgain = false;
    // Only from the Practice screen the last game came back to: its fields
    // (and the bots') are that game's settings.
    if (ui_clientRunning || ui_place != UI_PRACTICE) return;
    buttonStartPractice();
}

int ui_typing() {
    Screen s = screenOf(ui_place);
    if (s.active && *s.active >= 0) return 1;
    return (ui_place == UI_PRACTICE || ui_place == UI_HOST) && ui_activeEditBots >= 0;
}

void buttonStartPractice() {
    keep(UI_PRACTICE);  // started: the screen's values are the player's now
    startLocalGame(2);
}
void buttonHostHost() {
    keep(UI_HOST);
    startLocalGame(1);
}

void buttonJoinJoin() {
    ui_joinStarting();
    client_local = 0;
    setGameFrom(UI_JOIN);
    client_init();
}

void buttonPracticeDelSvPasswd() {
    misc_copy(commands_sv_passwd, "");
    checkoutAll(ui_editsPractice, ui_editsPracticeCount);
}

void buttonHostDelSvPasswd() {
    misc_copy(commands_sv_passwd, "");
    checkoutAll(ui_editsHost, ui_editsHostCount);
}

void buttonDelClPasswd() {
    misc_copy(commands_cl_passwd, "");
    checkoutAll(ui_editsJoin, ui_editsJoinCount);
}

void buttonApplyVideo() {
    keep(UI_OPTIONS);  // applied: kept
    commands_process("vd_reload");
}
