// The console log ring, its view index, standard-output echo, the five
// on-screen message lines, and printing from several threads at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"

namespace {

// Fixture for the log tests. The ring and the message lines are globals with separate resets:
// console_preInit leaves the message lines alone, so console_messagesClear has to be called as
// well. Both run before and after each test, so nothing leaks into other suites.
class ConsoleLog : public ::testing::Test {
protected:
    void SetUp() override {
        console_preInit();
        console_messagesClear();
    }
    void TearDown() override {
        console_preInit();
        console_messagesClear();
    }
};

// The return value is the slot just written, while console_currentLine is the slot the next print
// will use, hence 0 and 1 against 2.
TEST_F(ConsoleLog, PrintReturnsTheRingLineItWrote) {
    EXPECT_EQ(console_print("hello %d", 5), 0);
    EXPECT_EQ(console_print("%s", "second"), 1);
    EXPECT_STREQ(console_line(0), "hello 5");
    EXPECT_STREQ(console_line(1), "second");
    EXPECT_EQ(console_currentLine(), 2);
    EXPECT_EQ(consoletextView, 2);
}

TEST_F(ConsoleLog, ThousandAndFirstLineOverwritesTheFirstAndTheViewFollows) {
    for (int i = 1; i <= 1001; i++) console_print("line %d", i);
    EXPECT_EQ(console_currentLine(), 1);
    EXPECT_EQ(consoletextView, 1);
    EXPECT_STREQ(console_line(0), "line 1001");
    EXPECT_STREQ(console_line(1), "line 2");
    // The panel shows the 18 lines before its view: 984 to 1001.
    for (int k = 0; k < 18; k++)
        EXPECT_EQ(std::string(console_line(consoletextView - 18 + k)), "line " + std::to_string(984 + k));
}

TEST_F(ConsoleLog, LongLineIsCutInTheRingButWholeOnStandardOutput) {
    std::string hundred;
    for (int i = 0; i < 100; i++) hundred += (char)('a' + i % 26);
    // The capture has to begin before the print, as it sees only what is written after it starts.
    testing::internal::CaptureStdout();
    int line = console_print("%s", hundred.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, hundred + "\n");
    EXPECT_EQ(std::string(console_line(line)), hundred.substr(0, 80));
}

TEST_F(ConsoleLog, VeryLongTextReachesStandardOutputWhole) {
    std::string big(10000, 'z');
    testing::internal::CaptureStdout();
    int line = console_print("<%s>", big.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "<" + big + ">\n");
    // The cut at 80 applies to the formatted text, so "<" takes one place and 79 of the 10000
    // letters remain.
    EXPECT_EQ(std::string(console_line(line)), "<" + big.substr(0, 79));
}

TEST_F(ConsoleLog, ColourCodesAndPercentSignsReachStandardOutputAsTheyStand) {
    testing::internal::CaptureStdout();
    // The percent signs arrive through an argument. If the finished text were used as a format a
    // second time, its "%d" would be expanded.
    console_print("^1red^0 %s", "100% %d");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "^1red^0 100% %d\n");
}

TEST_F(ConsoleLog, ScrolledBackViewMovesOnlyWhenTheWritingPositionReachesIt) {
    for (int i = 0; i < 10; i++) console_print("a%d", i);
    consoletextView = 5;  // the panel scrolled back
    // These fill slots 10 to 999 and then 0 to 3, so the next write goes to slot 4, just before
    // the view held at 5.
    for (int i = 0; i < 994; i++) console_print("b%d", i);
    EXPECT_EQ(console_currentLine(), 4);
    EXPECT_EQ(consoletextView, 5);
    // The position is now equal to the view, but slot 5 has not been overwritten yet, so the view
    // still stays.
    console_print("writes line 4");
    EXPECT_EQ(consoletextView, 5);
    EXPECT_EQ(console_currentLine(), 5);
    console_print("writes line 5");  // reaches the view: pushed along
    EXPECT_EQ(consoletextView, 6);
    EXPECT_EQ(console_currentLine(), 6);
}

TEST_F(ConsoleLog, PreInitEmptiesTheRingAndClosesTheChatLine) {
    console_print("x");
    console_chatterActive = 1;
    console_messagePrint("kept");
    console_preInit();
    EXPECT_EQ(console_currentLine(), 0);
    EXPECT_EQ(consoletextView, 0);
    EXPECT_STREQ(console_line(0), "");
    EXPECT_EQ(console_chatterActive, 0);
    EXPECT_EQ(messagesCount, 1);  // message lines are left alone
}

TEST_F(ConsoleLog, SixthMessageLinePushesOutTheOldest) {
    for (int i = 1; i <= 6; i++) console_messagePrint("message %d", i);
    EXPECT_EQ(messagesCount, 5);
    // Message 1 was dropped and the rest moved down a slot, so slot i holds message i + 2.
    for (int i = 0; i < 5; i++) EXPECT_EQ(std::string(messages[i]), "message " + std::to_string(i + 2));
    // One more line pushes out "message 2", and its 120 characters are cut to 80.
    console_messagePrint("%s", std::string(120, 'm').c_str());
    EXPECT_EQ(messagesCount, 5);
    EXPECT_EQ(std::string(messages[4]), std::string(80, 'm'));
    EXPECT_EQ(std::string(messages[0]), "message 3");
    console_messagesClear();
    EXPECT_EQ(messagesCount, 0);
    for (int i = 0; i < 5; i++) {
        EXPECT_STREQ(messages[i], "");
        EXPECT_EQ(messagesTime[i], 0u);
    }
}

TEST_F(ConsoleLog, LinesFromSeveralThreadsNeverMix) {
    // The 1200 lines in total are more than the ring holds, so the wrap-around is exercised under
    // contention too.
    const int threads = 4, each = 300;
    testing::internal::CaptureStdout();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
        pool.emplace_back([t] {
            // t is captured by value, since the loop outside changes it while the threads are
            // running.
            for (int i = 0; i < each; i++) {
                console_print("thread %d line %d %s", t, i, "payload-payload-payload-payload");
                // Adds message lines from the same threads. They must reach neither standard
                // output nor the ring, or the parsing and the counts below would fail.
                if (i % 50 == 0) console_messagePrint("thread %d message %d", t, i);
            }
        });
    for (std::thread &th : pool) th.join();
    std::string out = testing::internal::GetCapturedStdout();

    std::istringstream in(out);
    std::string line;
    int count = 0;
    // The line number expected next from each thread. Threads may interleave in any order, but the
    // lines of one thread may not.
    std::vector<int> next(threads, 0);
    while (std::getline(in, line)) {
        int t = -1, i = -1;
        char tail[64] = "";
        // All three fields must parse, so a line torn by another thread fails here. The width of
        // 63 leaves room for the terminator in tail.
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d %63s", &t, &i, tail), 3) << line;
        // These bounds are asserts because t indexes next just below.
        ASSERT_GE(t, 0);
        ASSERT_LT(t, threads);
        EXPECT_EQ(i, next[t]) << "lines of one thread keep their order";
        next[t] = i + 1;
        EXPECT_STREQ(tail, "payload-payload-payload-payload");
        count++;
    }
    EXPECT_EQ(count, threads * each);
    // 1200 lines in a ring of 1000 leave the writing position at 200, so no print was lost or
    // counted twice.
    EXPECT_EQ(console_currentLine(), threads * each % CONSOLE_LINES);
    // Every ring line is one whole line.
    for (int k = 0; k < threads * each && k < CONSOLE_LINES; k++) {
        int t = -1, i = -1;
        EXPECT_EQ(std::sscanf(console_line(k), "thread %d line %d", &t, &i), 2) << console_line(k);
    }
    EXPECT_EQ(messagesCount, 5);
}

}  // namespace
