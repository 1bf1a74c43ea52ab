// Where the game's files are: the data folder it reads maps, pictures and
// sounds from, the player's own maps, and the per-user folders for what it
// writes (configuration, screenshots, movie frames, the status file).
//
// main() gathers the facts once (paths_gather) and picks the folders
// (paths_init); every loader and writer then asks here for the path of the
// file it wants. Until paths_init runs, every path is the name as given,
// relative to the working directory: so tests and tools that never call it
// keep the old behaviour.
#pragma once

#include <ctime>

// A path; long enough for any real file name, always terminated.
struct PathText {
    char text[4096];
};

// What the choice depends on. Null or empty means "not given".
struct PathsFacts {
    const char *dataOption;     // --data DIR
    const char *dataEnv;        // $TARNWICK_DATA
    const char *workingDir;     // the working directory ("." is fine)
    const char *exe;            // the program's own path (/proc/self/exe)
    const char *installedData;  // the data folder compiled in at configure time
    const char *home;           // $HOME
    const char *xdgConfigHome;  // $XDG_CONFIG_HOME
    const char *xdgDataHome;    // $XDG_DATA_HOME
    const char *configOption;   // -c FILE
    bool serverOnly;            // a dedicated server or a bot: maps/ alone makes a data folder
    const char *stateDir;       // $STATE_DIRECTORY (a server run by systemd): its state folder
};

// Where the data folder was found.
enum PathsSource {
    PATHS_NONE,         // paths_init not run: everything relative to the working directory
    PATHS_OPTION,       // --data
    PATHS_ENV,          // $TARNWICK_DATA
    PATHS_WORKING_DIR,  // the working directory holds maps/ and graphics/
    PATHS_RELOCATED,    // ../share/tarnwick beside the program
    PATHS_INSTALLED,    // the compiled-in folder
    PATHS_FALLBACK,     // found nowhere: the working directory, as before
};

// The facts of this process: environment, /proc/self/exe, the compiled-in
// folder. The strings point into the environment and static storage.
PathsFacts paths_gather(const char *dataOption, const char *configOption, bool serverOnly);

// Picks the folders. Returns the source of the data folder.
PathsSource paths_init(const PathsFacts &facts);
// Forgets the choice (back to PATHS_NONE).
void paths_reset();

PathsSource paths_source();
const char *paths_sourceName(PathsSource source);
// The data folder; "" for the working directory.
const char *paths_dataDir();
// True when the game writes its files into per-user folders rather than
// into the working directory.
bool paths_perUser();

// A data file by its name below the data folder ("graphics/ui/cursor.png").
// An absolute name is kept as it is.
PathText paths_data(const char *name);
// The file of a map (the name is checked by the map loader): the player's
// own maps first, then the data folder's. A server with a state folder
// looks in the data folder first and then in the operator's maps
// (<state>/maps): a bundled name always means the bundled map.
PathText paths_map(const char *name);
// Folders whose *.twm files the menus list, the player's own first.
int paths_mapFolderCount();
const char *paths_mapFolder(int index);

// The configuration file to read and write, given the configured name
// (commands_configFile). The default name in per-user mode becomes
// $XDG_CONFIG_HOME/tarnwick/config.cfg, whose folder is created (0700).
PathText paths_config(const char *configured);
// The status file: a relative name in per-user mode lies beside the
// configuration file.
PathText paths_status(const char *configured, const char *name);
// The folder of the game's recordings: $XDG_DATA_HOME/tarnwick/replays in
// per-user mode (replays/ in the working directory when no home is known),
// else replays/ in the data folder (the working directory when the game
// runs inside one). Not created here.
PathText paths_replays();
// A dedicated server's recordings: replays/ beside its configuration file,
// or in its state folder when it has one.
PathText paths_serverReplays(const char *configured);
// An output file such as a movie frame: into the screenshots folder in
// per-user mode (created on demand), else as given.
PathText paths_output(const char *name);
// A new screenshot name for the moment `now`:
// screenshot-YYYYMMDD-HHMMSS.png, then -2, -3 ... while taken. 0 on
// success, 1 when no name is free or the folder cannot be made.
int paths_newScreenshot(PathText *out, std::time_t now);

// mkdir -p with mode 0700 for every folder it makes (the folders may hold
// passwords and are nobody else's business). True when the folder exists.
bool paths_makeFolders(const char *path);

// Whether a folder holds the data: maps/ for a server or a bot; for the
// game maps/ and the main menu's picture too, so that a home folder that
// happens to hold maps/ and graphics/ is not taken for it.
bool paths_isDataDir(const char *dir, bool serverOnly);
// What a folder lacks that paths_isDataDir refused.
const char *paths_notDataWhy(bool serverOnly);

// The data folder compiled in at configure time.
const char *paths_installedDataDir();

// The folders chosen (for the usage text and tests); "" when not in use.
const char *paths_userMapsDir();
const char *paths_screenshotDir();
const char *paths_configDir();
const char *paths_operatorMapsDir();
