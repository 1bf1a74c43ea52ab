// The desync report's text and file: every differing field with both values,
// received names kept to one printable line, the size bounded, a new file
// for each report, the console's short form of a path.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text.h"
#include "client/desync_report.h"
#include "record/record.h"
#include "support/test_util.h"

namespace {

// Shared input for the formatting tests. The string members are set from literals, which outlive
// the call, so returning the struct by value leaves no dangling pointers. Members not set here,
// such as replayFile, stay null or zero from the braces, and a null replayFile is what gives "(not
// recording)".
DesyncFacts facts() {
    DesyncFacts f{};
    f.serverName = "Server";
    f.mapFile = "varlop1";
    f.mapName = "Varlop";
    f.mapMd5 = "0123456789abcdef0123456789abcdef";
    f.turn = 4;
    f.turnFromStart = 1;
    f.player = 2;
    f.ball = 1;
    f.playerName = "Bob";
    // Seconds count from zero at 50 frames each: second 3 covers frames 3 * 50 = 150 to 199, the
    // range the first test looks for.
    f.second = 3;
    f.when = 0;
    return f;
}

TEST(DesyncReport, NamesEveryDifferingFieldWithBothValuesFloatsAsDecimalAndBits) {
    // Both records start all zero, so the five assignments to b are the only differences. a stands
    // for the replayed side and b for the received one.
    TurnRecord a{}, b{};
    b.balls[5][3].x = 12.5f;
    b.balls[0][0].health = 77;
    b.weapons[4].fuse = 9;
    b.hookPos[1] = -0.0f;  // equal to 0.0 as a number, not as bits
    b.omega = std::nanf("");
    static char text[DESYNC_REPORT_MAX];
    EXPECT_EQ(5, desync_format(facts(), a, b, nullptr, text));
    std::string t = text;
    for (const char *want : {"turn:    4 (player 2 Bob, ball 1)", "second:  3 of the turn", "frames:  150-199",
                             "replay:  (not recording)", "differs: 5 of 172 fields", "map:     varlop1 \"Varlop\" (MD5 0123"})
        EXPECT_NE(std::string::npos, t.find(want)) << want << "\n" << t;
    struct Row {
        const char *field, *replayed, *received;
    } rows[] = {
        {"ball[5][3].x", "0 (0x00000000)", "12.5 (0x41480000)"},
        {"ball[0][0].health", "0", "77"},
        {"weap[4].fuse", "0", "9"},
        {"hookPos[1]", "0 (0x00000000)", "-0 (0x80000000)"},
        {"omega", "0 (0x00000000)", "nan (0x7fc00000)"},
    };
    for (const Row &r : rows) {
        // The two spaces before and the one after pin the search to a whole name in the table, so
        // a field whose name merely contains or extends this one does not match.
        size_t at = t.find(std::string("  ") + r.field + " ");
        ASSERT_NE(std::string::npos, at) << r.field << "\n" << t;
        std::string line = t.substr(at, t.find('\n', at) - at);
        EXPECT_NE(std::string::npos, line.find(r.replayed)) << line;
        // The search for the received value begins one past the start of the replayed one, so a
        // match standing before it does not count.
        EXPECT_NE(std::string::npos, line.find(r.received, line.find(r.replayed) + 1)) << line;
    }
}

TEST(DesyncReport, ReceivedTextStaysOnItsLineAndTheSizeIsBounded) {
    DesyncFacts f = facts();
    std::string longName(300, 'n');
    f.serverName = "evil\nserver: forged\r";
    f.playerName = longName.c_str();
    // Zero selects the wording for a turn number counted from joining; facts() sets 1.
    f.turnFromStart = 0;
    std::string longPath = "/" + std::string(5000, 'p');
    f.replayFile = longPath.c_str();
    char keys[50][8];
    // A tab and an escape character in the key text must each come out as one question mark,
    // giving "U?D?". There is one entry for each of the second's 50 frames.
    for (auto &k : keys) misc_copy(k, "U\tD\x1b");
    // Every field differs.
    TurnRecord a, b;
    // 0x11 and 0xee are bitwise complements, so each byte differs and a field of whatever width
    // counts as different, giving the full 172.
    std::memset(&a, 0x11, sizeof a);
    std::memset(&b, 0xee, sizeof b);
    static char text[DESYNC_REPORT_MAX];
    EXPECT_EQ(172, desync_format(f, a, b, keys, text));
    std::string t = text;
    // Strictly less, because the terminating zero needs a place too. The 300-character name and
    // the 5001-character path must be shortened for the whole table to fit.
    EXPECT_LT(t.size(), sizeof text);
    EXPECT_NE(std::string::npos, t.find("server:  evil?server: forged?\n"));
    EXPECT_EQ(std::string::npos, t.find("\nserver: forged"));
    EXPECT_NE(std::string::npos, t.find(" U?D? "));
    EXPECT_NE(std::string::npos, t.find("counted from joining a game in progress"));
    // The last field of the table still made it in.
    EXPECT_NE(std::string::npos, t.find("  walls2go "));
}

TEST(DesyncReport, EachReportIsANewFileInItsFolderMadeOnDemand) {
    char tmpl[] = "/tmp/tarnwick-desync-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    // Neither "a" nor "replays" exists yet, so the first write has to create two levels.
    std::string folder = std::string(tmpl) + "/a/replays";
    desync_setFolder(folder.c_str());
    EXPECT_EQ(folder, desync_folder().text);
    PathText first, second;
    std::time_t when = 1798848000;  // any fixed moment
    ASSERT_EQ(0, desync_write("one", when, &first));
    // The same moment as the first report makes the names collide; the second must get the "-2"
    // suffix instead of overwriting the first.
    ASSERT_EQ(0, desync_write("two", when, &second));
    EXPECT_NE(std::string(first.text), std::string(second.text));
    EXPECT_EQ(0u, std::string(first.text).rfind(folder + "/desync-", 0)) << first.text;
    EXPECT_EQ(".txt", std::string(first.text).substr(std::strlen(first.text) - 4));
    EXPECT_EQ("-2.txt", std::string(second.text).substr(std::strlen(second.text) - 6));
    EXPECT_EQ("one", test_readFile(first.text));
    EXPECT_EQ("two", test_readFile(second.text));
    std::remove(first.text);
    std::remove(second.text);
    // rmdir removes only empty directories, so the files go first, then the folders from the
    // innermost outwards.
    rmdir(folder.c_str());
    rmdir((std::string(tmpl) + "/a").c_str());

    // A folder that cannot be made: no report, and no crash.
    desync_setFolder("/proc/no/such/place");
    PathText none;
    EXPECT_EQ(1, desync_write("x", when, &none));
    EXPECT_STREQ("", none.text);
    // The folder setting lasts beyond this test, so it is cleared for those that follow in the
    // same process.
    desync_setFolder("");
    rmdir(tmpl);
}

// Beside the replays: in the per-user data folder, or the working
// directory's replays/ in a data directory; nowhere (no report) while the
// program has not chosen its folders, as in tests and tools.
TEST(DesyncReport, ReportsGoBesideTheReplaysOrNowhereBeforeTheFoldersAreChosen) {
    paths_reset();
    EXPECT_STREQ("", desync_folder().text);
    PathText none;
    EXPECT_EQ(1, desync_write("x", 0, &none));

    char tmpl[] = "/tmp/tarnwick-desync-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string root = tmpl, data = root + "/data", home = root + "/home";
    ASSERT_EQ(0, std::system(("mkdir -p " + data + "/maps " + data + "/graphics/ui " + home + " && touch " + data +
                              "/graphics/ui/mainmenu.png")
                                 .c_str()));
    PathsFacts f{};
    f.workingDir = data.c_str();
    EXPECT_EQ(PATHS_WORKING_DIR, paths_init(f));
    EXPECT_EQ(data + "/replays", desync_folder().text);
    // root holds only data and home, without maps or graphics of its own, so it does not pass as a
    // data directory and the choice falls to installedData. Reports then go under home, not beside
    // the installed files.
    f.workingDir = root.c_str();
    f.installedData = data.c_str();
    f.home = home.c_str();
    EXPECT_EQ(PATHS_INSTALLED, paths_init(f));
    EXPECT_EQ(home + "/.local/share/tarnwick/replays", desync_folder().text);
    paths_reset();
    ASSERT_EQ(0, std::system(("rm -rf " + root).c_str()));
}

TEST(DesyncReport, ConsoleShowsThePathShortKeepingTheFileName) {
    const char *home = std::getenv("HOME");
    // getenv gives null when HOME is unset, and a std::string must not be built from null.
    std::string h = home ? home : "";
    struct Case {
        std::string path;
        int room;
        std::string shown;
    } cases[] = {
        {"/tmp/r/desync-1.txt", 63, "/tmp/r/desync-1.txt"},
        {"/" + std::string(100, 'x') + "/desync-1.txt", 30, "..." + std::string(14, 'x') + "/desync-1.txt"},
    };
    for (const Case &c : cases) {
        char out[81];
        desync_shortPath(c.path.c_str(), c.room, out);
        EXPECT_EQ(c.shown, out);
        EXPECT_LE((int)std::strlen(out), c.room);
    }
    // Skips an unset or empty HOME and the root directory "/", where the expected "~/" form would
    // not apply.
    if (h.size() > 1) {
        char out[81];
        desync_shortPath((h + "/.local/share/tarnwick/replays/desync-1.txt").c_str(), 63, out);
        EXPECT_STREQ("~/.local/share/tarnwick/replays/desync-1.txt", out);
    }
}

}  // namespace

#include <sys/stat.h>

#include "client/client.h"
#include "game/game.h"
#include "record/program_world.h"

namespace {

// Counts the entries whose names start with "desync-", which also passes over "." and "..". A
// folder that cannot be opened counts as 0. With modes given, the permission bits of each report
// are appended as octal text, such as "600"; the vector is not cleared first.
int reportsIn(const std::string &folder, std::vector<std::string> *modes = nullptr) {
    int n = 0;
    DIR *d = opendir(folder.c_str());
    if (!d) return 0;
    while (dirent *e = readdir(d)) {
        if (std::strncmp(e->d_name, "desync-", 7) != 0) continue;
        n++;
        struct stat st;
        if (modes && stat((folder + "/" + e->d_name).c_str(), &st) == 0) {
            char m[8];
            std::snprintf(m, sizeof m, "%o", (unsigned)(st.st_mode & 0777));
            modes->push_back(m);
        }
    }
    closedir(d);
    return n;
}

// A hostile server sending a wrong snapshot every turn: a game leaves at
// most DESYNC_PER_GAME reports, the folder keeps the DESYNC_KEEP newest,
// and each is the player's alone whatever the umask.
TEST(DesyncReport, ReportsAreCappedPerGameAndInTotalAndOwnerOnly) {
    char tmpl[] = "/tmp/tarnwick-desync-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string folder = tmpl;
    desync_setFolder(folder.c_str());
    // With a umask of 0 nothing is masked off, so mode 600 can only come from the way the report
    // is created. The old mask is put back at the end because it belongs to the whole process.
    mode_t was = umask(0);
    std::memset(&world.ess[0], 0xff, sizeof world.ess[0]);
    // Three games of 20 turns: 5 reports each.
    for (int game = 0; game < 3; game++) {
        // A new start serial marks a new game and renews its allowance. The third game starts at
        // 200 and plays turns 201 to 220.
        client_gameStartSerial = game * 100;
        for (int turn = 1; turn <= 20; turn++) {
            client_turnSerial = game * 100 + turn;
            // The check still returns a positive result after the game's allowance is used up;
            // only the writing of files stops.
            EXPECT_GT(client_checkReplay(0), 0);
        }
        // The totals grow 5, 10, 15 with nothing removed, which holds only while DESYNC_KEEP is at
        // least three times DESYNC_PER_GAME.
        EXPECT_EQ(reportsIn(folder), DESYNC_PER_GAME * (game + 1));
    }
    std::vector<std::string> modes;
    reportsIn(folder, &modes);
    for (const std::string &m : modes) EXPECT_EQ(m, "600");
    // In total: the newest DESYNC_KEEP stay.
    PathText path;
    // Direct writes are not held to the per-game limit. Each is one second later than the last, so
    // age is unambiguous, and path ends up naming the newest report, which must survive the
    // pruning.
    for (int i = 0; i < DESYNC_KEEP + 5; i++) ASSERT_EQ(0, desync_write("x", 1798848000 + i, &path));
    EXPECT_EQ(reportsIn(folder), DESYNC_KEEP);
    EXPECT_EQ("x", test_readFile(path.text));
    umask(was);
    desync_setFolder("");
    std::string clean = "rm -rf '" + folder + "'";
    EXPECT_EQ(std::system(clean.c_str()), 0);
}

} // namespace
