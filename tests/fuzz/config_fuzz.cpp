// Fuzz target for the configuration file: any bytes become the file that
// commands_loadConfig reads (at a scratch path in commands_configFile).
// Every variable must end in its range; and what the loaded settings save
// must load back to the very same settings.
// Built with clang's libFuzzer by tools/fuzz.sh; tests/hostile_test.cpp
// replays the saved inputs.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/commands.h"
#include "fuzz/fuzz_targets.h"
#include "game/misc.h"

namespace configfuzz {

struct Snapshot {
    int ints[32];
    char texts[32][81];
};

void take(Snapshot *s) {
    std::memset(s, 0, sizeof *s);
    for (int i = 0; i < commandsfuzz::intVarsCount; i++) s->ints[i] = *commandsfuzz::intVars[i].value;
    for (int i = 0; i < commandsfuzz::strVarsCount; i++) misc_copy(s->texts[i], commandsfuzz::strVars[i]);
}

void run(const uint8_t *data, size_t size) {
    commandsfuzz::reset();
    const char *path = commandsfuzz::scratchConfig();
    FILE *f = std::fopen(path, "wb");
    FUZZ_CHECK(f != nullptr);
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    FUZZ_CHECK(commands_loadConfig() == 0);
    // A loaded line may name another configuration file only through the
    // program's own option, never through the file.
    FUZZ_CHECK(std::strcmp(commands_configFile, path) == 0);
    commandsfuzz::checkVariables();

    // The movie switch is never saved; everything else must survive.
    commands_vd_bmpmovie = 0;
    Snapshot before, after;
    take(&before);
    FUZZ_CHECK(commands_saveConfig() == 0);
    commandsfuzz::reset();
    FUZZ_CHECK(commands_loadConfig() == 0);
    take(&after);
    for (int i = 0; i < commandsfuzz::intVarsCount; i++) FUZZ_CHECK(before.ints[i] == after.ints[i]);
    for (int i = 0; i < commandsfuzz::strVarsCount; i++) {
        if (std::strcmp(before.texts[i], after.texts[i]) != 0)
            std::fprintf(stderr, "setting %d: \"%s\" came back as \"%s\"\n", i, before.texts[i], after.texts[i]);
        FUZZ_CHECK(std::strcmp(before.texts[i], after.texts[i]) == 0);
    }
    unlink(path);
}

} // namespace configfuzz

int fuzz_config(const uint8_t *data, size_t size) {
    configfuzz::run(data, size);
    return 0;
}
