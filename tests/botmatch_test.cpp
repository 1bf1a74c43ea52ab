// botmatch, the bot-against-bot tool, as it is run: real servers and bots on
// 127.0.0.1. A game that reaches the turn cap is stopped and reported
// unfinished instead of being waited for (up to an hour).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

int run(const std::string &args, std::string *out) {
    std::string cmd = std::string(TARNWICK_BUILD_DIR) + "/botmatch --bin " + TARNWICK_BIN + " --data " +
                      TARNWICK_DATA_DIR + " " + args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    out->clear();
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    int status = p ? pclose(p) : -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(Botmatch, StopsAGameAtTheTurnCap) {
    std::string out;
    EXPECT_EQ(0, run("--types 0 --maps varlop1 --games 2 --jobs 2 --turns 3 --a easy --b easy", &out)) << out;
    // Both games: stopped after the third turn (or the next, when a bot
    // planned it before the cap was seen), counted apart from the wins.
    EXPECT_NE(std::string::npos, out.find("seed 1: unfinished after ")) << out;
    EXPECT_NE(std::string::npos, out.find("seed 2: unfinished after ")) << out;
    EXPECT_NE(std::string::npos, out.find("type 0 varlop1: 0 games, A won 0 (0 %), B won 0, draws 0, 2 unfinished "
                                          "(turn cap 3)"))
        << out;
    EXPECT_EQ(std::string::npos, out.find("not played to its end")) << out;
    EXPECT_NE(std::string::npos, out.find("planning median")) << out;
}
