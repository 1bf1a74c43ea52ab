// Replays every saved hostile input (tests/fixtures/hostile/<target>/*)
// through the same entry point the fuzz target of that name drives
// (tests/fuzz/<target>_fuzz.cpp): message framing, turn records, a
// watcher's replay, maps and turns played on them, command lines,
// configuration files, the game client, the server's message handling, the
// colour codes of drawn text, the game screen drawn from a received world,
// the BMP reader, recording files and their re-run. Each input runs in a child process,
// so a crash, a sanitizer report, a failed check or a hang fails the test
// with the file's name and leaves the other inputs to run. Inputs under open/ are faults not
// mended yet; they are kept for the fuzzer and skipped here.
//
// The drawing target opens a small window (video_openWindow) on the
// display the test run provides, and draws nothing without one.
#include <gtest/gtest.h>

#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "support/test_util.h"

namespace {

typedef int (*Entry)(const uint8_t *, size_t);

struct Target {
    const char *name;
    Entry entry;
};

const Target targets[] = {
    {"net", fuzz_net},       {"record", fuzz_record},     {"replay", fuzz_replay},
    {"map", fuzz_map},       {"commands", fuzz_commands}, {"config", fuzz_config},
    {"client", fuzz_client}, {"server", fuzz_server},
    {"mapplay", fuzz_mapplay}, {"fonts", fuzz_fonts},   {"draw", fuzz_draw},
    {"bmp", fuzz_bmp},       {"replayfile", fuzz_replayfile}, {"rerun", fuzz_rerun},
    {"discovery", fuzz_discovery}, {"scan", fuzz_scan}, {"handler", fuzz_handler},
};

void PrintTo(const Target &t, std::ostream *os) { *os << t.name; }

std::vector<std::string> filesIn(const std::string &dir) {
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        out.push_back(dir + "/" + n);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// Runs one input in a child; "" when it ended normally, else what went wrong.
std::string runIsolated(Entry entry, const std::vector<uint8_t> &bytes, int timeoutMs) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        // The game prints every console line on standard output: keep the
        // test's output to the failures.
        if (!freopen("/dev/null", "w", stdout)) _exit(3);
        entry(bytes.data(), bytes.size());
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
            if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
            return "exit status " + std::to_string(WEXITSTATUS(status));
        }
        usleep(5000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return "still running after " + std::to_string(timeoutMs / 1000) + " s (hang)";
}

// The scratch directories of the targets are made here, once, so that
// every child works in the same ones, and removed at the end.
class ScratchDirs : public ::testing::Environment {
public:
    void SetUp() override {
        dirs_ = {mapfuzz::scratch(), mapplayfuzz::scratch(), clientfuzz::workDir(), serverfuzz::workDir()};
    }
    void TearDown() override {
        for (const std::string &d : dirs_) nftw(d.c_str(), removeOne, 8, FTW_DEPTH | FTW_PHYS);
    }

private:
    static int removeOne(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }
    std::vector<std::string> dirs_;
};
const ::testing::Environment *const scratchDirs = ::testing::AddGlobalTestEnvironment(new ScratchDirs);

class HostileInputs : public ::testing::TestWithParam<Target> {};

TEST_P(HostileInputs, EverySavedInputIsHandledWithoutCrashOrHang) {
    const Target &t = GetParam();
    std::string dir = std::string(TARNWICK_FIXTURES) + "/hostile/" + t.name;
    std::vector<std::string> files = filesIn(dir);
    ASSERT_FALSE(files.empty()) << "no saved inputs in " << dir;
    for (const std::string &file : files) {
        std::string read = test_readFile(file);
        std::vector<uint8_t> bytes(read.begin(), read.end());
        // Generous: the machine is shared, and the sanitizer build is slow.
        std::string fault = runIsolated(t.entry, bytes, 120000);
        EXPECT_EQ("", fault) << file << " (replay: tools/fuzz.sh -b " << t.name << " && build/fuzz-clang/bin/"
                             << t.name << " " << file << ")";
    }
}

std::string targetName(const ::testing::TestParamInfo<Target> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Targets, HostileInputs, ::testing::ValuesIn(targets), targetName);

// Every saved input sits in the folder of a target that exists (a typo in a
// folder name would silently stop its inputs from being replayed).
TEST(HostileInputs, EverySavedInputFolderNamesATarget) {
    std::string root = std::string(TARNWICK_FIXTURES) + "/hostile";
    for (const std::string &path : filesIn(root)) {
        std::string name = path.substr(root.size() + 1);
        if (name == "open") continue;
        bool known = false;
        for (const Target &t : targets) known = known || name == t.name;
        EXPECT_TRUE(known) << path;
    }
    for (const std::string &path : filesIn(root + "/open")) {
        std::string name = path.substr(root.size() + 6);
        bool known = false;
        for (const Target &t : targets) known = known || name == t.name;
        EXPECT_TRUE(known) << path;
    }
}

} // namespace

#include <pthread.h>

#include <atomic>
#include <thread>

namespace {

void onTick(int) {}

// libFuzzer's own timer (-timeout) interrupts the target's waits with a
// signal now and then: the client target must go on through an interrupted
// wait rather than take it for a client that never connected (seen as
// "the client did not connect" after some thousand runs). Here the target's
// thread is interrupted every 100 us, without restarting what it waits in.
TEST(HostileInputs, TheClientTargetGoesOnThroughInterruptedWaits) {
    std::string read = test_readFile(std::string(TARNWICK_FIXTURES) + "/hostile/client/handshake.bin");
    std::vector<uint8_t> bytes(read.begin(), read.end());
    auto interrupted = [](const uint8_t *data, size_t size) {
        struct sigaction action {};
        action.sa_handler = onTick;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR2, &action, nullptr);
        static std::atomic<bool> done{false};
        pthread_t target = pthread_self();
        std::thread ticker([target] {
            while (!done) {
                pthread_kill(target, SIGUSR2);
                usleep(100);
            }
        });
        for (int i = 0; i < 10; i++) fuzz_client(data, size);
        done = true;
        ticker.join();
        return 0;
    };
    EXPECT_EQ("", runIsolated(interrupted, bytes, 120000));
}

} // namespace
