// Fuzz target for the server list's reading of a SCAN answer: any bytes
// arrive as a server's answer would, are framed into messages as the
// receive loop does, and each message is read as SERVER STATE into a row
// (serverlist_parseState). A row that takes it holds only bounded,
// terminated texts and numbers in their ranges; one that refuses it is left
// as it was.
// Built with clang's libFuzzer by tools/fuzz.sh; tests/hostile_test.cpp
// replays the saved inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/server_list.h"
#include "fuzz/fuzz_targets.h"
#include "net/net.h"

namespace scanfuzz {

void run(const uint8_t *data, size_t size) {
    char *buf = (char *)std::malloc(NET_BUFFER_SIZE);
    char *argv[NET_MAX_LINES];
    int pos = 0;
    for (size_t i = 0; i < size; i++) {
        int len = -1, done = 0;
        if (net_feed(buf, &pos, (char)data[i], &len, &done) != NET_OK) break;
        if (!done) continue;
        int argc = 0;
        if (net_prepare(buf, len, argv, &argc) != NET_OK) break;
        ServerListRow row, before;
        std::memset(&row, 0x5a, sizeof row);
        before = row;
        if (serverlist_parseState(argv, argc, &row) == 0) {
            FUZZ_CHECK(std::memchr(row.name, 0, sizeof row.name) != nullptr);
            FUZZ_CHECK(std::memchr(row.map, 0, sizeof row.map) != nullptr);
            FUZZ_CHECK(row.gametype >= 0 && row.gametype <= 4);
            FUZZ_CHECK(row.maxPlayers >= 1 && row.maxPlayers <= 6);
            FUZZ_CHECK(row.players >= 0 && row.players <= row.maxPlayers);
            FUZZ_CHECK(row.secured == 0 || row.secured == 1);
        } else {
            FUZZ_CHECK(std::memcmp(&row, &before, sizeof row) == 0);
        }
        pos = 0;
    }
    std::free(buf);
}

} // namespace scanfuzz

int fuzz_scan(const uint8_t *data, size_t size) {
    scanfuzz::run(data, size);
    return 0;
}
