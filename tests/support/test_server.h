// Runs a real `tarnwick dedicated` process for tests: a temporary working
// directory with a `maps` link and a configuration file, standard output and
// error captured in a log file there, and a stop that always reaps the child.
//
//     TestServer s;
//     ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_players 3"}, mapsDir));
//     ... TestClient c; c.connect(s.port) ...
//     EXPECT_TRUE(s.waitOutput("  server: ... connected"));
//     // the destructor stops the process and removes the directory
//
// The port is chosen free on 127.0.0.1 and added to the configuration as
// `sv_port`. The configuration begins with `sv_rejoin 0` (a dropped player
// leaves at once) and `sv_referee 0` (seconds relayed as sent), which a
// test's own lines override. Every wait is bounded.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/test_util.h"

struct TestServer {
    pid_t pid = -1;
    int port = 0;
    std::string dir;    // working directory of the process
    std::string config; // path of its configuration file
    std::string log;    // its standard output and error

    TestServer() = default;
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;
    ~TestServer();

    // Writes the configuration ("sv_rejoin 0", the given lines, then "sv_port <port>"), links
    // dir/maps to mapsDir, starts `bin dedicated -c <config>` and waits until
    // it prints "  server: listening." (true) or fails / times out (false).
    // With expectListening false it only starts the process.
    bool start(const std::string &bin, const std::vector<std::string> &configLines, const std::string &mapsDir,
               int timeoutMs = 30000, bool expectListening = true);
    // Waits until the log holds `needle` after byte offset `from`.
    bool waitOutput(const std::string &needle, int timeoutMs = 15000, size_t from = 0) const;
    std::string output() const;
    // How many times `needle` occurs in the log.
    int countOutput(const std::string &needle) const;
    // Waits for the process to end by itself; its exit status in *status.
    bool waitExit(int timeoutMs, int *status = nullptr);
    bool running();
    // Ends the process (SIGTERM, then SIGKILL after 3 s), reaps it and, with
    // removeDir, deletes the directory.
    void stop(bool removeDir = true);
    // A file in the working directory, read whole ("" when missing).
    std::string readFile(const std::string &name) const;
    bool fileExists(const std::string &name) const;
};
