// The internet list's pieces that need no network: its datagrams, the
// reading of sv_masters, the file's text escaping, and the new settings'
// place in the configuration file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/commands.h"
#include "master/master.h"
#include "net/listing.h"
#include "server/register.h"

TEST(ListingDatagram, RoundTripsEveryKindAtItsFixedSize) {
    const int kinds[] = {NET_LISTING_REGISTER, NET_LISTING_CHALLENGE, NET_LISTING_LISTED, NET_LISTING_UNREACHABLE,
                         NET_LISTING_REFUSED};
    for (int kind : kinds) {
        NetListing d{kind, 22200, 0x0123456789abcdefULL, 0xfedcba98u};
        unsigned char out[NET_LISTING_SIZE];
        net_listingBuild(d, out);
        EXPECT_EQ(std::memcmp(out, "TARNWICK\x01", 9), 0);
        EXPECT_EQ(out[9], kind);
        EXPECT_EQ(out[10], 22200 >> 8);
        EXPECT_EQ(out[11], 22200 & 0xff);
        EXPECT_EQ(out[12], 0x01);  // big-endian
        EXPECT_EQ(out[23], 0x98);
        NetListing back{};
        ASSERT_EQ(net_listingParse(out, (int)sizeof out, &back), 0) << (char)kind;
        EXPECT_EQ(back.kind, kind);
        EXPECT_EQ(back.port, 22200);
        EXPECT_EQ(back.token, d.token);
        EXPECT_EQ(back.serverId, d.serverId);
    }
}

TEST(ListingDatagram, RejectsWhatIsNotOneOfThem) {
    NetListing d{NET_LISTING_REGISTER, 22200, 7, 9};
    unsigned char good[NET_LISTING_SIZE];
    net_listingBuild(d, good);
    struct Case {
        const char *what;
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
        unsigned char data[NET_LISTING_SIZE + 1] = {};
        std::memcpy(data, good, sizeof good);
        if (c.offset >= 0) data[c.offset] = (unsigned char)c.value;
        if (c.offset == 10) data[11] = 0;
        NetListing out{};
        EXPECT_EQ(net_listingParse(data, c.len, &out), 1) << c.what;
    }
    EXPECT_EQ(net_listingParse(nullptr, NET_LISTING_SIZE, &d), 1);
}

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
    for (const char *name : {"sv_register", "sv_masters", "cl_masters"}) {
        int row = commands_find(name);
        ASSERT_GE(row, 0) << name;
        EXPECT_TRUE(commands_var(row).flags & COMMAND_SPARSE) << name;
    }
    EXPECT_EQ(commands_sv_register, 0);
    EXPECT_STREQ(commands_sv_masters, "") << "nothing leaves a machine unless its operator asks";
}
