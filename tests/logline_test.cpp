// Log lines on standard output: colour codes left out, time stamps, which
// lines count as failures, and that the untouched form writes exactly what
// was printed. Output is caught by pointing stdout and stderr at files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "base/logline.h"

namespace {

// logline_vprint takes a va_list, so this wrapper lets the tests print in printf style. The
// formats carry no line feed; the logger adds it.
void print(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    logline_vprint(format, ap);
    va_end(ap);
}

std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `body` with stdout and stderr sent to two files; returns their text.
template <class F>
void capture(F body, std::string *out, std::string *err) {
    // mkstemp writes the real name over the X's, so these must be writable arrays; the same names
    // serve later for reading and deleting.
    char o[] = "/tmp/tw-logline-out-XXXXXX", e[] = "/tmp/tw-logline-err-XXXXXX";
    int fo = mkstemp(o), fe = mkstemp(e);
    // A failed ASSERT returns from this function only, and works only in a function returning
    // void, which is why the texts go out through pointers.
    ASSERT_GE(fo, 0);
    ASSERT_GE(fe, 0);
    // Text still buffered from before must leave now, or it would end up in the capture file.
    std::fflush(stdout);
    std::fflush(stderr);
    int savedOut = dup(1), savedErr = dup(2);
    dup2(fo, 1);
    dup2(fe, 2);
    body();
    // Flushed while 1 and 2 still point at the files; after the restore the buffered text would go
    // to the real output instead.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
    close(fo);
    close(fe);
    *out = slurp(o);
    *err = slurp(e);
    unlink(o);
    unlink(e);
}

TEST(LogLine, FormDependsOnTheRunTheTerminalAndTheEnvironment) {
    LogForm pipeGame = logline_choose(false, false, nullptr);
    EXPECT_TRUE(pipeGame.stripColours);
    EXPECT_FALSE(pipeGame.timeStamps);
    LogForm ttyServer = logline_choose(true, true, nullptr);
    EXPECT_FALSE(ttyServer.stripColours);
    EXPECT_TRUE(ttyServer.timeStamps);
    EXPECT_TRUE(ttyServer.failuresToStderr);
    EXPECT_TRUE(ttyServer.ansi);
    EXPECT_FALSE(pipeGame.ansi);
    // The word "raw" turns off all five flags, even for arguments that would otherwise ask for
    // some of them.
    LogForm raw = logline_choose(true, false, "raw");
    EXPECT_FALSE(raw.stripColours || raw.timeStamps || raw.failuresToStderr || raw.ansi || raw.journal);
    // The fourth argument says that output goes to the journal, which stamps entries itself, so
    // stamps and the stderr copy are off.
    LogForm journal = logline_choose(true, false, nullptr, true);
    EXPECT_TRUE(journal.journal);
    EXPECT_FALSE(journal.timeStamps || journal.failuresToStderr || journal.ansi);
}

// Standard output is the journal only when $JOURNAL_STREAM names its very
// device and inode: a variable inherited by a program whose output went
// elsewhere is no reason to write priorities.
TEST(LogLine, TheJournalIsRecognisedByItsStream) {
    char o[] = "/tmp/tw-logline-j-XXXXXX";
    int fo = mkstemp(o);
    ASSERT_GE(fo, 0);
    struct stat st;
    ASSERT_EQ(0, fstat(fo, &st));
    std::fflush(stdout);
    int savedOut = dup(1);
    dup2(fo, 1);
    std::string mine = std::to_string((unsigned long long)st.st_dev) + ":" + std::to_string((unsigned long long)st.st_ino);
    std::string other = std::to_string((unsigned long long)st.st_dev) + ":" + std::to_string((unsigned long long)st.st_ino + 1);
    const char *old = std::getenv("JOURNAL_STREAM");
    // Copied before the first setenv, which may invalidate the pointer from getenv. Afterwards old
    // only tells whether the variable was set at all.
    std::string kept = old ? old : "";
    setenv("JOURNAL_STREAM", mine.c_str(), 1);
    // The three answers are kept and checked after stdout is restored, so that a failure message
    // does not vanish into the temporary file.
    bool isMine = logline_stdoutIsJournal();
    setenv("JOURNAL_STREAM", other.c_str(), 1);
    bool isOther = logline_stdoutIsJournal();
    setenv("JOURNAL_STREAM", "nonsense", 1);
    bool isNonsense = logline_stdoutIsJournal();
    if (old) setenv("JOURNAL_STREAM", kept.c_str(), 1); else unsetenv("JOURNAL_STREAM");
    dup2(savedOut, 1);
    close(savedOut);
    close(fo);
    unlink(o);
    EXPECT_TRUE(isMine);
    EXPECT_FALSE(isOther);
    EXPECT_FALSE(isNonsense);
}

TEST(LogLine, ColourCodesAreLeftOutAndOnlyThey) {
    // A caret counts only with a known digit after it: "^10.18" is the code ^1 and the text 0.18,
    // "^8" stays, and "^^2x" loses ^2 but keeps the first caret.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"^1FAILED!!!", "FAILED!!!"},
        {"Hello, this is ^1Tarnwick^0, version ^10.18^0.", "Hello, this is Tarnwick, version 0.18."},
        {"^8 and ^^2x and ^", "^8 and ^x and ^"},
        {"", ""},
    };
    for (const Case &c : cases) {
        char buf[64];
        logline_stripColours(buf, sizeof buf, c.in);
        EXPECT_STREQ(c.out, buf);
    }
    // Five bytes hold four characters and the terminator. The result is the length written, 4, not
    // the 6 that the full text would need.
    char small[5];
    EXPECT_EQ(4u, logline_stripColours(small, sizeof small, "^2abcdef"));
    EXPECT_STREQ("abcd", small);
}

TEST(LogLine, FailuresAreRecognised) {
    for (const char *line : {"^1FAILED!!!", "  map: failed to load x.twm.", "  audio: could not load a.wav.",
                             "  server: couldn't load map: nosuchmap.", "  commands: failed to save config file."})
        EXPECT_TRUE(logline_isFailure(line)) << line;
    for (const char *line : {"^2DONE", "Initializing video...", "  server: listening.", ""})
        EXPECT_FALSE(logline_isFailure(line)) << line;
}

TEST(LogLine, StampIsLocalDateAndTime) {
    std::tm t = {};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 18;
    t.tm_hour = 17;
    t.tm_min = 35;
    t.tm_sec = 12;
    // Lets mktime work out summer time itself. It reads local time and the stamp shows local time,
    // so the test does not depend on the time zone.
    t.tm_isdst = -1;
    char stamp[32];
    logline_stamp(stamp, std::mktime(&t));
    EXPECT_STREQ("2026-12-18 17:35:12 ", stamp);
}

// The flags are given by position: stripColours, timeStamps, failuresToStderr, journal, ansi. The
// shorter lists leave the last two at their defaults.
TEST(LogLine, WritesEachFormAsChosen) {
    std::string out, err;
    logline_setup(LogForm{false, false, false});
    capture([] { print("^1FAILED!!! %s", "raw"); }, &out, &err);
    EXPECT_EQ("^1FAILED!!! raw\n", out);
    EXPECT_EQ("", err);

    logline_setup(LogForm{true, false, true});
    capture(
        [] {
            print("Initializing %s...", "video");
            print("^1FAILED!!!");
        },
        &out, &err);
    EXPECT_EQ("Initializing video...\nFAILED!!!\n", out);
    EXPECT_EQ("FAILED!!!\n", err);

    logline_setup(LogForm{false, true, true});
    capture([] { print("  server: ^1listening."); }, &out, &err);
    // A stamp is 20 characters, 19 for date and time and a blank. The time is not known here, so
    // only the separators are checked, and the length first, because substr(20) throws on a
    // shorter string.
    ASSERT_EQ(20u + std::strlen("  server: ^1listening.\n"), out.size()) << out;
    EXPECT_EQ(' ', out[19]);
    EXPECT_EQ('-', out[4]);
    EXPECT_EQ(':', out[13]);
    EXPECT_EQ("  server: ^1listening.\n", out.substr(20));
    // The line holds the colour ^1 and copying failures is on, yet stderr stays empty: the colour
    // alone does not make a failure.
    EXPECT_EQ("", err);

    // The journal: a priority, no stamp, no colour codes, nothing on stderr.
    logline_setup(LogForm{true, false, false, true, false});
    capture(
        [] {
            print("Hello, this is ^1Tarnwick^0.");
            print("  map: failed to load %s.", "x.twm");
        },
        &out, &err);
    EXPECT_EQ("<6>Hello, this is Tarnwick.\n<3>  map: failed to load x.twm.\n", out);
    EXPECT_EQ("", err);

    // A terminal: the terminal's colours, never the raw codes; stderr plain.
    logline_setup(LogForm{false, false, true, false, true});
    capture([] { print("^2DONE ^1FAILED^0 x"); }, &out, &err);
    EXPECT_EQ("\033[32mDONE \033[31mFAILED\033[0m x\n", out);
    EXPECT_EQ("DONE FAILED x\n", err);
    capture([] { print("^1FAILED!!!"); }, &out, &err);
    // A line that ends in colour gets a reset before its line feed, so the colour does not run
    // into the next line.
    EXPECT_EQ("\033[31mFAILED!!!\033[0m\n", out);
    // The form outlives the test, so the plain one is put back for whatever prints next.
    logline_setup(LogForm{false, false, false});
}

}  // namespace
