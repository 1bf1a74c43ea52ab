// The main of every test program. A program in which a test was skipped
// (GTEST_SKIP: no display, a port taken, no permission...) and none failed
// ends with the status CTest reports as "skipped", so a case that could not
// run is never counted as passed. A failure wins over a skip.
//
// With TW_SKIP_LOG set, every skipped case is appended to that file as
// "Suite.Case<TAB>reason", one a line: tools/test.sh fails the run when a
// case skipped that must run there.
//
// The Join screen's server list asks on 127.0.0.1 only in every test
// program and every game it starts (TARNWICK_DISCOVERY), also when a test
// is run by hand: no test broadcasts on the machine's networks. The games
// speak English (LC_ALL=C.UTF-8, no LANGUAGE) on any machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The reason the case gave (the message of its skip), on one line.
std::string skipReason(const ::testing::TestResult &r) {
    for (int i = 0; i < r.total_part_count(); i++) {
        const ::testing::TestPartResult &part = r.GetTestPartResult(i);
        if (!part.skipped()) continue;
        std::string m = part.message();
        for (char &c : m)
            if (c == '\n' || c == '\t') c = ' ';
        return m;
    }
    return "";
}

void logSkips(const char *path) {
    FILE *f = std::fopen(path, "a");
    if (!f) return;
    const ::testing::UnitTest &u = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < u.total_test_suite_count(); s++) {
        const ::testing::TestSuite &suite = *u.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); t++) {
            const ::testing::TestInfo &info = *suite.GetTestInfo(t);
            if (!info.should_run() || !info.result()->Skipped()) continue;
            std::fprintf(f, "%s.%s\t%s\n", suite.name(), info.name(), skipReason(*info.result()).c_str());
        }
    }
    std::fclose(f);
}

} // namespace

int main(int argc, char **argv) {
    setenv("TARNWICK_DISCOVERY", "127.0.0.1", 0);
    // The game's texts are its English ones whatever language the machine
    // speaks (a test that wants another sets cl_language).
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("LANGUAGE");
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    if (result != 0) return result;
    if (::testing::UnitTest::GetInstance()->skipped_test_count() == 0) return 0;
    if (const char *log = std::getenv("TW_SKIP_LOG")) logSkips(log);
    return 77; // SKIP_RETURN_CODE in tests/CMakeLists.txt
}
