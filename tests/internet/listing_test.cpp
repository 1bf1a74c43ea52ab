// The internet list's pieces that need no other machine: its datagrams,
// the reading of sv_masters, the file's text escaping, the new settings'
// place in the configuration file, and the client's reading of the list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/internet_list.h"
#include "console/commands.h"
#include "master/master.h"
#include "net/listing.h"
#include "server/register.h"
#include "support/test_util.h"

// Each kind is built into bytes and parsed back, so builder and parser are held to one layout. The
// byte checks pin that layout separately, because a round trip alone would still pass if both
// sides changed in the same way.
TEST(ListingDatagram, RoundTripsEveryKindAtItsFixedSize) {
    const int kinds[] = {NET_LISTING_REGISTER, NET_LISTING_CHALLENGE, NET_LISTING_LISTED, NET_LISTING_UNREACHABLE,
                         NET_LISTING_REFUSED};
    for (int kind : kinds) {
        NetListing d{kind, 22200, 0x0123456789abcdefULL, 0xfedcba98u};
        unsigned char out[NET_LISTING_SIZE];
        net_listingBuild(d, out);
        // Eight magic letters come first, then the version byte 1 at offset 8, which is why nine
        // bytes are compared.
        EXPECT_EQ(std::memcmp(out, "TARNWICK\x01", 9), 0);
        EXPECT_EQ(out[9], kind);
        // The port is sent high byte first: 22200 is 0x56b8, so offset 10 holds 0x56 and offset 11
        // holds 0xb8.
        EXPECT_EQ(out[10], 22200 >> 8);
        EXPECT_EQ(out[11], 22200 & 0xff);
        EXPECT_EQ(out[12], 0x01);  // big-endian
        // The token fills offsets 12 to 19 and the server id offsets 20 to 23, so this is the id's
        // lowest byte.
        EXPECT_EQ(out[23], 0x98);
        NetListing back{};
        ASSERT_EQ(net_listingParse(out, (int)sizeof out, &back), 0) << (char)kind;
        EXPECT_EQ(back.kind, kind);
        EXPECT_EQ(back.port, 22200);
        EXPECT_EQ(back.token, d.token);
        EXPECT_EQ(back.serverId, d.serverId);
    }
}

// Every case starts from the same valid datagram and spoils one property, so a rejection can be
// put down to that property alone.
TEST(ListingDatagram, RejectsWhatIsNotOneOfThem) {
    NetListing d{NET_LISTING_REGISTER, 22200, 7, 9};
    unsigned char good[NET_LISTING_SIZE];
    net_listingBuild(d, good);
    struct Case {
        const char *what;
        // An offset of -1 leaves the bytes as they are and makes only the length wrong.
        int offset, value, len;
    } cases[] = {
        {"one byte short", -1, 0, NET_LISTING_SIZE - 1},
        {"one byte long", -1, 0, NET_LISTING_SIZE + 1},
        {"a discovery datagram's size", -1, 0, 20},
        {"another magic", 0, 'X', NET_LISTING_SIZE},
        {"another version", 8, 2, NET_LISTING_SIZE},
        {"an unknown kind", 9, 'Q', NET_LISTING_SIZE},
        {"port 0", 10, 0, NET_LISTING_SIZE},
    };
    for (const Case &c : cases) {
        // One byte larger than a datagram, so the "one byte long" case still passes a length that
        // lies inside the buffer.
        unsigned char data[NET_LISTING_SIZE + 1] = {};
        std::memcpy(data, good, sizeof good);
        if (c.offset >= 0) data[c.offset] = (unsigned char)c.value;
        // Port 0 needs both bytes cleared. With only offset 10 zeroed, 0x56b8 would become 0x00b8,
        // which is the valid port 184.
        if (c.offset == 10) data[11] = 0;
        NetListing out{};
        EXPECT_EQ(net_listingParse(data, c.len, &out), 1) << c.what;
    }
    EXPECT_EQ(net_listingParse(nullptr, NET_LISTING_SIZE, &d), 1);
}

// Spaces and commas both separate entries, and runs of them produce no empty ones. An entry
// without a port gets NET_LISTING_PORT, brackets are stripped from an IPv6 host, and repeated
// hosts are kept. A port outside 1 to 65535 drops its whole entry but not the ones after it.
TEST(ListingMasters, ReadsHostsAndPortsAsOperatorsWriteThem) {
    struct Case {
        const char *text;
        int count;
        const char *hosts[3];
        int ports[3];
    } cases[] = {
        {"", 0, {}, {}},
        {"list.example.org", 1, {"list.example.org"}, {NET_LISTING_PORT}},
        {"a.example:30000 b.example", 2, {"a.example", "b.example"}, {30000, NET_LISTING_PORT}},
        {"  a.example,b.example:1 ,, c.example:65535 ", 3, {"a.example", "b.example", "c.example"}, {NET_LISTING_PORT, 1, 65535}},
        {"[::1]:4000 [::1]", 2, {"::1", "::1"}, {4000, NET_LISTING_PORT}},
        {"bad:0 ok.example:70000 good.example", 1, {"good.example"}, {NET_LISTING_PORT}},
    };
    for (const Case &c : cases) {
        char hosts[8][81];
        int ports[8];
        int n = register_parseMasters(c.text, hosts, ports, 8);
        // Stops the test on a wrong count, since the loop below indexes the expected arrays, which
        // have only three places.
        ASSERT_EQ(n, c.count) << c.text;
        for (int i = 0; i < n; i++) {
            EXPECT_STREQ(hosts[i], c.hosts[i]) << c.text;
            EXPECT_EQ(ports[i], c.ports[i]) << c.text;
        }
    }
    char hosts[2][81];
    int ports[2];
    EXPECT_EQ(register_parseMasters("a b c d", hosts, ports, 2), 2) << "no more than asked for";
}

TEST(ListingFile, NamesAreAlwaysValidJsonText) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"Plain ^1red^0 name", "Plain ^1red^0 name"},
        {"say \"hi\" \\o/", "say \\\"hi\\\" \\\\o/"},
        {"tab\there\x01", "tab\\u0009here\\u0001"},
        {"caf\xe9 \x7f", "caf\\u00e9 \\u007f"},
    };
    for (const Case &c : cases) {
        std::string out;
        master_jsonText(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(ListingSettings, NewSettingsAddNoLineUntilSet) {
    // A configuration file written before them must come back unchanged.
    for (const char *name : {"sv_register", "sv_masters", "cl_masters", "sv_upnp"}) {
        int row = commands_find(name);
        // A negative row means the name was not found, and it must not reach commands_var below.
        ASSERT_GE(row, 0) << name;
        EXPECT_TRUE(commands_var(row).flags & COMMAND_SPARSE) << name;
    }
    // These read the live variables, so the check holds only if nothing run earlier in the process
    // has set them.
    EXPECT_EQ(commands_sv_register, 0);
    EXPECT_STREQ(commands_sv_masters, "") << "nothing leaves a machine unless its operator asks";
}

TEST(InternetList, ReadsTheServiceFileAndSkipsBadRows) {
    // A service's own output for two servers, then rows each wrong in one way.
    std::string text =
        "{\"version\":1,\"updated\":5,\"servers\":[\n"
        "{\"address\":\"203.0.113.5\",\"port\":22200,\"name\":\"caf\\u00e9 \\\"x\\\"\",\"map\":\"fly1\",\"gametype\":1,"
        "\"players\":1,\"max\":4,\"locked\":false,\"version\":\"0.12\"},\n"
        "{\"address\":\"198.51.100.7\",\"port\":22250,\"name\":\"Locked\",\"map\":\"wxw1\",\"gametype\":2,"
        "\"players\":4,\"max\":4,\"locked\":true,\"version\":\"0.12\",\"extra\":{\"a\":[1,2]}},\n"
        "{\"address\":\"198.51.100.8\",\"port\":0,\"name\":\"port 0\",\"map\":\"m\",\"gametype\":0,\"players\":0,\"max\":2,\"locked\":false},\n"
        "{\"address\":\"198.51.100.9\",\"port\":1,\"name\":\"more players than room\",\"map\":\"m\",\"gametype\":0,\"players\":3,\"max\":2,\"locked\":false},\n"
        "{\"address\":\"bad host!\",\"port\":1,\"name\":\"n\",\"map\":\"m\",\"gametype\":0,\"players\":0,\"max\":2,\"locked\":false},\n"
        "{\"address\":\"198.51.100.10\",\"port\":1,\"name\":\"no lock field\",\"map\":\"m\",\"gametype\":0,\"players\":0,\"max\":2},\n"
        "{\"address\":\"198.51.100.11\",\"port\":1,\"name\":\"type 9\",\"map\":\"m\",\"gametype\":9,\"players\":0,\"max\":2,\"locked\":false}\n"
        "]}\n";
    std::vector<ServerListRow> rows;
    // Bad rows are dropped one by one and do not make the parse fail, so the result is still 0.
    ASSERT_EQ(internetlist_parse(text, &rows), 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_STREQ(rows[0].host, "203.0.113.5");
    EXPECT_EQ(rows[0].port, 22200);
    EXPECT_STREQ(rows[0].name, "caf\xe9 \"x\"");
    EXPECT_STREQ(rows[0].map, "fly1");
    EXPECT_EQ(rows[0].gametype, 1);
    EXPECT_EQ(rows[0].players, 1);
    EXPECT_EQ(rows[0].maxPlayers, 4);
    EXPECT_EQ(rows[0].secured, 0);
    EXPECT_EQ(rows[0].sources, SERVERLIST_INTERNET);
    EXPECT_EQ(rows[0].state, SERVERLIST_ANSWERED);
    EXPECT_EQ(rows[0].rttMs, -1) << "not measured until shown";
    EXPECT_EQ(rows[1].secured, 1);
}

TEST(InternetList, TextThatIsNoListGivesNoRows) {
    // Covers a missing or wrongly typed "servers", text cut off inside the array or a row, a web
    // page in place of JSON, a string that never closes, and deep nesting.
    const char *cases[] = {
        "", "[]", "{}", "{\"servers\":{}}", "{\"servers\":[", "{\"servers\":[{\"address\":\"1.2.3.4\"", "<html>404</html>",
        "{\"servers\":[{\"name\":\"unterminated}]}", "{\"servers\":[[[[[[[[[[[[[[]]]]]]]]]]]]]]}",
    };
    for (const char *c : cases) {
        std::vector<ServerListRow> rows;
        EXPECT_EQ(internetlist_parse(c, &rows), 1) << c;
        EXPECT_TRUE(rows.empty()) << c;
    }
    std::vector<ServerListRow> rows;
    // The return value, not the row count, tells a valid list with no servers from text that could
    // not be read.
    EXPECT_EQ(internetlist_parse("{\"servers\":[]}", &rows), 0) << "an empty list is a list";
}

// The calls run in a fixed order: first with no saved file, then with one, then with neither a URL
// nor a cache path. The last argument receives where the rows came from, or the reason there are
// none.
TEST(InternetList, NoAnsweringUrlFallsBackToTheSavedList) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char dirName[] = "/tmp/tw_internetlist_XXXXXX";
    ASSERT_TRUE(mkdtemp(dirName));
    std::string cache = std::string(dirName) + "/saved.json";
    std::vector<ServerListRow> rows;
    std::string from;
    // Nothing saved yet and nothing answers (a closed port on 127.0.0.1).
    EXPECT_EQ(internetlist_fetch("http://127.0.0.1:1/a.json", cache.c_str(), 2000, nullptr, &rows, &from), 1);
    EXPECT_EQ(from, "no list answered");
    {
        std::FILE *f = std::fopen(cache.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("{\"servers\":[{\"address\":\"10.0.0.1\",\"port\":22200,\"name\":\"Saved\",\"map\":\"m\","
                   "\"gametype\":0,\"players\":0,\"max\":2,\"locked\":false}]}",
                   f);
        // Closing flushes the text to disk, which must happen before the next fetch reads the
        // file.
        std::fclose(f);
    }
    // Several URLs may be given, separated by a space. Neither of these yields a list, yet the
    // result is 0 because the saved copy supplies the rows.
    EXPECT_EQ(internetlist_fetch("http://127.0.0.1:1/a.json file:///etc/passwd", cache.c_str(), 2000, nullptr, &rows,
                                 &from),
              0);
    EXPECT_EQ(from, "saved list") << "file: URLs are not followed";
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].name, "Saved");
    EXPECT_EQ(internetlist_fetch("", nullptr, 2000, nullptr, &rows, &from), 1);
    // The file has to go first, as rmdir removes only an empty directory.
    std::remove(cache.c_str());
    rmdir(dirName);
}
