// The report sink of the lower floors (see log.h).
#include "base/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "base/text.h"

static std::atomic<LogSink> logSink{nullptr};

void log_setSink(LogSink sink) {
    logSink.store(sink);
}

void log_print(const char *format, ...) {
    char line[1024];
    TEXT_FORMAT_ARGS(line, format);
    // Loaded once, so a log_setSink(nullptr) on another thread cannot turn the pointer null
    // between test and call.
    LogSink sink = logSink.load();
    if (sink) {
        sink(line);
    } else {
        std::fputs(line, stdout);
        std::fputc('\n', stdout);
        // Pushes each line out at once, even into a pipe.
        std::fflush(stdout);
    }
}
