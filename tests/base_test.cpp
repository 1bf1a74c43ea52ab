// The helpers every floor uses: the one integer reader (its rules on
// blanks, signs, ranges and what follows), the bounded copy and format,
// and the log sink of the floors below the console.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/number.h"
#include "base/text.h"

TEST(BaseNumber, OneSetOfRulesForEveryLine) {
    struct {
        const char *line;
        long long lo, hi;
        int ok;
        int value;
    } cases[] = {
        {"0", INT_MIN, INT_MAX, 1, 0},
        {"42", INT_MIN, INT_MAX, 1, 42},
        {"-17", INT_MIN, INT_MAX, 1, -17},
        {"+5", INT_MIN, INT_MAX, 1, 5},
        {"  \t7", INT_MIN, INT_MAX, 1, 7},
        {"\r\n\v\f8", INT_MIN, INT_MAX, 1, 8},
        {"12abc", INT_MIN, INT_MAX, 1, 12},  // what follows is the caller's
        {"3 4", INT_MIN, INT_MAX, 1, 3},
        {"2147483647", INT_MIN, INT_MAX, 1, INT_MAX},
        {"-2147483648", INT_MIN, INT_MAX, 1, INT_MIN},
        {"2147483648", INT_MIN, INT_MAX, 0, 0},  // never clamped or wrapped
        {"-2147483649", INT_MIN, INT_MAX, 0, 0},
        {"99999999999999999999999", INT_MIN, INT_MAX, 0, 0},
        {"-99999999999999999999999", INT_MIN, INT_MAX, 0, 0},
        {"", INT_MIN, INT_MAX, 0, 0},
        {"   ", INT_MIN, INT_MAX, 0, 0},
        {"-", INT_MIN, INT_MAX, 0, 0},
        {"+-1", INT_MIN, INT_MAX, 0, 0},
        {"- 1", INT_MIN, INT_MAX, 0, 0},
        {"x1", INT_MIN, INT_MAX, 0, 0},
        {"0x10", INT_MIN, INT_MAX, 1, 0},
        {"79", 0, 79, 1, 79},
        {"80", 0, 79, 0, 0},
        {"-1", 0, 79, 0, 0},
        {"5", 5, 5, 1, 5},
        {"5", LLONG_MIN, LLONG_MAX, 1, 5},  // a range wider than 32 bits is cut to them
        {"4294967296", LLONG_MIN, LLONG_MAX, 0, 0},
    };
    for (auto &c : cases) {
        int v = -12345;
        int r = number_parse(c.line, c.lo, c.hi, &v);
        EXPECT_EQ(r == 0, c.ok == 1) << '"' << c.line << '"';
        EXPECT_EQ(v, c.ok ? c.value : -12345) << '"' << c.line << "\": a refusal leaves the value";
    }
    int v = 0;
    EXPECT_EQ(number_parse(nullptr, INT_MIN, INT_MAX, &v), 1);
}

TEST(BaseNumber, ReadingAStreamStopsAfterEachNumberAndAtItsEnd) {
    const char text[] = "  12 -3\n+4x 99";
    std::size_t len = 11;  // "  12 -3\n+4x": the 99 lies beyond the end
    std::size_t pos = 0;
    std::vector<int> got;
    int v = 0;
    while (number_read(text, len, &pos, INT_MIN, INT_MAX, &v) == 0) got.push_back(v);
    EXPECT_EQ(got, (std::vector<int>{12, -3, 4}));
    EXPECT_EQ(pos, 10u);  // before the 'x', which is no number
    pos = 11;
    EXPECT_EQ(number_read(text, len, &pos, INT_MIN, INT_MAX, &v), 1);
    EXPECT_EQ(pos, 11u);
    // A sign at the very end, and a digit cut by the end.
    const char cut[] = "7-";
    pos = 1;
    EXPECT_EQ(number_read(cut, 2, &pos, INT_MIN, INT_MAX, &v), 1);
    EXPECT_EQ(pos, 1u);
    pos = 0;
    EXPECT_EQ(number_read("123", 2, &pos, INT_MIN, INT_MAX, &v), 0);
    EXPECT_EQ(v, 12);
    // Out of range: nothing moves.
    pos = 0;
    EXPECT_EQ(number_read("500 1", 5, &pos, 0, 100, &v), 1);
    EXPECT_EQ(pos, 0u);
}

TEST(BaseText, CopyAndFormatCutToTheArrayAndTerminate) {
    char small[4];
    EXPECT_EQ(misc_copy(small, "abcdef"), 3);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(misc_copy(small, nullptr), 0);
    EXPECT_STREQ(small, "");
    char exact[4];
    EXPECT_EQ(misc_copy(exact, "xyz"), 3);
    EXPECT_STREQ(exact, "xyz");
    char f[6];
    EXPECT_EQ(misc_format(f, "%d-%s", 123, "long text"), 13);
    EXPECT_STREQ(f, "123-l");
}

namespace {
std::vector<std::string> logged;
void collect(const char *line) {
    logged.push_back(line);
}
} // namespace

TEST(BaseLog, LinesGoToTheInstalledSinkCutButWhole) {
    log_setSink(collect);
    logged.clear();
    log_print("  map: %s.", "bad format");
    std::string longName(3000, 'n');
    log_print("%s", longName.c_str());
    // A line with a percent sign is data, not a format.
    log_print("%s", "100% sure");
    log_setSink(nullptr);
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[0], "  map: bad format.");
    EXPECT_EQ(logged[1], std::string(1023, 'n'));
    EXPECT_EQ(logged[2], "100% sure");
}
