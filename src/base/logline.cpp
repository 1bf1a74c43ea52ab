// Log lines on standard output and standard error (see logline.h).
#include "base/logline.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

LogForm form = {false, false, false};

// Words by which the program's lines say that something failed.
const char *const failureWords[] = {"FAILED", "failed", "Failed", "could not", "couldn't", "cannot", "can't",
                                    "error", "Error"};
const int failureWordsCount = sizeof failureWords / sizeof failureWords[0];

}  // namespace

LogForm logline_choose(bool dedicated, bool stdoutIsTerminal, const char *logEnv, bool stdoutIsJournal) {
    if (logEnv && std::strcmp(logEnv, "raw") == 0) return LogForm{false, false, false};
    if (stdoutIsJournal) return LogForm{true, false, false, true, false};
    return LogForm{!stdoutIsTerminal, dedicated, true, false, stdoutIsTerminal};
}

bool logline_stdoutIsJournal() {
    const char *stream = std::getenv("JOURNAL_STREAM");
    unsigned long long dev = 0, ino = 0;
    if (!stream || std::sscanf(stream, "%llu:%llu", &dev, &ino) != 2) return false;
    struct stat st;
    return fstat(1, &st) == 0 && (unsigned long long)st.st_dev == dev && (unsigned long long)st.st_ino == ino;
}

namespace {

// "^0".."^7" as ANSI colours: 0 back to normal, then red, green, yellow,
// blue, magenta, cyan, white; a line that changed the colour ends normal.
std::size_t toAnsi(char *out, std::size_t size, const char *text) {
    std::size_t n = 0;
    bool coloured = false;
    for (const char *p = text; *p && n + 8 < size; p++) {
        if (p[0] == '^' && p[1] >= '0' && p[1] <= '7') {
            p++;
            coloured = *p != '0';
            n += (std::size_t)std::snprintf(out + n, size - n, *p == '0' ? "\033[0m" : "\033[%dm", 30 + (*p - '0'));
            continue;
        }
        out[n++] = *p;
    }
    if (coloured && n + 5 < size) n += (std::size_t)std::snprintf(out + n, size - n, "\033[0m");
    out[n] = 0;
    return n;
}

}  // namespace

void logline_setup(LogForm f) { form = f; }
LogForm logline_form() { return form; }

std::size_t logline_stripColours(char *out, std::size_t size, const char *text) {
    if (size == 0) return 0;
    std::size_t n = 0;
    for (const char *p = text; *p && n + 1 < size; p++) {
        if (p[0] == '^' && p[1] >= '0' && p[1] <= '7') {
            p++;
            continue;
        }
        out[n++] = *p;
    }
    out[n] = 0;
    return n;
}

bool logline_isFailure(const char *text) {
    for (int i = 0; i < failureWordsCount; i++)
        if (std::strstr(text, failureWords[i])) return true;
    return false;
}

void logline_stamp(char (&out)[32], std::time_t now) {
    struct tm t;
    if (!localtime_r(&now, &t) || std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S ", &t) == 0) out[0] = 0;
}

void logline_vprint(const char *format, va_list args) {
    if (!form.stripColours && !form.timeStamps && !form.failuresToStderr) {
        // The old way: the whole text, however long.
        std::vfprintf(stdout, format, args);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    // Fixed buffers: printing must work in any state and on any thread.
    // A line longer than this is cut on standard output.
    char text[16384], plain[16384];
    std::vsnprintf(text, sizeof text, format, args);
    const char *line = text;
    if (form.stripColours || form.journal) {
        logline_stripColours(plain, sizeof plain, text);
        line = plain;
    } else if (form.ansi) {
        toAnsi(plain, sizeof plain, text);
        line = plain;
    }
    if (form.journal) {
        // 3 "error", 6 "info": the journal shows and filters by them.
        std::fprintf(stdout, "<%d>%s\n", logline_isFailure(text) ? 3 : 6, line);
        std::fflush(stdout);
        return;
    }
    char stamp[32] = "";
    if (form.timeStamps) logline_stamp(stamp, std::time(nullptr));
    std::fprintf(stdout, "%s%s\n", stamp, line);
    std::fflush(stdout);
    if (form.failuresToStderr && logline_isFailure(text)) {
        // Standard error is read by people (or the journal): never colour codes.
        if (line == text || form.ansi) logline_stripColours(plain, sizeof plain, text);
        std::fprintf(stderr, "%s%s\n", stamp, plain);
        std::fflush(stderr);
    }
}
