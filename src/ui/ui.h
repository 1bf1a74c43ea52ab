// The menus: main menu, practice, host, join and options screens. Each
// screen is one picture with click areas on it: buttons bound to handlers
// and edit fields bound to console variables. The main loop draws them
// (ui_render_draw) and the input routing hands them clicks and keys while no
// game client runs. Starting a practice or hosted game starts the server on
// a thread of this process, waits for its start and starts the client.
#pragma once

extern unsigned char ui_clientRunning;  // a game client runs: the main loop draws the game
extern unsigned char ui_quitNow;        // end the main loop at its next pass
extern int ui_place;                    // menu screen shown
// Why the last local game could not start (empty when it did), shown on the
// practice or host screen until the next start or screen change.
extern char ui_startError[81];
// The screen the running game was started from (UI_PRACTICE, UI_HOST,
// UI_JOIN; UI_MAINMENU for the console's connect): where leaving it, or
// an error that ends it, leads back to.
extern int ui_gameFrom;
// Screens held in ui_place.
enum { UI_MAINMENU = 0, UI_PRACTICE = 1, UI_HOST = 2, UI_JOIN = 3, UI_OPTIONS = 4, UI_REPLAYS = 5 };

// A click area; a point hits it when left <= x <= right and bottom <= y <= top.
struct Button {
    float left, right, bottom, top;
    void (*handler)();
    unsigned char hidden;  // neither drawn nor clicked
};

// A field bound to a console variable. text/length are the field's own copy
// that the player edits; the variable changes only on commit.
struct EditField {
    float left, right, bottom, top;
    const char *command;  // the variable's name
    unsigned char isText;  // 1 text variable (char[81]), 0 integer
    unsigned char editable;
    // An integer past its variable's range is brought to the nearest end
    // (a volume of 150 is the loudest) instead of being refused.
    unsigned char clamps;
    // Not on this screen (the Practice screen has no server name, port or
    // password): neither drawn nor clicked.
    unsigned char hidden;
    void *variable;
    int length;
    int maxLength;
    char text[81];
};

extern const Button ui_buttonsMainMenu[];
extern const int ui_buttonsMainMenuCount;
extern const Button ui_buttonsPractice[];
extern const int ui_buttonsPracticeCount;
extern const Button ui_buttonsHost[];
extern const int ui_buttonsHostCount;
extern const Button ui_buttonsJoin[];
extern const int ui_buttonsJoinCount;
extern const Button ui_buttonsOptions[];
extern const int ui_buttonsOptionsCount;

extern EditField ui_editsPractice[];
extern const int ui_editsPracticeCount;
extern EditField ui_editsHost[];
extern const int ui_editsHostCount;
extern EditField ui_editsJoin[];
extern const int ui_editsJoinCount;
extern EditField ui_editsOptions[];
extern const int ui_editsOptionsCount;

// Active field per screen, -1 when none.
extern int ui_activeEditPractice, ui_activeEditHost, ui_activeEditJoin, ui_activeEditOptions;

// Screen pictures and the pointer (0 = not loaded).
extern int ui_texMainMenu, ui_texPractice, ui_texHost, ui_texJoin, ui_texOptions, ui_texReplays, ui_texCursor;

// The map names found in maps/ at start, without ".twm".
#define UI_MAPS 100
extern char maps[UI_MAPS][81];
extern int mapsCount;

// Starts the local server's thread (SDL_CreateThread); a test may put a
// starter here that fails, to see the start buttons cope.
struct SDL_Thread;
extern SDL_Thread *(*ui_startThread)(int (*fn)(void *), void *data);
// Posted when the local server's start has finished (server_started);
// exists only while a start button waits for it.
struct SDL_semaphore;
extern SDL_semaphore *server_semUI;

int ui_init();
// Loads the menus' sounds (again) into the open mixer.
void ui_loadSounds();
void ui_cleanup();
void ui_loadTextures();
void ui_unloadTextures();
void ui_click(float x, float y);
void ui_keyDown(int key);
// 1 while a field of the menus is being typed into (its cursor blinks).
int ui_typing();
// Each pass of the main loop while a game client runs (outside its lock).
void ui_clientFrame();
// Each pass of the main loop while the menus have the window: starts the
// practice game asked for again on the result screen.
void ui_menuFrame();
// The click sound of buttons (screens of their own files use it too).
void ui_playClick();
// Typed text (UTF-8) for the active edit field of the menus.
void ui_textInput(const char *typed);
// Puts the language cl_language names in use when it has changed (each
// frame of the menus and of a game, and before the menu pictures load).
void ui_followLanguage();

int isMap(const char *name);
void addMap(const char *fileName);
void editCheckout(EditField *fields, int index);
void editCommit(EditField *fields, int index);

// Button handlers.
void buttonPractice();
void buttonHost();
void buttonJoin();
void buttonOptions();
void buttonExit();
void buttonCancel();
void buttonStartPractice();
void buttonHostHost();
void buttonJoinJoin();
void buttonDelClPasswd();
void buttonPracticeDelSvPasswd();
void buttonHostDelSvPasswd();
void buttonPracticeVarlop();
void buttonPracticeFlyVarlop();
void buttonPracticeWxW();
void buttonPracticeProper();
void buttonPracticeRR();
void buttonHostVarlop();
void buttonHostFlyVarlop();
void buttonHostWxW();
void buttonHostProper();
void buttonHostRR();
void buttonNextMap();
void buttonPrevMap();
void buttonApplyVideo();

// Drawing (ui_render.cpp): one menu frame, one screen, the pointer.
void ui_render_draw();
// `underControls` (may be null) draws what the picture lacks, over it and
// under the frames and the fields' letters.
void drawInterface(int texture, const Button *buttons, int buttonCount, const EditField *fields, int fieldCount,
                   int activeField, void (*underControls)() = nullptr);
void drawCursor();
// The main menu's line of keys: how to quit, and the keys bound to the
// console as the player finds them on the keyboard (left out when none is).
const char *ui_mainMenuHint(char (&out)[81]);
// What a field shows: its text, or one "*" per character for a password.
// Returns the number of letters it shows (where the cursor goes).
int ui_fieldShown(const EditField *field, char (&out)[81]);
// What the interface scale's number means, beside its field on the Options screen.
const char *ui_scaleNote();
// Whether the typing cursor shows on menu frame `frame` with blink period `blink`.
int ui_cursorVisible(int frame, int blink);
// A rectangle's outline in the current colour (buttons and fields).
void ui_drawFrame(float left, float right, float bottom, float top);
// A field on a layout row: its rectangle, the command or variable it edits.
struct UiRect;
EditField ui_editField(const UiRect &r, const char *command, int isText, int editable, void *variable,
                       int maxLength);
// A field's frame, red while it is being edited; drawn after its letters,
// whose outline would cover it. Leaves the colour white.
void ui_drawFieldFrame(const EditField &field, bool active);
// A field's letters from cell `column` on (the cells of ui_layout.h), in
// `colour`, as they stand.
struct RenderRgb;
void ui_fieldText(const EditField &field, const char *text, float column, RenderRgb colour);
