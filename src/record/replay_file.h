// Recorded games: the file a client (or a dedicated server) writes while a
// game runs, and the readers that list and play it back. A recording is
// what a watcher receives from the server: every message as it arrived,
// with the time of its arrival, so a playback can hand the same stream to
// the normal client at the same pace.
//
// Who uses it: the client's recorder and the dedicated server (writers),
// the local feeder that plays a recording to the client (replay_read), the
// Replays menu (replay_list / replay_summary) and the tools.
//
// The file is text, one item per line, lines ended by LF (a CR before the
// LF is ignored, so a file that went through a CR LF editor still reads):
//
//   tarnwick-replay 1            format version (a newer one is refused)
//   program 0.18                 the recording program's version
//   protocol 0.12                the protocol of the recorded messages
//   server <text>                server name
//   map <name>                   map name
//   md5 <32 hex digits>          the map's fingerprint
//   gametype <0..4>
//   date YYYY-MM-DD HH:MM:SS     local time at the start of the recording
//   player <name>                once per player of the game, 0..6 times
//   start                        end of the header
//   @ <ms> <n>                   an entry: ms since the start, n lines
//    <line>                      n lines, each behind one space
//   ...
//   end <ms> <entries>           written on close: the length and the count
//
// Header values and message lines are escaped: "\\" for a backslash, "\r"
// for CR and "\n" for LF (a received line may hold a lone CR or LF); any
// other byte is itself. Unknown header keys are skipped, so later formats
// can add some. Because every message line starts with a space, a line
// starting with '@' or "end" is never message text: the summary reader
// finds the length in the file's tail without reading the rest.
//
// Bounds (what the wire allows and a little sense): a message has 1..499
// lines, none empty, and fits the 4096-byte receive buffer with its CR LFs
// and the closing empty line; times never go backwards and stay under a
// day; a file is at most REPLAY_MAX_FILE_BYTES and REPLAY_MAX_ENTRIES.
//
// A writer writes into "<name>.<pid>.part" and flushes after every entry;
// close() adds the "end" line and gives the file its final name (never
// replacing another), so a reader never sees a half-written recording
// under a final name. A writer that died leaves its .part behind:
// replay_recover() renames such leftovers of dead processes to final names,
// where they read as cut recordings (truncated, no "end" line).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ctime>
#include <string>
#include <vector>

#define REPLAY_FORMAT 1
#define REPLAY_EXTENSION ".twr"
#define REPLAY_MESSAGE_BYTES 4096
#define REPLAY_MESSAGE_LINES 499
#define REPLAY_MAX_PLAYERS 6
#define REPLAY_MAX_ENTRIES 2000000
#define REPLAY_MAX_FILE_BYTES (512u << 20)
#define REPLAY_MAX_MS (24u * 3600u * 1000u)

struct ReplayHeader {
    int format = REPLAY_FORMAT;
    std::string program = "0.18";
    std::string protocol = "0.12";
    std::string server;
    std::string map;
    std::string md5;
    int gametype = 0;
    std::string date;  // "YYYY-MM-DD HH:MM:SS"; the writer fills it when empty
    std::vector<std::string> players;
};

// One received message: when it arrived and its lines (no CR LF, the
// closing empty line not included).
struct ReplayEntry {
    uint32_t ms = 0;
    std::vector<std::string> lines;
};

struct ReplayFile {
    ReplayHeader header;
    std::vector<ReplayEntry> entries;
    // The file ends without its "end" line (the recording was cut: a crash,
    // a lost connection); the entries are those read whole before the cut.
    bool truncated = false;
    // Empty when the file is usable; else what is wrong with it, one line
    // for the player ("line 12: entry time goes backwards"). Entries read
    // before the fault are kept but should not be played.
    std::string error;
    bool ok() const { return error.empty(); }
    // Time of the last entry.
    uint32_t lengthMs() const { return entries.empty() ? 0 : entries.back().ms; }
};

// Reads a whole recording from a file / from memory.
ReplayFile replay_read(const char *path);
ReplayFile replay_parse(const char *data, size_t size);

// Reads a recording an entry at a time, holding only the current one (the
// player's playback: a file of any size takes the memory of one entry).
// The same checks and messages as replay_read.
class ReplayStream {
public:
    ReplayStream();
    ~ReplayStream();
    ReplayStream(const ReplayStream &) = delete;
    ReplayStream &operator=(const ReplayStream &) = delete;
    // Opens the file and reads its header: false with error() set.
    bool open(const char *path);
    // 1 with the next entry in *e; 0 at the end (truncated() tells whether
    // the end line was missing); -1 with error() set.
    int next(ReplayEntry *e);
    const ReplayHeader &header() const;
    bool truncated() const;
    const std::string &error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The text of a recording (an "end" line unless it is truncated), and the
// same written to a file through a temporary name; for tools and tests
// that edit a recording.
std::string replay_text(const ReplayFile &f);
bool replay_write(const char *path, const ReplayFile &f, std::string *error);

// What a listing shows, read from the header and the file's tail only.
struct ReplaySummary {
    std::string path;
    ReplayHeader header;
    uint32_t lengthMs = 0;
    bool truncated = false;
    // The game was not seen to its end: the last entries hold neither its
    // GAME END nor the practice server's goodbye ("Game has ended"), as in
    // a recording of a game the player left early.
    bool leftEarly = false;
    std::string error;  // as in ReplayFile
    bool ok() const { return error.empty(); }
};
ReplaySummary replay_summary(const char *path);

// Summaries of the recordings (*.twr) in a folder, newest first (by
// modification time, then name). A folder that does not exist lists none.
std::vector<ReplaySummary> replay_list(const char *folder);

// Keeps the newest `keep` recordings this program named (replay-*.twr) in
// the folder and removes the older ones; files of other names (a recording
// a friend sent) are left alone. Returns the number removed.
int replay_prune(const char *folder, int keep);

// Renames the .part files of writers that are no longer running to final
// names. Returns the number recovered.
int replay_recover(const char *folder);

// Escaping of one header value or message line (see above).
std::string replay_escape(const std::string &text);
// False on a backslash followed by anything but '\\', 'r' or 'n'.
bool replay_unescape(const char *text, size_t n, std::string *out);

// Writes one recording. Not thread-safe: one owner at a time.
class ReplayWriter {
public:
    ReplayWriter() = default;
    ReplayWriter(const ReplayWriter &) = delete;
    ReplayWriter &operator=(const ReplayWriter &) = delete;
    ~ReplayWriter() { close(); }

    // Starts a recording in `folder` (made when missing) named
    // replay-YYYYMMDD-HHMMSS.twr after `now`, and writes the header (its
    // date filled from `now` when empty). Recordings a dead writer left in
    // the folder are recovered first (replay_recover). False with a reason
    // in *error on failure; nothing is left behind then.
    bool open(const char *folder, const ReplayHeader &header, std::time_t now, std::string *error);
    // Appends one message; times below the last one are raised to it, and
    // a message the reader would refuse (empty, too long, too many lines,
    // an empty line) is not written. False when not written.
    bool append(uint32_t ms, const char *const *lines, int count);
    bool append(uint32_t ms, const std::vector<std::string> &lines);
    // The same for a message as it travels: lines ended by CR LF, up to the
    // closing empty line.
    bool appendWire(uint32_t ms, const char *data, size_t length);
    // Milliseconds of game time since open(): real time times the test
    // clock's factor (base/timescale.h), so that a recording made on a
    // faster clock plays at the game's pace.
    uint32_t sinceOpenMs() const;
    // Writes the "end" line, closes and renames the file to its final
    // name. True when the recording is now under path(). Does nothing when
    // not open. After a failed write: false, the cut recording under path().
    bool close();
    // Closes and removes the file (a recording not worth keeping).
    void discard();

    bool isOpen() const { return file_ != nullptr; }
    // A write failed (a full disk, a size limit): nothing more is written;
    // close() then gives what was written its final name, a cut recording.
    // failure() says why.
    bool failed() const { return failed_; }
    const std::string &failure() const { return failure_; }
    // The final name (after a successful close) or the one it will get.
    const std::string &path() const { return path_; }
    int entries() const { return entries_; }
    uint32_t lastMs() const { return lastMs_; }

private:
    std::FILE *file_ = nullptr;
    std::chrono::steady_clock::time_point opened_;
    std::string path_, partPath_;
    int entries_ = 0;
    uint32_t lastMs_ = 0;
    bool failed_ = false;
    std::string failure_;
};
