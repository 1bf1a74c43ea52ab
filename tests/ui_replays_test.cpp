// The Replays screen without a window: the main menu's button opens it on
// the folder's recordings (newest first), a row shows date, map, players
// without colour codes and length (cut ones marked), the choice moves with
// the keys and clicks and keeps the list in view, and an empty folder or a
// file that does not read says so instead of playing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "client/keys.h"
#include "record/replay_file.h"
#include "ui/ui.h"
#include "ui/ui_layout.h"
#include "ui/ui_replays.h"

namespace {

class ReplaysScreen : public ::testing::Test {
protected:
    std::string folder;

    void SetUp() override {
        char tmpl[] = "/tmp/tarnwick-replays-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        folder = tmpl;
        ui_place = UI_MAINMENU;
    }
    void TearDown() override {
        ui_place = UI_MAINMENU;
        ASSERT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str()));
    }
    // A recording of `seconds`, its file's time `age` seconds back.
    void record(const std::string &name, int seconds, int age, bool cut = false,
                std::vector<std::string> last = {"GAME END", "0"}) {
        ReplayFile f;
        f.header.server = "Server";
        f.header.map = "varlop1";
        f.header.md5 = std::string(32, 'a');
        f.header.date = "2027-01-02 07:40:" + std::to_string(10 + age % 50);
        f.header.players = {"^1Alice", "Bob\x01"};
        f.entries.push_back(
            ReplayEntry{0, {"SERVER STATE", "Server", "0", "45", "1", "varlop1", "OPEN", "4", "100", "6", "2"}});
        f.entries.push_back(ReplayEntry{0, {"WELCOME", "1", "2", "3", "4", "5", "6", "7", "8", "9"}});
        f.entries.push_back(ReplayEntry{0, {"GAME START"}});
        f.entries.push_back(ReplayEntry{(uint32_t)seconds * 1000, last});
        f.truncated = cut;
        std::string err, path = folder + "/" + name;
        ASSERT_TRUE(replay_write(path.c_str(), f, &err)) << err;
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - age;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
    }
    static void clickRow(int row) {
        const UiRect &l = ui_layoutReplaysList;
        ui_click((l.left + l.right) / 2, l.top - 30 - UI_REPLAYS_ROW_H * row - UI_REPLAYS_ROW_H / 2);
    }
};

TEST_F(ReplaysScreen, RowsShowDateMapPlayersAndLength) {
    ReplaySummary s;
    s.header.date = "2027-01-02 07:40:59";
    s.header.map = "rr1";
    s.header.players = {"^1Red^7", "Blue\n"};
    struct Case {
        unsigned ms;
        bool cut;
        const char *length;
    } cases[] = {{0, false, "0:00"}, {61999, false, "1:01"}, {3600000 + 62000, true, "1:01:02 cut"}};
    for (const Case &c : cases) {
        s.lengthMs = c.ms;
        s.truncated = c.cut;
        UiReplayRow r = ui_replaysRow(s);
        EXPECT_STREQ("2027-01-02 07:40", r.date);
        EXPECT_STREQ("rr1", r.map);
        EXPECT_STREQ("Red, Blue?", r.players);
        EXPECT_STREQ(c.length, r.length);
        EXPECT_FALSE(r.bad);
    }
    s.error = "not a recording";
    EXPECT_TRUE(ui_replaysRow(s).bad);
}

// A game left before its end is marked as cut like a file that ends early;
// one played to its end (GAME END, or the practice server's goodbye) is not.
TEST_F(ReplaysScreen, AGameLeftEarlyIsMarkedCut) {
    struct Case {
        const char *what;
        std::vector<std::string> last;
        bool cutFile;
        const char *length;
    } cases[] = {
        {"played to its end", {"GAME END", "0"}, false, "0:42"},
        {"practice goodbye", {"ERROR", "Game has ended"}, false, "0:42"},
        {"left during a turn", {"SECOND", "1", "2"}, false, "0:42 cut"},
        {"the host left", {"ERROR", "The host left the game."}, false, "0:42 cut"},
        {"a chat line saying GAME END", {"MSG", "GAME END"}, false, "0:42 cut"},
        {"file cut", {"SECOND", "1", "2"}, true, "0:42 cut"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(0, std::system(("rm -f '" + folder + "'/*.twr").c_str()));
        record("replay-1.twr", 42, 10, c.cutFile, c.last);
        ui_replaysRefresh(folder.c_str());
        ASSERT_EQ(1u, ui_replaysList.size());
        EXPECT_STREQ(c.length, ui_replaysRow(ui_replaysList[0]).length);
    }
}

// The players column: whole names and how many more, never a dangling comma.
TEST_F(ReplaysScreen, ThePlayersColumnShowsWholeNamesAndHowManyMore) {
    struct Case {
        std::vector<std::string> names;
        int glyphs;
        const char *shown;
    } cases[] = {
        {{"Tester", "Bot 2", ""}, 15, "Tester, Bot 2"},
        {{"Tester", "Bot 2"}, 15, "Tester, Bot 2"},
        {{"Tester", "Bot 2", "Bot 3"}, 15, "Tester +2"},
        {{"Tester", "Bot 2", "Bot 3"}, 22, "Tester, Bot 2, Bot 3"},
        {{"Al", "Bo", "Cy", "Di", "Ed"}, 15, "Al, Bo, Cy +2"},
        {{"A very long player name"}, 15, "A very long ..."},
        {{"A very long player name", "Bot 1"}, 15, "A very lo... +1"},
        {{"^1Red", "^2", "Blue"}, 15, "Red, Blue"},
        {{}, 15, ""},
    };
    for (const Case &c : cases) {
        ReplaySummary s;
        s.header.players = c.names;
        char out[81];
        ui_replaysFitPlayers(s, c.glyphs, out);
        EXPECT_STREQ(c.shown, out);
        EXPECT_LE((int)std::string(out).size(), c.glyphs);
    }
    ReplaySummary s;
    s.header.players = {"Tester", "Bot 2", ""};
    EXPECT_STREQ("Tester, Bot 2", ui_replaysRow(s).players);
}

// Two copies of one recording look alike in every column: the first column
// shows the end of their files' names instead, which differs.
TEST_F(ReplaysScreen, CopiesOfOneRecordingAreToldApartByTheirFilesNames) {
    // (The same date: the recording's date follows its age modulo 50.)
    record("replay-20270102-080000.twr", 30, 80);
    record("replay-20270102-080000 (2).twr", 30, 30);
    record("other.twr", 31, 10);
    ui_replaysRefresh(folder.c_str());
    ASSERT_EQ(3u, ui_replaysList.size());
    char a[81], b[81], other[81];
    ui_replaysDateCell(0, 16, other);  // the newest: the other recording
    ui_replaysDateCell(1, 16, b);
    ui_replaysDateCell(2, 16, a);
    EXPECT_FALSE(ui_replaysLooksLikeAnother(0));
    EXPECT_TRUE(ui_replaysLooksLikeAnother(1));
    EXPECT_STREQ(ui_replaysRow(ui_replaysList[0]).date, other);
    EXPECT_STRNE(a, b);
    EXPECT_STREQ("...02-080000 (2)", b);
    EXPECT_STREQ("...270102-080000", a);
}

TEST_F(ReplaysScreen, AnEmptyFolderSaysSo) {
    ui_replaysRefresh(folder.c_str());
    EXPECT_TRUE(ui_replaysList.empty());
    EXPECT_EQ(-1, ui_replaysSelected);
    EXPECT_NE(std::string::npos, std::string(ui_replaysMessage).find("No recordings yet"));
    // Nothing to play, nothing to move.
    ui_place = UI_REPLAYS;
    ui_keyDown(KEY_RETURN);
    ui_keyDown(KEY_DOWN);
    EXPECT_EQ(-1, ui_replaysSelected);
    EXPECT_EQ(UI_REPLAYS, ui_place);
}

TEST_F(ReplaysScreen, TheNewestComeFirstAndTheChoiceScrollsTheList) {
    const int count = UI_REPLAYS_ROWS + 8;
    for (int i = 0; i < count; i++) record("replay-" + std::to_string(100 + i) + ".twr", 10 + i, i * 60);
    ui_replaysRefresh(folder.c_str());
    ui_place = UI_REPLAYS;
    ASSERT_EQ((size_t)count, ui_replaysList.size());
    EXPECT_EQ(folder + "/replay-100.twr", ui_replaysList[0].path);  // the newest file
    EXPECT_EQ(0, ui_replaysSelected);
    EXPECT_STREQ("", ui_replaysMessage);

    struct Step {
        const char *what;
        int key;
        int selected, top;
    } steps[] = {
        {"up at the top stays", KEY_UP, 0, 0},
        {"down", KEY_DOWN, 1, 0},
        {"page down", KEY_PAGEDOWN, 1 + UI_REPLAYS_ROWS, 2},
        {"end", KEY_END, count - 1, count - UI_REPLAYS_ROWS},
        {"down at the end stays", KEY_DOWN, count - 1, count - UI_REPLAYS_ROWS},
        {"page up", KEY_PAGEUP, count - 1 - UI_REPLAYS_ROWS, count - 1 - UI_REPLAYS_ROWS},
        {"home", KEY_HOME, 0, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        ui_keyDown(s.key);
        EXPECT_EQ(s.selected, ui_replaysSelected);
        EXPECT_EQ(s.top, ui_replaysTop);
    }
    // The Down button and the wheel scroll without moving the choice; the
    // list never scrolls past its end.
    const UiRect &down = ui_layoutReplaysButtons[1];
    ui_click((down.left + down.right) / 2, (down.bottom + down.top) / 2);
    EXPECT_EQ(count - UI_REPLAYS_ROWS, ui_replaysTop);
    EXPECT_EQ(0, ui_replaysSelected);
    ui_replaysWheel(1);
    EXPECT_EQ(count - UI_REPLAYS_ROWS - 3, ui_replaysTop);
    // A click on a row chooses what it shows.
    clickRow(2);
    EXPECT_EQ(count - UI_REPLAYS_ROWS - 3 + 2, ui_replaysSelected);
    // Back, and Escape, lead to the main menu.
    const UiRect &back = ui_layoutReplaysButtons[2];
    ui_click((back.left + back.right) / 2, (back.bottom + back.top) / 2);
    EXPECT_EQ(UI_MAINMENU, ui_place);
    ui_place = UI_REPLAYS;
    ui_keyDown(27);
    EXPECT_EQ(UI_MAINMENU, ui_place);
}

TEST_F(ReplaysScreen, AFileThatDoesNotReadIsListedWithItsReasonAndNotPlayed) {
    record("replay-good.twr", 30, 120);
    FILE *f = std::fopen((folder + "/broken.twr").c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fputs("this is no recording\n", f);
    std::fclose(f);
    ui_replaysRefresh(folder.c_str());
    ui_place = UI_REPLAYS;
    ASSERT_EQ(2u, ui_replaysList.size());
    EXPECT_FALSE(ui_replaysList[0].ok());  // the newer file
    EXPECT_TRUE(ui_replaysRow(ui_replaysList[0]).bad);
    clickRow(1);
    EXPECT_EQ(1, ui_replaysSelected);
    EXPECT_STREQ("", ui_replaysMessage);
    clickRow(0);
    EXPECT_EQ(0, ui_replaysSelected);
    EXPECT_NE(std::string::npos, std::string(ui_replaysMessage).find("This recording cannot be played: "))
        << ui_replaysMessage;
    // Play on it changes nothing but the message.
    ui_keyDown(KEY_RETURN);
    EXPECT_EQ(UI_REPLAYS, ui_place);
    EXPECT_FALSE(ui_replaysPlaying());
}

// A recording of a map this player does not have is refused with the reason
// under the list, and nothing starts.
TEST_F(ReplaysScreen, ARecordingOfAMapNotHereSaysSoAndDoesNotStart) {
    record("replay-elsewhere.twr", 30, 0);
    ui_replaysRefresh(folder.c_str());
    ui_place = UI_REPLAYS;
    ASSERT_EQ(0, ui_replaysSelected);
    ui_keyDown(KEY_RETURN);
    EXPECT_EQ(UI_REPLAYS, ui_place);
    EXPECT_FALSE(ui_clientRunning);
    EXPECT_NE(std::string::npos, std::string(ui_replaysMessage).find("map varlop1 (md5 aaaa")) << ui_replaysMessage;
    EXPECT_NE(std::string::npos, std::string(ui_replaysMessage).find("is not here")) << ui_replaysMessage;
}

// Without a playback the game screen's keys stay the game's: Space shoots
// the rope, 1-4 set the fuse, Escape asks to leave.
TEST_F(ReplaysScreen, WithoutAPlaybackTheGameKeysStayTheGames) {
    for (int key : {(int)KEY_SPACE, (int)KEY_RIGHT, (int)KEY_1, (int)KEY_4, (int)KEY_ESCAPE})
        EXPECT_EQ(0, ui_replaysGameKey(key)) << key;
    EXPECT_FALSE(ui_replaysPaused());
}

TEST_F(ReplaysScreen, TheMainMenuButtonOpensTheScreen) {
    const UiRect &r = ui_layoutMainMenu[ui_layoutMainMenuCount - 1];
    ASSERT_STREQ("Replays", r.caption);
    ui_click((r.left + r.right) / 2, (r.bottom + r.top) / 2);
    EXPECT_EQ(UI_REPLAYS, ui_place);
}

}  // namespace
