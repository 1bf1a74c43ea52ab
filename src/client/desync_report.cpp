// Formatting and writing the desync report (see desync_report.h). Called by
// the replay check on the main thread, at most once per turn.
#include "client/desync_report.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "net/net.h"
#include "record/record.h"

namespace {

// Appends to the report's buffer; whatever does not fit is cut, the text
// stays terminated.
struct Out {
    char *buf;
    int size;
    // Counts the characters so far without the terminator, and never passes size - 1, so buf + len
    // is always a valid place to write on.
    int len;

    __attribute__((format(printf, 2, 3))) void add(const char *format, ...) {
        if (len >= size - 1) return;
        va_list ap;
        va_start(ap, format);
        int n = std::vsnprintf(buf + len, (std::size_t)(size - len), format, ap);
        va_end(ap);
        // vsnprintf returns the length the whole text would have had, not what it wrote, so the
        // sum is capped: with size 100, len 95 and n 20, len becomes 99 and later calls return at
        // once.
        if (n > 0) len = len + n < size - 1 ? len + n : size - 1;
    }
};

// A received text as one printable line: control characters would break
// the report's lines (or a terminal showing it).
void printable(char (&dst)[81], const char *src) {
    misc_copy(dst, src ? src : "");
    // The cast keeps bytes from 128 up, which a signed char would hold as negative numbers, from
    // being taken for control characters.
    for (char *c = dst; *c; c++)
        if ((unsigned char)*c < 32 || *c == 127) *c = '?';
}

// Travels through record_compare as its untyped context, so that row can reach the report's
// buffer.
struct Rows {
    Out *out;
    int count;
};

// Writes one differing field; the column widths must match those of the heading line in
// desync_format.
void row(void *context, const RecordDiff &d) {
    Rows &r = *static_cast<Rows *>(context);
    RecordDiffText t = record_diffText(d);
    r.out->add("  %-20s %-28s %s\n", t.name, t.a, t.b);
    r.count++;
}

char folderOverride[4096];

}  // namespace

int desync_format(const DesyncFacts &f, const TurnRecord &replayed, const TurnRecord &received,
                  const char (*keys)[8], char (&text)[DESYNC_REPORT_MAX]) {
    Out o{text, (int)sizeof text, 0};
    text[0] = 0;
    char server[81], file[81], map[81], md5[81], player[81];
    printable(server, f.serverName);
    printable(file, f.mapFile);
    printable(map, f.mapName);
    printable(md5, f.mapMd5);
    printable(player, f.playerName);
    char when[32] = "";
    struct tm t;
    // If the time cannot be converted, `when` stays empty and the report is still made.
    if (localtime_r(&f.when, &t)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", &t);

    o.add("Tarnwick desync report\n");
    o.add("A watcher's replay of a turn reached a snapshot that differs from the one\n"
          "the playing client sent: the two machines computed the turn differently.\n\n");
    o.add("program: tarnwick %s (protocol %s)\n", NET_PROGRAM_VERSION, NET_PROTOCOL_VERSION);
    o.add("written: %s\n", when);
    o.add("server:  %s\n", server);
    o.add("map:     %s \"%s\" (MD5 %s)\n", file, map, md5);
    o.add("turn:    %d%s (player %d %s, ball %d)\n", f.turn,
          f.turnFromStart ? "" : " counted from joining a game in progress", f.player, player, f.ball);
    o.add("second:  %d of the turn\n", f.second);
    // A second spans 50 frames: second 3 gives 150-199.
    o.add("frames:  %d-%d\n", f.second * 50, f.second * 50 + 49);
    if (f.replayFile && f.replayFile[0]) {
        // A path of our own making, but it may be long: not cut to 80.
        o.add("replay:  ");
        // Added character by character up to two short of the buffer's size, which leaves room for
        // the line break and the terminator.
        for (const char *c = f.replayFile; *c && o.len < o.size - 2; c++) o.add("%c", (unsigned char)*c < 32 ? '?' : *c);
        o.add("\n");
    } else {
        o.add("replay:  (not recording)\n");
    }
    if (keys) {
        o.add("keys:   ");
        for (int i = 0; i < 50; i++) {
            char k[8];
            misc_copy(k, keys[i]);
            // Unlike in printable, a blank is replaced too: blanks separate the 50 strings, and
            // one inside a string would make it look like two.
            for (char *c = k; *c; c++)
                if ((unsigned char)*c <= 32 || *c == 127) *c = '?';
            o.add(" %s", k[0] ? k : ".");
        }
        o.add("\n");
    }
    // Compared twice: this pass only counts, because the total stands above the rows that the
    // second pass writes through row.
    int differ = record_compare(replayed, received);
    o.add("differs: %d of %d fields\n\n", differ, GAME_SNAPSHOT_FIELDS);
    o.add("  %-20s %-28s %s\n", "field", "replayed here", "received");
    Rows rows{&o, 0};
    record_compare(replayed, received, row, &rows);
    // The count comes from the comparison, so it holds even when the text was cut.
    return differ;
}

void desync_setFolder(const char *folder) { misc_copy(folderOverride, folder); }

PathText desync_folder() {
    PathText p;
    if (folderOverride[0]) {
        misc_copy(p.text, folderOverride);
        return p;
    }
    p.text[0] = 0;
    if (paths_source() == PATHS_NONE) return p;
    return paths_replays();
}

// Chooses a free name, writes the whole text and prunes the folder only after success. Every
// failure leaves path->text empty.
int desync_write(const char *text, std::time_t when, PathText *path) {
    path->text[0] = 0;
    PathText dir = desync_folder();
    if (!dir.text[0] || !paths_makeFolders(dir.text)) return 1;
    struct tm t;
    if (!localtime_r(&when, &t)) return 1;
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t);
    // The stamp is exact only to the second, so a second report of the same second gets -2. When
    // all 99 names are taken, the write fails.
    for (int n = 1; n <= 99; n++) {
        if (n == 1)
            misc_format(path->text, "%s/desync-%s.txt", dir.text, stamp);
        else
            misc_format(path->text, "%s/desync-%s-%d.txt", dir.text, stamp, n);
        // Never over an older report; readable by the player alone, like
        // the recordings beside it.
        int fd = ::open(path->text, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a taken name is worth another number; any other error ends the search.
            if (errno == EEXIST) continue;
            break;
        }
        std::FILE *f = fdopen(fd, "wb");
        // The descriptor passes to the stream only when fdopen succeeds, so here it must still be
        // closed by hand.
        if (!f) {
            ::close(fd);
            std::remove(path->text);
            break;
        }
        std::size_t len = std::strlen(text);
        bool ok = std::fwrite(text, 1, len, f) == len;
        // Buffered bytes may reach the disk only in fclose, so its result counts as well. It
        // stands before the && so that the stream is closed even after a failed write.
        ok = std::fclose(f) == 0 && ok;
        if (ok) {
            desync_prune(dir.text, DESYNC_KEEP);
            return 0;
        }
        // A report cut short is removed, not left looking like a complete one.
        std::remove(path->text);
        break;
    }
    path->text[0] = 0;
    return 1;
}

void desync_shortPath(const char *path, int room, char (&out)[81]) {
    if (room > 80) room = 80;
    // At least 8, so that five characters of the path remain after the three dots.
    if (room < 8) room = 8;
    char full[4096];
    const char *home = std::getenv("HOME");
    std::size_t h = home ? std::strlen(home) : 0;
    // The length test passes over an empty HOME and a bare "/". The slash test keeps /home/ab/x
    // from being shortened when the home folder is /home/a.
    if (h > 1 && std::strncmp(path, home, h) == 0 && path[h] == '/')
        misc_format(full, "~%s", path + h);
    else
        misc_copy(full, path);
    int len = (int)std::strlen(full);
    // With room 20 and a path of 50 characters, the text is "..." and the last 17, from index 33
    // on.
    if (len <= room)
        misc_copy(out, full);
    else
        misc_format(out, "...%s", full + len - (room - 3));
}

int desync_prune(const char *folder, int keep) {
    DIR *d = opendir(folder);
    if (!d) return 0;
    struct Report {
        std::string path;
        long long mtime;
    };
    std::vector<Report> reports;
    while (dirent *e = readdir(d)) {
        size_t n = std::strlen(e->d_name);
        // 11 is the length of "desync-" and ".txt" together, so the two cannot overlap in a
        // shorter name.
        if (std::strncmp(e->d_name, "desync-", 7) != 0 || n < 11 || std::strcmp(e->d_name + n - 4, ".txt") != 0)
            continue;
        std::string path = std::string(folder) + "/" + e->d_name;
        struct stat st;
        // lstat does not follow links, so a symbolic link is neither counted nor removed, whatever
        // its name.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        reports.push_back({path, (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec});
    }
    closedir(d);
    // Newest first; the same moment by name.
    std::sort(reports.begin(), reports.end(), [](const Report &a, const Report &b) {
        return a.mtime != b.mtime ? a.mtime > b.mtime : a.path > b.path;
    });
    int removed = 0;
    // With keep 50 and 52 reports, indexes 50 and 51 go; a negative keep counts as 0 and removes
    // all. A file that cannot be unlinked is just not counted.
    for (size_t i = keep < 0 ? 0 : (size_t)keep; i < reports.size(); i++)
        if (unlink(reports[i].path.c_str()) == 0) removed++;
    return removed;
}
