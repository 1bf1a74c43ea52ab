// The fuzz targets' entry points, one per target, each taking any bytes.
// They live in a library of their own: tools/fuzz.sh links each one into a
// libFuzzer program (tests/fuzz/fuzz_main.cpp), tests/hostile_test.cpp
// replays the saved inputs through the same functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Message framing, turn records, a watcher's replay, maps and turns played
// on them, command lines, configuration files, the game client, the
// server's message handling, fonts' colour codes, the game screen drawn
// from a received world, the BMP reader, recording files, the re-run of a
// recording.
int fuzz_net(const uint8_t *data, size_t size);
int fuzz_record(const uint8_t *data, size_t size);
int fuzz_replay(const uint8_t *data, size_t size);
int fuzz_map(const uint8_t *data, size_t size);
int fuzz_mapplay(const uint8_t *data, size_t size);
int fuzz_commands(const uint8_t *data, size_t size);
int fuzz_config(const uint8_t *data, size_t size);
int fuzz_client(const uint8_t *data, size_t size);
int fuzz_server(const uint8_t *data, size_t size);
int fuzz_fonts(const uint8_t *data, size_t size);
int fuzz_draw(const uint8_t *data, size_t size);
int fuzz_bmp(const uint8_t *data, size_t size);
int fuzz_replayfile(const uint8_t *data, size_t size);
int fuzz_rerun(const uint8_t *data, size_t size);
// The server's discovery datagram and who it answers; the server list's
// reading of a SCAN answer.
int fuzz_discovery(const uint8_t *data, size_t size);
int fuzz_scan(const uint8_t *data, size_t size);
// The server's message handler in-process, without sockets or waits.
int fuzz_handler(const uint8_t *data, size_t size);

// Scratch directories the targets make once per process (the replay test
// makes them before it forks, and removes them at the end).
namespace mapfuzz {
const std::string &scratch();
}
namespace mapplayfuzz {
const std::string &scratch();
}
namespace clientfuzz {
const char *workDir();
}
namespace serverfuzz {
const char *workDir();
}
// The handler target's in-process server, for tests that drive the
// dispatcher themselves: its state set up once (start), a connection in
// slot i on a socket pair (open; peer is the other end), and the end of
// every connection with every record free again (closeAll).
struct ClientSlot;
namespace handlerfuzz {
void start();
ClientSlot *open(int i);
int peer(int i);
void closeAll();
}

// What the command and the configuration targets share: every variable with
// its range, a scratch configuration file, a reset to the defaults.
namespace commandsfuzz {
struct IntVar {
    const int *value;
    int lo, hi;
};
extern const IntVar intVars[];
extern const int intVarsCount;
extern char *const strVars[];
extern const int strVarsCount;
void checkVariables();
const char *scratchConfig();
void reset();
} // namespace commandsfuzz

// A failed check aborts with its place, so the fuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)
