// See test_recording.h.
#include "support/test_recording.h"

#include <unistd.h>

#include "map/map.h"
#include "record/record.h"
#include "support/test_util.h"
#include "record/program_world.h"

std::string test_goldenDir() { return std::string(TARNWICK_FIXTURES) + "/turns"; }

// Plays the golden scenario once and keeps the results that messages() and file() build from, so
// it must succeed before them.
bool TestRecording::make() {
    std::vector<std::string> keys;
    std::string dir = test_goldenDir();
    if (turnrun_loadScenario((dir + "/golden.scn").c_str(), &scenario, &error) ||
        turnrun_loadKeys((dir + "/golden.keys").c_str(), &keys, &error))
        return false;
    char cwd[4096];
    // The working directory belongs to the whole process. A relative map path resolves from the
    // golden folder while the turn plays, and the old directory is restored below even when
    // loading or playing failed.
    if (!getcwd(cwd, sizeof cwd) || chdir(dir.c_str()) != 0) {
        error = "cannot enter " + dir;
        return false;
    }
    Map *map = map_load(scenario.map, 1);
    bool ok = map && turnrun_play(scenario, map, keys, &played) == 0;
    // Taken while the map is still loaded.
    if (map) md5 = map->fingerprint;
    // Cleared before the unload so that world does not go on pointing at a map that is gone.
    world.map = nullptr;
    if (map) map_unload(map);
    if (chdir(cwd) != 0) ok = false;
    if (!ok) error = "the golden turn did not play";
    return ok;
}

static std::string bits(float f) { return std::to_string(record_floatBits(f)); }

// The golden turn comes last, after turns - 1 filler turns of player 1 that hold no SECOND. With
// turns = 3 there are two fillers; with 1 or less, only the golden turn.
std::vector<std::vector<std::string>> TestRecording::messages(int turns) const {
    std::vector<std::vector<std::string>> m;
    m.push_back({"SERVER STATE", "Golden", "0", "30", "1", "islands", "OPEN", "2", "100", "6", "2", "Red", "Blue"});
    std::vector<std::string> welcome{"WELCOME"};
    for (int i = 1; i <= 9; i++) welcome.push_back("motd " + std::to_string(i));
    m.push_back(welcome);
    m.push_back({"STATE", "WAITING FOR PLAYERS", "0", "READY", "INGAME", "Red", "1", "READY", "INGAME", "Blue"});
    m.push_back({"GAME START"});
    // Two players with two balls each: every player adds an index and three lines per ball, so the
    // message has 3 + 2 * (1 + 2 * 3) = 17 lines.
    std::vector<std::string> coords{"COORDS", "2", "2"};
    for (int p = 0; p < 2; p++) {
        coords.push_back(std::to_string(p));
        for (int b = 0; b < 2; b++) {
            coords.push_back(std::to_string(scenario.health[p][b]));
            coords.push_back(bits(scenario.x[p][b]));
            coords.push_back(bits(scenario.y[p][b]));
        }
    }
    for (int t = 1; t < turns; t++) {
        m.push_back(coords);
        m.push_back({"TURN", "1", "0", "0", "0", "0", "1"});
    }
    m.push_back(coords);
    m.push_back({"TURN", "0", "0", std::to_string(scenario.wind), std::to_string(scenario.dropX),
                 std::to_string(scenario.dropY), std::to_string(scenario.dropType)});
    for (const std::string &s : played.seconds) m.push_back(test_wireLines(s));
    m.push_back(coords);
    m.push_back({"GAME END", "0"});
    return m;
}

ReplayFile TestRecording::file(int turns, unsigned stepMs) const {
    ReplayFile f;
    f.header.server = "Golden";
    f.header.map = "islands";
    f.header.md5 = md5;
    f.header.gametype = 0;
    f.header.date = "2027-01-02 08:00:00";
    f.header.players = {"Red", "Blue"};
    // Entry times are running totals, not gaps. With turns = 1 and stepMs = 200, the six messages
    // up to TURN end at 1200, and the first SECOND is at 2200.
    uint32_t ms = 0;
    for (const std::vector<std::string> &m : messages(turns)) {
        // A second of play between two SECONDs, as the playing client sends them.
        ms += m[0] == "SECOND" ? 1000 : stepMs;
        f.entries.push_back(ReplayEntry{ms, m});
    }
    return f;
}

int TestRecording::secondEntry(const ReplayFile &f, int n) {
    for (size_t i = 0; i < f.entries.size(); i++) {
        const std::vector<std::string> &l = f.entries[i].lines;
        // The size is tested first because GAME START has a single line. Numbers are compared as
        // text, so "05" would not match 5; -1 means no such second.
        if (l.size() > 1 && l[0] == "SECOND" && l[1] == std::to_string(n)) return (int)i;
    }
    return -1;
}
