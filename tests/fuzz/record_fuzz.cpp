// Fuzz target for the turn-record readers: any text arrives as a message,
// is split into lines as a receiver does, and goes through the SECOND and
// SYNC readers. What a reader accepts must hold only values in range, must
// store as the watching client stores it, and must survive being written
// again and read back bit for bit.
// Built with clang's libFuzzer by tools/fuzz.sh; tests/hostile_test.cpp
// replays the saved inputs.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_targets.h"
#include "game/game.h"
#include "game/misc.h"
#include "record/record.h"
#include "net/net.h"
#include "record/program_world.h"

namespace recordfuzz {

void checkSecond(const RecordSecond &s) {
    FUZZ_CHECK(s.n >= 0 && s.n < GAME_MAX_SECONDS);
    for (int i = 0; i < RECORD_KEYS; i++) {
        size_t n = std::strlen(s.keys[i]);
        FUZZ_CHECK(n >= 1 && n <= 7);
    }
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            const TurnRecordBall &d = s.rec.balls[p][b];
            FUZZ_CHECK(d.health >= 0);
            FUZZ_CHECK(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.vx) && std::isfinite(d.vy));
        }
    for (int i = 0; i < GAME_WEAPONS; i++) {
        const TurnRecordWeapon &w = s.rec.weapons[i];
        FUZZ_CHECK(w.active <= 1 && w.facingRight <= 1);
        FUZZ_CHECK(std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.vx) && std::isfinite(w.vy));
    }
    FUZZ_CHECK(s.rec.side <= 1 && s.rec.rope <= 1 && s.rec.hooked <= 1 && s.rec.roperep <= 1 && s.rec.drop <= 1);
    FUZZ_CHECK(s.rec.walls2go >= 0 && s.rec.walls2go <= GAME_MAX_WALLS);
}

// Writes an accepted second again and reads it back.
void roundTrip(const RecordSecond &s) {
    for (int i = 0; i < RECORD_KEYS; i++) misc_copy(world.keys[s.n * RECORD_KEYS + i], s.keys[i]);
    static char head[RECORD_BUFSIZE], snap[RECORD_BUFSIZE];
    int h = record_secondHead(world, head, s.n);
    int k = record_secondSnapshot(snap, &s.rec);
    FUZZ_CHECK(h > 0 && h < RECORD_BUFSIZE && k > 0 && k < RECORD_BUFSIZE);
    static char whole[2 * RECORD_BUFSIZE + 1];
    std::memcpy(whole, head, (size_t)h);
    std::memcpy(whole + h, snap, (size_t)k);
    whole[h + k] = 0;
    // Both halves together still fit one message of the protocol.
    FUZZ_CHECK(h + k <= NET_BUFFER_SIZE);
    const char *lines[RECORD_SECOND_LINES + 2];
    int count = record_splitLines(whole, lines, RECORD_SECOND_LINES + 1);
    FUZZ_CHECK(count == RECORD_SECOND_LINES);
    static RecordSecond back;
    FUZZ_CHECK(record_parseSecond(lines, count, &back) == 0);
    FUZZ_CHECK(back.n == s.n);
    FUZZ_CHECK(std::memcmp(back.keys, s.keys, sizeof s.keys) == 0);
    FUZZ_CHECK(std::memcmp(&back.rec, &s.rec, sizeof s.rec) == 0);
}

void run(const uint8_t *data, size_t size) {
    // Two readings of the same bytes: the receive loop's (net_feed and
    // net_prepare, as SECOND reaches client and server) and the plain
    // splitter the tools use.
    char *buf = (char *)std::malloc(NET_BUFFER_SIZE);
    int pos = 0, len = -1, done = 0;
    for (size_t i = 0; i < size && !done; i++)
        if (net_feed(buf, &pos, (char)data[i], &len, &done) != NET_OK) break;
    if (!done) {
        // No terminator: take the bytes as one message anyway.
        len = pos < NET_BUFFER_SIZE - 4 ? pos : NET_BUFFER_SIZE - 4;
        buf[len] = 0;
    }
    char *argv[NET_MAX_LINES];
    int argc = 0;
    static RecordSecond second;
    static RecordSync sync;
    if (net_prepare(buf, len, argv, &argc) == NET_OK) {
        if (record_parseSecond(argv, argc, &second) == 0) {
            checkSecond(second);
            world.secondsRecieved = second.n;
            FUZZ_CHECK(record_storeSecond(world, &second) == 0);
            FUZZ_CHECK(world.secondsRecieved == second.n + 1);
            // The same index again is refused.
            FUZZ_CHECK(record_storeSecond(world, &second) == 1);
            roundTrip(second);
        }
        if (record_parseSync(argv, argc, &sync) == 0) {
            for (int p = 0; p < GAME_PLAYERS; p++)
                for (int b = 0; b < GAME_BALLS; b++) {
                    FUZZ_CHECK(sync.health[p][b] >= 0);
                    FUZZ_CHECK(std::isfinite(sync.x[p][b]) && std::isfinite(sync.y[p][b]));
                }
        }
    }
    std::free(buf);

    char *text = (char *)std::malloc(size + 1);
    std::memcpy(text, data, size);
    text[size] = 0;
    const char *lines[RECORD_SECOND_LINES + 2];
    int count = record_splitLines(text, lines, RECORD_SECOND_LINES + 1);
    FUZZ_CHECK(count >= -1 && count <= RECORD_SECOND_LINES + 1);
    if (count > 0) {
        if (record_parseSecond(lines, count, &second) == 0) checkSecond(second);
        record_parseSync(lines, count, &sync);
    }
    std::free(text);
}

} // namespace recordfuzz

int fuzz_record(const uint8_t *data, size_t size) {
    recordfuzz::run(data, size);
    return 0;
}
