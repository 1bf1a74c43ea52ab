// The data folder and the per-user folders (see paths.h). The choice is
// made once at start from the facts main() gathered; lookups afterwards
// only join names, test whether a player's map exists and create the
// output folders on demand.
#include "base/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef TARNWICK_INSTALLED_DATA_DIR
// A definition passed in by the build wins; this value only fills the gap.
#define TARNWICK_INSTALLED_DATA_DIR "/usr/local/share/tarnwick"
#endif

namespace {

// What paths_init decided; one record, so a reset is one assignment.
struct Chosen {
    // Zero is PATHS_NONE, so a cleared record reads as "not chosen yet".
    PathsSource source;
    bool perUser;
    char dataDir[4096];     // "" = working directory
    // Empty until paths_init runs; paths_map and paths_mapFolder then use plain "maps".
    char dataMaps[4096];    // "maps" below the data folder
    char userMaps[4096];    // "" when unknown or not used
    char configDir[4096];   // per-user configuration folder, "" when not used
    char shotDir[4096];     // per-user screenshots folder, "" when not used
    char replayDir[4096];   // per-user recordings folder, "" when not used
    char stateDir[4096];    // a server's state folder, "" when it has none
    char operatorMaps[4096];  // <state>/maps, "" when not used
};

Chosen chosen = {};

// Formats a path into out, which must not be one of the arguments. On failure out becomes "", and
// many callers ignore the result because an empty text already means "not in use" throughout this
// module.
__attribute__((format(printf, 3, 4))) bool join(char *out, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out, size, format, args);
    va_end(args);
    if (n < 0 || (size_t)n >= size) {
        out[0] = 0;  // a cut path names another file: better none
        return false;
    }
    return true;
}

bool given(const char *s) { return s && s[0]; }

// stat follows symbolic links, so a link to a folder counts as a folder.
bool isDir(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool holds(const char *dir, const char *sub) {
    char p[4096];
    return join(p, sizeof p, "%s/%s", dir, sub) && isDir(p);
}

bool hasFile(const char *dir, const char *name) {
    char p[4096];
    struct stat st;
    return join(p, sizeof p, "%s/%s", dir, name) && stat(p, &st) == 0 && S_ISREG(st.st_mode);
}

// The game's own mark: a picture it always loads first.
bool isDataDir(const char *dir, bool serverOnly) {
    return given(dir) && holds(dir, "maps") &&
           (serverOnly || hasFile(dir, "graphics/ui/mainmenu.png"));
}

} // namespace

// Works on a copy, since each slash is briefly replaced by a terminator to name the parent folder.
bool paths_makeFolders(const char *path) {
    char p[4096];
    if (!join(p, sizeof p, "%s", path)) return false;
    // Starting after the first character keeps a leading slash from giving an empty name. For
    // "/a/b/c" the loop makes "/a" and "/a/b"; the last folder is made after it.
    for (char *c = p + 1; *c; c++) {
        if (*c != '/') continue;
        *c = 0;
        if (mkdir(p, 0700) != 0 && errno != EEXIST) return false;
        *c = '/';
    }
    // EEXIST is also what a plain file of that name gives, so the final test insists on a folder.
    return (mkdir(p, 0700) == 0 || errno == EEXIST) && isDir(p);
}

namespace {

// $XDG_..._HOME, or $HOME/<fallback>; "" when neither is known. The
// base-directory rules ignore a relative value.
bool baseDir(char (&out)[4096], const char *xdg, const char *home, const char *fallback) {
    if (given(xdg) && xdg[0] == '/') return join(out, sizeof out, "%s", xdg);
    if (given(home)) return join(out, sizeof out, "%s/%s", home, fallback);
    out[0] = 0;
    return false;
}

// An absolute name or an empty dir leaves the name unchanged: "maps" stays "maps", without a "./"
// in front. A result too long for the buffer comes back as "".
PathText joined(const char *dir, const char *name) {
    PathText p;
    if (!given(dir) || name[0] == '/')
        join(p.text, sizeof p.text, "%s", name);
    else
        join(p.text, sizeof p.text, "%s/%s", dir, name);
    return p;
}

bool isFile(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The program path and the state folder live in static buffers, so a second call overwrites what
// an earlier result points to.
PathsFacts paths_gather(const char *dataOption, const char *configOption, bool serverOnly) {
    static char exe[4096];
    // readlink does not terminate its result, hence the byte held back. On failure n is -1 and the
    // path becomes "", which makes paths_init skip the folder beside the program.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;
    PathsFacts f{};
    f.dataOption = dataOption;
    f.dataEnv = std::getenv("TARNWICK_DATA");
    f.workingDir = ".";
    f.exe = exe;
    f.installedData = TARNWICK_INSTALLED_DATA_DIR;
    f.home = std::getenv("HOME");
    f.xdgConfigHome = std::getenv("XDG_CONFIG_HOME");
    f.xdgDataHome = std::getenv("XDG_DATA_HOME");
    f.configOption = configOption;
    f.serverOnly = serverOnly;
    // systemd may list several folders, separated by colons: the first is ours.
    static char state[4096];
    const char *env = std::getenv("STATE_DIRECTORY");
    // The precision stops the copy at the first colon: "/var/lib/a:/var/lib/b" gives "/var/lib/a".
    // An unset variable gives "".
    join(state, sizeof state, "%.*s", env ? (int)std::strcspn(env, ":") : 0, env ? env : "");
    f.stateDir = state;
    return f;
}

// Starts from a cleared record, so a second call keeps nothing of the first. The first matching
// source wins, and the per-user and state folders are then derived from that choice.
PathsSource paths_init(const PathsFacts &f) {
    chosen = Chosen{};
    const char *wd = given(f.workingDir) ? f.workingDir : ".";
    char relocated[4096] = "";
    if (given(f.exe)) {
        const char *slash = std::strrchr(f.exe, '/');
        // The program "/opt/t/bin/tarnwick" gives "/opt/t/bin/../share/tarnwick".
        if (slash) join(relocated, sizeof relocated, "%.*s/../share/tarnwick", (int)(slash - f.exe), f.exe);
    }
    const char *dir = "";
    // A folder named by the option or the environment is taken without testing its contents, and
    // nothing else is tried after it. Only the guessed places below must pass isDataDir.
    if (given(f.dataOption)) {
        chosen.source = PATHS_OPTION;
        dir = f.dataOption;
    } else if (given(f.dataEnv)) {
        chosen.source = PATHS_ENV;
        dir = f.dataEnv;
    } else if (!(f.serverOnly && given(f.stateDir)) && isDataDir(wd, f.serverOnly)) {
        // A server's state folder is its working directory: its maps/ are
        // the operator's, never the data folder.
        chosen.source = PATHS_WORKING_DIR;
    } else if (isDataDir(relocated, f.serverOnly)) {
        chosen.source = PATHS_RELOCATED;
        dir = relocated;
    } else if (isDataDir(f.installedData, f.serverOnly)) {
        chosen.source = PATHS_INSTALLED;
        dir = f.installedData;
    } else {
        chosen.source = PATHS_FALLBACK;
    }
    // The working directory, chosen or fallen back to, keeps everything where
    // it always was (the tests, tools/play.sh, a server folder).
    if (chosen.source == PATHS_WORKING_DIR || chosen.source == PATHS_FALLBACK) {
        // A plain "." is stored as "", so joined names stay exactly as given.
        if (std::strcmp(wd, ".") != 0) join(chosen.dataDir, sizeof chosen.dataDir, "%s", wd);
    } else {
        join(chosen.dataDir, sizeof chosen.dataDir, "%s", dir);
        chosen.perUser = true;
    }
    PathText maps = joined(chosen.dataDir, "maps");
    join(chosen.dataMaps, sizeof chosen.dataMaps, "%s", maps.text);
    // When neither the XDG variable nor HOME helps, the fields stay "" and the lookups fall back
    // to the working directory or leave that folder out.
    if (chosen.perUser) {
        char config[4096], data[4096];
        if (baseDir(config, f.xdgConfigHome, f.home, ".config"))
            join(chosen.configDir, sizeof chosen.configDir, "%s/tarnwick", config);
        if (baseDir(data, f.xdgDataHome, f.home, ".local/share")) {
            join(chosen.userMaps, sizeof chosen.userMaps, "%s/tarnwick/maps", data);
            join(chosen.shotDir, sizeof chosen.shotDir, "%s/tarnwick/screenshots", data);
            join(chosen.replayDir, sizeof chosen.replayDir, "%s/tarnwick/replays", data);
        }
    }
    // Only an absolute state folder is used. Both fields stay "" for the game itself, which
    // switches off every server branch below.
    if (f.serverOnly && given(f.stateDir) && f.stateDir[0] == '/') {
        join(chosen.stateDir, sizeof chosen.stateDir, "%s", f.stateDir);
        join(chosen.operatorMaps, sizeof chosen.operatorMaps, "%s/maps", f.stateDir);
    }
    return chosen.source;
}

void paths_reset() { chosen = Chosen{}; }

PathsSource paths_source() { return chosen.source; }

const char *paths_sourceName(PathsSource source) {
    // Indexed by PathsSource, so the order must follow the enum; a new source needs its text at
    // the same place.
    static const char *const names[] = {"working directory", "--data", "TARNWICK_DATA", "working directory",
                                        "beside the program", "installed", "working directory (nothing found)"};
    static const int namesCount = sizeof names / sizeof names[0];
    return source >= 0 && source < namesCount ? names[source] : "?";
}

bool paths_isDataDir(const char *dir, bool serverOnly) { return isDataDir(dir, serverOnly); }

const char *paths_notDataWhy(bool serverOnly) {
    return serverOnly ? "not a data folder (no maps/ in it)"
                      : "not a data folder (no maps/ and graphics/ui/mainmenu.* in it)";
}

const char *paths_installedDataDir() { return TARNWICK_INSTALLED_DATA_DIR; }
// The pointers returned here lead into the shared record, so a later paths_init or paths_reset
// changes the text behind them.
const char *paths_dataDir() { return chosen.dataDir; }
bool paths_perUser() { return chosen.perUser; }
const char *paths_userMapsDir() { return chosen.userMaps; }
const char *paths_screenshotDir() { return chosen.shotDir; }
const char *paths_configDir() { return chosen.configDir; }
const char *paths_operatorMapsDir() { return chosen.operatorMaps; }

PathText paths_data(const char *name) { return joined(chosen.dataDir, name); }

PathText paths_map(const char *name) {
    PathText p;
    if (given(chosen.userMaps) && join(p.text, sizeof p.text, "%s/%s.twm", chosen.userMaps, name) &&
        isFile(p.text))
        return p;
    // This path is also the answer when no folder has the map, so a missing map is reported under
    // the data folder.
    join(p.text, sizeof p.text, "%s/%s.twm", chosen.dataMaps[0] ? chosen.dataMaps : "maps", name);
    if (given(chosen.operatorMaps) && !isFile(p.text)) {
        PathText own;
        if (join(own.text, sizeof own.text, "%s/%s.twm", chosen.operatorMaps, name) && isFile(own.text)) return own;
    }
    return p;
}

// Each bool adds 0 or 1; the conditions must match those in paths_mapFolder, or a listing would
// miss a folder or see one twice.
int paths_mapFolderCount() { return 1 + given(chosen.userMaps) + given(chosen.operatorMaps); }

const char *paths_mapFolder(int index) {
    // The same order as paths_map: the player's, the data folder's, the operator's.
    const char *data = chosen.dataMaps[0] ? chosen.dataMaps : "maps";
    const char *folders[3];
    int n = 0;
    if (given(chosen.userMaps)) folders[n++] = chosen.userMaps;
    folders[n++] = data;
    if (given(chosen.operatorMaps)) folders[n++] = chosen.operatorMaps;
    // An index out of range gives the data folder's maps, never null.
    return index >= 0 && index < n ? folders[index] : data;
}

PathText paths_config(const char *configured) {
    PathText p;
    // Only the default name moves: "-c FILE" (and a test's own file) wins.
    if (chosen.perUser && given(chosen.configDir) && std::strcmp(configured, "config.cfg") == 0) {
        // The result is not checked: the path is returned even if the folder could not be made.
        paths_makeFolders(chosen.configDir);
        join(p.text, sizeof p.text, "%s/config.cfg", chosen.configDir);
    } else {
        join(p.text, sizeof p.text, "%s", configured);
    }
    return p;
}

PathText paths_status(const char *configured, const char *name) {
    if (given(chosen.stateDir) && name[0] != '/') return joined(chosen.stateDir, name);
    if (!chosen.perUser || name[0] == '/') return joined("", name);
    // This may create the configuration folder as a side effect.
    PathText config = paths_config(configured);
    const char *slash = std::strrchr(config.text, '/');
    if (!slash) return joined("", name);
    PathText p;
    // Keeps what precedes the last slash: "/etc/t/my.cfg" with the name "status" gives
    // "/etc/t/status".
    join(p.text, sizeof p.text, "%.*s/%s", (int)(slash - config.text), config.text, name);
    return p;
}

PathText paths_replays() {
    // The recordings folder is already a full path, so it is joined to nothing.
    if (chosen.perUser) return joined("", given(chosen.replayDir) ? chosen.replayDir : "replays");
    return joined(chosen.dataDir, "replays");
}

// Unlike paths_status this does not ask for per-user mode: "srv/a.cfg" gives "srv/replays" in
// either mode, and a bare file name gives "replays".
PathText paths_serverReplays(const char *configured) {
    if (given(chosen.stateDir)) return joined(chosen.stateDir, "replays");
    PathText config = paths_config(configured);
    const char *slash = std::strrchr(config.text, '/');
    if (!slash) return joined("", "replays");
    PathText p;
    join(p.text, sizeof p.text, "%.*s/replays", (int)(slash - config.text), config.text);
    return p;
}

PathText paths_output(const char *name) {
    if (!chosen.perUser || !given(chosen.shotDir) || name[0] == '/') return joined("", name);
    paths_makeFolders(chosen.shotDir);
    return joined(chosen.shotDir, name);
}

// Only picks the name; the file is not created here, so a second call before it is written can
// return the same one.
int paths_newScreenshot(PathText *out, std::time_t now) {
    struct tm t;
    if (!localtime_r(&now, &t)) return 1;
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t);
    const char *dir = chosen.perUser && given(chosen.shotDir) ? chosen.shotDir : "";
    if (given(dir) && !paths_makeFolders(dir)) return 1;
    // The first try has no suffix, so the numbered names run from -2 to -999.
    for (int n = 1; n <= 999; n++) {
        char name[64];
        if (n == 1)
            join(name, sizeof name, "screenshot-%s.png", stamp);
        else
            join(name, sizeof name, "screenshot-%s-%d.png", stamp, n);
        *out = joined(dir, name);
        // An empty text means the joined path was too long, and it must not pass for a free name.
        if (out->text[0] && access(out->text, F_OK) != 0) return 0;
    }
    out->text[0] = 0;
    return 1;
}
