// A player starts Practice with one bot from the menus, as a player would:
// the real program under the X display of the test run, driven with
// xdotool. The bot joins the local server, the game starts by itself, and
// the player's client replays the bot's turn in step.
#include <glob.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/test_display.h"
#include "support/test_util.h"
#include "ui/ui_bots.h"
#include "ui/ui_layout.h"

namespace {

const int kWinW = 1024, kWinH = 768;

std::string slurp(const std::string &path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The game's clocks (turns, countdown) run faster; the outcome is counted
// in frames and stays the same.
[[maybe_unused]] const int timeScale = test_timeScale(5);

// How many turns the recording the client writes while it plays holds so
// far: each is one TURN (another's) or GO TURN (ours) entry, flushed as it
// arrives.
int recordedTurns(const std::string &dir) {
    glob_t g;
    int turns = 0;
    if (glob((dir + "/replays/*.part").c_str(), 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; i++) {
            std::istringstream in(slurp(g.gl_pathv[i]));
            std::string line;
            bool first = false;
            while (std::getline(in, line)) {
                if (first && (line == " TURN" || line == " GO TURN")) turns++;
                first = line.rfind("@ ", 0) == 0;
            }
        }
        globfree(&g);
    }
    return turns;
}

struct Game {
    std::string dir;
    pid_t pid = -1;

    std::string log() const { return slurp(dir + "/out.log"); }
    bool waitLog(const std::string &needle, int ms, const std::string &orThis = "") const {
        for (int t = 0; t < ms; t += 100) {
            std::string l = log();
            if (l.find(needle) != std::string::npos) return true;
            if (!orThis.empty() && l.find(orThis) != std::string::npos) return true;
            pause(100);
        }
        return false;
    }
    void x(const std::string &args) const {
        std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
    // The menus follow the system pointer over the 1024 x 768 window.
    void clickAt(float ux, float uy) const {
        x(test_pointAt(ux, uy, kWinW, kWinH, pid));
        pause(350);
        x("click 1");
        pause(400);
    }
    void clickOn(const UiRect &r) const { clickAt((r.left + r.right) / 2, (r.bottom + r.top) / 2); }
    void clickOn(const EditField &f) const { clickAt((f.left + f.right) / 2, (f.bottom + f.top) / 2); }
    void key(const char *name) const {
        x(std::string("keydown ") + name);
        pause(80);
        x(std::string("keyup ") + name);
        pause(150);
    }
    void replaceField(const char *text) const {
        for (int i = 0; i < 8; i++) key("BackSpace");
        for (const char *c = text; *c; c++) {
            char k[2] = {*c, 0};
            key(k);
        }
        key("Return");
    }
    ~Game() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (!dir.empty()) {
            std::string rm = "rm -rf '" + dir + "'";
            if (std::system(rm.c_str()) != 0) std::perror("rm");
        }
    }
};

// Starts the game in a fresh copy of the data with a small window and waits
// for its menus.
void launch(Game &g, const std::string &extraConfig = "") {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool missing";
    char tmpl[] = "/tmp/tw-botmenus-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    g.dir = tmpl;
    std::string copy = std::string("cp -r '") + TARNWICK_DATA_DIR + "/.' '" + g.dir + "/'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    std::remove((g.dir + "/config.cfg").c_str());
    {
        std::ofstream cfg(g.dir + "/test.cfg");
        cfg << "name Player\nvd_width " << kWinW << "\nvd_height " << kWinH << "\nvd_fullscreen 0\n" << extraConfig;
    }
    g.pid = fork();
    ASSERT_GE(g.pid, 0);
    if (g.pid == 0) {
        if (chdir(g.dir.c_str()) != 0) _exit(127);
        if (!std::freopen((g.dir + "/out.log").c_str(), "w", stdout)) _exit(127);
        if (!std::freopen((g.dir + "/err.log").c_str(), "w", stderr)) _exit(127);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(TARNWICK_BIN, TARNWICK_BIN, "-c", "test.cfg", (char *)nullptr);
        _exit(127);
    }
    ASSERT_EQ(std::system("timeout 30 xdotool search --sync --onlyvisible --name '^Tarnwick$' >/dev/null 2>&1"), 0)
        << g.log();
    // The log leaves colour codes out when it is not a terminal.
    ASSERT_TRUE(g.waitLog("Initializing console...\n^2DONE", 30000, "Initializing console...\nDONE")) << g.log();
}

TEST(BotMenus, PracticeWithOneBotStartsAndReplaysTheBotsTurnInStep) {
    Game g;
    launch(g);
    if (HasFatalFailure() || IsSkipped()) return;

    g.clickOn(ui_layoutMainMenu[0]);  // Practice
    g.clickOn(ui_layoutGameEdits[3]); // Time limit: short turns
    g.replaceField("5");
    g.clickOn(ui_editsBots[0]);
    g.replaceField("1");
    g.clickOn(ui_editsBots[1]);
    g.replaceField("easy");
    g.clickOn(ui_layoutGameButtons[9]); // Start

    ASSERT_TRUE(g.waitLog("  ui: started 1 bot(s), level easy", 30000)) << g.log();
    ASSERT_TRUE(g.waitLog("  server: Bot 1", 30000)) << g.log();
    // Both turns of the first round: the countdown and five seconds of the
    // player's own turn (no key pressed), and the bot's turn, each with its
    // end, until the third turn begins. An upper bound only.
    for (int waited = 0; waited < 120000 && recordedTurns(g.dir) < 3; waited += 100) pause(100);
    ASSERT_GE(recordedTurns(g.dir), 3) << g.log();
    g.key("Escape");
    g.key("Return");  // leave the game
    ASSERT_TRUE(g.waitLog("Cleaning client...", 30000)) << g.log();
    std::string out = g.log();
    size_t at = out.find("  client: ");
    int seconds = -1, off = -1;
    for (; at != std::string::npos; at = out.find("  client: ", at + 1))
        if (std::sscanf(out.c_str() + at, "  client: %d seconds replayed, %d fields out of step", &seconds, &off) == 2)
            break;
    EXPECT_GT(seconds, 0) << out;
    EXPECT_EQ(off, 0) << out;
    g.key("Escape");  // back on the Practice screen: to the main menu
    g.key("Escape");  // from the main menu: quit
}

// The most bots either screen starts, all at once on this machine: every one
// of them joins, though the server admits only a few connections from one
// address that have not joined yet and turns the others away (here the
// fewest it can be set to: one, so that any two bots greeting at the same
// time meet the limit).
TEST(BotMenus, FiveBotsFromPracticeOrHostAllJoin) {
    struct Case {
        const char *screen;
        int button;
    } cases[] = {{"Practice", 0}, {"Host game", 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.screen);
        Game g;
        launch(g, "sv_max_players 6\nsv_max_pending 1\n");
        if (HasFatalFailure() || IsSkipped()) return;
        g.clickOn(ui_layoutMainMenu[k.button]);
        g.clickOn(ui_editsBots[0]);
        g.replaceField("5");
        g.clickOn(ui_editsBots[1]);
        g.replaceField("easy");
        g.clickOn(ui_layoutGameButtons[9]);  // Start / Host
        ASSERT_TRUE(g.waitLog("  ui: started 5 bot(s), level easy", 30000)) << g.log();
        // The local server's line for each bot that joined.
        int joined = 0;
        for (int t = 0; t < 300 && joined < 5; t++, pause(100)) {
            std::istringstream lines(g.log());
            std::string l, end = ") connected";
            joined = 0;
            while (std::getline(lines, l))
                if (l.rfind("  server: Bot ", 0) == 0 && l.size() > end.size() &&
                    l.compare(l.size() - end.size(), end.size(), end) == 0)
                    joined++;
        }
        EXPECT_EQ(joined, 5) << g.log();
        g.key("Escape");
        g.key("Return");  // leave the game
        ASSERT_TRUE(g.waitLog("Cleaning client...", 30000)) << g.log();
        g.key("Escape");  // from the menus: quit
    }
}

} // namespace
