// The console: the log ring every module prints to (echoed on standard
// output), the on-screen message lines of a game, and the drop-down panel
// with its command line and the in-game chat line.
#pragma once

#define CONSOLE_LINES 1000
#define CONSOLE_MESSAGES 5

extern int consoletextView;
extern char messages[CONSOLE_MESSAGES][81];
extern int messagesCount;
extern unsigned int messagesTime[CONSOLE_MESSAGES];

extern unsigned char console_active;
extern unsigned char console_chatterActive;
extern int console_texFont;

void console_preInit();
__attribute__((format(printf, 1, 2))) int console_print(const char *format, ...);
__attribute__((format(printf, 1, 2))) void console_messagePrint(const char *format, ...);
void console_messagesClear();

// Reading the ring (for the panel and for tests): line i of the ring, cyclic index.
const char *console_line(int index);
int console_currentLine();
void console_lock();
void console_unlock();

// The panel, the chat line and their textures.
int console_init();
void console_cleanup();
void console_loadTextures();
void console_unloadTextures();
void console_messagesDraw();
void console_swap();
void console_draw();
void console_keyDown(int key);
void console_chatterKeyDown(int key);

// The panel's state, for tests and the drawers.
const char *console_input();
const char *console_chatter();
const char *console_history();
// Whether the blinking cursor shows on drawn frame `frame` with half-period `blink`.
int console_cursorVisible(int frame, int blink);
// Empties the input, chat and history lines and closes panel and chat line.
void console_resetPanel();
// Puts text on the chat line (tests; the line stays closed or open as it is).
void console_setChatter(const char *text);
// Drops the oldest message line if it is older than 5 s at tick `now`; 1 if it did.
int console_messagesExpire(unsigned int now);
