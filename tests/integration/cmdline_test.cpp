// The real program's command line: "-c <file>" picks the configuration file
// that is loaded at start and rewritten at exit, the last "-c" wins, a "-c"
// with nothing after it is ignored, and "dedicated" counts only as the first
// argument. Each run happens in a fresh working directory and ends by itself
// (a "quit" line in the configuration, or a server that refuses to start),
// bounded by a time-out.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_util.h"

namespace {

// A configuration file of defaults: the comment line and one line per saved
// variable (passwords only when set).
const size_t defaultLines = 42;

std::vector<std::string> fileLines(const std::string &path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

void writeFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

class CommandLine : public ::testing::Test {
protected:
    std::string dir;
    std::string output;
    int status = -1;

    void SetUp() override {
        char tmpl[] = "/tmp/tw-cmdline-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
    }
    void TearDown() override {
        std::string rm = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(rm.c_str()), 0);
    }
    bool haveDisplay() { return std::getenv("DISPLAY") != nullptr; }

    // Runs the game in the test's directory with the given arguments.
    void run(const std::string &args, bool window = true) {
        std::string cmd =
            "cd '" + dir + "' && SDL_AUDIODRIVER=dummy timeout -k 5 60 '" TARNWICK_BIN "' " + args + " 2>&1";
        // A virtual X server started without -noreset resets whenever its
        // last client leaves and refuses connections meanwhile; the game then
        // stops before it touched any file, so the run is simply repeated.
        for (int attempt = 0; attempt < 5; attempt++) {
            FILE *p = popen(cmd.c_str(), "r");
            ASSERT_TRUE(p);
            char buf[4096];
            size_t n;
            output.clear();
            while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
            int rc = pclose(p);
            status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
            if (!window || output.find("Initializing video...\n^1FAILED!!!\n") == std::string::npos) break;
        }
    }
    bool printed(const std::string &line) { return output.find("\n" + line + "\n") != std::string::npos; }
};

TEST_F(CommandLine, DedicatedServerLoadsTheFileNamedByDashC) {
    writeFile(dir + "/srv.cfg", "sv_map nosuchmap\nsv_port 22979\n");
    writeFile(dir + "/config.cfg", "sv_map wxw1\n");
    run("dedicated -c srv.cfg", false);
    // The server refuses the map it read from srv.cfg and ends with failure.
    EXPECT_TRUE(printed("  server: couldn't load map: nosuchmap.")) << output;
    EXPECT_EQ(status, 1) << output;
    EXPECT_FALSE(printed("Initializing video...")) << output;
    EXPECT_EQ(test_readFile(dir + "/config.cfg"), "sv_map wxw1\n");
    EXPECT_EQ(output.rfind("Hello, this is ^1Tarnwick^0, version ^10.18^0. Have fun using this game!\n", 0), 0u)
        << output;
}

TEST_F(CommandLine, GameLoadsAndRewritesTheOtherFileAndLeavesConfigCfgAlone) {
    if (!haveDisplay()) GTEST_SKIP() << "needs an X display";
    writeFile(dir + "/other.cfg", "vd_width 640\nvd_height 480\nsv_passwd p w\nquit\n");
    chmod((dir + "/other.cfg").c_str(), 0644);
    writeFile(dir + "/config.cfg", "sv_map wxw1\n");
    run("-c other.cfg");
    EXPECT_EQ(status, 0) << output;
    std::vector<std::string> lines = fileLines(dir + "/other.cfg");
    ASSERT_EQ(lines.size(), defaultLines + 1) << output;
    // The file's own settings stay where they were, below the header; the
    // others are appended.
    EXPECT_EQ(lines[1], "vd_width 640");
    EXPECT_EQ(lines[2], "vd_height 480");
    EXPECT_EQ(lines[3], "sv_passwd p w");
    struct stat st;
    ASSERT_EQ(stat((dir + "/other.cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(test_readFile(dir + "/config.cfg"), "sv_map wxw1\n");
    // The password never reaches the log.
    EXPECT_EQ(output.find("p w"), std::string::npos) << output;
    // Shutdown order: console, video, audio, configuration, network.
    size_t console = output.find("Cleaning console..."), video = output.find("Cleaning video..."),
           audio = output.find("Cleaning audio..."), save = output.find("Saving config..."),
           net = output.find("Cleaning net...");
    ASSERT_NE(net, std::string::npos) << output;
    EXPECT_LT(console, video);
    EXPECT_LT(video, audio);
    EXPECT_LT(audio, save);
    EXPECT_LT(save, net);
}

TEST_F(CommandLine, LastDashCWinsAndADashCAtTheEndIsIgnored) {
    if (!haveDisplay()) GTEST_SKIP() << "needs an X display";
    writeFile(dir + "/a.cfg", "echo from a\nquit\n");
    writeFile(dir + "/b.cfg", "echo from b\nquit\n");
    run("-c a.cfg -c b.cfg");
    EXPECT_TRUE(printed("from b")) << output;
    EXPECT_FALSE(printed("from a")) << output;
    EXPECT_EQ(test_readFile(dir + "/a.cfg"), "echo from a\nquit\n");
    EXPECT_EQ(fileLines(dir + "/b.cfg").size(), defaultLines);
    EXPECT_FALSE(exists(dir + "/config.cfg"));

    // "-c" without its file is a usage error: nothing is read, written or printed first.
    writeFile(dir + "/config.cfg", "echo from config\nquit\n");
    run("-c", false);
    EXPECT_EQ(status, 2) << output;
    EXPECT_FALSE(printed("from config")) << output;
    EXPECT_EQ(output.find("Hello, this is"), std::string::npos) << output;
    EXPECT_EQ(test_readFile(dir + "/config.cfg"), "echo from config\nquit\n");
}

// "dedicated" counts only as the first argument; anywhere else it is a word
// the game does not know: a usage error before anything is written.
TEST_F(CommandLine, DedicatedCountsOnlyAsTheFirstArgument) {
    writeFile(dir + "/x.cfg", "sv_map nosuchmap\nquit\n");
    run("-c x.cfg dedicated", false);
    EXPECT_EQ(status, 2) << output;
    EXPECT_EQ(output.find("Initializing"), std::string::npos) << output;
    EXPECT_EQ(test_readFile(dir + "/x.cfg"), "sv_map nosuchmap\nquit\n");
}

}  // namespace
