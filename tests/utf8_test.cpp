// UTF-8 reading and cutting: names and chat keep their letters, a cut never
// splits one, and any bytes at all read without harm.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/utf8.h"

TEST(Utf8Decode, TableOfSequences) {
    struct Case {
        const char *bytes;
        unsigned cp;
        int taken;
    } cases[] = {
        {"A", 'A', 1},
        {"\xc3\xbc", 0xFC, 2},                  // ü
        {"\xe2\x82\xac", 0x20AC, 3},            // €
        {"\xe5\xad\x97", 0x5B57, 3},            // 字
        {"\xf0\x9f\x98\x80", 0x1F600, 4},       // an emoji
        {"\xef\xbf\xbd", 0xFFFD, 3},            // the replacement itself
        {"\x80", 0xFFFD, 1},                    // a stray continuation
        {"\xc0\xaf", 0xFFFD, 1},                // overlong '/'
        {"\xe0\x80\xaf", 0xFFFD, 1},            // overlong, three bytes
        {"\xed\xa0\x80", 0xFFFD, 1},            // a surrogate
        {"\xf4\x90\x80\x80", 0xFFFD, 1},        // past U+10FFFF
        {"\xf5\x80", 0xFFFD, 1},
        {"\xff", 0xFFFD, 1},
        {"\xc3" "A", 0xFFFD, 1},                // cut: the next letter survives
        {"\xe2\x82" "A", 0xFFFD, 2},
        {"\xf0\x9f\x98", 0xFFFD, 3},            // cut by the end of the text
    };
    for (const Case &c : cases) {
        unsigned cp = 0;
        EXPECT_EQ(utf8_decode(c.bytes, std::strlen(c.bytes), &cp), c.taken) << c.bytes;
        EXPECT_EQ(cp, c.cp) << c.bytes;
    }
}

TEST(Utf8Cut, NeverInsideALetter) {
    const char *s = "J\xc3\xbcrgen";  // Jürgen: J at 0, ü at 1-2
    EXPECT_EQ(utf8_cut(s, std::strlen(s), 1), 1u);
    EXPECT_EQ(utf8_cut(s, std::strlen(s), 2), 1u);  // not half the ü
    EXPECT_EQ(utf8_cut(s, std::strlen(s), 3), 3u);
    EXPECT_EQ(utf8_cut(s, std::strlen(s), 100), std::strlen(s));
    EXPECT_EQ(utf8_count(s, std::strlen(s)), 6);
    EXPECT_EQ(utf8_back(s, 3), 1u);  // Backspace after the ü takes both bytes
    EXPECT_EQ(utf8_back(s, 1), 0u);
    // Bad bytes read one character each and may be cut between.
    EXPECT_EQ(utf8_cut("\xff\xff\xff", 3, 2), 2u);
    EXPECT_EQ(utf8_count("\xff" "a\x80", 3), 3);
}

TEST(Utf8Copy, AnEightyByteNameIsCutBetweenLetters) {
    // 79 ASCII bytes then a two-byte letter: the letter would end at byte 81.
    std::string name(79, 'a');
    name += "\xc3\xab";  // ë
    char out[81];
    EXPECT_EQ(utf8_copy(out, name.c_str()), 79);
    EXPECT_EQ(std::string(out), std::string(79, 'a'));
    // 78 bytes and the letter fit exactly.
    name.erase(0, 1);
    EXPECT_EQ(utf8_copy(out, name.c_str()), 80);
    EXPECT_EQ(std::string(out), name);
    // 40 letters of three bytes: 26 fit in 80 bytes (78), not 26 and two thirds.
    std::string cjk;
    for (int i = 0; i < 40; i++) cjk += "\xe5\xad\x97";
    EXPECT_EQ(utf8_copy(out, cjk.c_str()), 78);
    EXPECT_EQ(utf8_copy(out, nullptr), 0);
    EXPECT_STREQ(out, "");
}

TEST(Utf8Encode, RoundTripsEveryPlane) {
    for (unsigned cp : {0x41u, 0xE9u, 0x7FFu, 0x800u, 0x5B57u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
        char b[5] = {};
        int n = utf8_encode(cp, b);
        unsigned back = 0;
        EXPECT_EQ(utf8_decode(b, (std::size_t)n, &back), n) << cp;
        EXPECT_EQ(back, cp);
    }
    char b[5] = {};
    EXPECT_EQ(utf8_encode(0xD800, b), 3);  // a surrogate is written as U+FFFD
    EXPECT_STREQ(b, "\xef\xbf\xbd");
}
