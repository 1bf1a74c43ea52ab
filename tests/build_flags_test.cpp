// The build's floating-point set-up, as CMake configures it: a target whose
// float arithmetic keeps excess precision (the x87 unit, the default of
// 32-bit x86) is built with SSE2 arithmetic, or refused when even that does
// not help; x86-64 builds get no extra flag. The x87 case is configured
// here with -mfpmath=387, which gives this machine's compiler the very
// arithmetic of a 32-bit x86 build.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_util.h"

namespace {

// The "command" lines of a compile_commands.json.
std::vector<std::string> commands(const std::string &json) {
    std::vector<std::string> out;
    std::istringstream lines(json);
    std::string l;
    while (std::getline(lines, l))
        if (l.find("\"command\":") != std::string::npos) out.push_back(l);
    return out;
}

TEST(BuildFlags, FloatArithmeticRoundsToItsTypeOnEveryTargetOrTheConfigureStops) {
    if (std::system("command -v cmake >/dev/null 2>&1") != 0) GTEST_SKIP() << "cmake missing";
    struct Case {
        const char *what;
        const char *cxxflags;
        const char *cacheArgs;
        bool configures;
        bool sse2;  // every compile command ends with SSE2 arithmetic
    } cases[] = {
        {"x86-64 as it is", "", "", true, false},
        {"x87 arithmetic", "-mfpmath=387", "", true, true},
        {"x87 arithmetic, no SSE2 to be had", "-mfpmath=387", "-DTARNWICK_FP_ROUNDS_TO_TYPE_SSE2=0", false, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        char tmpl[] = "/tmp/tw-buildflags-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        std::string dir = tmpl;
        std::string cmd = std::string("CXXFLAGS='") + k.cxxflags + "' cmake -S '" + TARNWICK_SOURCE_DIR + "' -B '" +
                          dir + "' -DTARNWICK_TESTS=OFF -DTARNWICK_TOOLS=OFF -DTARNWICK_BENCHMARKS=OFF " +
                          "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON " + k.cacheArgs + " >'" + dir + "/out.txt' 2>&1";
        int rc = std::system(cmd.c_str());
        std::string out = test_readFile(dir + "/out.txt");
        EXPECT_EQ(rc == 0, k.configures) << out;
        if (!k.configures) {
            EXPECT_NE(out.find("keeps excess precision in float arithmetic"), std::string::npos) << out;
        } else {
            std::vector<std::string> c = commands(test_readFile(dir + "/compile_commands.json"));
            EXPECT_FALSE(c.empty());
            for (const std::string &line : c) {
                size_t sse = line.rfind("-mfpmath=sse"), x87 = line.rfind("-mfpmath=387");
                if (k.sse2) {
                    // Later flags win: SSE2 after whatever the builder gave.
                    EXPECT_NE(sse, std::string::npos) << line;
                    EXPECT_NE(line.find("-msse2"), std::string::npos) << line;
                    if (x87 != std::string::npos && sse != std::string::npos) {
                        EXPECT_GT(sse, x87) << line;
                    }
                } else {
                    EXPECT_EQ(sse, std::string::npos) << line;
                }
            }
        }
        std::string rm = "rm -rf '" + dir + "'";
        if (std::system(rm.c_str()) != 0) std::perror("rm");
    }
}

} // namespace
