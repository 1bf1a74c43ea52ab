// Fuzz target for the message framing: any bytes arrive on a connection and
// are cut into messages and lines exactly as the server's and the client's
// receive loops do (net_feed, net_prepare), and every field is read as a
// number. The same bytes, taken as text lines, are built into a message
// (NetMessage) that must frame back into the lines it was given.
// Built with clang's libFuzzer by tools/fuzz.sh; tests/hostile_test.cpp
// replays the saved inputs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "net/net.h"

namespace netfuzz {

// Receives every message in the bytes, as a receive loop would, until the
// connection would be dropped.
void receiveAll(const uint8_t *data, size_t size) {
    // Exactly the protocol's size on the heap, so one byte past it is caught.
    char *buf = (char *)std::malloc(NET_BUFFER_SIZE);
    char *argv[NET_MAX_LINES];
    int pos = 0;
    for (size_t i = 0; i < size; i++) {
        int len = -1, done = 0;
        int r = net_feed(buf, &pos, (char)data[i], &len, &done);
        if (r != NET_OK) {
            FUZZ_CHECK(r == NET_TOO_MUCH_DATA);
            FUZZ_CHECK(pos == NET_BUFFER_SIZE);
            break;
        }
        if (!done) continue;
        FUZZ_CHECK(len >= 0 && len + 4 == pos && len <= NET_BUFFER_SIZE - 4);
        FUZZ_CHECK(buf[len] == 0);
        int argc = 0;
        r = net_prepare(buf, len, argv, &argc);
        FUZZ_CHECK(argc >= 1 && argc <= NET_MAX_LINES);
        if (r != NET_OK) {
            FUZZ_CHECK(r == NET_TOO_MANY_LINES);
            break;
        }
        FUZZ_CHECK(argc < NET_MAX_LINES);
        for (int k = 0; k < argc; k++) {
            FUZZ_CHECK(argv[k] >= buf && argv[k] <= buf + len);
            size_t n = std::strlen(argv[k]);
            FUZZ_CHECK(argv[k] + n <= buf + len);
            int v = 12345;
            if (net_readInt(argv[k], &v)) FUZZ_CHECK(v == 12345);
        }
        pos = 0;
    }
    std::free(buf);
}

// Builds a message of the text lines in the bytes (split at LF) and checks
// that it frames back: one terminator, at its very end, and the lines as
// given (cut at an embedded CR LF, empty ones sent as one blank).
void buildAndFrame(const uint8_t *data, size_t size) {
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else if (data[i]) {
            cur += (char)data[i];
        }
    }
    lines.push_back(cur);
    if (lines.size() > 400) lines.resize(400);

    static NetMessage m;
    net_begin(&m, lines[0].c_str());
    for (size_t i = 1; i < lines.size(); i++) net_addLine(&m, lines[i].c_str());
    net_end(&m);
    FUZZ_CHECK(m.len >= 0 && m.len <= NET_BUFFER_SIZE);

    char *buf = (char *)std::malloc(NET_BUFFER_SIZE);
    int pos = 0, len = -1, done = 0;
    for (int i = 0; i < m.len; i++) {
        int r = net_feed(buf, &pos, m.data[i], &len, &done);
        FUZZ_CHECK(r == NET_OK);
        if (done) {
            // The terminator is the message's last four bytes, never earlier.
            FUZZ_CHECK(i == m.len - 1);
            break;
        }
    }
    FUZZ_CHECK(done);
    char *argv[NET_MAX_LINES];
    int argc = 0;
    FUZZ_CHECK(net_prepare(buf, len, argv, &argc) == NET_OK);
    FUZZ_CHECK(argc >= 1 && (size_t)argc <= lines.size());
    if (!m.cut) {
        FUZZ_CHECK((size_t)argc == lines.size());
        for (int k = 0; k < argc; k++) {
            const std::string want = lines[k].empty() ? std::string(" ") : lines[k];
            FUZZ_CHECK(want == argv[k]);
        }
    }
    std::free(buf);
}

} // namespace netfuzz

int fuzz_net(const uint8_t *data, size_t size) {
    netfuzz::receiveAll(data, size);
    netfuzz::buildAndFrame(data, size);
    return 0;
}
