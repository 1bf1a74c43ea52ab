// The results file (see results.h).
#include "server/results.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/commands.h"
#include "base/text.h"
#include "console/console.h"
#include "map/map.h"
#include "server/state.h"

// Keeps a tally of one game and turns it into a line of JSON appended to a file. Begin clears the
// caller's GameResult and fixes the teams and names; the turn and damage calls then add to it, so
// they count only after begin. At the end results_end has results_line build the text and writes
// it out. The tally belongs to the caller, and nothing here takes a lock.
void results_begin(GameResult &r, const World &world) {
    r = GameResult{};
    r.started = std::time(nullptr);
    if (world.map) misc_copy(r.map, world.map->name);
    r.gametype = world.gametype;
    for (int p = 0; p < GAME_PLAYERS; p++) {
        // Fixed at the start: a team that leaves later still gets its entry, under the name copied
        // here.
        r.team[p] = world.players[p].used && world.players[p].inGame && world.players[p].ready;
        if (r.team[p]) misc_copy(r.names[p], world.players[p].name);
    }
}

void results_turn(GameResult &r) { r.turns++; }

void results_damage(GameResult &r, int by, int to, long long lost) {
    if (to < 0 || to >= GAME_PLAYERS || lost <= 0) return;
    r.taken[to] += lost;
    // Damage to oneself counts as taken but not as dealt: by 2, to 2, lost 30 adds 30 to taken[2]
    // only. A `by` outside the table credits nobody.
    if (by >= 0 && by < GAME_PLAYERS && by != to) r.dealt[by] += lost;
}

namespace {

// A JSON string: quotes, backslashes and control characters escaped; bytes
// of names pass as they are (the game's texts are 8-bit, shown as sent).
void jsonString(std::string &out, const char *s) {
    out += '"';
    // Unsigned, so that a byte above 0x7f is not negative in the comparisons or widened with sign
    // bits in the %04x.
    for (const unsigned char *c = (const unsigned char *)s; *c; c++) {
        if (*c == '"' || *c == '\\') {
            out += '\\';
            out += (char)*c;
        } else if (*c < 0x20 || *c >= 0x7f) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", *c);
            out += u;
        } else {
            out += (char)*c;
        }
    }
    out += '"';
}

}  // namespace

// Returns -1 and leaves `out` untouched when the text and its terminator do not fit in `size`.
int results_line(const GameResult &r, int winner, bool replaced, char *out, int size) {
    std::string s = "{\"time\":";
    char when[32] = "";
    std::tm tm{};
    gmtime_r(&r.started, &tm);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
    jsonString(s, when);
    s += ",\"map\":";
    jsonString(s, r.map);
    s += ",\"gametype\":" + std::to_string(r.gametype) + ",\"gametypeName\":";
    // An unknown type keeps its number and gets an empty name, rather than reading past the table.
    jsonString(s, r.gametype >= 0 && r.gametype < 5 ? gametypes[r.gametype] : "");
    s += ",\"teams\":[";
    bool first = true;
    for (int p = 0; p < GAME_PLAYERS; p++) {
        if (!r.team[p]) continue;
        if (!first) s += ',';
        first = false;
        s += "{\"player\":" + std::to_string(p) + ",\"name\":";
        jsonString(s, r.names[p]);
        s += ",\"dealt\":" + std::to_string(r.dealt[p]) + ",\"taken\":" + std::to_string(r.taken[p]) + "}";
    }
    s += "],\"winner\":";
    // A winner of -1, or one that was not in the game at its start, is written as a draw.
    if (winner >= 0 && winner < GAME_PLAYERS && r.team[winner]) {
        s += std::to_string(winner) + ",\"winnerName\":";
        jsonString(s, r.names[winner]);
        s += ",\"draw\":false";
    } else {
        s += "null,\"winnerName\":null,\"draw\":true";
    }
    s += ",\"turns\":" + std::to_string(r.turns);
    s += std::string(",\"replaced\":") + (replaced ? "true" : "false") + "}";
    int n = (int)s.size();
    if (n >= size) return -1;
    std::memcpy(out, s.c_str(), (size_t)n + 1);
    return n;
}

void results_end(const GameResult &r, int winner, bool replaced) {
    if (!svRun.dedicated || !commands_sv_results[0]) return;
    // Never the configuration file, whatever a remote console set.
    const char *slash = std::strrchr(commands_configFile, '/');
    // Compared both as given and without its directory: for conf/a.cfg, the names conf/a.cfg and
    // a.cfg are both refused.
    if (!std::strcmp(commands_sv_results, commands_configFile) ||
        !std::strcmp(commands_sv_results, slash ? slash + 1 : commands_configFile)) {
        console_print("  server: sv_results may not name the configuration file.");
        return;
    }
    // Static, so the calls share one buffer and must not overlap.
    static char line[16384];
    // One byte less than the buffer, which leaves room for the newline that replaces the
    // terminator.
    int n = results_line(r, winner, replaced, line, (int)sizeof line - 1);
    if (n < 0) return;
    line[n++] = '\n';
    int fd = open(commands_sv_results, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        console_print("  server: could not open %s for the results: %s", commands_sv_results, std::strerror(errno));
        return;
    }
    // One write of the whole line: appended as one piece; a short write
    // (a full disk) is taken back rather than left as half a line.
    const off_t before = lseek(fd, 0, SEEK_END);
    ssize_t w = write(fd, line, (size_t)n);
    if (w != n) {
        if (w > 0 && before >= 0 && ftruncate(fd, before) != 0) {
        }
        console_print("  server: could not write the results to %s", commands_sv_results);
    }
    close(fd);
}
