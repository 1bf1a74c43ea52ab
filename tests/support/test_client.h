// A scripted protocol client for tests: one TCP connection to 127.0.0.1 (or ::1),
// messages sent as lines (CR LF each, an empty line at the end) and received
// whole, every read bounded by a time-out. Nothing here knows the game's
// rules; tests script the conversation.
//
//     TestClient c;
//     ASSERT_TRUE(c.connect(port));
//     TestMessage m;
//     ASSERT_TRUE(c.hello(&m));                      // HELLO -> SERVER STATE
//     ASSERT_TRUE(c.join("Alice", fingerprint));     // JOIN -> WELCOME
//     ASSERT_TRUE(c.expect("STATE", &m));            // skips other messages
//     c.send({"SAY", "hi"});
//
// Also: the SECOND and SYNC bodies a test sends for a turn, and the
// fingerprint of a map file.
#pragma once

#include <string>
#include <vector>

// How long a test waits for what should come by default: only an upper
// bound, reached when something is wrong, so it is generous enough for a
// sanitizer build on a busy machine.
#define TEST_WAIT_MS 15000

struct TestMessage {
    std::vector<std::string> lines; // the name line first; no empty closing line
    const std::string &name() const;
    size_t count() const { return lines.size(); }
    // Line i as a number (atoi); 0 when the line is missing.
    int num(size_t i) const;
    // The whole message in one line, for failure output.
    std::string str() const;
};

class TestClient {
public:
    TestClient() = default;
    TestClient(const TestClient &) = delete;
    TestClient &operator=(const TestClient &) = delete;
    ~TestClient();

    // Connects to 127.0.0.1:port (with ipv6, [::1]:port). False when it
    // cannot within timeoutMs.
    bool connect(int port, int timeoutMs = TEST_WAIT_MS, bool ipv6 = false);
    // The same from `from`, another address of 127.0.0.0/8 such as
    // "127.0.0.2": to the server, a peer on another machine.
    bool connectFrom(const char *from, int port, int timeoutMs = TEST_WAIT_MS);
    void close();
    bool connected() const { return fd_ >= 0; }
    // The port of this end of the connection, 0 when not connected.
    int localPort() const;

    // Sends raw bytes / one message built from lines. False when the write fails.
    bool sendRaw(const std::string &bytes);
    bool send(const std::vector<std::string> &lines);

    // The next message. False on time-out, closed connection or a message
    // over 4096 bytes (closedByPeer() tells which).
    bool recv(TestMessage *m, int timeoutMs = TEST_WAIT_MS);
    // Receives until a message with that name arrives; the skipped ones are
    // appended to `skipped` when given. False on time-out or close.
    bool expect(const std::string &name, TestMessage *m = nullptr, int timeoutMs = TEST_WAIT_MS,
                std::vector<TestMessage> *skipped = nullptr);
    // True when the server closes the connection within timeoutMs; messages
    // that arrive before that are appended to `before` when given.
    bool waitClosed(int timeoutMs = TEST_WAIT_MS, std::vector<TestMessage> *before = nullptr);
    // True when nothing at all arrives within ms (and the connection stays open).
    bool quiet(int ms);
    bool closedByPeer() const { return peerClosed_; }

    // HELLO, then the SERVER STATE answer.
    bool hello(TestMessage *serverState = nullptr, int timeoutMs = TEST_WAIT_MS);
    // JOIN (with a password line when one is given), then WELCOME.
    bool join(const std::string &name, const std::string &fingerprint, const char *password = nullptr,
              TestMessage *welcome = nullptr, int timeoutMs = TEST_WAIT_MS);

private:
    bool open(int port, int timeoutMs, bool ipv6, const char *from);
    bool fill(int timeoutMs); // reads what is there, waiting at most timeoutMs
    bool extract(TestMessage *m);
    int fd_ = -1;
    bool peerClosed_ = false;
    std::string in_;
};

// Float <-> the integer of its bit pattern, as positions travel.
int test_floatBits(float f);
float test_bitsFloat(int bits);

// A SECOND message of second n: 50 key lines ("." unless given) and a
// snapshot of zeros.
std::vector<std::string> test_secondLines(int n, const std::vector<std::string> &keys = {});
// A SYNC message: health[p][b], x[p][b], y[p][b] for 6 players x 4 balls.
struct TestBalls {
    int health[6][4] = {};
    float x[6][4] = {};
    float y[6][4] = {};
};
std::vector<std::string> test_syncLines(const TestBalls &balls);
// Reads a COORDS message back into balls (only the teams it lists).
bool test_readCoords(const TestMessage &coords, TestBalls *balls, std::vector<int> *teams = nullptr);

// MD5 of a map file's content (up to its end or the first 0xFF byte), as
// 32 lower-case hex digits; empty when the file cannot be read.
std::string test_mapFingerprint(const std::string &path);
