// Recording files: what the writer leaves is what the readers give back,
// a recording cut at any byte still reads up to its last whole entry, bad
// and hostile files are refused with a reason, and a folder keeps only the
// newest recordings.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "record/replay_file.h"
#include "support/test_util.h"

namespace {

// Plays the recording writer, the parser of text in memory, the file reader, the listing, pruning
// and recovery against one another. The fixture gives each of its tests a fresh temporary folder,
// where writeGame() leaves a finished six-message game that the tests read back, cut, rename or
// rewrite. The bad-input tests need no folder: they build text from head() and lines() and parse
// it directly. The value here has the shape the parser demands of a fingerprint, 32 lower-case hex
// digits.
const char *const md5 = "0123456789abcdef0123456789abcdef";

class ReplayFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp() overwrites the X's in place, so this must be a writable array and not a
        // pointer to a literal. Afterwards it holds the path of the folder created.
        char templ[] = "/tmp/tw-replayfile-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        dir_ = templ;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Names starting with a dot are skipped, which drops "." and "..", and the rest is sorted
    // because readdir() promises no order. A folder that does not open counts as empty.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        DIR *d = opendir(dir_.c_str());
        if (!d) return out;
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') out.push_back(e->d_name);
        closedir(d);
        std::sort(out.begin(), out.end());
        return out;
    }

    static ReplayHeader header() {
        ReplayHeader h;
        // In memory this name holds a single backslash, the character the file uses to start an
        // escape, so it reads back equal only if writing and reading treat it alike.
        h.server = "Back\\slash server";
        h.map = "varlop1";
        h.md5 = md5;
        h.gametype = 2;
        h.players = {"Alice", "B ob^1", "@carol"};
        return h;
    }

    // Messages with the awkward bytes a line may hold on the wire.
    static std::vector<std::vector<std::string>> messages() {
        // Several lines imitate the file's own syntax: "@ 5 1" looks like the head of an entry,
        // "end 1 1" like the closing line and "start" like the end of the header. The space put
        // before every message line keeps them apart, and a line with its own leading space must
        // not lose it.
        return {{"SERVER STATE", "name", "0", "30", "0", "varlop1", "OPEN", "4", "100", "6", "1", "Alice"},
                {"SAY", "Bob", "lone\rcr and lone\nlf"},
                {"SAY", "x", "\\r is not a CR, \\\\ two"},
                {"SAY", " leading space", "@ 5 1"},
                {"SAY", "end 1 1", "start"},
                {"GAME END", "1"}};
    }

    // The start time is fixed by default, so two calls with no argument ask for the same second.
    // The writer is closed before the path is returned, so callers get a complete recording.
    std::string writeGame(std::time_t when = 1000000000) {
        ReplayWriter w;
        std::string error;
        EXPECT_TRUE(w.open(dir_.c_str(), header(), when, &error)) << error;
        uint32_t ms = 0;
        // The time is advanced before it is passed, so the six entries lie at 250, 500 and so on
        // up to 1500 ms, and none at 0.
        for (const auto &m : messages()) EXPECT_TRUE(w.append(ms += 250, m));
        EXPECT_TRUE(w.close());
        return w.path();
    }

    std::string dir_;
};

TEST_F(ReplayFileTest, WhatIsWrittenReadsBackExactly) {
    std::string path = writeGame();
    // The final name only: no temporary file is left.
    ASSERT_EQ(1u, names().size());
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(0u, names()[0].rfind("replay-", 0));
    EXPECT_EQ(dir_ + "/" + names()[0], path);

    ReplayFile f = replay_read(path.c_str());
    ASSERT_TRUE(f.ok()) << f.error;
    EXPECT_FALSE(f.truncated);
    EXPECT_EQ(REPLAY_FORMAT, f.header.format);
    EXPECT_EQ("0.18", f.header.program);
    EXPECT_EQ("0.12", f.header.protocol);
    EXPECT_EQ(header().server, f.header.server);
    EXPECT_EQ("varlop1", f.header.map);
    EXPECT_EQ(md5, f.header.md5);
    EXPECT_EQ(2, f.header.gametype);
    EXPECT_EQ(header().players, f.header.players);
    EXPECT_EQ(19u, f.header.date.size()) << f.header.date;
    ASSERT_EQ(messages().size(), f.entries.size());
    for (size_t i = 0; i < f.entries.size(); i++) {
        EXPECT_EQ(250u * (i + 1), f.entries[i].ms);
        EXPECT_EQ(messages()[i], f.entries[i].lines);
    }
    // The length is the time of the last entry: 6 messages, 250 ms apart.
    EXPECT_EQ(1500u, f.lengthMs());

    // The same through the listing, which reads only the ends of the file.
    ReplaySummary s = replay_summary(path.c_str());
    ASSERT_TRUE(s.ok()) << s.error;
    EXPECT_FALSE(s.truncated);
    EXPECT_EQ(1500u, s.lengthMs);
    EXPECT_EQ(f.header.date, s.header.date);
    EXPECT_EQ(header().players, s.header.players);

    // The text of what was read is the file itself.
    EXPECT_EQ(test_readFile(path), replay_text(f));
}

// A writer that dies leaves whole entries readable: every cut after the
// header reads as a truncated prefix of the game, never as an error.
TEST_F(ReplayFileTest, ACutAtAnyByteReadsUpToItsLastWholeEntry) {
    std::string text = test_readFile(writeGame());
    // The first "start" line is the one closing the header, as the message line with that text
    // comes later. Adding its 6 bytes gives the first byte of the body, where a cut leaves zero
    // entries and is still readable.
    size_t body = text.find("start\n") + 6;
    ReplayFile whole = replay_parse(text.data(), text.size());
    ASSERT_TRUE(whole.ok());
    size_t last = 0;
    // The full size is left out because the uncut text is not truncated. The last cut tried lacks
    // just the final byte, so it must report truncation and still hold all entries, which is
    // checked after the loop.
    for (size_t cut = body; cut < text.size(); cut++) {
        ReplayFile f = replay_parse(text.data(), cut);
        ASSERT_TRUE(f.ok()) << "cut at " << cut << ": " << f.error;
        ASSERT_TRUE(f.truncated) << "cut at " << cut;
        ASSERT_LE(f.entries.size(), whole.entries.size());
        ASSERT_GE(f.entries.size(), last) << "a longer cut lost entries";
        last = f.entries.size();
        for (size_t i = 0; i < f.entries.size(); i++) ASSERT_EQ(whole.entries[i].lines, f.entries[i].lines);
    }
    EXPECT_EQ(whole.entries.size(), last);
    // A cut in the header is not a recording one can play.
    ReplayFile head = replay_parse(text.data(), body - 3);
    EXPECT_FALSE(head.ok());
    EXPECT_NE(std::string::npos, head.error.find("cut before the end of its header")) << head.error;

    // The listing of a cut file says so and gives the last entry's time.
    std::string cutPath = dir_ + "/cut.twr";
    std::FILE *out = std::fopen(cutPath.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    // This is the fourth entry (4 x 250 ms). Keeping 3 bytes of it leaves "@ 1", which is no whole
    // entry, so the listing must fall back to the third, at 750 ms.
    size_t at = text.find("@ 1000 ");
    std::fwrite(text.data(), 1, at + 3, out);
    std::fclose(out);
    ReplaySummary s = replay_summary(cutPath.c_str());
    ASSERT_TRUE(s.ok()) << s.error;
    EXPECT_TRUE(s.truncated);
    EXPECT_EQ(750u, s.lengthMs);
}

TEST_F(ReplayFileTest, ALineEndedByCrLfReadsAsThoughEndedByLf) {
    std::string text = test_readFile(writeGame()), crlf;
    // Only real line ends are changed here: a line feed inside a message is stored escaped, so the
    // messages must come out the same from both texts.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ReplayFile a = replay_parse(text.data(), text.size()), b = replay_parse(crlf.data(), crlf.size());
    ASSERT_TRUE(b.ok()) << b.error;
    ASSERT_EQ(a.entries.size(), b.entries.size());
    for (size_t i = 0; i < a.entries.size(); i++) EXPECT_EQ(a.entries[i].lines, b.entries[i].lines);
}

// The extra lines go after the required keys and just before "start", so they can repeat a key.
// With "gametype 7" the text has a good game type followed by a bad one, and the bad one must
// still be refused.
std::string head(const std::string &extra = "") {
    return "tarnwick-replay 1\nprogram 0.18\nprotocol 0.12\nserver s\nmap varlop1\nmd5 " + std::string(md5) +
           "\ngametype 0\n" + extra + "start\n";
}

std::string lines(int n, const std::string &text) {
    std::string out;
    for (int i = 0; i < n; i++) out += " " + text + "\n";
    return out;
}

// The text is a std::string because one case contains a zero byte, at which a plain C string would
// end.
struct BadCase {
    const char *what;
    std::string text;
    const char *error;  // a piece of the message the player reads
};

TEST(ReplayFileBadInput, EveryBadFileIsRefusedWithItsReason) {
    // One such line fits a message and two do not: each takes 2100 + 2 bytes on the wire and the
    // message 2 more, so 2 x 2102 + 2 = 4206, above 4096.
    const std::string big(2100, 'x');
    // Where a text has more than one flaw, the expected reason also fixes which is found first:
    // the map in another folder comes without a fingerprint, yet the map name must be the
    // complaint.
    const BadCase cases[] = {
        {"empty file", "", "not a recording"},
        {"another file", "hello\n", "not a recording"},
        {"version 0", "tarnwick-replay 0\n", "not a recording"},
        {"version with text", "tarnwick-replay 1x\n", "not a recording"},
        {"newer format", "tarnwick-replay 2\nstart\n", "newer format (2)"},
        {"header never ends", "tarnwick-replay 1\nmap varlop1\n", "cut before the end of its header"},
        {"no map", "tarnwick-replay 1\nmd5 " + std::string(md5) + "\nstart\n", "names no map"},
        {"no fingerprint", "tarnwick-replay 1\nmap varlop1\nstart\n", "no map fingerprint"},
        {"short fingerprint", "tarnwick-replay 1\nmap m\nmd5 0123\nstart\n", "bad map fingerprint"},
        {"upper-case fingerprint", "tarnwick-replay 1\nmap m\nmd5 0123456789ABCDEF0123456789abcdef\nstart\n",
         "bad map fingerprint"},
        {"map in another folder", "tarnwick-replay 1\nmap ../../etc/passwd\nstart\n", "bad map name"},
        {"game type 7", head("gametype 7\n"), "bad game type"},
        {"negative game type", head("gametype -1\n"), "bad game type"},
        {"seven players", head("player a\nplayer b\nplayer c\nplayer d\nplayer e\nplayer f\nplayer g\n"),
         "too many players"},
        {"header key without value", head("novalue\n"), "without a value"},
        {"header bad escape", head("server a\\qb\n"), "bad escape"},
        {"endless header", head(lines(70, "x y")), "header"},
        {"entry of no lines", head() + "@ 0 0\n", "entry"},
        {"entry of 500 lines", head() + "@ 0 500\n" + lines(500, "X"), "entry"},
        {"negative time", head() + "@ -1 1\n HELLO\n", "entry"},
        {"time past a day", head() + "@ 86400001 1\n HELLO\n", "entry"},
        {"time with letters", head() + "@ 1x 1\n HELLO\n", "entry"},
        {"extra field", head() + "@ 1 1 1\n HELLO\n", "entry"},
        {"garbage between entries", head() + "@ 1 1\n HELLO\nhello\n", "entry"},
        {"time goes backwards", head() + "@ 5 1\n A\n@ 4 1\n B\n", "goes backwards"},
        {"line without its space", head() + "@ 1 2\n A\nB\n", "starts with a space"},
        {"empty message line", head() + "@ 1 2\n A\n \n", "empty line"},
        {"zero byte", head() + "@ 1 1\n A" + std::string(1, '\0') + "B\n", "zero byte"},
        {"bad escape", head() + "@ 1 1\n A\\tB\n", "bad escape"},
        {"escape at the end", head() + "@ 1 1\n AB\\\n", "bad escape"},
        {"message past 4096 bytes", head() + "@ 1 2\n " + big + "\n " + big + "\n", "longer than 4096"},
        {"end line miscounts", head() + "@ 1 1\n A\nend 1 2\n", "counts 2 entries"},
        {"text after the end", head() + "@ 1 1\n A\nend 1 1\n@ 2 1\n B\n", "after the end"},
    };
    for (const BadCase &c : cases) {
        ReplayFile f = replay_parse(c.text.data(), c.text.size());
        EXPECT_FALSE(f.ok()) << c.what;
        EXPECT_NE(std::string::npos, f.error.find(c.error)) << c.what << ": \"" << f.error << "\"";
    }
}

// The edges of the bounds are still recordings.
TEST(ReplayFileBadInput, MessagesAtTheLimitsAreAccepted) {
    // 4096 bytes on the wire: 2 lines of 2045 bytes, their CR LFs, CR LF.
    std::string full(2045, 'y');
    // The second entry sits on two other limits: 86400000 ms is exactly one day, and 499 lines is
    // one below the refused 500. Blank lines after the closing line are allowed, unlike a further
    // entry there.
    std::string text = head() + "@ 0 2\n " + full + "\n " + full + "\n" + "@ 86400000 499\n" + lines(499, "Z") +
                       "end 86400000 2\n\n\n";
    ReplayFile f = replay_parse(text.data(), text.size());
    ASSERT_TRUE(f.ok()) << f.error;
    EXPECT_FALSE(f.truncated);
    ASSERT_EQ(2u, f.entries.size());
    EXPECT_EQ(499u, f.entries[1].lines.size());
    // Unknown header keys are a later format's business.
    std::string later = head("weather sunny\n") + "end 0 0\n";
    // A closing line straight after the header makes a complete recording with no entries.
    EXPECT_TRUE(replay_parse(later.data(), later.size()).ok());
}

TEST_F(ReplayFileTest, TheWriterKeepsOutWhatTheReaderWouldRefuse) {
    ReplayWriter w;
    std::string error;
    ASSERT_TRUE(w.open(dir_.c_str(), header(), 1000000000, &error)) << error;
    EXPECT_FALSE(w.append(0, std::vector<std::string>{}));
    EXPECT_FALSE(w.append(0, std::vector<std::string>{"SAY", ""}));
    EXPECT_FALSE(w.append(0, std::vector<std::string>(500, "X")));
    // The limit counts the line's CR LF and the message's closing CR LF: 4093 + 2 + 2 = 4097 is
    // one byte too many, while 4092 in the next call gives exactly 4096.
    EXPECT_FALSE(w.append(0, std::vector<std::string>{std::string(4093, 'x')}));
    EXPECT_TRUE(w.append(0, std::vector<std::string>{std::string(4092, 'x')}));
    EXPECT_TRUE(w.append(900, std::vector<std::string>{"A"}));
    // A clock that steps back is held at the last time.
    const char *one[] = {"B"};
    EXPECT_TRUE(w.append(100, one, 1));
    // The four refused messages are not counted, and they do not stop the writer from taking later
    // ones.
    EXPECT_EQ(3, w.entries());
    ASSERT_TRUE(w.close());
    ReplayFile f = replay_read(w.path().c_str());
    ASSERT_TRUE(f.ok()) << f.error;
    ASSERT_EQ(3u, f.entries.size());
    // The entry appended at 100 ms was stored at 900, since the reader refuses a time that goes
    // backwards.
    EXPECT_EQ(900u, f.entries[2].ms);
}

TEST_F(ReplayFileTest, RecordingsStartedInTheSameSecondGetNamesOfTheirOwn) {
    std::string a = writeGame(1000000000), b = writeGame(1000000000);
    ReplayWriter open;
    std::string error;
    // This third writer stays open while the other two are finished, so its name must differ from
    // those of complete recordings too.
    ASSERT_TRUE(open.open(dir_.c_str(), header(), 1000000000, &error));
    EXPECT_NE(a, b);
    EXPECT_NE(a, open.path());
    EXPECT_NE(b, open.path());
    EXPECT_TRUE(replay_read(a.c_str()).ok());
    EXPECT_TRUE(replay_read(b.c_str()).ok());
    // A discarded recording leaves nothing.
    open.discard();
    EXPECT_EQ(2u, names().size());
}

TEST_F(ReplayFileTest, PruningKeepsTheNewestOfTheGamesOwnRecordings) {
    std::vector<std::string> made;
    for (int i = 0; i < 5; i++) {
        made.push_back(writeGame(1000000000 + 3600 * i));
        // The files are made within moments of each other, so their modification times are set by
        // hand, a minute apart, to make the order of age certain. The last one made is the newest.
        struct utimbuf t = {1000000000 + 60 * i, 1000000000 + 60 * i};
        ASSERT_EQ(0, utime(made.back().c_str(), &t));
    }
    std::string friends = dir_ + "/from-a-friend.twr";
    // The new name lacks the "replay-" prefix, so pruning must not count or delete this file.
    // Renaming keeps its modification time, which leaves it the oldest in the listing.
    ASSERT_EQ(0, std::rename(made[0].c_str(), friends.c_str()));
    // Four recordings of the game's own remain; keeping 2 deletes 2, and that number is returned.
    // With the renamed file, 3 are left.
    EXPECT_EQ(2, replay_prune(dir_.c_str(), 2));
    EXPECT_EQ(3u, names().size());
    EXPECT_EQ(0, access(friends.c_str(), F_OK));
    EXPECT_EQ(0, access(made[3].c_str(), F_OK));
    EXPECT_EQ(0, access(made[4].c_str(), F_OK));
    // The listing shows everything, newest first.
    std::vector<ReplaySummary> list = replay_list(dir_.c_str());
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(made[4], list[0].path);
    EXPECT_EQ(friends, list[2].path);
    EXPECT_EQ(0, replay_prune((dir_ + "/none").c_str(), 2));
    EXPECT_TRUE(replay_list((dir_ + "/none").c_str()).empty());
}

TEST_F(ReplayFileTest, ARecordingLeftByADeadWriterBecomesACutRecording) {
    // A process that has ended: its pid names nobody now.
    pid_t dead = fork();
    // _exit() ends the child without running the test program's exit handlers or flushing output
    // buffers copied from the parent.
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    // Until it is waited for, an ended child stays as a zombie and its pid still exists, so the
    // writer would not yet look dead.
    waitpid(dead, nullptr, 0);
    std::string text = head() + "@ 10 1\n HELLO\n@ 20 1\n HEL";
    // A file still being written carries its writer's pid before ".part". This one bears the pid
    // of the running test and must be left alone; the other bears that of the ended child.
    std::string mine = dir_ + "/replay-20010101-000000.twr." + std::to_string(getpid()) + ".part";
    std::string gone = dir_ + "/replay-20010101-000001.twr." + std::to_string(dead) + ".part";
    for (const std::string &p : {mine, gone}) {
        std::FILE *f = std::fopen(p.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    EXPECT_EQ(1, replay_recover(dir_.c_str()));
    std::string recovered = dir_ + "/replay-20010101-000001.twr";
    ASSERT_EQ(0, access(recovered.c_str(), F_OK));
    EXPECT_EQ(0, access(mine.c_str(), F_OK)) << "a running writer's file was taken";
    ReplayFile f = replay_read(recovered.c_str());
    ASSERT_TRUE(f.ok()) << f.error;
    EXPECT_TRUE(f.truncated);
    // The second entry stops inside its line, at "HEL", so only the one at 10 ms counts.
    EXPECT_EQ(1u, f.entries.size());
}

TEST_F(ReplayFileTest, AFileThatCannotBeReadSaysWhy) {
    ReplayFile f = replay_read((dir_ + "/missing.twr").c_str());
    EXPECT_NE(std::string::npos, f.error.find("cannot open")) << f.error;
    ReplaySummary s = replay_summary((dir_ + "/missing.twr").c_str());
    EXPECT_NE(std::string::npos, s.error.find("cannot open")) << s.error;
    ReplayWriter w;
    std::string error;
    // Nobody can create a folder under /proc, not even root, so opening fails whoever runs the
    // test.
    EXPECT_FALSE(w.open("/proc/no-such-folder", ReplayHeader(), 0, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace

namespace {

// Read from a file an entry at a time, a recording gives what the whole
// text in memory gives: the same entries, the same cut, the same reason
// (also for a line of 100,000 bytes, beyond the file reader's line buffer).
TEST_F(ReplayFileTest, ReadingAFileAnEntryAtATimeGivesWhatTheWholeTextGives) {
    std::string game = test_readFile(writeGame());
    std::vector<std::string> texts = {game, game.substr(0, game.size() / 2), game.substr(0, game.size() - 1),
                                      head() + "@ 1 1\n " + std::string(100000, 'x') + "\n",
                                      head() + "@ 1 1\n A\r\n@ 2 1\n B\r\nend 2 2\r\n",
                                      head() + "@ 5 1\n A\n@ 4 1\n B\n", std::string(100000, '\n')};
    // The first cut is at 0, so an empty file is compared as well.
    for (size_t cut = 0; cut < game.size(); cut += 97) texts.push_back(game.substr(0, cut));
    std::string path = dir_ + "/streamed.twr";
    for (const std::string &text : texts) {
        std::FILE *out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, out);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
        ReplayFile mem = replay_parse(text.data(), text.size()), file = replay_read(path.c_str());
        SCOPED_TRACE(text.substr(0, 60));
        EXPECT_EQ(mem.error, file.error);
        EXPECT_EQ(mem.truncated, file.truncated);
        ASSERT_EQ(mem.entries.size(), file.entries.size());
        for (size_t i = 0; i < mem.entries.size(); i++) {
            EXPECT_EQ(mem.entries[i].ms, file.entries[i].ms);
            EXPECT_EQ(mem.entries[i].lines, file.entries[i].lines);
        }
    }
}

} // namespace

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

// A disk that fills (here a file-size limit of 2,000 bytes): the append
// that fails says so, nothing more is written, and closing leaves what was
// written whole under the final name, listed and read as a cut recording.
TEST_F(ReplayFileTest, ARecordingThatCannotBeWrittenStopsAndStaysAsACutRecording) {
    std::string folder = dir_ + "/full";
    // The file-size limit holds for a whole process, and a lowered hard limit cannot be raised
    // again without privilege, so the writing is done in a child.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default this signal kills a process that writes past the limit. Ignored, it lets the
        // write fail with an error the writer can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{2000, 2000};
        setrlimit(RLIMIT_FSIZE, &limit);
        ReplayWriter w;
        std::string error;
        // A failed assertion in the child would not reach the parent's results, so each check has
        // an exit status of its own, 10 to 14, which the parent compares with 0.
        if (!w.open(folder.c_str(), header(), 1000000000, &error)) _exit(10);
        int appended = 0;
        while (appended < 1000 && w.append((uint32_t)appended, {"SAY", "x", std::string(100, 'y')})) appended++;
        // No entry at all would mean the limit struck too early to test anything, and 1000 that it
        // never struck, although they would need over 100,000 bytes.
        if (appended == 0 || appended == 1000) _exit(11);
        if (!w.failed() || w.failure().empty()) _exit(12);
        if (w.append(5000, {"SAY", "x", "y"})) _exit(13);  // nothing after the failure
        // Closing reports failure here even though it still gives the file its final name, which
        // the parent relies on when it lists the folder.
        if (w.close()) _exit(14);
        _exit(0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::vector<ReplaySummary> list = replay_list(folder.c_str());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].ok()) << list[0].error;
    EXPECT_TRUE(list[0].truncated);
    ReplayFile f = replay_read(list[0].path.c_str());
    EXPECT_TRUE(f.ok()) << f.error;
    EXPECT_TRUE(f.truncated);
    // An entry takes a little under 120 bytes, so 2000 bytes hold well over 5 even after the
    // header.
    EXPECT_GT(f.entries.size(), 5u);
}

} // namespace
