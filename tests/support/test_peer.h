// One end of a protocol connection inside a test, with no rules of its own:
// messages go out as lines (CR LF each, an empty line at the end) and come
// in whole, every wait bounded. TestFakeServer listens on 127.0.0.1 for the
// game client under test; TestPeer::connectTo reaches a real server.
//
//     TestFakeServer server;               // listening on server.port
//     ... the client connects to server.port ...
//     ASSERT_TRUE(server.accept());
//     EXPECT_EQ(server.read().at(0), "HELLO");
//     server.send({"SERVER STATE", ...});
//
// For the scripted client with the protocol's greetings, see test_client.h.
#pragma once

#include <string>
#include <vector>

struct TestPeer {
    int fd = -1;
    std::string pending; // received bytes not yet returned as a message

    TestPeer() = default;
    TestPeer(const TestPeer &) = delete;
    TestPeer &operator=(const TestPeer &) = delete;
    ~TestPeer();

    // Connects to 127.0.0.1:port; false when nobody listens there.
    bool connectTo(int port);
    // False when not every byte could be written.
    bool sendBytes(const std::string &bytes);
    bool send(const std::vector<std::string> &lines);
    // The next whole message as its lines; empty when nothing came in ms or
    // the other end closed the connection.
    std::vector<std::string> read(int ms = 10000);
    // True when the other end has closed (reads to the end, up to ms); what
    // arrived before is appended to rest when given.
    bool closedByClient(int ms = 10000, std::string *rest = nullptr);
};

// A listening socket on a free port of 127.0.0.1 and the one connection it accepts.
struct TestFakeServer : TestPeer {
    int listenFd = -1, port = 0;

    TestFakeServer();
    ~TestFakeServer();
    bool accept(int ms = 10000);
};
