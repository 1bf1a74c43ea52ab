// Starts and stops a private Xvfb for tests (see test_display.h).
#include "support/test_display.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cmath>
#include <string>

namespace {

// The display counts as up only when a client can connect and get a reply, so xdotool's exit
// status is the answer. The name goes into the shell command unquoted, which works for the ":N"
// form start() builds.
bool answers(const std::string &display) {
    std::string cmd = "DISPLAY=" + display + " xdotool getmouselocation >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Never blocks. True also means the child has been reaped: its pid may be reused, so the caller
// must set pid to -1 at once. A child still running (0) and a waitpid error (-1) both give false.
bool exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

} // namespace

bool test_haveXvfb() {
    return std::system("command -v Xvfb >/dev/null 2>&1") == 0 &&
           std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

void TestDisplay::stop() {
    // kill() with -1 would signal every process this user may signal, so the "no server" value
    // must not get past here.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // 100 polls 30 ms apart give the server about 3 seconds to end by itself.
    for (int i = 0; i < 100; i++) {
        if (exited(pid)) {
            pid = -1;
            return;
        }
        usleep(30000);
    }
    // SIGKILL cannot be caught, so the blocking wait that follows does end, and it leaves no
    // zombie.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool TestDisplay::start(const std::string &screen, const std::string &log) {
    // pid is overwritten by the fork below; a server still running from an earlier start() would
    // otherwise be lost.
    stop();
    for (int attempt = 0; attempt < 3; attempt++) {
        if (attempt > 0) usleep(500000);
        int p[2];
        if (pipe(p) != 0) {
            error = "pipe failed";
            return false;
        }
        pid = fork();
        if (pid < 0) {
            close(p[0]);
            close(p[1]);
            error = "fork failed";
            return false;
        }
        if (pid == 0) {
            // Appending keeps the output of earlier attempts in the same log.
            int l = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (l >= 0) {
                dup2(l, 1);
                dup2(l, 2);
            }
            // The server writes its display number to this descriptor once it listens.
            dup2(p[1], 3);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
                   (char *)nullptr);
            // Reached only when exec fails. _exit leaves alone the exit handlers and stdio buffers
            // inherited from the test program.
            _exit(127);
        }
        // With the parent's write end closed, read() reports end of file if the child dies before
        // writing its number.
        close(p[1]);
        char num[32] = {0};
        size_t got = 0;
        // The number ends with a line feed; bounded, the machine may be busy.
        for (int waited = 0; waited < 30000 && (got == 0 || num[got - 1] != '\n') && got < sizeof num - 1;) {
            pollfd pf{p[0], POLLIN, 0};
            int r = poll(&pf, 1, 100);
            // Each round is charged the full 100 ms even when data came sooner, so the loop runs
            // at most 300 rounds.
            waited += 100;
            if (r > 0) {
                ssize_t n = read(p[0], num + got, sizeof num - 1 - got);
                if (n <= 0) break;
                got += (size_t)n;
            }
        }
        close(p[0]);
        // Without the line feed the number may be incomplete, such as "1" of "12".
        if (got == 0 || num[got - 1] != '\n') {
            error = "Xvfb did not report a display";
            stop();
            continue;
        }
        name = ":" + std::to_string(std::atoi(num));
        bool up = false;
        for (int i = 0; i < 150 && !up; i++) {
            if (exited(pid)) {
                // Already reaped, so the stop() below must find nothing to signal.
                pid = -1;
                break;
            }
            up = answers(name);
            if (!up) usleep(100000);
        }
        if (up) {
            error.clear();
            return true;
        }
        error = "Xvfb on " + name + " did not answer";
        stop();
    }
    return false;
}

// The drawing space is 800x600 with y upwards, while window pixels count y downwards. In a
// 1024x768 window the point (400, 150) becomes 512 and (600 - 150) * 768 / 600 = 576.
std::string test_pointAt(float x, float y, int width, int height, pid_t pid) {
    long wx = std::lround(x * width / 800.0f);
    long wy = std::lround((600.0f - y) * height / 600.0f);
    if (wx < 0) wx = 0;
    // x = 800 maps to width itself, one past the last column; 1024 becomes 1023.
    if (wx > width - 1) wx = width - 1;
    if (wy < 0) wy = 0;
    if (wy > height - 1) wy = height - 1;
    // xdotool matches a window on any one condition by default; --all demands both the process id
    // and the name.
    std::string search = pid > 0 ? "--all --pid " + std::to_string(pid) + " " : std::string();
    return "search --onlyvisible " + search + "--name '^Tarnwick$' mousemove --window %1 --sync " +
           std::to_string(wx) + " " + std::to_string(wy);
}

bool test_pressKeyCodes(const std::string &display, const std::vector<int> &codes) {
    // Loaded at run time: the tests link no X library.
    void *x11 = dlopen("libX11.so.6", RTLD_NOW);
    void *xtst = dlopen("libXtst.so.6", RTLD_NOW);
    bool done = false;
    if (x11 && xtst) {
        auto openDisplay = (void *(*)(const char *))dlsym(x11, "XOpenDisplay");
        auto flush = (int (*)(void *))dlsym(x11, "XFlush");
        auto sync = (int (*)(void *, int))dlsym(x11, "XSync");
        auto closeDisplay = (int (*)(void *))dlsym(x11, "XCloseDisplay");
        auto fakeKey = (int (*)(void *, unsigned, int, unsigned long))dlsym(xtst, "XTestFakeKeyEvent");
        // One missing symbol leaves d null, and so does a display that cannot be opened; either
        // way the result is false.
        void *d = openDisplay && flush && sync && closeDisplay && fakeKey ? openDisplay(display.c_str()) : nullptr;
        if (d) {
            const unsigned shiftKey = 50;
            for (int code : codes) {
                unsigned key = (unsigned)(code < 0 ? -code : code);
                // Shift goes down before the key and up after it, so the next code starts without
                // it: -10 presses Shift, presses and releases 10, then releases Shift.
                if (code < 0) fakeKey(d, shiftKey, 1, 0);
                fakeKey(d, key, 1, 0);
                fakeKey(d, key, 0, 0);
                if (code < 0) fakeKey(d, shiftKey, 0, 0);
                sync(d, 0);
                usleep(60000);  // a few frames apart, as fingers are
            }
            flush(d);
            closeDisplay(d);
            done = true;
        }
    }
    // Unloaded only after the display is closed, since the function pointers above point into
    // these libraries.
    if (xtst) dlclose(xtst);
    if (x11) dlclose(x11);
    return done;
}
