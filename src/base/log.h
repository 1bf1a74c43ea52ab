// Where the floors below the console report progress and errors ("  map:
// bad format."). The console installs itself as the sink when it is part of
// the program; without it the lines go to standard output.
#pragma once

// Receives one finished line (no line feed).
typedef void (*LogSink)(const char *line);

// Installs the sink (null: standard output again).
void log_setSink(LogSink sink);

// Formats one line (cut at 1023 characters) and hands it to the sink.
__attribute__((format(printf, 1, 2))) void log_print(const char *format, ...);
