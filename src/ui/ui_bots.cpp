/*
 * Lets the user edit how many bots play and how strong they are, then runs them as child processes
 * beside a local game. Keys and typed text change only the field's own text; a value takes effect
 * when Enter or the next click commits it, and an unusable entry gives way to the old value.
 * Around a server start, ui_botsBeforeStart must run before ui_botsAfterStart, since it sets the
 * practice flag the latter reads. A detached thread then waits for the client to connect, forks
 * the bots and stays until they have exited.
 */
#include "ui/ui_bots.h"

#include <GL/gl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "base/i18n.h"
#include "base/utf8.h"
#include "client/client.h"
#include "console/commands.h"
#include "console/console.h"
#include "ui/line_editor.h"
#include "game/game.h"
#include "game/misc.h"
#include "render/readable.h"
#include "ui/ui_layout.h"
#include "record/program_world.h"

int ui_bots;
char ui_botLevel[81] = "normal";
int ui_activeEditBots = -1;

static EditField botField(const UiRect &r, const char *name, int isText, void *variable, int maxLength) {
    return ui_editField(r, name, isText, 1, variable, maxLength);
}

// Their rows and captions are in the shared layout: the screen pictures paint the captions.
EditField ui_editsBots[UI_BOT_FIELDS] = {
    botField(ui_layoutBotEdits[0], "Bots", 0, &ui_bots, 1),
    botField(ui_layoutBotEdits[1], "Bot level", 1, ui_botLevel, 6),
};
// The initialiser above names its rows by index, so a row added to the layout stops the build here
// instead of being left out.
static_assert(UI_BOT_FIELDS == ui_layoutBotEditsCount, "bot fields");

// Exact and case-sensitive: "Easy" is not a level.
static int levelKnown(const char *text) {
    return !std::strcmp(text, "easy") || !std::strcmp(text, "normal") || !std::strcmp(text, "hard");
}

void ui_botsCheckout() {
    ui_activeEditBots = -1;
    for (EditField &f : ui_editsBots) {
        // isText also tells what variable points to, a char array or an int, so it must match the
        // field's variable.
        if (f.isText)
            misc_copy(f.text, (const char *)f.variable);
        else
            misc_format(f.text, "%d", *(const int *)f.variable);
        // Length in bytes; the input handlers edit by it, so it has to follow every rewrite of the
        // text.
        f.length = (int)std::strlen(f.text);
    }
}

// Keeps a typed value only when it is one the bots understand.
static void commit(int index) {
    EditField &f = ui_editsBots[index];
    if (f.isText) {
        if (levelKnown(f.text)) misc_copy(ui_botLevel, f.text);
    } else {
        char *end = nullptr;
        long n = std::strtol(f.text, &end, 10);
        // No digits at all, or a number such as 7, leaves ui_bots as it was.
        if (end != f.text && n >= 0 && n <= UI_MAX_BOTS) ui_bots = (int)n;
    }
    // Rewrites both fields from the stored values, which puts the old value back on screen after a
    // refused entry. It also clears the active field.
    ui_botsCheckout();
}

int ui_botsClick(float x, float y) {
    if (ui_activeEditBots != -1) commit(ui_activeEditBots);
    ui_activeEditBots = -1;
    for (int i = 0; i < UI_BOT_FIELDS; i++) {
        const EditField &f = ui_editsBots[i];
        if (f.left <= x && x <= f.right && f.bottom <= y && y <= f.top) {
            ui_activeEditBots = i;
            return 1;
        }
    }
    return 0;
}

int ui_botsKey(int key) {
    if (ui_activeEditBots < 0) return 0;
    EditField &f = ui_editsBots[ui_activeEditBots];
    misc_keyboardInput(key, f.text, &f.length, f.maxLength, f.isText != 0);
    if (key == 13) {
        commit(ui_activeEditBots);
        ui_activeEditBots = -1;
    }
    return 1;
}

int ui_botsText(const char *typed) {
    if (ui_activeEditBots < 0) return 0;
    EditField &f = ui_editsBots[ui_activeEditBots];
    misc_textInput(typed, f.text, &f.length, f.maxLength, f.isText != 0);
    return 1;
}

void ui_botsDraw(int blinkOn) {
    for (int i = 0; i < UI_BOT_FIELDS; i++) {
        const EditField &f = ui_editsBots[i];
        ui_fieldText(f, f.text, 0, RenderRgb{1, 1, 1});
        // The cursor's column counts letters, not bytes: after "hard" it is 4.
        if (i == ui_activeEditBots && blinkOn) ui_fieldText(f, "_", (float)utf8_count(f.text, (std::size_t)f.length), RenderRgb{1, 1, 1});
        ui_drawFieldFrame(f, i == ui_activeEditBots);
    }
}

const char *ui_botsPracticeNote(char (&out)[81]) {
    if (ui_bots <= 0)
        misc_copy(out, tr("Practice: you play every team in turn."));
    else if (ui_bots == 1)
        misc_copy(out, tr("Practice: you play your team, the bot its own."));
    else
        misc_format(out, tr("Practice: you play your team, the %d bots theirs."), ui_bots);
    return out;
}

// Carries the choice from ui_botsBeforeStart to ui_botsAfterStart; reset at each start, so an
// earlier practice game does not linger.
static int practiceWithBots;

int ui_botsBeforeStart(int mode) {
    practiceWithBots = 0;
    if (ui_bots <= 0) return mode;
    if (mode == 2) {
        // The practice server would give the player every record: host
        // instead, with a record for the player and one for each bot.
        practiceWithBots = 1;
        // With 3 bots this makes 4 records.
        commands_sv_max_players = ui_bots + 1;
        return 1;
    }
    return mode;
}

static pid_t startBot(int n) {
    char name[32], seed[32];
    std::snprintf(name, sizeof name, "Bot %d", n + 1);
    // Adding n gives bots started within the same second different seeds.
    std::snprintf(seed, sizeof seed, "%ld", (long)std::time(nullptr) + n);
    char level[81], port[32];
    misc_copy(level, levelKnown(ui_botLevel) ? ui_botLevel : "normal");
    std::snprintf(port, sizeof port, "%d", client_localPort);
    pid_t pid = fork();
    // The parent leaves here with the child's pid, or -1 when the fork failed; the rest runs in
    // the child only.
    if (pid != 0) return pid;
    // The bot needs neither the terminal nor the game's descriptors.
    for (int fd = 3; fd < 1024; fd++) close(fd);
    // The local server's password, for a hosted game that has one.
    if (commands_sv_passwd[0]) setenv("TARNWICK_BOT_PASSWORD", commands_sv_passwd, 1);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
    }
    execl("/proc/self/exe", "tarnwick", "bot", "--level", level, "--name", name, "--seed", seed, "--workers", "2",
          "127.0.0.1", port, (char *)nullptr);
    // Reached only when execl failed. _exit skips the exit handlers and stdio buffers inherited
    // from the game.
    _exit(127);
}

static int botsReady(int bots) {
    int ready = 0;
    // The lock keeps the player records still while they are counted.
    client_lock();
    for (int p = 0; p < GAME_PLAYERS; p++)
        if (world.players[p].used && world.players[p].inGame && world.players[p].ready) ready++;
    client_unlock();
    return ready >= bots;
}

static void runBots(int bots, int practice) {
    using namespace std::chrono;
    auto deadline = steady_clock::now() + seconds(20);
    while (!client_connected && !client_isError && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(20));
    // An error or 20 seconds without a connection: no bot is started.
    if (!client_connected) return;
    // The player takes part: in the game before any bot is ready, so the
    // bots cannot start without him.
    client_ingame();
    std::this_thread::sleep_for(milliseconds(200));
    std::vector<pid_t> pids;
    for (int i = 0; i < bots; i++) {
        pid_t pid = startBot(i);
        // A failed fork is skipped, and the wait below counts only the bots that did start.
        if (pid > 0) pids.push_back(pid);
    }
    console_print("  ui: started %d bot(s), level %s", (int)pids.size(), ui_botLevel);
    if (practice) {
        deadline = steady_clock::now() + seconds(30);
        // The player has not declared himself ready yet, so the count does not include him. After
        // 30 seconds he is declared ready even if a bot is still missing.
        while (client_connected && !botsReady((int)pids.size()) && steady_clock::now() < deadline)
            std::this_thread::sleep_for(milliseconds(50));
        if (client_connected) client_ready();
    }
    // The bots leave by themselves when the game ends or the server stops.
    for (pid_t pid : pids) {
        int st;
        // Collects each exited child, so none stays behind as a zombie.
        waitpid(pid, &st, 0);
    }
}

void ui_botsAfterStart() {
    if (ui_bots <= 0) return;
    int bots = ui_bots;
    // One record is kept for the player: 5 bots with a maximum of 4 players become 3. Practice has
    // already sized the maximum to fit.
    if (!practiceWithBots && bots > commands_sv_max_players - 1) bots = commands_sv_max_players - 1;
    if (bots <= 0) return;
    // Both values are copied, so later edits of the fields do not change the number being started.
    std::thread(runBots, bots, practiceWithBots).detach();
}
