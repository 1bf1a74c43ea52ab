// The scripted protocol client of the tests (see test_client.h): POSIX
// sockets to 127.0.0.1 with poll-bounded reads, and the small builders of
// turn messages the game tests send.
#include "support/test_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>


#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/md5.h"
#include "net/socket.h"

namespace {
// A steady clock, so a change of the system time can't stretch or cut short a deadline. The value
// has no fixed origin; only differences between two calls mean something.
long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// Returns a reference, so the empty name of a message without lines needs a string that outlives
// the call.
const std::string &TestMessage::name() const {
    static const std::string none;
    return lines.empty() ? none : lines[0];
}

// A missing line reads as 0, just as a line that doesn't start with a number does; check count()
// first where the difference matters.
int TestMessage::num(size_t i) const { return i < lines.size() ? std::atoi(lines[i].c_str()) : 0; }

std::string TestMessage::str() const {
    std::string s;
    for (size_t i = 0; i < lines.size(); i++) {
        if (i) s += " | ";
        s += lines[i].size() > 60 ? lines[i].substr(0, 60) + "..." : lines[i];
        // Up to 14 lines are shown in full. A message of 15 stops after the 13th and ends with
        // "... (15 lines)".
        if (i >= 12 && lines.size() > 14) {
            s += " | ... (" + std::to_string(lines.size()) + " lines)";
            break;
        }
    }
    return s;
}

TestClient::~TestClient() { close(); }

bool TestClient::connect(int port, int timeoutMs, bool ipv6) { return open(port, timeoutMs, ipv6, nullptr); }

bool TestClient::connectFrom(const char *from, int port, int timeoutMs) { return open(port, timeoutMs, false, from); }

// Retries until the deadline, so a test may connect while its server is still starting. Each
// attempt takes a new socket, because one whose connect failed can't portably be used again. A
// timeout of 0 makes no attempt at all.
bool TestClient::open(int port, int timeoutMs, bool ipv6, const char *from) {
    close();
    long long deadline = nowMs() + timeoutMs;
    while (nowMs() < deadline) {
        int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return false;
        if (from) {
            sockaddr_in local;
            std::memset(&local, 0, sizeof local);
            // The port stays 0 from the memset, so the system picks a free one; only the source
            // address is chosen here.
            local.sin_family = AF_INET;
            // Only ever a loopback address: nothing leaves the machine.
            if (inet_pton(AF_INET, from, &local.sin_addr) != 1 || (ntohl(local.sin_addr.s_addr) >> 24) != 127 ||
                ::bind(fd, (sockaddr *)&local, sizeof local) != 0) {
                ::close(fd);
                return false;
            }
        }
        sockaddr_in sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sin_family = AF_INET;
        sa.sin_port = htons((uint16_t)port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in6 sa6;
        std::memset(&sa6, 0, sizeof sa6);
        sa6.sin6_family = AF_INET6;
        sa6.sin6_port = htons((uint16_t)port);
        sa6.sin6_addr = in6addr_loopback;
        int r = ipv6 ? ::connect(fd, (sockaddr *)&sa6, sizeof sa6) : ::connect(fd, (sockaddr *)&sa, sizeof sa);
        if (r == 0) {
            int one = 1;
            // Without this, a small piece could be held back until the one before it is
            // acknowledged, which would blur the timing of tests that send a message in parts.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fd_ = fd;
            peerClosed_ = false;
            in_.clear();
            return true;
        }
        ::close(fd);
        usleep(50 * 1000);
    }
    return false;
}

// May be called repeatedly; received messages not yet taken are dropped with the connection.
void TestClient::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    in_.clear();
}

int TestClient::localPort() const { return fd_ < 0 ? 0 : net_localPort(fd_); }

bool TestClient::sendRaw(const std::string &bytes) {
    if (fd_ < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; the SIGPIPE would
        // otherwise end the whole test process. send may take only part of the bytes, hence the
        // loop.
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

// The lines go out unchecked: {"SAY", "hi"} becomes "SAY\r\nhi\r\n\r\n", and an empty string after
// the first line would end the message there.
bool TestClient::send(const std::vector<std::string> &lines) {
    std::string bytes;
    for (const std::string &l : lines) bytes += l + "\r\n";
    bytes += "\r\n";
    return sendRaw(bytes);
}

// Does one poll and at most one read. False covers both a wait without data and the end of the
// connection; callers tell them apart by peerClosed_, which a read error sets too.
bool TestClient::fill(int timeoutMs) {
    if (fd_ < 0 || peerClosed_) return false;
    pollfd p;
    p.fd = fd_;
    p.events = POLLIN;
    p.revents = 0;
    // poll takes a negative timeout as "wait forever", so it is raised to 0.
    int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (r <= 0) return false;
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
        peerClosed_ = true;
        return false;
    }
    in_.append(buf, (size_t)n);
    return true;
}

// Takes the first complete message out of in_, or leaves in_ untouched if no terminator has
// arrived. For "SAY\r\nhi\r\n\r\n" end is 7, 11 bytes are erased and the lines are "SAY" and "hi".
// A null m discards the message.
bool TestClient::extract(TestMessage *m) {
    size_t end = in_.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::string body = in_.substr(0, end);
    in_.erase(0, end + 4);
    TestMessage msg;
    size_t start = 0;
    for (;;) {
        size_t e = body.find("\r\n", start);
        if (e == std::string::npos) {
            msg.lines.push_back(body.substr(start));
            break;
        }
        msg.lines.push_back(body.substr(start, e - start));
        start = e + 2;
    }
    if (m) *m = msg;
    return true;
}

bool TestClient::recv(TestMessage *m, int timeoutMs) {
    long long deadline = nowMs() + timeoutMs;
    for (;;) {
        // Tried before the clock is looked at, so a buffered message is returned even with a
        // timeout of 0.
        if (extract(m)) return true;
        // More bytes than a whole message may have, and still no terminator: waiting longer is
        // pointless.
        if (in_.size() > 4096) return false;
        long long left = deadline - nowMs();
        if (left <= 0) return false;
        if (!fill((int)left)) {
            if (peerClosed_) return extract(m);
            if (nowMs() >= deadline) return false;
        }
    }
}

// One deadline covers all the messages passed over, not each of them.
bool TestClient::expect(const std::string &name, TestMessage *m, int timeoutMs, std::vector<TestMessage> *skipped) {
    long long deadline = nowMs() + timeoutMs;
    TestMessage msg;
    for (;;) {
        long long left = deadline - nowMs();
        // With no time left, recv still hands out what is buffered, so messages that have already
        // arrived are searched to the end.
        if (left < 0) left = 0;
        if (!recv(&msg, (int)left)) return false;
        if (msg.name() == name) {
            if (m) *m = msg;
            return true;
        }
        if (skipped) skipped->push_back(msg);
    }
}

// Messages are drained before peerClosed_ is tested, so those sent just ahead of the close still
// reach the caller. An unfinished one at the end is not reported.
bool TestClient::waitClosed(int timeoutMs, std::vector<TestMessage> *before) {
    long long deadline = nowMs() + timeoutMs;
    for (;;) {
        TestMessage msg;
        while (extract(&msg))
            if (before) before->push_back(msg);
        if (peerClosed_) return true;
        long long left = deadline - nowMs();
        if (left <= 0) return false;
        fill((int)left);
    }
}

// Even part of a message or a close breaks the quiet, and so do bytes left over from before the
// call. Success therefore takes the full time.
bool TestClient::quiet(int ms) {
    if (!in_.empty()) return false;
    long long deadline = nowMs() + ms;
    for (;;) {
        long long left = deadline - nowMs();
        if (left <= 0) return !peerClosed_ && in_.empty();
        if (fill((int)left)) return false;
        if (peerClosed_) return false;
    }
}

// The very next message must be the answer; nothing is skipped, so call it with no other messages
// pending.
bool TestClient::hello(TestMessage *serverState, int timeoutMs) {
    if (!send({"HELLO"})) return false;
    TestMessage m;
    if (!recv(&m, timeoutMs) || m.name() != "SERVER STATE") return false;
    if (serverState) *serverState = m;
    return true;
}

bool TestClient::join(const std::string &name, const std::string &fingerprint, const char *password,
                      TestMessage *welcome, int timeoutMs) {
    std::vector<std::string> lines = {"JOIN", name, fingerprint, "0.18", "0.12"};
    if (password) lines.push_back(password);
    if (!send(lines)) return false;
    TestMessage m;
    if (!recv(&m, timeoutMs) || m.name() != "WELCOME") {
        // The caller gets whatever came in place of the welcome, to check the reply, or a message
        // without lines if none came in time.
        if (welcome) *welcome = m;
        return false;
    }
    if (welcome) *welcome = m;
    return true;
}

// Copies the bits, not the value: 1.0f gives 1065353216. Sent as decimal text, a coordinate thus
// arrives exactly, with no rounding.
int test_floatBits(float f) {
    int i;
    std::memcpy(&i, &f, sizeof i);
    return i;
}

float test_bitsFloat(int bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Always 2 + 50 + 172 = 224 lines: missing keys are filled up with "." and keys past the 50th are
// ignored.
std::vector<std::string> test_secondLines(int n, const std::vector<std::string> &keys) {
    std::vector<std::string> lines = {"SECOND", std::to_string(n)};
    for (int i = 0; i < 50; i++) lines.push_back(i < (int)keys.size() ? keys[i] : ".");
    for (int i = 0; i < 172; i++) lines.push_back("0");
    return lines;
}

// Always 1 + 6 * 4 * 3 = 73 lines, whatever the health values are.
std::vector<std::string> test_syncLines(const TestBalls &balls) {
    std::vector<std::string> lines = {"SYNC"};
    for (int p = 0; p < 6; p++)
        for (int b = 0; b < 4; b++) {
            lines.push_back(std::to_string(balls.health[p][b]));
            lines.push_back(std::to_string(test_floatBits(balls.x[p][b])));
            lines.push_back(std::to_string(test_floatBits(balls.y[p][b])));
        }
    return lines;
}

// Fills only the rows of the teams listed and appends to teams without clearing it. A bad team
// number found midway returns false with the earlier blocks already stored.
bool test_readCoords(const TestMessage &coords, TestBalls *balls, std::vector<int> *teams) {
    if (coords.name() != "COORDS" || coords.count() < 3) return false;
    int k = coords.num(1), b = coords.num(2);
    // Each of the k blocks is a team number and b triples, so k = 2 and b = 3 need 3 + 2 * 10 = 23
    // lines. Checked up front because num() would silently read missing lines as 0; the limits
    // also keep j inside the arrays.
    if (k < 1 || k > 6 || b < 1 || b > 4 || coords.count() != (size_t)(3 + k * (3 * b + 1))) return false;
    size_t i = 3;
    for (int t = 0; t < k; t++) {
        int p = coords.num(i++);
        if (p < 0 || p > 5) return false;
        if (teams) teams->push_back(p);
        for (int j = 0; j < b; j++) {
            balls->health[p][j] = coords.num(i++);
            balls->x[p][j] = test_bitsFloat(coords.num(i++));
            balls->y[p][j] = test_bitsFloat(coords.num(i++));
        }
    }
    return true;
}

// Hashes only the bytes before the first 0xFF, so whatever follows it doesn't change the
// fingerprint. A file that can't be opened gives an empty string.
std::string test_mapFingerprint(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "";
    std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t cut = content.find('\xff');
    if (cut != std::string::npos) content.resize(cut);
    char hex[33];
    md5_hex(content.data(), content.size(), hex);
    return std::string(hex);
}
