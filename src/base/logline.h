// How log lines leave the process: the console hands every printed line
// here for standard output. main() chooses the form once at start: colour
// codes left out when standard output is no terminal, a time stamp at the
// head of every line of a dedicated server, failures repeated on standard
// error. Until then (tests, tools) lines go out exactly as printed.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <ctime>

struct LogForm {
    bool stripColours;      // leave out "^0".."^7"
    bool timeStamps;        // "2026-12-18 17:35:12 " before each line
    bool failuresToStderr;  // a line that reports a failure goes to stderr too
    bool journal = false;   // "<3>"/"<6>" priority before each line, colour codes left out
    bool ansi = false;      // colour codes as the terminal's own (ANSI) colours
};

// The form for a run. TARNWICK_LOG=raw (logEnv) keeps every line exactly as
// the console holds it, on standard output only: for scripts and tests that
// read the game's own text.
// Standard output going to the journal (stdoutIsJournal) gets one line per
// message with its priority and no time stamp of ours (the journal keeps
// its own), and nothing repeated on standard error, which goes there too.
// A terminal gets the colours as ANSI colours.
LogForm logline_choose(bool dedicated, bool stdoutIsTerminal, const char *logEnv, bool stdoutIsJournal = false);
// Whether standard output is the journal's stream: $JOURNAL_STREAM names
// its device and inode ("DEV:INODE"), which must be standard output's.
bool logline_stdoutIsJournal();
void logline_setup(LogForm form);
LogForm logline_form();

// Writes one formatted line and a line feed to standard output (and, for a
// failure, to standard error) in the chosen form. The caller holds its
// own lock, so lines of different threads never mix.
void logline_vprint(const char *format, va_list args);

// Pieces, for tests.
// Copies text without colour codes, cut to fit; returns the length written.
std::size_t logline_stripColours(char *out, std::size_t size, const char *text);
// True for the lines that report that something went wrong.
bool logline_isFailure(const char *text);
// "YYYY-MM-DD HH:MM:SS " in local time.
void logline_stamp(char (&out)[32], std::time_t now);
