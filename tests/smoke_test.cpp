// The console log keeps what was printed.
#include <gtest/gtest.h>

#include <cstring>

#include "console/console.h"

TEST(ConsoleLog, PrintStoresLineInRing) {
    console_preInit();
    int i = console_print("hello %d", 5);
    EXPECT_STREQ(console_line(i), "hello 5");
}
