// Map loader: header and count checks with their messages, the fingerprint
// (the same for LF and CR LF files), the derived fields and their defaults,
// and the maps that ship with the game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/md5.h"
#include "console/console.h"
#include "game/game.h"
#include "game/misc.h"
#include "map/map.h"
#include "support/test_util.h"
#include "record/program_world.h"

namespace {

// The tests' own reference for a fingerprint: 32 hex digits, plus one byte for the terminator.
std::string md5Hex(const std::string &bytes) {
    char hex[33];
    md5_hex(bytes.data(), bytes.size(), hex);
    return hex;
}

// Console lines printed since `mark`.
std::vector<std::string> linesSince(int mark) {
    // The console is a ring of CONSOLE_LINES lines, so the index wraps. mark is the
    // console_currentLine() value taken before the printing; if nothing was printed the two are
    // equal and the list is empty. The lock is held for the whole walk so that the lines stay put
    // while they are copied.
    std::vector<std::string> out;
    console_lock();
    for (int i = mark; i != console_currentLine(); i = (i + 1) % CONSOLE_LINES) out.push_back(console_line(i));
    console_unlock();
    return out;
}

// Runs each test in a fresh directory with a maps/ folder.
class MapFiles : public ::testing::Test {
  protected:
    std::string oldDir, dir;
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        oldDir = buf;
        // The loader looks for maps/<name>.twm relative to the current directory, so the test has
        // to move into its own folder instead of passing a path.
        char tmpl[] = "/tmp/tw_map_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        ASSERT_EQ(system("mkdir -p maps"), 0);
    }
    void TearDown() override {
        // The folder is left before it is deleted, and a failed chdir stops here, before rm runs.
        ASSERT_EQ(chdir(oldDir.c_str()), 0);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // Binary mode keeps carriage returns and 0xFF bytes exactly as given. A second write under the
    // same name replaces the file, which the case loops rely on.
    void write(const std::string &name, const std::string &bytes) {
        std::ofstream out("maps/" + name + ".twm", std::ios::binary);
        out << bytes;
    }
};

// A count, then that many elements of five integers: the kind and two points. Here a wall (kind 0)
// runs from -100,0 to 100,0, and two spawn points (kind 1) lie at 0,12 and 30,12.
const std::string kBody = "3\n0 -100 0 100 0\n1 0 12 0 0\n1 30 12 0 0\n";

// A count and `present` elements in the shortest spelling (ten bytes each).
std::string elements(int count, int present) {
    // The announced count and the number of elements written are separate, so that a test can
    // announce more than it delivers.
    std::string s = std::to_string(count) + "\n";
    for (int i = 0; i < present; i++) s += "0 0 0 0 0\n";
    return s;
}

// For a case that loads, message stays null and is not looked at.
struct LoadCase {
    const char *what;
    std::string bytes;
    bool loads;
    const char *message;  // last line before the failure mark
};

TEST_F(MapFiles, HeaderCountAndSizeChecksGiveTheirMessages) {
    const std::string l80(80, 'a'), l81(81, 'a');
    // Padding with blanks up to 65536 bytes reaches the size limit without changing the map, since
    // what follows the last announced element is ignored.
    std::string big = "n\nd\n" + kBody;
    std::string exact = big + std::string(65536 - big.size(), ' ');
    // Sizes for the large cases: "n\nd\n" is 4 bytes, "6552\n" 5 and the elements 65520, together
    // 65529; one more element would make 65539 and pass the limit of 65536. The case with count
    // 10000 comes to 4 + 6 + 65510 = 65520 bytes, so it fails for missing elements and not for its
    // size. Bytes after 0xFF do not count towards the size, as the case with 70000 of them shows.
    const LoadCase cases[] = {
        {"first line of 80 characters", l80 + "\nd\n" + kBody, true, nullptr},
        {"first line of 81 characters", l81 + "\nd\n" + kBody, false, "  map: bad format."},
        {"second line of 80 characters", "n\n" + l80 + "\n" + kBody, true, nullptr},
        {"second line of 81 characters", "n\n" + l81 + "\n" + kBody, false, "  map: bad format."},
        {"no line feed at all", "name only", false, "  map: bad format."},
        {"only one line feed", "name\ndescription", false, "  map: bad format."},
        {"empty file", "", false, "  map: bad format."},
        {"last element without line feed", "n\nd\n2\n0 0 0 10 0\n1 5 12 0 0", true, nullptr},
        // 64 KiB hold at most 6552 elements, so a count up to 10000 passes the
        // count check but such a file always runs short of elements.
        {"largest map that fits", "n\nd\n" + elements(6552, 6552), true, nullptr},
        {"count 10000, elements up to the size limit", "n\nd\n" + elements(10000, 6551), false,
         "  map: bad format."},
        {"count 10001", "n\nd\n" + elements(10001, 6551), false, "  map: bad format."},
        {"count 0", "n\nd\n0\n", false, "  map: bad format."},
        {"negative count", "n\nd\n-3\n", false, "  map: bad format."},
        {"count is not a number", "n\nd\nlots\n", false, "  map: bad format."},
        {"no count", "n\nd\n", false, "  map: bad format."},
        {"fewer integers than announced", "n\nd\n3\n0 0 0 10 0\n1 5 12 0\n", false, "  map: bad format."},
        {"a letter inside an element", "n\nd\n1\n0 0 x 10 0\n", false, "  map: bad format."},
        {"0xFF cuts the elements short", "n\nd\n2\n0 0 0 10 0\n\xff" "1 5 12 0 0\n", false, "  map: bad format."},
        {"0xFF after the elements", "n\nd\n" + kBody + "\xff" + std::string(70000, 'x'), true, nullptr},
        {"0xFF inside the header", "n\xff\nd\n" + kBody, false, "  map: bad format."},
        {"content of exactly 65536 bytes", exact, true, nullptr},
        {"content of 65537 bytes", exact + " ", false, "  map: failed to load case.twm. File too big."},
        {"extra numbers after the elements", "n\nd\n1\n0 0 0 10 0 7 7 7\n", true, nullptr},
        // No wall nobody meant: a number beyond 32 bits is not cut to fit.
        {"a coordinate beyond 32 bits", "n\nd\n1\n0 0 0 99999999999 0\n", false, "  map: bad format."},
        {"a coordinate of -2^31", "n\nd\n1\n0 -2147483648 0 10 0\n", true, nullptr},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.what);
        write("case", c.bytes);
        // Taken before the load, so that linesSince returns just what this call prints.
        int mark = console_currentLine();
        Map *map = map_load("case", 0);
        std::vector<std::string> lines = linesSince(mark);
        // front() and back() need a line to look at. A load prints at least its opening line and
        // the closing mark; a refusal prints exactly one reason between them.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front(), "  Loading map: case...");
        if (c.loads) {
            ASSERT_NE(map, nullptr);
            EXPECT_EQ(map->loaded, 1);
            EXPECT_EQ(lines.back(), "  ^2DONE");
        } else {
            EXPECT_EQ(map, nullptr);
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_EQ(lines[1], c.message);
            EXPECT_EQ(lines[2], "  ^1FAILED!!!");
        }
        // Also reached with null after a refusal; map_unload accepts that.
        map_unload(map);
    }
}

// Parsing from memory is the loader without the file: the same record for
// the same bytes, the same refusals, and nothing printed.
TEST_F(MapFiles, ParsingFromMemoryGivesWhatLoadingGives) {
    // Covers plain LF, CR LF, content cut short by 0xFF, a count of 0 and no bytes at all. The
    // literal is split after \xff because a hex escape takes in every hex digit that follows, so
    // the 1 would become part of it.
    const std::string cases[] = {
        "n\nd\n" + kBody,
        "name\r\ndescription\r\n3\r\n0 -5 0 5 0\r\n1 7 8 0 0\r\n6 1 2 3 4\r\n",
        "n\nd\n2\n0 0 0 10 0\n\xff" "1 5 12 0 0\n",
        "n\nd\n0\n",
        "",
    };
    for (const std::string &bytes : cases) {
        SCOPED_TRACE(bytes);
        write("mem", bytes);
        Map *loaded = map_load("mem", 1);
        // Taken after the quiet load, so the check below is about map_parse alone.
        int mark = console_currentLine();
        Map parsed;
        int err = map_parse(bytes.data(), bytes.size(), &parsed);
        EXPECT_EQ(console_currentLine(), mark);
        // When the loader refuses the bytes, map_parse must refuse them too and leave elements
        // null, so there is nothing to release before moving on.
        if (!loaded) {
            EXPECT_NE(err, MAP_OK);
            EXPECT_EQ(parsed.elements, nullptr);
            continue;
        }
        ASSERT_EQ(err, MAP_OK);
        EXPECT_STREQ(parsed.name, loaded->name);
        EXPECT_STREQ(parsed.description, loaded->description);
        EXPECT_STREQ(parsed.fingerprint, loaded->fingerprint);
        // The counts are compared with ASSERT because the memcmp below reads that many elements
        // from both arrays; with unequal counts it could run past the shorter one.
        ASSERT_EQ(parsed.elementCount, loaded->elementCount);
        EXPECT_EQ(std::memcmp(parsed.elements, loaded->elements, sizeof(MapElement) * parsed.elementCount), 0);
        ASSERT_EQ(parsed.spawnCount, loaded->spawnCount);
        EXPECT_EQ(std::memcmp(parsed.spawns, loaded->spawns, sizeof(SpawnPoint) * parsed.spawnCount), 0);
        EXPECT_EQ(parsed.targetCount, loaded->targetCount);
        EXPECT_EQ(std::memcmp(parsed.gameTypes, loaded->gameTypes, sizeof parsed.gameTypes), 0);
        EXPECT_EQ(parsed.loaded, 1);
        // map_release empties a record that the caller owns, here one on the stack, and leaves
        // elements null; map_unload takes the pointer that map_load returned.
        map_release(&parsed);
        EXPECT_EQ(parsed.elements, nullptr);
        map_unload(loaded);
    }
    Map m;
    EXPECT_EQ(map_parse(nullptr, 10, &m), MAP_BAD_FORMAT);
    EXPECT_EQ(map_parse("n\nd\n", 5, nullptr), MAP_BAD_FORMAT);
    // Blanks alone would be a bad format too, so the answer MAP_TOO_BIG shows that the size is
    // checked first.
    std::string big(70000, ' ');
    EXPECT_EQ(map_parse(big.data(), big.size(), &m), MAP_TOO_BIG);
}

TEST_F(MapFiles, FailuresArePrintedOnlyWhenNotQuiet) {
    // The quiet loads print nothing, so this mark is still right for the loud load at the end of
    // the test.
    int mark = console_currentLine();
    EXPECT_EQ(map_load("nosuch", 1), nullptr);
    write("bad", "n\nd\n0\n");
    EXPECT_EQ(map_load("bad", 1), nullptr);
    write("good", "n\nd\n" + kBody);
    Map *good = map_load("good", 1);
    EXPECT_NE(good, nullptr);
    map_unload(good);
    EXPECT_TRUE(linesSince(mark).empty());

    EXPECT_EQ(map_load("nosuch", 0), nullptr);
    std::vector<std::string> lines = linesSince(mark);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "  map: couldn't read maps/nosuch.twm: No such file or directory.");
    EXPECT_EQ(lines[2], "  ^1FAILED!!!");
}

TEST_F(MapFiles, NamesThatLeaveTheMapsFolderAreRefused) {
    // The file outside maps/ is a valid map: if the name were let through, maps/../secret/x.twm
    // would load and the test would notice. The doubled backslashes leave \n for the shell's
    // printf to turn into line feeds.
    ASSERT_EQ(system("mkdir -p secret && printf 'n\\nd\\n1\\n0 0 0 1 0\\n' > secret/x.twm"), 0);
    for (const char *name : {"../secret/x", "/tmp/x", "a\\b", ""}) {
        SCOPED_TRACE(name);
        int mark = console_currentLine();
        EXPECT_EQ(map_load(name, 0), nullptr);
        std::vector<std::string> lines = linesSince(mark);
        ASSERT_EQ(lines.size(), 3u);
        // The reason is the name, not a failed read, so the refusal does not depend on whether
        // such a file exists.
        EXPECT_EQ(lines[1], "  map: bad map name.");
    }
    EXPECT_EQ(map_load(std::string(200, 'a').c_str(), 0), nullptr);
}

TEST_F(MapFiles, FingerprintIsTheSameForLfAndCrLfFiles) {
    std::string lf = "Name\nDescription\n" + kBody;
    std::string crlf;
    // Puts a carriage return before each line feed, giving the same text with CR LF line ends.
    for (char ch : lf) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    write("lf", lf);
    write("crlf", crlf);
    Map *a = map_load("lf", 1);
    Map *b = map_load("crlf", 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The fingerprint is the MD5 of the LF form, so for the CR LF file it differs from the MD5 of
    // the bytes on disk.
    EXPECT_STREQ(a->fingerprint, md5Hex(lf).c_str());
    EXPECT_STREQ(a->fingerprint, b->fingerprint);
    EXPECT_STREQ(b->name, "Name");
    EXPECT_STREQ(b->description, "Description");
    EXPECT_EQ(b->elementCount, 3);
    map_unload(a);
    map_unload(b);

    // A carriage return that is not part of a line end stays in the content.
    write("cr", "Na\rme\nD\n" + kBody);
    Map *c = map_load("cr", 1);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "Na\rme");
    EXPECT_STREQ(c->fingerprint, md5Hex("Na\rme\nD\n" + kBody).c_str());
    map_unload(c);

    // Only the bytes before 0xFF are the content.
    write("ff", lf + "\xff" "trailing");
    Map *d = map_load("ff", 1);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->fingerprint, md5Hex(lf).c_str());
    map_unload(d);
}

TEST_F(MapFiles, DerivedFieldsFollowTheElements) {
    // In each element line the first number is the kind. The spawn points carry spare numbers (99
    // 99), kinds 2 and 3 come twice, and kind 9 is unknown, so that each rule below has something
    // to act on.
    write("all",
          "All kinds\nd\n11\n"
          "0 -50 0 50 0\n"
          "1 -20 12 99 99\n"
          "6 0 100 0 200\n"
          "1 20 12 0 0\n"
          "2 1 1 1 0\n"
          "3 -10 20 10 40\n"
          "4 -500 7 500 700\n"
          "5 0 0 1 1\n"
          "9 1 2 3 4\n"
          "3 -11 21 11 41\n"
          "2 257 256 512 0\n");
    Map *m = map_load("all", 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->elementCount, 11);
    EXPECT_EQ(m->elements[8].kind, 9);  // unknown kinds stay in the list
    EXPECT_EQ(m->elements[8].y2, 4);
    // Spawn points keep the order of the file and use only the first point of their element; 99 99
    // is ignored.
    ASSERT_EQ(m->spawnCount, 2);
    EXPECT_EQ(m->spawns[0].x, -20);
    EXPECT_EQ(m->spawns[0].y, 12);
    EXPECT_EQ(m->spawns[1].x, 20);
    EXPECT_EQ(m->targetCount, 1);
    // Last kind 3 and kind 2 win; flags keep the low eight bits.
    EXPECT_EQ(m->areaLeft, -11);
    EXPECT_EQ(m->areaBottom, 21);
    EXPECT_EQ(m->areaRight, 11);
    EXPECT_EQ(m->areaTop, 41);
    // The view takes three numbers from the kind 4 element, x1, x2 and y2; its y1, here 7, does
    // not show up in these fields.
    EXPECT_EQ(m->viewLeft, -500);
    EXPECT_EQ(m->viewRight, 500);
    EXPECT_EQ(m->viewTop, 700);
    // The last kind 2 element reads 257 256 512 0. The low eight bits of 257 are 1, those of 256
    // and 512 are 0, so type 1 is on and types 2 and 3 are off. Type 0 has no number of its own
    // and is on here because the fourth number, which stands for type 4, is 0.
    EXPECT_NE(m->gameTypes[0], 0);
    EXPECT_NE(m->gameTypes[1], 0);
    EXPECT_EQ(m->gameTypes[2], 0);
    EXPECT_EQ(m->gameTypes[3], 0);
    EXPECT_EQ(m->gameTypes[4], 0);
    map_unload(m);

    // A fourth number other than 0 turns on type 4 and shuts out the rest: types 0 to 3 are off
    // although the first three numbers are all 1.
    write("race", "r\nd\n2\n0 0 0 1 0\n2 1 1 1 5\n");
    m = map_load("race", 1);
    ASSERT_NE(m, nullptr);
    for (int t = 0; t < 4; t++) EXPECT_EQ(m->gameTypes[t], 0) << t;
    EXPECT_NE(m->gameTypes[4], 0);
    map_unload(m);
}

TEST_F(MapFiles, MissingKindsGetDefinedDefaults) {
    // No spawns, no game types, no area, no view: the walls' extent is used.
    write("bare", "b\nd\n3\n0 -300 50 200 50\n6 100 400 100 120\n0 -40 -20 -40 60\n");
    Map *m = map_load("bare", 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->spawnCount, 0);
    // Even without spawn points the pointer is set, so the count and not the pointer tells whether
    // there are any.
    EXPECT_NE(m->spawns, nullptr);
    EXPECT_EQ(m->gameTypes[0], 1);
    for (int t = 1; t < 5; t++) EXPECT_EQ(m->gameTypes[t], 0) << t;
    // Both wall kinds, 0 and 6, and both ends of each wall count. x runs from -300 to 200; the
    // lowest y is -20 from the last wall, the highest 400 from the first point of the kind 6
    // element.
    EXPECT_EQ(m->areaLeft, -300);
    EXPECT_EQ(m->areaRight, 200);
    EXPECT_EQ(m->areaBottom, -20);
    EXPECT_EQ(m->areaTop, 400);
    EXPECT_EQ(m->viewLeft, -300);
    EXPECT_EQ(m->viewRight, 200);
    EXPECT_EQ(m->viewTop, 400);
    map_unload(m);

    // No walls at all: one screen around the origin, above the water.
    write("empty", "e\nd\n1\n1 0 12 0 0\n");
    m = map_load("empty", 1);
    ASSERT_NE(m, nullptr);
    // The default is 800 by 600: x from -400 to 400 and y from 0 to 600. The lone spawn point has
    // no influence on it.
    EXPECT_EQ(m->viewLeft, -400);
    EXPECT_EQ(m->viewRight, 400);
    EXPECT_EQ(m->viewTop, 600);
    EXPECT_EQ(m->areaBottom, 0);
    EXPECT_EQ(m->areaTop, 600);
    map_unload(m);

    // A view given without an area still keeps its own values.
    write("viewonly", "v\nd\n2\n0 -10 5 10 5\n4 -900 0 900 650\n");
    m = map_load("viewonly", 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->viewLeft, -900);
    EXPECT_EQ(m->viewTop, 650);
    // The area comes from the wall, -10 to 10 at height 5, and not from the view, so each of the
    // two gets its default separately.
    EXPECT_EQ(m->areaLeft, -10);
    EXPECT_EQ(m->areaTop, 5);
    map_unload(m);
    map_unload(nullptr);
}

// gametype is the index in gameTypes that the map has to allow.
struct Bundled {
    const char *name;
    int gametype;
};

TEST(BundledMaps, LoadWithEnoughSpawnsTheirGameTypeAndFileFingerprint) {
    const Bundled maps[] = {{"varlop1", 0}, {"fly1", 1}, {"wxw1", 2}, {"proper1", 3}, {"rr1", 4}};
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    ASSERT_EQ(chdir(TARNWICK_DATA_DIR), 0);
    for (const Bundled &b : maps) {
        SCOPED_TRACE(b.name);
        Map *m = map_load(b.name, 1);
        ASSERT_NE(m, nullptr);
        // Enough for six teams of four balls, the number that the drop test further down places.
        EXPECT_GE(m->spawnCount, 24);
        EXPECT_NE(m->gameTypes[b.gametype], 0);
        // The map for type 4 allows nothing else, while the others must allow type 0 besides their
        // own.
        if (b.gametype == 4) {
            for (int t = 0; t < 4; t++) EXPECT_EQ(m->gameTypes[t], 0);
        } else {
            EXPECT_NE(m->gameTypes[0], 0);
        }
        if (b.gametype == 2) {
            EXPECT_GE(m->targetCount, 4);
        }
        // Compares with the MD5 of the file as it lies on disk, so the maps in the data folder
        // must have plain LF line ends and no 0xFF byte; a copy converted to CR LF would fail
        // here.
        EXPECT_EQ(m->fingerprint, md5Hex(test_readFile(std::string("maps/") + b.name + ".twm")));
        EXPECT_GE(m->viewRight - m->viewLeft, 800);
        EXPECT_GE(m->viewTop, 600);
        EXPECT_LT(m->areaLeft, m->areaRight);
        EXPECT_LT(m->areaBottom, m->areaTop);
        // Every ball starts just above a floor: a horizontal wall 10 to 20 below it.
        for (int s = 0; s < m->spawnCount; s++) {
            // A floor must be level, reach more than 10 past the spawn point on both sides, and
            // lie more than 10 and at most 20 below it. A spawn at y 12 over a floor at y 0
            // passes; at y 10 it would not.
            bool floor = false;
            for (int i = 0; i < m->elementCount; i++) {
                const MapElement &e = m->elements[i];
                if ((e.kind == MAP_WALL || e.kind == MAP_TARGET) && e.y1 == e.y2 &&
                    std::min(e.x1, e.x2) + 10 < m->spawns[s].x && m->spawns[s].x < std::max(e.x1, e.x2) - 10 &&
                    m->spawns[s].y - e.y1 > 10 && m->spawns[s].y - e.y1 <= 20)
                    floor = true;
            }
            EXPECT_TRUE(floor) << "spawn " << s;
        }
        if (b.gametype == 4) {
            // The finish lies far from where the balls start.
            float cx = (m->areaLeft + m->areaRight) / 2.0f;
            // The difference is signed: the middle of the area must lie more than 1500 to the
            // right of each spawn point, so a course running left would fail.
            for (int s = 0; s < m->spawnCount; s++) EXPECT_GT(cx - m->spawns[s].x, 1500);
        }
        map_unload(m);
    }
    ASSERT_EQ(chdir(buf), 0);
}

// From every spawn point a rope shot upwards somewhere between straight up
// and 60 degrees to either side catches a wall within the longest rope (500).
TEST(BundledMaps, EverySpawnHasAWallToHookTheRopeOn) {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    ASSERT_EQ(chdir(TARNWICK_DATA_DIR), 0);
    for (const char *name : {"varlop1", "fly1", "wxw1", "proper1", "rr1"}) {
        SCOPED_TRACE(name);
        Map *m = map_load(name, 1);
        ASSERT_NE(m, nullptr);
        for (int s = 0; s < m->spawnCount; s++) {
            // A ball comes to rest about 2 below its spawn point, as the drop test checks, so the
            // rope starts from there.
            float bx = (float)m->spawns[s].x, by = (float)m->spawns[s].y - 2;  // resting on the floor
            int catches = 0;
            // 90 is straight up, so this covers 60 degrees to each side in steps of 6, which makes
            // 21 directions.
            for (int angle = 30; angle <= 150; angle += 6) {
                float ex = bx + std::cos(misc_deg2rad((float)angle)) * 500;
                float ey = by + std::sin(misc_deg2rad((float)angle)) * 500;
                for (int i = 0; i < m->elementCount; i++) {
                    const MapElement &e = m->elements[i];
                    float ox, oy;
                    if ((e.kind == MAP_WALL || e.kind == MAP_TARGET) &&
                        misc_segmentsIntersect(bx, by, ex, ey, (float)e.x1, (float)e.y1, (float)e.x2, (float)e.y2,
                                               &ox, &oy) &&
                        oy > by + 30) {
                        // A hit counts only when it is more than 30 above the ball, which rules
                        // out the floor it rests on. The break makes each direction count once,
                        // however many walls the rope crosses.
                        catches++;
                        break;
                    }
                }
            }
            // At least 4 of the 21 directions have to catch, so that a single lucky angle is not
            // enough.
            EXPECT_GT(catches, 3) << "spawn " << s << " at " << bx << "," << by;
        }
        map_unload(m);
    }
    ASSERT_EQ(chdir(buf), 0);
}

// Six teams of four on the 24 spawn points, four seconds of falling: every
// ball must settle on its floor (not slide into the water or sink through).
TEST(BundledMaps, BallsDroppedOnEverySpawnComeToRest) {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    ASSERT_EQ(chdir(TARNWICK_DATA_DIR), 0);
    for (const char *name : {"varlop1", "fly1", "wxw1", "proper1", "rr1"}) {
        SCOPED_TRACE(name);
        Map *m = map_load(name, 1);
        ASSERT_NE(m, nullptr);
        // The loops below read spawn points up to p * 4 + b = 5 * 4 + 3 = 23, so fewer than 24
        // would be read past the end.
        ASSERT_GE(m->spawnCount, 24);
        // world is shared by the whole program; starting from an empty one keeps state from an
        // earlier map or test out of this run.
        world = World{};
        world.map = m;
        // Matches none of the players 0 to 5, so no ball belongs to the player whose turn it is.
        world.turn = -1;
        for (int p = 0; p < 6; p++) {
            world.players[p].used = 1;
            world.players[p].inGame = 1;
            for (int b = 0; b < 4; b++) {
                Ball &ball = world.players[p].balls[b];
                ball.alive = 1;
                ball.health = 100;
                ball.x = (float)m->spawns[p * 4 + b].x;
                ball.y = (float)m->spawns[p * 4 + b].y;
                ball.vx = ball.vy = 0;
            }
        }
        // 200 steps for four seconds are 50 a second. Each step moves all 24 balls once, so they
        // fall side by side in the same world.
        for (int frame = 0; frame < 200; frame++)
            for (int p = 0; p < 6; p++)
                for (int b = 0; b < 4; b++) physics(world, game_events, p, b);
        for (int p = 0; p < 6; p++)
            for (int b = 0; b < 4; b++) {
                const Ball &ball = world.players[p].balls[b];
                const SpawnPoint &s = m->spawns[p * 4 + b];
                // Sliding is limited to 2 sideways. For height, a spawn at y 12 must give a ball
                // resting between 9 and 11. Health still at 100 means that the drop itself does no
                // harm.
                EXPECT_NEAR(ball.x, (float)s.x, 2.0f) << "spawn " << p * 4 + b;
                EXPECT_NEAR(ball.y, (float)s.y - 2.0f, 1.0f) << "spawn " << p * 4 + b;
                EXPECT_EQ(ball.health, 100);
            }
        // The world lets go of the map before it is unloaded, so that it does not keep a pointer
        // to freed memory.
        world.map = nullptr;
        world = World{};
        map_unload(m);
    }
    ASSERT_EQ(chdir(buf), 0);
}

}  // namespace
