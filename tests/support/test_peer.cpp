// See test_peer.h.
#include "support/test_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TestPeer::~TestPeer() {
    if (fd >= 0) close(fd);
}

bool TestPeer::connectTo(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    if (connect(s, (sockaddr *)&a, sizeof a) != 0) {
        close(s);
        return false;
    }
    // The old connection is given up only once the new one stands, so a failed attempt leaves it
    // usable. Its unread bytes go too, or they would be put in front of the first new message.
    if (fd >= 0) close(fd);
    fd = s;
    pending.clear();
    return true;
}

bool TestPeer::sendBytes(const std::string &bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return; otherwise SIGPIPE could end the test program.
        ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += (size_t)n;
    }
    return true;
}

bool TestPeer::send(const std::vector<std::string> &lines) {
    std::string b;
    for (auto &l : lines) b += l + "\r\n";
    return sendBytes(b + "\r\n");
}

// Serves from pending before touching the socket: "A\r\nB\r\n\r\nC" returns {"A", "B"} and leaves
// "C" for the next call. An unfinished message also stays there after a time-out.
std::vector<std::string> TestPeer::read(int ms) {
    for (;;) {
        size_t end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::string body = pending.substr(0, end);
            pending.erase(0, end + 4);
            std::vector<std::string> out;
            size_t s = 0;
            for (;;) {
                size_t e = body.find("\r\n", s);
                out.push_back(body.substr(s, e == std::string::npos ? std::string::npos : e - s));
                if (e == std::string::npos) break;
                s = e + 2;
            }
            return out;
        }
        pollfd p{fd, POLLIN, 0};
        // The limit applies to each wait for more bytes, so a message arriving in pieces can take
        // longer than ms.
        if (poll(&p, 1, ms) <= 0) return {};
        char tmp[8192];
        ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
        if (n <= 0) return {};
        pending.append(tmp, (size_t)n);
    }
}

// Reads the socket directly, so bytes already in pending are not added to rest. An error such as a
// reset counts as closed, and each chunk received starts the wait of ms again.
bool TestPeer::closedByClient(int ms, std::string *rest) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char tmp[8192];
        ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
        if (n <= 0) return true;
        if (rest) rest->append(tmp, (size_t)n);
    }
}

TestFakeServer::TestFakeServer() {
    listenFd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname() below reads back which.
    a.sin_port = 0;
    bind(listenFd, (sockaddr *)&a, sizeof a);
    listen(listenFd, 4);
    socklen_t l = sizeof a;
    getsockname(listenFd, (sockaddr *)&a, &l);
    port = ntohs(a.sin_port);
}

// Closes only the listening socket; the base destructor runs next and closes the accepted
// connection.
TestFakeServer::~TestFakeServer() {
    if (listenFd >= 0) close(listenFd);
}

// The listening socket queues connections from construction on, so the client may connect before
// this is called.
bool TestFakeServer::accept(int ms) {
    pollfd p{listenFd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    fd = ::accept(listenFd, nullptr, nullptr);
    return fd >= 0;
}
