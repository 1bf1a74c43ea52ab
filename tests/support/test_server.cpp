// Spawns and reaps the real dedicated server for tests (see test_server.h).
#include "support/test_server.h"
#include "support/test_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {
// The steady clock does not jump when the system time is set, so deadlines built on it hold.
long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TestServer::~TestServer() { stop(true); }

bool TestServer::start(const std::string &bin, const std::vector<std::string> &configLines, const std::string &mapsDir,
                       int timeoutMs, bool expectListening) {
    stop(true);
    char tmpl[] = "/tmp/tw_server_XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    dir = tmpl;
    if (!mapsDir.empty() && symlink(mapsDir.c_str(), (dir + "/maps").c_str()) != 0) return false;
    port = test_freePort();
    config = dir + "/server.cfg";
    log = dir + "/server.log";
    {
        std::ofstream f(config);
        // A dropped player's team is not held unless a test asks for it (a
        // later line wins): the tests of leaving see the plain departure.
        f << "sv_rejoin 0\n";
        // Scripted peers send seconds no simulation made: the server relays
        // them as sent unless a test turns its replay on.
        f << "sv_referee 0\n";
        for (const std::string &l : configLines) f << l << "\n";
        bool hasPort = false;
        for (const std::string &l : configLines)
            if (l.rfind("sv_port ", 0) == 0) hasPort = true;
        if (!hasPort) f << "sv_port " << port << "\n";
    }
    for (const std::string &l : configLines)
        if (l.rfind("sv_port ", 0) == 0) port = std::atoi(l.c_str() + 8);
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        // The same tests run against tarnwick-server, which takes the same
        // arguments: TARNWICK_TEST_SERVER names it.
        const char *other = getenv("TARNWICK_TEST_SERVER");
        std::string program = other && other[0] ? other : bin;
        execl(program.c_str(), program.c_str(), "dedicated", "-c", config.c_str(), (char *)nullptr);
        _exit(127);
    }
    if (!expectListening) return true;
    long long deadline = nowMs() + timeoutMs;
    while (nowMs() < deadline) {
        if (output().find("  server: listening.") != std::string::npos &&
            output().find("Initializing server...") != std::string::npos) {
            // "listening" comes before the slots and the time-out thread: wait for the start to finish.
            // ("DONE" with or without its colour code: off a terminal the log leaves codes out.)
            if (waitOutput("DONE", 10000, output().find("  server: listening."))) return true;
        }
        if (!running()) return false;
        usleep(20 * 1000);
    }
    return false;
}

// Rereads the whole log each round and looks at least once, even with a timeoutMs of 0. Passing an
// earlier output size as from leaves older matches out.
bool TestServer::waitOutput(const std::string &needle, int timeoutMs, size_t from) const {
    long long deadline = nowMs() + timeoutMs;
    for (;;) {
        std::string o = output();
        if (o.size() > from && o.find(needle, from) != std::string::npos) return true;
        if (nowMs() >= deadline) return false;
        usleep(20 * 1000);
    }
}

std::string TestServer::output() const { return log.empty() ? "" : test_readFile(log); }

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The needle must not be empty,
// as the search moves on by its length.
int TestServer::countOutput(const std::string &needle) const {
    std::string o = output();
    int n = 0;
    for (size_t p = o.find(needle); p != std::string::npos; p = o.find(needle, p + needle.size())) n++;
    return n;
}

// Returns true at once when there is no child to wait for, and status is then left untouched. A
// server ended by a signal has no exit code and reports -1. On time-out the child stays ours and
// can be waited for again.
bool TestServer::waitExit(int timeoutMs, int *status) {
    if (pid <= 0) return true;
    long long deadline = nowMs() + timeoutMs;
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            pid = -1;
            if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            return true;
        }
        if (nowMs() >= deadline) return false;
        usleep(20 * 1000);
    }
}

// Asking also reaps: once this has seen the server end, its exit status is gone and a later
// waitExit() cannot report it. Use waitExit() first when the status matters.
bool TestServer::running() {
    if (pid <= 0) return false;
    int st = 0;
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) {
        pid = -1;
        return false;
    }
    return true;
}

// Escalates from SIGTERM to SIGKILL, with up to 3 s for each, then blocks until the child is
// reaped. waitExit() sets pid to -1 on success, which the checks in between rely on.
void TestServer::stop(bool removeDir) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        if (!waitExit(3000)) {
            kill(pid, SIGKILL);
            waitExit(3000);
        }
        if (pid > 0) {
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    // Setting TW_KEEP_SERVER_DIR, even to an empty value, keeps the configuration and log for
    // inspection.
    if (removeDir && !dir.empty() && std::getenv("TW_KEEP_SERVER_DIR") == nullptr) {
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
        // An empty dir marks it as removed, so a second stop(true), such as the destructor's, does
        // not run the command again.
        dir.clear();
    }
}

std::string TestServer::readFile(const std::string &name) const { return test_readFile(dir + "/" + name); }

// True for directories as well, and links are followed, so a dangling one counts as missing.
bool TestServer::fileExists(const std::string &name) const {
    struct stat st;
    return stat((dir + "/" + name).c_str(), &st) == 0;
}
