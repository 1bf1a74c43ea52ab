// Where the game finds its data and puts its files: the order of the data
// folder candidates, the per-user folders (and their 0700 mode), the
// player's own maps before the installed ones, the moved default
// configuration while "-c" wins, the status file beside the configuration,
// and fresh screenshot names. Every case runs on folders made in a scratch
// directory; the process's own environment is never used.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "base/paths.h"

namespace {

// Runs the path functions against real folders built under a fresh scratch root, with a
// hand-filled PathsFacts standing for the environment. A typical case makes folders, fills the
// facts, calls paths_init, and then compares the names that paths_map, paths_config, paths_status
// and the others return. The choice made by paths_init is kept outside the fixture and governs
// later calls until the next paths_init or paths_reset, so the order of calls matters and TearDown
// resets it. PathsFacts holds plain char pointers, so the strings behind them have to outlive
// their use.
class Paths : public ::testing::Test {
protected:
    // SetUp only names cwdPath and does not create it, so the default working directory holds no
    // data until a case calls dataDir("cwd").
    std::string root, cwdPath;
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/tw-paths-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        root = tmpl;
        cwdPath = root + "/cwd";
    }
    void TearDown() override {
        // Without the reset a choice would leak into the next case, and the one expecting
        // PATHS_NONE would depend on the order the tests run in.
        paths_reset();
        std::string rm = "rm -rf '" + root + "'";
        EXPECT_EQ(0, std::system(rm.c_str()));
    }
    // Makes the folders of a data directory (maps/, and graphics/ unless not wanted).
    std::string dataDir(const std::string &rel, bool graphics = true) {
        std::string d = root + "/" + rel;
        mkdirs(d + "/maps");
        // Leaving out graphics gives a folder with maps/ alone, which counts as data for a
        // dedicated server but not for the game.
        if (graphics) {
            mkdirs(d + "/graphics/ui");
            touch(d + "/graphics/ui/mainmenu.png");
        }
        return d;
    }
    void mkdirs(const std::string &d) {
        // The -p makes missing parents and accepts a folder that is already there, so cases may
        // build overlapping trees in any order.
        std::string cmd = "mkdir -p '" + d + "'";
        // A fatal assertion inside a helper leaves only the helper; the calling test carries on
        // after recording the failure.
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
    // The stream creates the file but no folders, and a failed open goes unreported, so the parent
    // folder has to exist first.
    void touch(const std::string &path) { std::ofstream(path) << "x"; }
    PathsFacts facts() {
        // The braces zero every field, so a case sets only the facts it is about and the rest read
        // as null or false.
        PathsFacts f{};
        f.workingDir = cwdPath.c_str();
        return f;
    }
    static int mode(const std::string &path) {
        struct stat st;
        // Keeps the nine permission bits; a missing path gives -1, which can never be mistaken for
        // an expected mode such as 0700.
        return stat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 0777) : -1;
    }
};

TEST_F(Paths, BeforeTheChoiceEveryNameStaysAsGiven) {
    EXPECT_EQ(PATHS_NONE, paths_source());
    EXPECT_STREQ("graphics/ui/cursor.bmp", paths_data("graphics/ui/cursor.bmp").text);
    EXPECT_STREQ("maps/varlop1.twm", paths_map("varlop1").text);
    EXPECT_STREQ("config.cfg", paths_config("config.cfg").text);
    EXPECT_STREQ("status.txt", paths_status("config.cfg", "status.txt").text);
    EXPECT_STREQ("movie00001.bmp", paths_output("movie00001.bmp").text);
    EXPECT_EQ(1, paths_mapFolderCount());
    EXPECT_STREQ("maps", paths_mapFolder(0));
}

// Each case takes away the strongest remaining candidate while the weaker ones still hold data, so
// a match proves the order and not merely that a folder was found. The last case leaves nothing
// and falls back to the working directory.
TEST_F(Paths, DataFolderIsTheFirstCandidateThatHoldsTheData) {
    std::string cwd = root + "/cwd";
    std::string option = dataDir("opt"), env = dataDir("env"), installed = dataDir("inst");
    dataDir("usr/share/tarnwick");
    mkdirs(root + "/usr/bin");
    // Only the folder usr/bin is made, not the program itself. It is needed because the expected
    // path runs through "bin/..", which the file system can resolve only if bin exists.
    std::string exe = root + "/usr/bin/tarnwick";
    // The expected text keeps the ".." as it is, since the comparison is between strings and not
    // between resolved folders.
    std::string relocated = root + "/usr/bin/../share/tarnwick";
    mkdirs(cwd);
    struct Case {
        const char *what;
        bool withOption, withEnv, cwdHoldsData, withExe, withInstalled;
        PathsSource source;
        std::string dir;
        bool perUser;
    } cases[] = {
        {"--data first", true, true, true, true, true, PATHS_OPTION, option, true},
        {"then TARNWICK_DATA", false, true, true, true, true, PATHS_ENV, env, true},
        {"then the working directory", false, false, true, true, true, PATHS_WORKING_DIR, cwd, false},
        {"then beside the program", false, false, false, true, true, PATHS_RELOCATED, relocated, true},
        {"then the installed folder", false, false, false, false, true, PATHS_INSTALLED, installed, true},
        {"else the working directory", false, false, false, false, false, PATHS_FALLBACK, cwd, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The other candidates are switched off by a null pointer, but the working directory is
        // always given, so its contents must go. Otherwise the data made for the third case would
        // still win in the fourth.
        std::string rm = "rm -rf '" + cwd + "/maps' '" + cwd + "/graphics'";
        ASSERT_EQ(0, std::system(rm.c_str()));
        if (c.cwdHoldsData) dataDir("cwd");
        PathsFacts f{};
        f.workingDir = cwd.c_str();
        f.dataOption = c.withOption ? option.c_str() : nullptr;
        f.dataEnv = c.withEnv ? env.c_str() : nullptr;
        f.exe = c.withExe ? exe.c_str() : nullptr;
        f.installedData = c.withInstalled ? installed.c_str() : nullptr;
        f.home = "/home/player";
        EXPECT_EQ(c.source, paths_init(f));
        EXPECT_EQ(c.dir, paths_dataDir());
        // Per-user folders are off for both outcomes that use the working directory, even though a
        // home is given in every case.
        EXPECT_EQ(c.perUser, paths_perUser());
        // No join.bmp is ever made, so this checks how the name is joined; an absolute name passes
        // through unchanged.
        EXPECT_EQ(c.dir + "/graphics/ui/join.bmp", paths_data("graphics/ui/join.bmp").text);
        EXPECT_STREQ("/abs/file.bmp", paths_data("/abs/file.bmp").text);
    }
}

TEST_F(Paths, AFolderWithoutGraphicsIsNoGameDataButServesADedicatedServer) {
    std::string cwd = dataDir("cwd", false);
    std::string installed = dataDir("inst");
    PathsFacts f = facts();
    f.workingDir = cwd.c_str();
    f.installedData = installed.c_str();
    EXPECT_EQ(PATHS_INSTALLED, paths_init(f));
    // The facts are otherwise the same, so the changed answer comes from serverOnly alone, and the
    // second paths_init replaces the first choice.
    f.serverOnly = true;
    EXPECT_EQ(PATHS_WORKING_DIR, paths_init(f));
    EXPECT_FALSE(paths_perUser());
    EXPECT_EQ(cwd + "/maps/rr1.twm", paths_map("rr1").text);
}

// The expected names are worked out from the variables alone: /x/conf gives /x/conf/tarnwick. An
// empty or relative value counts as unset and falls back to the folder below HOME, and with no
// home either the names are empty.
TEST_F(Paths, PerUserFoldersFollowTheBaseDirectoryRules) {
    std::string installed = dataDir("inst");
    struct Case {
        const char *what, *home, *config, *data;
        std::string configDir, shotDir, userMaps;
    } cases[] = {
        {"XDG variables", "/h", "/x/conf", "/x/data", "/x/conf/tarnwick", "/x/data/tarnwick/screenshots",
         "/x/data/tarnwick/maps"},
        {"defaults below HOME", "/h", nullptr, "", "/h/.config/tarnwick", "/h/.local/share/tarnwick/screenshots",
         "/h/.local/share/tarnwick/maps"},
        {"a relative XDG value is ignored", "/h", "rel/conf", "rel", "/h/.config/tarnwick",
         "/h/.local/share/tarnwick/screenshots", "/h/.local/share/tarnwick/maps"},
        {"nothing known", nullptr, nullptr, nullptr, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The default working directory does not exist here, so the installed folder is chosen and
        // the per-user folders come into play.
        PathsFacts f = facts();
        f.installedData = installed.c_str();
        f.home = c.home;
        f.xdgConfigHome = c.config;
        f.xdgDataHome = c.data;
        paths_init(f);
        EXPECT_EQ(c.configDir, paths_configDir());
        EXPECT_EQ(c.shotDir, paths_screenshotDir());
        EXPECT_EQ(c.userMaps, paths_userMapsDir());
        // Recordings lie beside the screenshots.
        std::string replays = c.shotDir.empty() ? "replays" : c.shotDir.substr(0, c.shotDir.size() - 11) + "replays";
        // The 11 is the length of "screenshots", so /x/data/tarnwick/screenshots is cut to
        // /x/data/tarnwick/ and becomes /x/data/tarnwick/replays.
        EXPECT_EQ(replays, paths_replays().text);
    }
    // Without a place of its own the configuration stays where it is named.
    EXPECT_STREQ("config.cfg", paths_config("config.cfg").text);
    // The last paths_init of the loop is still in force, the one without a home, so the output
    // name gets no folder.
    EXPECT_STREQ("movie00000.bmp", paths_output("movie00000.bmp").text);
}

TEST_F(Paths, PlayerMapsComeFirstAndAreListedFirst) {
    std::string installed = dataDir("inst");
    std::string home = root + "/home";
    std::string mine = home + "/.local/share/tarnwick/maps";
    mkdirs(mine);
    // varlop1 exists in both folders to show which wins, while own and wxw1 exist in one each to
    // show that both are searched.
    touch(mine + "/varlop1.twm");
    touch(mine + "/own.twm");
    touch(installed + "/maps/varlop1.twm");
    touch(installed + "/maps/wxw1.twm");
    PathsFacts f = facts();
    f.installedData = installed.c_str();
    f.home = home.c_str();
    paths_init(f);
    EXPECT_EQ(mine + "/varlop1.twm", paths_map("varlop1").text);
    EXPECT_EQ(mine + "/own.twm", paths_map("own").text);
    EXPECT_EQ(installed + "/maps/wxw1.twm", paths_map("wxw1").text);
    // A map found nowhere still gets a full name, in the installed folder, and not an empty one or
    // one in the player's folder.
    EXPECT_EQ(installed + "/maps/nosuch.twm", paths_map("nosuch").text);
    // Fatal, because the two lines below index folders 0 and 1.
    ASSERT_EQ(2, paths_mapFolderCount());
    EXPECT_EQ(mine, paths_mapFolder(0));
    EXPECT_EQ(installed + "/maps", paths_mapFolder(1));

    // Started inside a data directory, the player's folder is not consulted.
    std::string cwd = dataDir("cwd");
    f.workingDir = cwd.c_str();
    paths_init(f);
    // The player still has a varlop1 and cwd/maps is empty, yet the name points into cwd, so the
    // player's folder is really skipped.
    EXPECT_EQ(cwd + "/maps/varlop1.twm", paths_map("varlop1").text);
    EXPECT_EQ(1, paths_mapFolderCount());
}

// A server run by systemd works in its state folder: maps/ there are the
// operator's, looked in after the bundled ones; recordings and a relative
// status file go there, not beside the (read-only) settings.
// A home folder that holds maps/ and graphics/ of its own is no data folder.
TEST_F(Paths, OnlyAFolderWithTheGamesOwnPictureIsTheGamesData) {
    struct Case {
        const char *make;  // shell words: folders to make (ending in /) and files to touch
        bool game, server;
    } cases[] = {
        {"maps/ graphics/", false, true},
        {"maps/ graphics/ui/ graphics/ui/mainmenu.png", true, true},
        {"maps/ graphics/ui/ graphics/ui/mainmenu.bmp", false, true},  // the old pictures: the game loads none
        {"graphics/ui/ graphics/ui/mainmenu.png", false, false},
        {"maps/ graphics/ui/mainmenu.png/", false, true},  // a folder of that name is no picture
        {"", false, false},
    };
    // The counter gives each case its own folder, so files made for one cannot help the next to
    // pass.
    int n = 0;
    for (const Case &c : cases) {
        std::string d = root + "/case" + std::to_string(n++);
        // Made even when the word list is empty, so the last case tests an existing empty folder
        // and not a missing one.
        mkdirs(d);
        std::istringstream words(c.make);
        std::string w;
        // Words are handled from left to right, so a folder has to be listed before the file that
        // goes into it. Extraction never yields an empty word, which keeps w.back() valid.
        while (words >> w) {
            if (w.back() == '/')
                mkdirs(d + "/" + w);
            else
                touch(d + "/" + w);
        }
        SCOPED_TRACE(c.make);
        // The flag picks the rule: with false the folder needs maps/ and the picture file, with
        // true maps/ is enough. Pictures without maps/ fail both.
        EXPECT_EQ(c.game, paths_isDataDir(d.c_str(), false));
        EXPECT_EQ(c.server, paths_isDataDir(d.c_str(), true));
    }
    // Empty and null names are tried with the looser server rule, so they are refused for
    // themselves and not for a missing picture.
    EXPECT_FALSE(paths_isDataDir("", true));
    EXPECT_FALSE(paths_isDataDir(nullptr, true));
}

TEST_F(Paths, AServersStateFolderHoldsTheOperatorsMapsAfterTheBundledOnes) {
    std::string installed = dataDir("inst");
    std::string state = dataDir("state", false);  // maps/ alone: would pass for a server's data folder
    touch(installed + "/maps/varlop1.twm");
    touch(installed + "/maps/wxw1.twm");
    // wxw1 lies in both folders and the bundled one must win, the reverse of the order used for a
    // player's own maps.
    touch(state + "/maps/wxw1.twm");
    touch(state + "/maps/mine.twm");
    PathsFacts f = facts();
    // The working directory and the state folder are the same here. Naming it as stateDir is what
    // stops it from being taken as the data folder, as the last part of this case shows.
    f.workingDir = state.c_str();
    f.installedData = installed.c_str();
    f.serverOnly = true;
    f.stateDir = state.c_str();
    // The settings lie in another folder than the state, so the replays and status names below
    // show that the state folder goes before the configuration's own.
    f.configOption = "/run/credentials/tarnwick-server.service/server.cfg";
    EXPECT_EQ(PATHS_INSTALLED, paths_init(f));
    EXPECT_EQ(installed + "/maps/varlop1.twm", paths_map("varlop1").text);
    EXPECT_EQ(installed + "/maps/wxw1.twm", paths_map("wxw1").text) << "a bundled name means the bundled map";
    EXPECT_EQ(state + "/maps/mine.twm", paths_map("mine").text);
    EXPECT_EQ(installed + "/maps/nosuch.twm", paths_map("nosuch").text) << "a missing map is named where it belongs";
    ASSERT_EQ(2, paths_mapFolderCount());
    EXPECT_EQ(installed + "/maps", paths_mapFolder(0));
    EXPECT_EQ(state + "/maps", paths_mapFolder(1));
    EXPECT_EQ(state + "/replays", paths_serverReplays(f.configOption).text);
    EXPECT_EQ(state + "/status.txt", paths_status(f.configOption, "status.txt").text);
    EXPECT_STREQ("/srv/status.txt", paths_status(f.configOption, "/srv/status.txt").text);

    // Without a state folder the working directory's maps/ is taken, as before.
    f.stateDir = nullptr;
    EXPECT_EQ(PATHS_WORKING_DIR, paths_init(f));
    EXPECT_EQ(1, paths_mapFolderCount());
}

TEST_F(Paths, DefaultConfigMovesToAPrivateFolderAndDashCWins) {
    std::string installed = dataDir("inst");
    std::string home = root + "/home";
    mkdirs(home);
    PathsFacts f = facts();
    f.installedData = installed.c_str();
    f.home = home.c_str();
    paths_init(f);
    std::string dir = home + "/.config/tarnwick";
    EXPECT_EQ(dir + "/config.cfg", paths_config("config.cfg").text);
    // Only home was made beforehand, so both .config and the folder below it were created by the
    // path functions, each closed to other users.
    EXPECT_EQ(0700, mode(dir));
    EXPECT_EQ(0700, mode(home + "/.config"));
    // Only the default name config.cfg is moved; any other name given with "-c" is kept, relative
    // or absolute.
    EXPECT_STREQ("other.cfg", paths_config("other.cfg").text);
    EXPECT_STREQ("/srv/tw/server.cfg", paths_config("/srv/tw/server.cfg").text);
    // The status file lies beside the configuration in use.
    EXPECT_EQ(dir + "/status.txt", paths_status("config.cfg", "status.txt").text);
    // The folder is taken from the configuration's path: /srv/tw/server.cfg gives /srv/tw/, while
    // a bare server.cfg has no folder and leaves the status name bare.
    EXPECT_STREQ("/srv/tw/status.txt", paths_status("/srv/tw/server.cfg", "status.txt").text);
    EXPECT_STREQ("status.txt", paths_status("server.cfg", "status.txt").text);
    EXPECT_STREQ("/var/status", paths_status("config.cfg", "/var/status").text);
    // A dedicated server's recordings too.
    EXPECT_EQ(dir + "/replays", paths_serverReplays("config.cfg").text);
    EXPECT_STREQ("/srv/tw/replays", paths_serverReplays("/srv/tw/server.cfg").text);
    EXPECT_STREQ("replays", paths_serverReplays("server.cfg").text);

    // Inside a data directory nothing moves.
    std::string cwd = dataDir("cwd");
    f.workingDir = cwd.c_str();
    paths_init(f);
    EXPECT_STREQ("config.cfg", paths_config("config.cfg").text);
    EXPECT_STREQ("status.txt", paths_status("config.cfg", "status.txt").text);
    EXPECT_EQ(cwd + "/replays", paths_replays().text);
}

TEST_F(Paths, ScreenshotsGetFreshTimeStampedNames) {
    std::string installed = dataDir("inst");
    std::string home = root + "/home";
    PathsFacts f = facts();
    f.installedData = installed.c_str();
    f.home = home.c_str();
    paths_init(f);
    std::string dir = home + "/.local/share/tarnwick/screenshots";
    std::tm t = {};
    // tm counts years from 1900 and months from 0, so 126 and 11 stand for December 2026.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 18;
    t.tm_hour = 17;
    t.tm_min = 35;
    t.tm_sec = 12;
    // With -1 mktime works out daylight saving itself, so the local clock reads 17:35:12 again in
    // whatever time zone the test runs.
    t.tm_isdst = -1;
    std::time_t now = std::mktime(&t);
    PathText p;
    const char *expected[] = {"screenshot-20261218-173512.png", "screenshot-20261218-173512-2.png",
                              "screenshot-20261218-173512-3.png"};
    // All three calls use the same second. Touching each returned name makes it taken, so the next
    // call has to move on to -2 and then -3.
    for (const char *name : expected) {
        // The test never makes home or the folders below it; this call has to create them, or the
        // touch that follows would write nothing.
        ASSERT_EQ(0, paths_newScreenshot(&p, now));
        EXPECT_EQ(dir + "/" + name, p.text);
        touch(p.text);
    }
    EXPECT_EQ(0700, mode(dir));
    // One second later the stamp itself is new, so the numbering starts over without a suffix.
    ASSERT_EQ(0, paths_newScreenshot(&p, now + 1));
    EXPECT_EQ(dir + "/screenshot-20261218-173513.png", p.text);
    EXPECT_EQ(dir + "/movie00007.bmp", paths_output("movie00007.bmp").text);

    // In a data directory the name is fresh too, in the working directory.
    paths_reset();
    std::string cwd = dataDir("cwd");
    f.workingDir = cwd.c_str();
    paths_init(f);
    // The three files of the same second lie in the player's folder and do not count here, so the
    // plain name is free again.
    ASSERT_EQ(0, paths_newScreenshot(&p, now));
    EXPECT_EQ(std::string("screenshot-20261218-173512.png"), p.text);
    EXPECT_STREQ("movie00007.bmp", paths_output("movie00007.bmp").text);
}

TEST_F(Paths, AScreenshotFolderThatCannotBeMadeIsAFailureNotACutName) {
    std::string installed = dataDir("inst");
    std::string home = root + "/home";
    mkdirs(home + "/.local");
    touch(home + "/.local/share");  // a file where the folder should be
    PathsFacts f = facts();
    f.installedData = installed.c_str();
    f.home = home.c_str();
    paths_init(f);
    PathText p;
    // Creating folders below a plain file fails for every user, root included, which makes this
    // steadier than removing permissions. The result 1 reports the failure, and p is not looked
    // at.
    EXPECT_EQ(1, paths_newScreenshot(&p, std::time(nullptr)));
}

}  // namespace
