// Fuzz target for the recording reader: any bytes arrive as a recording
// file. What the reader accepts must keep to the bounds every player of a
// recording relies on (lines, bytes, times, players), and must write out
// as text that reads back the same. Built with clang's libFuzzer by
// tools/fuzz.sh; tests/hostile_test.cpp replays the saved inputs.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_targets.h"
#include "record/replay_file.h"

namespace replayfilefuzz {

void checkFile(const ReplayFile &f) {
    FUZZ_CHECK(f.header.format >= 1 && f.header.format <= REPLAY_FORMAT);
    FUZZ_CHECK(f.header.gametype >= 0 && f.header.gametype <= 4);
    FUZZ_CHECK(f.header.players.size() <= REPLAY_MAX_PLAYERS);
    FUZZ_CHECK(f.header.md5.size() == 32 && !f.header.map.empty() && f.header.map.size() <= 80);
    FUZZ_CHECK(f.header.map.find('/') == std::string::npos);
    uint32_t last = 0;
    for (const ReplayEntry &e : f.entries) {
        FUZZ_CHECK(e.ms >= last && e.ms <= REPLAY_MAX_MS);
        last = e.ms;
        FUZZ_CHECK(!e.lines.empty() && e.lines.size() <= REPLAY_MESSAGE_LINES);
        size_t bytes = 2;
        for (const std::string &l : e.lines) {
            FUZZ_CHECK(!l.empty() && l.find('\0') == std::string::npos);
            bytes += l.size() + 2;
        }
        FUZZ_CHECK(bytes <= REPLAY_MESSAGE_BYTES);
    }
}

void run(const uint8_t *data, size_t size) {
    ReplayFile f = replay_parse((const char *)data, size);
    if (!f.ok()) {
        FUZZ_CHECK(!f.error.empty() && f.error.size() < 512);
        return;
    }
    checkFile(f);
    std::string text = replay_text(f);
    ReplayFile back = replay_parse(text.data(), text.size());
    FUZZ_CHECK(back.ok());
    FUZZ_CHECK(back.truncated == f.truncated);
    FUZZ_CHECK(back.entries.size() == f.entries.size());
    for (size_t i = 0; i < f.entries.size(); i++) {
        FUZZ_CHECK(back.entries[i].ms == f.entries[i].ms);
        FUZZ_CHECK(back.entries[i].lines == f.entries[i].lines);
    }
    FUZZ_CHECK(back.header.server == f.header.server && back.header.players == f.header.players);
}

} // namespace replayfilefuzz

int fuzz_replayfile(const uint8_t *data, size_t size) {
    replayfilefuzz::run(data, size);
    return 0;
}
