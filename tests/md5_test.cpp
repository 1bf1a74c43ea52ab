// The MD5 routine behind the map fingerprint: the test vectors of RFC 1321,
// input fed in pieces across block boundaries, and the fingerprints the five
// bundled maps have always had (a change there would lock every client out).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/md5.h"
#include "console/console.h"
#include "map/map.h"

namespace {

// The length goes in separately, so zero bytes inside the input are hashed too. The buffer holds
// 32 hex digits and a terminator, and the return value is a copy of it.
std::string hexOf(const std::string &bytes) {
    char hex[33];
    md5_hex(bytes.data(), bytes.size(), hex);
    return hex;
}

TEST(Md5, GivesTheDigestsOfTheStandardTestSuite) {
    struct Case {
        const char *text;
        const char *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case &k : cases) EXPECT_EQ(hexOf(k.text), k.digest) << '"' << k.text << '"';
}

// MD5 padding adds one byte and an 8-byte length. 55 bytes just fill a 64-byte block (55 + 1 + 8),
// while 56 need a second one; 119 and 120 are the same pair a block later.
TEST(Md5, PiecesGiveTheSameDigestAsOneBufferAtEveryPaddingLength) {
    std::string bytes;
    // 37 is odd, so the byte values repeat only after 256 steps and neighbouring blocks differ.
    for (int i = 0; i < 300; i++) bytes += (char)(i * 37 + 11);
    for (size_t len : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
        std::string part = bytes.substr(0, len);
        for (size_t piece : {1u, 7u, 64u}) {
            Md5 m;
            md5_begin(&m);
            // The last piece is cut to what is left: 55 bytes in pieces of 7 end with 6 bytes at
            // offset 49.
            for (size_t at = 0; at < len; at += piece) md5_add(&m, part.data() + at, std::min(piece, len - at));
            unsigned char digest[16];
            md5_finish(&m, digest);
            char hex[33];
            // The size 3 leaves room for two digits and a terminator, which the next round
            // overwrites; the last one lands in hex[32].
            for (int i = 0; i < 16; i++) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
            EXPECT_EQ(std::string(hex), hexOf(part)) << len << " in pieces of " << piece;
        }
    }
}

TEST(Md5, BundledMapsKeepTheirFingerprints) {
    struct Case {
        const char *map;
        const char *fingerprint;
    } cases[] = {
        {"fly1", "3f793fe190af23574be73d0afb16e145"},    {"proper1", "bd774739013452fba4e97f2c2de3c119"},
        {"rr1", "dcc5361b37aacb654895bec28630d66f"},     {"varlop1", "eb93bc751083e3c453a55e937e64ef40"},
        {"wxw1", "6f26ee9030837ca3c09681ffe437b03a"},
    };
    console_preInit();
    // This moves the whole process, so relative names in tests that run later start from the data
    // folder as well.
    ASSERT_EQ(chdir(TARNWICK_DATA_DIR), 0);
    for (const Case &k : cases) {
        Map *m = map_load(k.map, 1);
        ASSERT_NE(m, nullptr) << k.map;
        EXPECT_STREQ(m->fingerprint, k.fingerprint) << k.map;
        map_unload(m);
    }
}

} // namespace
