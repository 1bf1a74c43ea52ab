// The console log: a ring of the last 1000 printed lines, echoed to standard
// output, and the five on-screen message lines of a game. Any thread may
// print; one private lock orders the ring, the message slots and stdout.
#include "console/console.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/log.h"
#include "base/logline.h"
#include "game/misc.h"

static char consoletext[CONSOLE_LINES][81];
static int consoletextCurrent;
int consoletextView;
char messages[CONSOLE_MESSAGES][81];
int messagesCount;
unsigned int messagesTime[CONSOLE_MESSAGES];

unsigned char console_active;
unsigned char console_chatterActive;

static std::recursive_mutex consoleMutex;
static const unsigned int messageLife = 5000;  // ms a message line stays

static void (*clearHooks[4])();
static int clearHookCount;

void console_lock() { consoleMutex.lock(); }
void console_unlock() { consoleMutex.unlock(); }

unsigned int console_ticks() {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return (unsigned int)duration_cast<milliseconds>(steady_clock::now() - start).count();
}

// Called from static initialisers too, before any thread runs: no lock.
void console_onClear(void (*hook)()) {
    for (int i = 0; i < clearHookCount; i++)
        if (clearHooks[i] == hook) return;
    if (clearHookCount < (int)(sizeof clearHooks / sizeof clearHooks[0])) clearHooks[clearHookCount++] = hook;
}

void console_preInit() {
    std::lock_guard<std::recursive_mutex> guard(consoleMutex);
    std::memset(consoletext, 0, sizeof consoletext);
    consoletextCurrent = 0;
    consoletextView = 0;
    console_chatterActive = 0;
    for (int i = 0; i < clearHookCount; i++) clearHooks[i]();
}

int console_print(const char *format, ...) {
    va_list ap, again;
    va_start(ap, format);
    va_copy(again, ap);

    std::lock_guard<std::recursive_mutex> guard(consoleMutex);
    // Standard output gets the whole text, however long; the ring keeps 80.
    logline_vprint(format, ap);
    int written = consoletextCurrent;
    std::vsnprintf(consoletext[written], sizeof consoletext[written], format, again);
    va_end(again);
    va_end(ap);
    if (consoletextView == consoletextCurrent) consoletextView = (consoletextView + 1) % CONSOLE_LINES;
    consoletextCurrent = (consoletextCurrent + 1) % CONSOLE_LINES;
    return written;
}

// The floors below the console (maps, ...) report through the log sink:
// whenever the console is part of the program, their lines come here.
static void logToConsole(const char *line) {
    console_print("%s", line);
}
static const bool logSinkInstalled = (log_setSink(logToConsole), true);

void console_logOnly(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::lock_guard<std::recursive_mutex> guard(consoleMutex);
    logline_vprint(format, ap);
    va_end(ap);
}

void console_messagePrint(const char *format, ...) {
    char line[81];
    TEXT_FORMAT_ARGS(line, format);

    std::lock_guard<std::recursive_mutex> guard(consoleMutex);
    if (messagesCount >= CONSOLE_MESSAGES) {
        for (int i = 1; i < CONSOLE_MESSAGES; i++) {
            misc_copy(messages[i - 1], messages[i]);
            messagesTime[i - 1] = messagesTime[i];
        }
        messagesCount = CONSOLE_MESSAGES - 1;
    }
    misc_copy(messages[messagesCount], line);
    messagesTime[messagesCount] = console_ticks();
    messagesCount++;
}

void console_messagesClear() {
    std::lock_guard<std::recursive_mutex> guard(consoleMutex);
    std::memset(messages, 0, sizeof messages);
    std::memset(messagesTime, 0, sizeof messagesTime);
    messagesCount = 0;
}

// Drops the oldest message line when it has been shown long enough; at most
// one a call, so a backlog drains one line a frame.
int console_messagesExpire(unsigned int now) {
    std::lock_guard<std::recursive_mutex> guard(consoleMutex);
    if (messagesCount <= 0 || now - messagesTime[0] <= messageLife) return 0;
    for (int i = 1; i < messagesCount; i++) {
        misc_copy(messages[i - 1], messages[i]);
        messagesTime[i - 1] = messagesTime[i];
    }
    messagesCount--;
    std::memset(messages[messagesCount], 0, sizeof messages[messagesCount]);
    messagesTime[messagesCount] = 0;
    return 1;
}

const char *console_line(int index) {
    index %= CONSOLE_LINES;
    if (index < 0) index += CONSOLE_LINES;
    return consoletext[index];
}

int console_currentLine() {
    std::lock_guard<std::recursive_mutex> guard(consoleMutex);
    return consoletextCurrent;
}
