// The test clock setting: only a plain whole number from 1 to 50 speeds the
// game's clocks up; anything else leaves them at real time.
#include <gtest/gtest.h>

#include "base/timescale.h"

TEST(TimeScale, OnlyAPlainNumberFromOneToFiftyCounts) {
    struct Case {
        const char *text;
        int factor;
    } cases[] = {
        {nullptr, 1}, {"", 1},    {"1", 1},  {"10", 10}, {"50", 50}, {"51", 1},  {"0", 1},
        {"-5", 1},    {"5x", 1},  {" 5", 1}, {"2.5", 1}, {"99999999999999999999", 1},
    };
    for (const Case &c : cases) EXPECT_EQ(timescale_parse(c.text), c.factor) << (c.text ? c.text : "(unset)");
}
