// rerun: re-runs the watched turns of a recording headless and says which
// snapshots are no longer reached (the follower: tools/turnrun_lib/rerun.h).
// The place to start from a desync report: it names the recording, the turn
// and the second.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/number.h"
#include "map/map.h"
#include "record/record.h"
#include "record/replay_file.h"
#include "turnrun_lib/rerun.h"

// Parses the options, reads the recording through once to check it, then reads it again and hands
// each entry's lines to the follower, whose report and status become the program's output and exit
// code. The follower gets its map through the callback in its options, so the recorded MD5 and any
// map problem pass between that callback and main in two file-level strings. The MD5 must be set
// before the first message is fed, and a map problem ends the feeding and replaces the report.
static const char usage[] =
    "usage: rerun [-d DIR] [--second N] [--free] REPLAY [TURN]\n"
    "  Re-runs the watched turns of a recording (replays/*.twr) headless, as the\n"
    "  recording client replayed them: from the messages it received, each turn's\n"
    "  key strings through the turn driver, comparing the world with every\n"
    "  received snapshot before adopting it.\n"
    "  TURN         the turn of the game (from 1, counted as a desync report counts\n"
    "               them); default: every turn\n"
    "  --second N   compare snapshot N of a turn only (0: its first second)\n"
    "  --free       never adopt a snapshot: a difference is followed as it grows\n"
    "               instead of each second being checked on its own\n"
    "  -d DIR       the data directory holding maps/<name>.twm (default: the\n"
    "               current directory; data/ for the bundled maps)\n"
    "Output, per turn: \"turn T: player P ball B, S seconds received, F frames re-run\",\n"
    "then per compared snapshot \"second N (frames A-B): reached\" or \"second N\n"
    "(frames A-B): NOT REACHED at frame B, K fields differ\" followed by one line per\n"
    "field: its name (ball[P][B].x, weap[W].fuse, omega), the value the re-run\n"
    "reached and the one received (floats as decimal and bits, 12.5 (0x41480000)),\n"
    "and \"first frame not reached: F\" or \"every snapshot reached\". Turns the\n"
    "recording client played itself hold no received seconds and say so. The first\n"
    "second of a turn after one that was not re-run may differ in what the turn's\n"
    "start positions do not carry (the rope's swing).\n"
    "Exit status: 0 every compared snapshot reached, 2 one was not, 1 bad arguments,\n"
    "a recording that does not read, or a map that is missing or not the recorded one.\n";

// Empty when the header names no MD5; the map is then accepted by its name alone.
static std::string recordedMd5;
// Empty as long as no map has been refused; main tests it before each further message.
static std::string mapProblem;

// Loads the map the recording names, and only if it is the recorded one.
static Map *loadRecordedMap(const char *name) {
    Map *map = map_load(name, 1);
    if (!map) {
        mapProblem = std::string("cannot load maps/") + name + ".twm";
        return nullptr;
    }
    if (!recordedMd5.empty() && recordedMd5 != map->fingerprint) {
        // The text is put together before the unload because it still reads the map's fingerprint.
        mapProblem = std::string("maps/") + name + ".twm is not the recorded map (MD5 " + map->fingerprint +
                     ", recorded " + recordedMd5 + ")";
        map_unload(map);
        return nullptr;
    }
    return map;
}

int main(int argc, char **argv) {
    const char *dir = nullptr;
    RerunOptions options;
    options.loadMap = loadRecordedMap;
    int a = 1;
    for (; a < argc; a++) {
        if (!std::strcmp(argv[a], "-d") && a + 1 < argc) {
            dir = argv[++a];
        } else if (!std::strcmp(argv[a], "--second") && a + 1 < argc) {
            if (number_parse(argv[++a], 0, GAME_MAX_SECONDS - 1, &options.second)) {
                std::fprintf(stderr, "rerun: --second takes 0..%d\n", GAME_MAX_SECONDS - 1);
                return 1;
            }
        } else if (!std::strcmp(argv[a], "--free")) {
            options.adopt = 0;
        } else if (!std::strcmp(argv[a], "-h") || !std::strcmp(argv[a], "--help")) {
            std::fputs(usage, stdout);
            return 0;
        } else {
            // The first word that is no option ends the options, so they must come before REPLAY:
            // in "x.twr --free" the second word is taken as TURN. An option lacking its value ends
            // them too.
            break;
        }
    }
    if (argc - a < 1 || argc - a > 2) {
        std::fputs(usage, stderr);
        return 1;
    }
    // The count is tested first, so argv[a + 1] is read only when a TURN was given; otherwise
    // options.turn keeps its default.
    if (argc - a == 2 && number_parse(argv[a + 1], 1, INT_MAX, &options.turn)) {
        std::fprintf(stderr, "rerun: the turn is a number from 1\n");
        return 1;
    }
    // Two passes over the file, an entry at a time: the first checks it
    // and counts, the second re-runs; a recording of any size takes the
    // memory of one message.
    ReplayStream check;
    size_t messages = 0;
    // 1 means go on, 0 the end of the recording, below 0 an error. A failed open starts at -1,
    // skips the loop and shares the error message below.
    int got = check.open(argv[a]) ? 1 : -1;
    ReplayEntry e;
    while (got > 0 && (got = check.next(&e)) > 0) messages++;
    if (got < 0) {
        std::fprintf(stderr, "rerun: %s: %s\n", argv[a], check.error().c_str());
        return 1;
    }
    ReplayStream file;
    if (!file.open(argv[a])) {
        std::fprintf(stderr, "rerun: %s: %s\n", argv[a], file.error().c_str());
        return 1;
    }
    // Only after both opens, so a relative REPLAY is found from the starting directory while maps/
    // is looked up in DIR.
    if (dir && chdir(dir) != 0) {
        std::fprintf(stderr, "rerun: cannot enter %s\n", dir);
        return 1;
    }
    const ReplayHeader &header = file.header();
    recordedMd5 = header.md5;
    std::printf("recording %s: server %s, map %s, %s, %zu messages%s\n", argv[a], header.server.c_str(),
                header.map.c_str(), header.date.c_str(), messages, check.truncated() ? " (cut short)" : "");
    Rerun r;
    rerun_begin(&r, options);
    std::vector<const char *> lines;
    while (!rerun_done(r) && mapProblem.empty() && file.next(&e) > 0) {
        // The pointers lead into e.lines, which the next read refills, so they are rebuilt for
        // each entry.
        lines.clear();
        for (const std::string &l : e.lines) lines.push_back(l.c_str());
        rerun_message(&r, lines.data(), (int)lines.size());
    }
    rerun_end(&r);
    // A refused map yields exit status 1 and no report, even if some turns were already re-run.
    if (!mapProblem.empty()) {
        std::fprintf(stderr, "rerun: %s\n", mapProblem.c_str());
        return 1;
    }
    std::string report;
    int rc = rerun_report(r, &report);
    std::fputs(report.c_str(), stdout);
    return rc;
}
