// Sound output: null chunks are silence, a missing or broken file gives one
// console line and a null chunk, a real WAV loads and plays, and closing
// after a failed or absent start is harmless; the volume variables reach the
// mixer. Runs on SDL's dummy driver.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/commands.h"
#include "console/console.h"
#include "platform/audio.h"
#include "shell/shell.h"

namespace {

std::vector<std::string> linesSince(int from) {
    std::vector<std::string> out;
    for (int i = from; i != console_currentLine(); i = (i + 1) % CONSOLE_LINES) out.push_back(console_line(i));
    return out;
}

// A tenth of a second of 22050 Hz 16-bit stereo silence.
std::string writeWav(const std::string &name) {
    const uint32_t frames = 2205, dataBytes = frames * 4;
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
    };
    auto u16 = [&](uint32_t v) {
        b.push_back((uint8_t)v);
        b.push_back((uint8_t)(v >> 8));
    };
    auto tag = [&](const char *t) { b.insert(b.end(), t, t + 4); };
    tag("RIFF");
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(2);
    u32(22050);
    u32(22050 * 4);
    u16(4);
    u16(16);
    tag("data");
    u32(dataBytes);
    b.resize(b.size() + dataBytes, 0);
    std::string path = ::testing::TempDir() + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    return path;
}

}  // namespace

TEST(Audio, NullChunksAreSilentWithoutAnyDevice) {
    audio_play(nullptr);
    audio_unloadWAV(nullptr);
    // Closing what never opened only reports.
    int from = console_currentLine();
    audio_cleanup();
    std::vector<std::string> lines = linesSince(from);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Cleaning audio...");
    EXPECT_EQ(lines[1], "^2DONE");
}

TEST(Audio, LoadsPlaysAndReportsMissingOrBrokenFiles) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(audio_init(), 0);

    std::string good = writeWav("tone.wav");
    Mix_Chunk *chunk = audio_loadWAV(good.c_str());
    ASSERT_NE(chunk, nullptr);
    audio_play(chunk);

    std::string broken = ::testing::TempDir() + "broken.wav";
    FILE *f = std::fopen(broken.c_str(), "wb");
    std::fputs("RIFF....not a wave at all", f);
    std::fclose(f);
    for (std::string path : {std::string("sounds/no_such_boom.wav"), broken}) {
        int from = console_currentLine();
        EXPECT_EQ(audio_loadWAV(path.c_str()), nullptr) << path;
        std::vector<std::string> lines = linesSince(from);
        ASSERT_EQ(lines.size(), 1u) << path;
        EXPECT_EQ(lines[0], "  audio: could not load " + path + ".");
    }
    audio_unloadWAV(chunk);
    audio_cleanup();
    audio_cleanup();  // twice is harmless
}

TEST(Audio, VolumeVariablesReachTheMixerAtOnce) {
    EXPECT_EQ(audio_mixerVolume(100, 0), MIX_MAX_VOLUME);
    EXPECT_EQ(audio_mixerVolume(80, 0), 102);
    EXPECT_EQ(audio_mixerVolume(0, 0), 0);
    EXPECT_EQ(audio_mixerVolume(100, 1), 0);

    shell_registerCommands();
    commands_resetDefaults();
    commands_process("snd_volume 30");
    // Set before the mixer opens (the configuration is read first): applied when it does.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(audio_init(), 0);
    EXPECT_EQ(Mix_Volume(-1, -1), audio_mixerVolume(30, 0));
    // Changes from the console, the menus or the configuration are heard at once.
    commands_process("snd_volume 100");
    EXPECT_EQ(Mix_Volume(-1, -1), MIX_MAX_VOLUME);
    EXPECT_EQ(Mix_Volume(3, -1), MIX_MAX_VOLUME);  // every channel
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);
    commands_process("snd_mute 1");
    EXPECT_EQ(Mix_Volume(-1, -1), 0);
    commands_process("snd_volume 50");  // muted still
    EXPECT_EQ(Mix_Volume(-1, -1), 0);
    commands_process("snd_mute 0");
    EXPECT_EQ(Mix_Volume(-1, -1), audio_mixerVolume(50, 0));
    commands_process("snd_volume 101");  // refused: the mixer keeps its volume
    EXPECT_EQ(Mix_Volume(-1, -1), audio_mixerVolume(50, 0));
    audio_cleanup();
    commands_resetDefaults();
}
