// Fuzz target for the re-run of recordings: any bytes as the text of a
// recording; whatever the reader keeps goes through the follower (the
// messages a watcher received, the turns replayed on the islands fixture
// map whatever map the recording names), once adopting snapshots and once
// not. Every turn it reports must hold sane counts, the text report must
// be whole, and nothing may crash or hang. Built with clang's libFuzzer by
// tools/fuzz.sh; tests/hostile_test.cpp replays the saved inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "game/game.h"
#include "map/map.h"
#include "record/replay_file.h"
#include "support/test_util.h"
#include "turnrun_lib/rerun.h"

namespace rerunfuzz {

// The islands map, parsed from its file for every load (the follower owns
// and frees what it loads).
Map *islands(const char *) {
    static const std::string bytes = test_readFile(std::string(TARNWICK_FIXTURES) + "/turns/maps/islands.twm");
    Map *map = (Map *)std::calloc(1, sizeof(Map));
    FUZZ_CHECK(map != nullptr);
    if (map_parse(bytes.data(), bytes.size(), map) != MAP_OK) {
        std::free(map);
        return nullptr;
    }
    return map;
}

void check(const Rerun &r) {
    for (const RerunTurn &t : r.turns) {
        FUZZ_CHECK(t.number >= 1);
        FUZZ_CHECK(t.received >= 0 && t.received <= GAME_MAX_SECONDS);
        FUZZ_CHECK(t.frames >= 0 && t.frames <= t.received * 50);
        FUZZ_CHECK(t.seconds.size() <= (size_t)t.received);
        for (const RerunSecond &s : t.seconds) {
            FUZZ_CHECK(s.n >= 0 && s.n < t.received);
            FUZZ_CHECK(s.differ == (int)s.fields.size() && s.differ <= 172);
        }
        FUZZ_CHECK(t.firstFrame == -1 || (t.firstFrame % 50 == 49 && t.firstFrame < t.frames));
    }
    std::string report;
    int rc = rerun_report(r, &report);
    FUZZ_CHECK((rc == 0 || rc == 2) && !report.empty() && report.back() == '\n');
}

}  // namespace rerunfuzz

int fuzz_rerun(const uint8_t *data, size_t size) {
    ReplayFile file = replay_parse((const char *)data, size);
    for (int adopt = 1; adopt >= 0; adopt--) {
        RerunOptions o;
        o.adopt = adopt;
        o.loadMap = rerunfuzz::islands;
        Rerun r;
        rerun_begin(&r, o);
        std::vector<const char *> lines;
        for (const ReplayEntry &e : file.entries) {
            lines.clear();
            for (const std::string &l : e.lines) lines.push_back(l.c_str());
            rerun_message(&r, lines.data(), (int)lines.size());
        }
        rerun_end(&r);
        rerunfuzz::check(r);
    }
    return 0;
}
