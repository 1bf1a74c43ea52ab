// The console log: a ring of the last 1000 printed lines (echoed on standard
// output), the five on-screen message lines of a game, and whether the
// console or the chat line has the keyboard. Any thread may print. The panel
// that draws all this lives with the menus (ui/console_panel.h).
#pragma once

#define CONSOLE_LINES 1000
#define CONSOLE_MESSAGES 5

extern int consoletextView;  // the panel's scroll position in the ring
extern char messages[CONSOLE_MESSAGES][81];
extern int messagesCount;
extern unsigned int messagesTime[CONSOLE_MESSAGES];  // console_ticks() when each was printed

// The console panel is open / the chat line is open: keys go there.
extern unsigned char console_active;
extern unsigned char console_chatterActive;

// Empties the ring, the view and the panel's edit lines.
void console_preInit();
__attribute__((format(printf, 1, 2))) int console_print(const char *format, ...);
__attribute__((format(printf, 1, 2))) void console_messagePrint(const char *format, ...);
// A line for the log on standard output only, not for the panel (a note
// that would push the panel's lines on every key press, such as F12's).
__attribute__((format(printf, 1, 2))) void console_logOnly(const char *format, ...);
void console_messagesClear();
// Drops the oldest message line if it is older than 5 s at tick `now`; 1 if it did.
int console_messagesExpire(unsigned int now);
// Milliseconds of a monotonic clock, the time base of messagesTime.
unsigned int console_ticks();

// Reading the ring (for the panel and for tests): line i of the ring, cyclic index.
const char *console_line(int index);
int console_currentLine();
// The lock ordering the ring, the message lines and the panel's edit lines.
// Recursive: a holder may print.
void console_lock();
void console_unlock();

// Functions run by console_preInit, so that the owner of other console state
// (the panel's edit lines) empties it with the ring. At most a few.
void console_onClear(void (*hook)());
