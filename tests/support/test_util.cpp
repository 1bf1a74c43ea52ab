// See test_util.h.
#include "support/test_util.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "base/timescale.h"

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
    for (size_t p = 0;;) {
        size_t e = message.find("\r\n", p);
        if (e == std::string::npos || e == p) break;
        lines.push_back(message.substr(p, e - p));
        p = e + 2;
    }
    return lines;
}
