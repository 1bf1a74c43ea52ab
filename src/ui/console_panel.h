// The console's drop-down panel with its command line, the in-game chat
// line and the game's message lines on screen: their keys and their drawing.
// The log, the message lines and the open/closed flags they show are the
// console's (console/console.h).
#pragma once

// Loads and frees the panel's pictures (the console font and the background).
int console_init();
void console_cleanup();
void console_loadTextures();
void console_unloadTextures();

void console_messagesDraw();
void console_swap();
void console_draw();
void console_keyDown(int key);
void console_chatterKeyDown(int key);
// Typed text (UTF-8) while the panel, or the chat line, is open.
void console_textInput(const char *typed);
void console_chatterTextInput(const char *typed);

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
