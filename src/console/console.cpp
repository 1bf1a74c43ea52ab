// The console log: a ring of the last 1000 printed lines, echoed to standard
// output, and the five on-screen message lines of a game. Any thread may
// print; one private lock orders the ring, the message slots and stdout.
// The drop-down panel and the chat line that show this state live here too.
#include "console/console.h"

#include <SDL/SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "game/misc.h"

static char consoletext[CONSOLE_LINES][81];
static int consoletextCurrent;
int consoletextView;
char messages[CONSOLE_MESSAGES][81];
int messagesCount;
unsigned int messagesTime[CONSOLE_MESSAGES];

// The panel's editing state, emptied with the ring by console_preInit.
static char consoleinput[81];
static int consoleinputCurrent;
static char chatter[81];
static int chatterCurrent;

unsigned char console_active;
unsigned char console_chatterActive;
int console_texFont;

static std::recursive_mutex consoleMutex;

void console_lock() { consoleMutex.lock(); }
void console_unlock() { consoleMutex.unlock(); }

void console_preInit() {
    std::lock_guard<std::recursive_mutex> guard(consoleMutex);
    std::memset(consoletext, 0, sizeof consoletext);
    consoletextCurrent = 0;
    consoletextView = 0;
    std::memset(consoleinput, 0, sizeof consoleinput);
    consoleinputCurrent = 0;
    std::memset(chatter, 0, sizeof chatter);
    chatterCurrent = 0;
    console_chatterActive = 0;
}

int console_print(const char *format, ...) {
    char full[4096];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(full, sizeof full, format, ap);
    va_end(ap);

    std::lock_guard<std::recursive_mutex> guard(consoleMutex);
    std::fputs(full, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    int written = consoletextCurrent;
    misc_copy(consoletext[written], full);
    if (consoletextView == consoletextCurrent) consoletextView = (consoletextView + 1) % CONSOLE_LINES;
    consoletextCurrent = (consoletextCurrent + 1) % CONSOLE_LINES;
    return written;
}

void console_messagePrint(const char *format, ...) {
    char line[81];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);

    std::lock_guard<std::recursive_mutex> guard(consoleMutex);
    if (messagesCount >= CONSOLE_MESSAGES) {
        for (int i = 1; i < CONSOLE_MESSAGES; i++) {
            misc_copy(messages[i - 1], messages[i]);
            messagesTime[i - 1] = messagesTime[i];
        }
        messagesCount = CONSOLE_MESSAGES - 1;
    }
    misc_copy(messages[messagesCount], line);
    messagesTime[messagesCount] = SDL_GetTicks();
    messagesCount++;
}

void console_messagesClear() {
    std::lock_guard<std::recursive_mutex> guard(consoleMutex);
    std::memset(messages, 0, sizeof messages);
    std::memset(messagesTime, 0, sizeof messagesTime);
    messagesCount = 0;
}

const char *console_line(int index) {
    index %= CONSOLE_LINES;
    if (index < 0) index += CONSOLE_LINES;
    return consoletext[index];
}

int console_currentLine() { return consoletextCurrent; }
