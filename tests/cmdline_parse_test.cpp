// The command line: which run it asks for, the configuration file (the last
// "-c" wins; "-c" without a file is a usage error), the data folder, the
// window options, and what counts as a bad option or word. The real program's output and exit status for
// these are checked by the packaging test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/cmdline.h"

namespace {

// Builds an argument list the way main() receives it, so each case lists only the words a user
// types. The vector is taken by value because the program name goes in at index 0; the caller's
// list stays as it was.
CmdLine parse(std::vector<const char *> args, bool server = false) {
    args.insert(args.begin(), server ? "tarnwick-server" : "tarnwick");
    // The count includes the program name, so the empty case arrives with a count of 1. No null
    // pointer follows the last argument here, so parsing has to stop by the count.
    return cmdline_parse((int)args.size(), const_cast<char **>(args.data()), server);
}

// Turns a null pointer into visible text, since building a std::string from null is undefined. It
// also makes EXPECT_EQ compare contents rather than addresses, and keeps "not given" apart from an
// empty string.
std::string str(const char *s) { return s ? s : "(null)"; }

TEST(CommandLineParse, FormsOptionsAndBadArguments) {
    struct Case {
        std::vector<const char *> args;
        bool server;
        CmdMode mode;
        // A null means the field must stay unset. For an option without its value, bad is the
        // option itself: both "-c" alone and "-c" followed by an empty string report "-c".
        const char *config, *data, *bad;
        // This and the next field have defaults so that rows without a replay or window option can
        // leave them out. Their place at the end matters, because rows are filled by position.
        const char *replay = nullptr;
        // -1 means neither window option was given, 1 full screen, 0 windowed. The last one wins:
        // "--windowed --fullscreen --windowed" gives 0.
        int fullscreen = -1;
    } cases[] = {
        {{}, false, CMD_GAME, nullptr, nullptr, nullptr},
        {{"-c", "a.cfg", "-c", "b.cfg"}, false, CMD_GAME, "b.cfg", nullptr, nullptr},
        {{"-c"}, false, CMD_BAD, nullptr, nullptr, "-c"},
        {{"-c", ""}, false, CMD_BAD, nullptr, nullptr, "-c"},
        {{"-cx.cfg"}, false, CMD_GAME, "x.cfg", nullptr, nullptr},
        {{"--config=x.cfg"}, false, CMD_GAME, "x.cfg", nullptr, nullptr},
        {{"--config"}, false, CMD_BAD, nullptr, nullptr, "--config"},
        {{"foo"}, false, CMD_BAD, nullptr, nullptr, "foo"},
        {{"-c", "a.cfg", "foo"}, false, CMD_BAD, "a.cfg", nullptr, "foo"},
        {{"--", "x"}, false, CMD_BAD, nullptr, nullptr, "x"},
        {{"--"}, false, CMD_GAME, nullptr, nullptr, nullptr},
        {{"--datax"}, false, CMD_BAD, nullptr, nullptr, "--datax"},
        {{"dedicated", "-c", "srv.cfg"}, false, CMD_DEDICATED, "srv.cfg", nullptr, nullptr},
        {{"-c", "x.cfg", "dedicated"}, false, CMD_BAD, "x.cfg", nullptr, "dedicated"},
        {{"--data", "/opt/tw", "-c", "-odd.cfg"}, false, CMD_GAME, "-odd.cfg", "/opt/tw", nullptr},
        {{"--data=/opt/tw"}, false, CMD_GAME, nullptr, "/opt/tw", nullptr},
        {{"--data"}, false, CMD_BAD, nullptr, nullptr, "--data"},
        {{"--data", ""}, false, CMD_BAD, nullptr, nullptr, "--data"},
        {{"-h"}, false, CMD_HELP, nullptr, nullptr, nullptr},
        {{"dedicated", "--help"}, false, CMD_HELP, nullptr, nullptr, nullptr},
        {{"--version"}, false, CMD_VERSION, nullptr, nullptr, nullptr},
        {{"--fullscreen"}, false, CMD_GAME, nullptr, nullptr, nullptr, nullptr, 1},
        {{"--windowed", "--fullscreen", "--windowed"}, false, CMD_GAME, nullptr, nullptr, nullptr, nullptr, 0},
        {{"dedicated", "--fullscreen"}, false, CMD_BAD, nullptr, nullptr, "--fullscreen"},
        {{"--windowed"}, true, CMD_BAD, nullptr, nullptr, "--windowed"},
        {{"dedicated", "-x"}, false, CMD_BAD, nullptr, nullptr, "-x"},
        {{"bot", "127.0.0.1", "-7"}, false, CMD_BOT, nullptr, nullptr, nullptr},
        {{"-c", "s.cfg"}, true, CMD_DEDICATED, "s.cfg", nullptr, nullptr},
        {{"dedicated"}, true, CMD_DEDICATED, nullptr, nullptr, nullptr},
        {{"dedicated", "-c", "s.cfg"}, true, CMD_DEDICATED, "s.cfg", nullptr, nullptr},
        {{"-c", "s.cfg", "dedicated"}, true, CMD_BAD, "s.cfg", nullptr, "dedicated"},
        {{"--bogus"}, true, CMD_BAD, nullptr, nullptr, "--bogus"},
        {{"--version"}, true, CMD_VERSION, nullptr, nullptr, nullptr},
        {{"--replay", "game.twr", "-c", "a.cfg"}, false, CMD_GAME, "a.cfg", nullptr, nullptr, "game.twr"},
        {{"--replay=/r/-odd.twr"}, false, CMD_GAME, nullptr, nullptr, nullptr, "/r/-odd.twr"},
        {{"--replay"}, false, CMD_BAD, nullptr, nullptr, "--replay"},
        {{"--replay", ""}, false, CMD_BAD, nullptr, nullptr, "--replay"},
        {{"dedicated", "--replay", "x.twr"}, false, CMD_BAD, nullptr, nullptr, "--replay"},
        {{"--replay", "x.twr"}, true, CMD_BAD, nullptr, nullptr, "--replay"},
    };
    // Every field is compared in every row, including the bad ones: "-c a.cfg foo" must report
    // "foo" and still hold "a.cfg" as its configuration file.
    for (const Case &c : cases) {
        std::string line;
        for (const char *a : c.args) line += std::string(" ") + a;
        // Names the failing row by its arguments. The server flag is not part of the text, so the
        // two "--version" rows look alike in a failure report.
        SCOPED_TRACE(line);
        CmdLine r = parse(c.args, c.server);
        EXPECT_EQ(c.mode, r.mode);
        EXPECT_EQ(str(c.config), str(r.configFile));
        EXPECT_EQ(str(c.data), str(r.dataDir));
        EXPECT_EQ(str(c.bad), str(r.bad));
        EXPECT_EQ(str(c.replay), str(r.replayFile));
        EXPECT_EQ(c.fullscreen, r.fullscreen);
        // A refused line must also carry a reason; only its presence is checked, not its wording.
        if (r.mode == CMD_BAD) {
            EXPECT_NE(nullptr, r.why);
        }
    }
}

TEST(CommandLineParse, UsageNamesTheFormsAndTheFolders) {
    // One byte less than the buffer is handed to the stream below, so the final zero byte is never
    // overwritten and the text always ends inside the array.
    char buf[8192] = "";
    for (bool server : {false, true}) {
        std::FILE *f = fmemopen(buf, sizeof buf - 1, "w");
        ASSERT_TRUE(f);
        cmdline_usage(f, server);
        // The stream is buffered, so the text is complete in buf only after closing. Closing also
        // writes the ending zero, which keeps a shorter second text from showing the tail of the
        // first.
        std::fclose(f);
        std::string text = buf;
        // Only the beginning of the usage line is compared, so options added after "[--data DIR]"
        // do not disturb it. The server's form has no "[dedicated]" word.
        EXPECT_NE(std::string::npos, text.find(server ? "Usage: tarnwick-server [-c FILE] [--data DIR]"
                                                      : "Usage: tarnwick [dedicated] [-c FILE] [--data DIR]"))
            << text;
        for (const char *word : {"--help", "--version", "TARNWICK_DATA", "../share/tarnwick", "XDG_CONFIG_HOME",
                                 "screenshots/", "replays/"})
            EXPECT_NE(std::string::npos, text.find(word)) << word;
        // Works in both directions: the game must mention the replay option and the server must
        // not, matching the parser, which refuses "--replay" for the server.
        EXPECT_EQ(!server, text.find("--replay FILE") != std::string::npos);
    }
}

}  // namespace
