// The real game watching a recording (see test_playback.h).
#include "support/test_playback.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/test_display.h"
#include "support/test_util.h"

pid_t test_spawn(const std::string &dir, const std::vector<std::string> &args, const std::vector<std::string> &env,
                 const std::string &log) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        int l = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (l >= 0) {
            dup2(l, 1);
            dup2(l, 2);
            close(l);
        }
        for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int test_waitChild(pid_t pid, int timeoutMs) {
    if (pid <= 0) return -1;
    for (int waited = 0;; waited += 20) {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        if (waited >= timeoutMs) break;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

namespace {

// The number in "<text><number>" at the last place text occurs, or -1.
int numberAfter(const std::string &log, const std::string &text, size_t *at = nullptr) {
    size_t p = log.rfind(text);
    if (p == std::string::npos) return -1;
    if (at) *at = p;
    return std::atoi(log.c_str() + p + text.size());
}

void readLog(TestPlayback *p, const std::string &logPath) {
    p->log = test_readFile(logPath);
    p->cut = p->log.find("it was cut before its game ended") != std::string::npos;
    p->endLine.clear();
    for (size_t at = 0; (at = p->log.find('\n', at)) != std::string::npos; at++) {
        size_t end = p->log.find('\n', at + 1);
        std::string line = p->log.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        if (line.find(" ^0has won the game!") != std::string::npos || line == "The game was drawn.") p->endLine = line;
    }
    // "  client: N seconds replayed, M fields out of step."
    size_t at = 0;
    int replayed = -1;
    if (p->log.find(" seconds replayed, ") != std::string::npos) {
        size_t r = p->log.rfind(" seconds replayed, ");
        size_t start = p->log.rfind("  client: ", r);
        if (start != std::string::npos) replayed = std::atoi(p->log.c_str() + start + 10);
        at = r;
    }
    p->replayed = replayed;
    p->outOfStep = replayed < 0 ? -1 : numberAfter(p->log.substr(at), " seconds replayed, ");
}

}  // namespace

bool test_playRecording(const std::string &file, TestPlayback *p, int timeoutMs, bool expectRefusal, int timeScale) {
    *p = TestPlayback();
    char tmpl[] = "/tmp/tw_playback_XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    std::string dir = tmpl;
    for (const char *d : {"maps", "graphics", "sounds"})
        if (symlink((std::string(TARNWICK_DATA_DIR) + "/" + d).c_str(), (dir + "/" + d).c_str()) != 0) return false;
    if (FILE *cfg = std::fopen((dir + "/config.cfg").c_str(), "w")) {
        std::fputs("vd_width 800\nvd_height 600\nvd_fullscreen 0\n", cfg);
        std::fclose(cfg);
    }
    TestDisplay x;
    if (!x.start("800x600x24", dir + "/xvfb.log")) {
        p->log = "no display: " + x.error;
        return false;
    }
    std::string logPath = dir + "/game.log";
    std::vector<std::string> env = {"DISPLAY=" + x.name, "SDL_AUDIODRIVER=dummy"};
    // What happens is counted in frames: a faster clock shows the same game.
    // A clock the run has set already (a gentler one for a slow build) wins.
    if (!std::getenv("TARNWICK_TIME_SCALE")) env.push_back("TARNWICK_TIME_SCALE=" + std::to_string(timeScale));
    pid_t pid = test_spawn(dir, {TARNWICK_BIN, "-c", "config.cfg", "--replay", file}, env, logPath);
    if (pid <= 0) return false;
    bool reached = false;
    for (int waited = 0; waited < timeoutMs && !reached; waited += 50) {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) {
            p->exitStatus = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            pid = -1;
            break;
        }
        readLog(p, logPath);
        reached = !p->endLine.empty() || p->cut;
        usleep(50000);
    }
    if (pid > 0) {
        // A cut recording's notice, like the game's end line, comes when its
        // last message has arrived: the replay of the seconds before it goes
        // on a moment longer (on a slow build the last second was not yet
        // replayed when the end line showed).
        if (reached) usleep(3000000);
        // Closed as the window's close or a service manager closes it: the
        // game cleans up and reports what it replayed.
        kill(pid, SIGTERM);
        p->exitStatus = test_waitChild(pid, 20000);
    }
    readLog(p, logPath);
    bool ok = expectRefusal ? p->exitStatus >= 0 : reached && p->replayed >= 0;
    std::system(("rm -rf '" + dir + "'").c_str());
    return ok;
}
