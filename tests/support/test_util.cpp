// See test_util.h.
#include "support/test_util.h"

#include <arpa/inet.h>
#include <glob.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "base/timescale.h"

// Wraps sockets, files, pipes, file patterns and the environment in free functions that keep no
// state of their own between calls. Failure comes back as a plain value: 0 for the port, an empty
// string for text. The two screenshot functions share one file pattern, so whatever the first can
// pick the second removes.
int test_freePort() {
    // Ask the kernel for a port free on every address: the dedicated server
    // listens on all of them, the tests connect to 127.0.0.1.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = 0;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    int port = 0;
    // Port 0 makes bind pick a free port, and getsockname reads back which one.
    if (::bind(fd, (sockaddr *)&sa, sizeof sa) == 0) {
        socklen_t n = sizeof sa;
        if (getsockname(fd, (sockaddr *)&sa, &n) == 0) port = ntohs(sa.sin_port);
    }
    ::close(fd);
    return port;
}

std::string test_readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "";
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

int test_timeScale(int factor) {
    if (!getenv("TARNWICK_TIME_SCALE")) setenv("TARNWICK_TIME_SCALE", std::to_string(factor).c_str(), 1);
    return timescale_parse(getenv("TARNWICK_TIME_SCALE"));
}

std::vector<std::string> test_wireLines(const std::string &message) {
    std::vector<std::string> lines;
    // An empty line or a piece without CR LF ends the loop: "A\r\nB\r\n\r\n" gives A and B,
    // "A\r\nB" gives A alone.
    for (size_t p = 0;;) {
        size_t e = message.find("\r\n", p);
        if (e == std::string::npos || e == p) break;
        lines.push_back(message.substr(p, e - p));
        p = e + 2;
    }
    return lines;
}

std::string test_commandOutput(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    // A line of more than 511 bytes arrives in pieces, which the appending joins again.
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

std::string test_newestScreenshot(const std::string &dir) {
    glob_t g;
    // A pattern that matches nothing also makes glob return non-zero, so an empty folder leaves
    // here.
    if (glob((dir + "/screenshot-*.png").c_str(), 0, nullptr, &g) != 0) return "";
    std::string best;
    time_t bestTime = 0;
    for (size_t i = 0; i < g.gl_pathc; i++) {
        struct stat st;
        if (stat(g.gl_pathv[i], &st) == 0 && (best.empty() || st.st_mtime >= bestTime)) {
            best = g.gl_pathv[i];
            bestTime = st.st_mtime;
        }
    }
    globfree(&g);
    return best;
}

void test_removeScreenshots(const std::string &dir) {
    glob_t g;
    if (glob((dir + "/screenshot-*.png").c_str(), 0, nullptr, &g) != 0) return;
    for (size_t i = 0; i < g.gl_pathc; i++) std::remove(g.gl_pathv[i]);
    globfree(&g);
}
