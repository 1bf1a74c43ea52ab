// Log lines on standard output and standard error (see logline.h).
#include "base/logline.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

LogForm form = {false, false, false};

// Words by which the program's lines say that something failed.
const char *const failureWords[] = {"FAILED", "failed", "Failed", "could not", "couldn't", "cannot", "can't",
                                    "error", "Error"};
const int failureWordsCount = sizeof failureWords / sizeof failureWords[0];

}  // namespace

LogForm logline_choose(bool dedicated, bool stdoutIsTerminal, const char *logEnv) {
    if (logEnv && std::strcmp(logEnv, "raw") == 0) return LogForm{false, false, false};
    return LogForm{!stdoutIsTerminal, dedicated, true};
}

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
    if (form.stripColours) {
        logline_stripColours(plain, sizeof plain, text);
        line = plain;
    }
    char stamp[32] = "";
    if (form.timeStamps) logline_stamp(stamp, std::time(nullptr));
    std::fprintf(stdout, "%s%s\n", stamp, line);
    std::fflush(stdout);
    if (form.failuresToStderr && logline_isFailure(text)) {
        // Standard error is read by people (or the journal): never colour codes.
        if (line == text) logline_stripColours(plain, sizeof plain, text);
        std::fprintf(stderr, "%s%s\n", stamp, plain);
        std::fflush(stderr);
    }
}
