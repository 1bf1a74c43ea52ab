// Recording files: the writer, the whole-file reader, the summary reader
// that lists a folder, pruning and recovery of cut recordings (layout and
// bounds in replay_file.h).
#include "record/replay_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/paths.h"
#include "base/timescale.h"

namespace {

const char *const magic = "tarnwick-replay ";
// Limits that parseHeader enforces. The count runs over the lines after the first one and includes
// "start", so at most 63 key lines fit before it. The total bound keeps a header, counted as text
// plus one LF per line, within the block that replay_summary reads first.
const size_t headerLineMax = 8192;
const int headerLinesMax = 64;
const size_t headerBytesMax = 64 * 1024;  // what the summary reads first
const size_t summaryTail = 64 * 1024;

std::string lineNo(int n, const std::string &what) { return "line " + std::to_string(n) + ": " + what; }

// Whole decimal number, digits only, at most `max`.
bool number(const char *s, size_t n, uint32_t max, uint32_t *out) {
    if (n == 0 || n > 10) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (uint64_t)(s[i] - '0');
    }
    if (v > max) return false;
    *out = (uint32_t)v;
    return true;
}

bool isMd5(const std::string &s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// LF-ended lines, a CR before the LF dropped, from memory or a file.
class Lines {
public:
    virtual ~Lines() = default;
    // False at the end; *whole is false for a last line without its LF.
    virtual bool next(const char **line, size_t *n, bool *whole) = 0;
    virtual int lineNumber() const = 0;
};

// Cuts `data` into lines.
class LineCursor : public Lines {
public:
    // Copies nothing: the lines point into data, which must outlive the cursor and whatever is
    // still using a line.
    LineCursor(const char *data, size_t size) : p_(data), end_(data + size) {}
    bool next(const char **line, size_t *n, bool *whole) override {
        if (p_ >= end_) return false;
        const char *lf = (const char *)std::memchr(p_, '\n', (size_t)(end_ - p_));
        *line = p_;
        *whole = lf != nullptr;
        const char *e = lf ? lf : end_;
        *n = (size_t)(e - p_);
        // The CR goes only when its LF was seen; a cut last line keeps its bytes as they are. The
        // test for n > 0 stops a bare LF from looking at the byte before the line.
        if (*whole && *n > 0 && p_[*n - 1] == '\r') (*n)--;
        p_ = lf ? lf + 1 : end_;
        number_++;
        return true;
    }
    int lineNumber() const override { return number_; }
    // Bytes consumed so far, line ends included. After parseHeader this is the place of the first
    // entry, which is how replay_summary finds where the body starts.
    size_t offset(const char *base) const { return (size_t)(p_ - base); }

private:
    const char *p_, *end_;
    int number_ = 0;
};

// The lines of a file, read a block at a time: only the current line is
// held. A line longer than lineCap (far beyond anything a recording holds,
// so an error whatever it is) is handed out cut to lineCap, the rest of it
// skipped.
class FileLines : public Lines {
public:
    static const size_t lineCap = 65536;
    explicit FileLines(std::FILE *f) : f_(f) {}
    bool next(const char **line, size_t *n, bool *whole) override {
        line_.clear();
        bool any = false;
        for (;;) {
            // The block is used up, so it is refilled. At the end of the file a line already begun
            // is handed out once with *whole false, and the call after that returns false. A read
            // error takes the same path, so callers have to ask failed() to tell it from a real
            // end.
            if (pos_ >= len_) {
                len_ = std::fread(block_, 1, sizeof block_, f_);
                pos_ = 0;
                if (len_ == 0) {
                    if (std::ferror(f_)) failed_ = true;
                    if (!any) return false;
                    *whole = false;
                    break;
                }
            }
            any = true;
            const char *start = block_ + pos_;
            const char *lf = (const char *)std::memchr(start, '\n', len_ - pos_);
            size_t take = lf ? (size_t)(lf - start) : len_ - pos_;
            // line_ never grows past lineCap, so this cannot go below zero. A 70000 byte line
            // starting at a block's first byte stores 65536 bytes from that block; the other 4464
            // find room 0 and are dropped, while pos_ still moves past them to the LF.
            size_t room = lineCap - line_.size();
            line_.append(start, take < room ? take : room);
            pos_ += take + (lf ? 1 : 0);
            if (lf) {
                *whole = true;
                break;
            }
        }
        // Done on the assembled line and not on the block, because the CR can be the last byte of
        // one block and its LF the first byte of the next.
        if (*whole && !line_.empty() && line_.back() == '\r') line_.pop_back();
        number_++;
        *line = line_.data();
        *n = line_.size();
        return true;
    }
    int lineNumber() const override { return number_; }
    bool failed() const { return failed_; }

private:
    std::FILE *f_;
    char block_[65536];
    size_t pos_ = 0, len_ = 0;
    std::string line_;
    int number_ = 0;
    bool failed_ = false;
};

// Reads the header up to "start". Returns false with *error set (a header
// cut before "start" says so).
bool parseHeader(Lines &in, ReplayHeader *h, std::string *error) {
    const char *line;
    size_t n;
    bool whole;
    if (!in.next(&line, &n, &whole) || !whole) {
        *error = "not a recording (empty or cut at its first line)";
        return false;
    }
    size_t m = std::strlen(magic);
    uint32_t format = 0;
    // The magic ends in a space, so everything after it must be the version number:
    // "tarnwick-replay 1" passes a single digit to number(), and version 0 or a missing version is
    // refused.
    if (n < m || std::memcmp(line, magic, m) != 0 || !number(line + m, n - m, 1000000, &format) || format < 1) {
        *error = "not a recording (its first line is not \"tarnwick-replay <version>\")";
        return false;
    }
    if (format > REPLAY_FORMAT) {
        *error = "recorded in a newer format (" + std::to_string(format) + "); this program reads format " +
                 std::to_string(REPLAY_FORMAT);
        return false;
    }
    h->format = (int)format;
    h->program.clear();
    h->protocol.clear();
    h->players.clear();
    bool haveMap = false, haveMd5 = false;
    size_t bytes = n + 1;
    for (int count = 0;; count++) {
        if (!in.next(&line, &n, &whole) || !whole) {
            *error = "cut before the end of its header";
            return false;
        }
        int at = in.lineNumber();
        // Tested before the "start" comparison, so a file that never gets to "start" is given up
        // after a bounded number of lines.
        if (count >= headerLinesMax) {
            *error = lineNo(at, "header too long");
            return false;
        }
        bytes += n + 1;
        if (n > headerLineMax || bytes > headerBytesMax) {
            *error = lineNo(at, "header line too long");
            return false;
        }
        if (n == 5 && std::memcmp(line, "start", 5) == 0) break;
        // Cut at the first space only, so a value may hold spaces itself. "map big hill" gives the
        // key "map" and the value "big hill". The writer puts the space even after a key with an
        // empty value, so "server " is valid.
        const char *sp = (const char *)std::memchr(line, ' ', n);
        if (!sp) {
            *error = lineNo(at, "header line without a value");
            return false;
        }
        std::string key(line, (size_t)(sp - line)), value;
        if (!replay_unescape(sp + 1, n - (size_t)(sp + 1 - line), &value)) {
            *error = lineNo(at, "bad escape in the header");
            return false;
        }
        if (key == "program") {
            h->program = value;
        } else if (key == "protocol") {
            h->protocol = value;
        } else if (key == "server") {
            h->server = value;
        } else if (key == "map") {
            // Checked after unescaping, so the limit is on the real name's bytes. Refusing '/'
            // keeps the name a single path component.
            if (value.empty() || value.size() > 80 || value.find('/') != std::string::npos) {
                *error = lineNo(at, "bad map name");
                return false;
            }
            h->map = value;
            haveMap = true;
        } else if (key == "md5") {
            if (!isMd5(value)) {
                *error = lineNo(at, "bad map fingerprint (32 lower-case hex digits expected)");
                return false;
            }
            h->md5 = value;
            haveMd5 = true;
        } else if (key == "gametype") {
            uint32_t g;
            if (!number(value.data(), value.size(), 4, &g)) {
                *error = lineNo(at, "bad game type");
                return false;
            }
            h->gametype = (int)g;
        } else if (key == "date") {
            h->date = value.substr(0, 64);
        } else if (key == "player") {
            // headerText stops at the same number of players, so a header written here does not
            // run into this error.
            if ((int)h->players.size() >= REPLAY_MAX_PLAYERS) {
                *error = lineNo(at, "too many players");
                return false;
            }
            h->players.push_back(value);
        }
        // Other keys belong to later formats: skipped.
    }
    if (!haveMap || !haveMd5) {
        *error = haveMap ? "the header names no map fingerprint" : "the header names no map";
        return false;
    }
    return true;
}

// Bytes the message takes on the wire: every line with CR LF, then CR LF.
size_t wireBytes(const std::vector<std::string> &lines) {
    size_t total = 2;
    for (const std::string &l : lines) total += l.size() + 2;
    return total;
}

// Returns an empty string for a good message, else the reason. Both ReplayWriter::append and
// EntryReader ask it, so the writer refuses what the reader would reject. An empty line is a fault
// because on the wire it ends the message.
std::string messageFault(const std::vector<std::string> &lines) {
    if (lines.empty() || (int)lines.size() > REPLAY_MESSAGE_LINES) return "a message of 1.." + std::to_string(REPLAY_MESSAGE_LINES) + " lines";
    for (const std::string &l : lines) {
        if (l.empty()) return "an empty line inside a message";
        if (l.find('\0') != std::string::npos) return "a zero byte inside a message";
    }
    if (wireBytes(lines) > REPLAY_MESSAGE_BYTES) return "a message longer than " + std::to_string(REPLAY_MESSAGE_BYTES) + " bytes";
    return "";
}

// "@ <ms> <n>" / "end <ms> <n>".
bool entryLine(const char *line, size_t n, const char *word, uint32_t maxCount, uint32_t *ms, uint32_t *count) {
    size_t w = std::strlen(word);
    if (n < w + 4 || std::memcmp(line, word, w) != 0 || line[w] != ' ') return false;
    const char *a = line + w + 1, *e = line + n;
    const char *sp = (const char *)std::memchr(a, ' ', (size_t)(e - a));
    if (!sp) return false;
    return number(a, (size_t)(sp - a), REPLAY_MAX_MS, ms) && number(sp + 1, (size_t)(e - sp - 1), maxCount, count);
}

// Pruning deletes by this test, so a recording that was renamed to something without the "replay-"
// start is left alone. At least one character must stand between the prefix and the extension.
bool isOurName(const char *name) {
    size_t n = std::strlen(name), e = std::strlen(REPLAY_EXTENSION);
    return n > e + 7 && std::strncmp(name, "replay-", 7) == 0 && std::strcmp(name + n - e, REPLAY_EXTENSION) == 0;
}

bool hasExtension(const char *name, const char *ext) {
    size_t n = std::strlen(name), e = std::strlen(ext);
    return n > e && std::strcmp(name + n - e, ext) == 0;
}

struct FileTime {
    std::string path;
    long long mtime;
};

// The files of a folder whose names pass `want`, newest first.
std::vector<FileTime> filesNewestFirst(const char *folder, bool (*want)(const char *)) {
    std::vector<FileTime> out;
    DIR *d = opendir(folder);
    if (!d) return out;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.' || !want(e->d_name)) continue;
        std::string p = std::string(folder) + "/" + e->d_name;
        struct stat st;
        if (stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        out.push_back({p, (long long)st.st_mtime});
    }
    closedir(d);
    // Times are whole seconds, so ties do happen; the path then decides, which gives a fixed order
    // and puts the later of two time stamps in the names first.
    std::sort(out.begin(), out.end(), [](const FileTime &a, const FileTime &b) {
        return a.mtime != b.mtime ? a.mtime > b.mtime : a.path > b.path;
    });
    return out;
}

bool anyRecording(const char *name) { return hasExtension(name, REPLAY_EXTENSION); }

// Gives `from` the name `to`, or `to` with -2, -3 ... before the extension
// when taken; never replaces a file. Returns the name used, "" on failure.
std::string linkFree(const std::string &from, const std::string &to) {
    std::string stem = to.substr(0, to.size() - std::strlen(REPLAY_EXTENSION));
    for (int k = 1; k <= 999; k++) {
        std::string name = k == 1 ? to : stem + "-" + std::to_string(k) + REPLAY_EXTENSION;
        if (link(from.c_str(), name.c_str()) == 0) {
            unlink(from.c_str());
            return name;
        }
        if (errno == EEXIST) continue;
        // A file system without hard links: a rename, after a look.
        if (access(name.c_str(), F_OK) != 0 && rename(from.c_str(), name.c_str()) == 0) return name;
        // Neither the link nor the rename worked for a reason other than a taken name, so further
        // numbers are not tried and `from` stays where it was.
        break;
    }
    return "";
}

// `date` is used only when the header carries none of its own. Text values pass through
// replay_escape, so a line break in a name cannot start a new header line.
std::string headerText(const ReplayHeader &header, const char *date) {
    std::string h = std::string(magic) + std::to_string(REPLAY_FORMAT) + "\n";
    h += "program " + replay_escape(header.program) + "\n";
    h += "protocol " + replay_escape(header.protocol) + "\n";
    h += "server " + replay_escape(header.server) + "\n";
    h += "map " + replay_escape(header.map) + "\n";
    h += "md5 " + replay_escape(header.md5) + "\n";
    h += "gametype " + std::to_string(header.gametype) + "\n";
    h += "date " + replay_escape(header.date.empty() ? std::string(date) : header.date) + "\n";
    for (size_t i = 0; i < header.players.size() && i < REPLAY_MAX_PLAYERS; i++)
        h += "player " + replay_escape(header.players[i]) + "\n";
    h += "start\n";
    return h;
}

// The message {"SYNC", "5"} at 1500 ms becomes "@ 1500 2", " SYNC" and " 5". The leading space
// keeps message text apart from the "@" and "end" lines, even when a message line itself starts
// with such a word.
std::string entryText(uint32_t ms, const std::vector<std::string> &lines) {
    std::string out = "@ " + std::to_string(ms) + " " + std::to_string(lines.size()) + "\n";
    for (const std::string &l : lines) out += " " + replay_escape(l) + "\n";
    return out;
}

std::string endText(uint32_t ms, size_t entries) { return "end " + std::to_string(ms) + " " + std::to_string(entries) + "\n"; }

} // namespace

// Keeps any text on one line of the file; without it an LF would split the line and a trailing CR
// would be dropped by the line readers. The result is at most twice as long, which the line length
// check in EntryReader relies on.
std::string replay_escape(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Strict inverse of replay_escape: a backslash at the very end, or before anything but a
// backslash, 'r' or 'n', fails. After false, *out holds only the part decoded so far.
bool replay_unescape(const char *text, size_t n, std::string *out) {
    out->clear();
    out->reserve(n);
    for (size_t i = 0; i < n; i++) {
        char c = text[i];
        if (c != '\\') {
            *out += c;
            continue;
        }
        if (++i >= n) return false;
        if (text[i] == '\\')
            *out += '\\';
        else if (text[i] == 'r')
            *out += '\r';
        else if (text[i] == 'n')
            *out += '\n';
        else
            return false;
    }
    return true;
}

namespace {

// The entries after the header, one at a time, checked as replay_parse
// describes.
class EntryReader {
public:
    // Keeps a reference, so the Lines object must outlive the reader and already stand behind
    // "start". Stop at the first result other than 1: a call after the end line would find no more
    // lines and set *truncated. That flag is only ever set here, so the caller starts it at false.
    explicit EntryReader(Lines &in) : in_(in) {}
    // 1 with the next entry in *e; 0 at the end (*truncated when the file
    // stops without its end line); -1 with *error.
    int next(ReplayEntry *e, bool *truncated, std::string *error) {
        const char *line;
        size_t n;
        bool whole;
        if (!in_.next(&line, &n, &whole)) {
            // Ended at an entry's boundary without the end line.
            *truncated = true;
            return 0;
        }
        int at = in_.lineNumber();
        // Tested before the content, because a cut line can still look valid: "end 5000 12" may be
        // the beginning of "end 5000 123".
        if (!whole) {
            // The writer died inside this line.
            *truncated = true;
            return 0;
        }
        uint32_t ms, count;
        if (entryLine(line, n, "end", REPLAY_MAX_ENTRIES, &ms, &count)) {
            // Entries lost or added in the middle of the file show up here, as the end line
            // carries the writer's own count.
            if (count != entries_) {
                *error = lineNo(at, "the end line counts " + std::to_string(count) + " entries, the file holds " +
                                        std::to_string(entries_));
                return -1;
            }
            // Empty lines after the end line are tolerated; anything else is an error.
            while (in_.next(&line, &n, &whole))
                if (n != 0) {
                    *error = lineNo(in_.lineNumber(), "text after the end line");
                    return -1;
                }
            return 0;
        }
        if (!entryLine(line, n, "@", REPLAY_MESSAGE_LINES, &ms, &count) || count == 0) {
            *error = lineNo(at, "an entry (\"@ <ms> <lines>\") expected");
            return -1;
        }
        // Equal times are allowed, so several messages may share one millisecond.
        if (ms < last_) {
            *error = lineNo(at, "entry time goes backwards");
            return -1;
        }
        if (entries_ >= REPLAY_MAX_ENTRIES) {
            *error = lineNo(at, "too many entries");
            return -1;
        }
        last_ = ms;
        e->ms = ms;
        e->lines.clear();
        // entryLine has already limited count to REPLAY_MESSAGE_LINES, so a false number in the
        // file cannot ask for a huge reservation.
        e->lines.reserve(count);
        for (uint32_t i = 0; i < count; i++) {
            if (!in_.next(&line, &n, &whole) || !whole) {
                *truncated = true;  // cut inside the entry: drop it
                return 0;
            }
            if (n == 0 || line[0] != ' ') {
                *error = lineNo(in_.lineNumber(), "message line expected (it starts with a space)");
                return -1;
            }
            // One leading space, then at most two characters for each message byte. Anything
            // longer cannot decode to a message within the limit, so it is refused before
            // unescaping.
            if (n > 1 + 2 * REPLAY_MESSAGE_BYTES) {
                *error = lineNo(in_.lineNumber(), "message line too long");
                return -1;
            }
            std::string text;
            if (!replay_unescape(line + 1, n - 1, &text)) {
                *error = lineNo(in_.lineNumber(), "bad escape in a message line");
                return -1;
            }
            e->lines.push_back(std::move(text));
        }
        std::string fault = messageFault(e->lines);
        if (!fault.empty()) {
            *error = lineNo(at, fault);
            return -1;
        }
        // Counted only once the entry is accepted, so a cut or faulty entry is not part of the
        // number compared with the end line.
        entries_++;
        return 1;
    }

private:
    Lines &in_;
    uint32_t last_ = 0;
    size_t entries_ = 0;
};

void readEntries(Lines &in, ReplayFile *f) {
    if (!parseHeader(in, &f->header, &f->error)) return;
    EntryReader reader(in);
    // One object serves the whole loop. Moving it out is fine because next() sets ms and clears
    // the lines before filling them again.
    ReplayEntry e;
    while (reader.next(&e, &f->truncated, &f->error) > 0) f->entries.push_back(std::move(e));
}

} // namespace

// Entries read before an error stay in the result, so look at error before using them. The data is
// needed only during the call.
ReplayFile replay_parse(const char *data, size_t size) {
    ReplayFile f;
    if (size > REPLAY_MAX_FILE_BYTES) {
        f.error = "too large for a recording";
        return f;
    }
    LineCursor in(data, size);
    readEntries(in, &f);
    return f;
}

struct ReplayStream::Impl {
    std::FILE *file = nullptr;
    FileLines *lines = nullptr;
    EntryReader *reader = nullptr;
    ReplayHeader header;
    bool truncated = false;
    std::string error;
    // The order matters: the reader refers to the lines and the lines read from the file, so each
    // goes before what it uses. After a failed open some of these are still null, which delete
    // accepts.
    ~Impl() {
        delete reader;
        delete lines;
        if (file) std::fclose(file);
    }
};

ReplayStream::ReplayStream() : impl_(new Impl) {}
ReplayStream::~ReplayStream() = default;

// Starts from a fresh Impl, so reopening closes the former file and clears its error. When it
// fails, reader stays null and next() keeps returning -1.
bool ReplayStream::open(const char *path) {
    impl_.reset(new Impl);
    Impl &s = *impl_;
    s.file = std::fopen(path, "rb");
    if (!s.file) {
        s.error = std::string("cannot open it: ") + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fileno(s.file), &st) == 0 && (unsigned long long)st.st_size > REPLAY_MAX_FILE_BYTES) {
        s.error = "too large for a recording";
        return false;
    }
    s.lines = new FileLines(s.file);
    if (!parseHeader(*s.lines, &s.header, &s.error)) {
        // FileLines reports a read error as an end of file, which parseHeader then calls a cut
        // header; the real reason replaces that text.
        if (s.lines->failed()) s.error = "cannot read it";
        return false;
    }
    s.reader = new EntryReader(*s.lines);
    return true;
}

int ReplayStream::next(ReplayEntry *e) {
    Impl &s = *impl_;
    if (!s.reader || !s.error.empty()) return -1;
    int r = s.reader->next(e, &s.truncated, &s.error);
    // Without this a disk error would pass for a recording that was merely cut short.
    if (r == 0 && s.lines->failed()) {
        s.error = "cannot read it";
        return -1;
    }
    return r;
}

const ReplayHeader &ReplayStream::header() const { return impl_->header; }
bool ReplayStream::truncated() const { return impl_->truncated; }
const std::string &ReplayStream::error() const { return impl_->error; }

// A truncated recording is written without an end line, so reading the text back reports it as
// truncated again.
std::string replay_text(const ReplayFile &f) {
    std::string out = headerText(f.header, "");
    for (const ReplayEntry &e : f.entries) out += entryText(e.ms, e.lines);
    if (!f.truncated) out += endText(f.lengthMs(), f.entries.size());
    return out;
}

// Writes a temporary file beside the target and renames it over path, so path holds either the old
// content or the complete new one. Unlike linkFree this replaces an existing file. The process id
// in the name keeps two processes from sharing a temporary file.
bool replay_write(const char *path, const ReplayFile &f, std::string *error) {
    std::string part = std::string(path) + "." + std::to_string((long)getpid()) + ".part";
    std::FILE *out = std::fopen(part.c_str(), "wb");
    if (!out) {
        *error = "cannot write " + part + ": " + std::strerror(errno);
        return false;
    }
    std::string text = replay_text(f);
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose comes first in the expression so that it runs even after a short write. It also
    // flushes what is still buffered, so its result counts as part of the write.
    ok = std::fclose(out) == 0 && ok;
    if (!ok || rename(part.c_str(), path) != 0) {
        unlink(part.c_str());
        *error = std::string("cannot write ") + path;
        return false;
    }
    return true;
}

ReplayFile replay_read(const char *path) {
    ReplayFile f;
    ReplayStream stream;
    if (!stream.open(path)) {
        f.error = stream.error();
        return f;
    }
    f.header = stream.header();
    ReplayEntry e;
    int r;
    while ((r = stream.next(&e)) > 0) f.entries.push_back(std::move(e));
    f.truncated = stream.truncated();
    if (r < 0) f.error = stream.error();
    return f;
}

// Reads two bounded blocks, the head and the tail, however long the recording is. Faults in the
// entries between them are therefore not noticed; only a full read finds those.
ReplaySummary replay_summary(const char *path) {
    ReplaySummary s;
    s.path = path;
    std::FILE *f = std::fopen(path, "rb");
    if (!f) {
        s.error = std::string("cannot open it: ") + std::strerror(errno);
        return s;
    }
    // The header fits the first block (its lines are bounded).
    std::string head(headerBytesMax, '\0');
    size_t got = std::fread(&head[0], 1, head.size(), f);
    head.resize(got);
    LineCursor in(head.data(), head.size());
    if (!parseHeader(in, &s.header, &s.error)) {
        std::fclose(f);
        return s;
    }
    size_t bodyStart = in.offset(head.data());
    // The length from the tail: the end line, else the last entry line.
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    if (size < 0) size = 0;
    // A 200000 byte file is read from 134464 on. In a short file the start is moved up to
    // bodyStart, so header lines are not scanned as entries.
    long from = size > (long)summaryTail ? size - (long)summaryTail : 0;
    if (from < (long)bodyStart) from = (long)bodyStart;
    std::string tail(size > from ? (size_t)(size - from) : 0, '\0');
    bool atLineStart = from == (long)bodyStart;
    // The tail may happen to begin exactly at a line. The byte before it tells: if it is an LF,
    // the first line is complete and must not be skipped.
    if (!atLineStart && std::fseek(f, from - 1, SEEK_SET) == 0) atLineStart = std::fgetc(f) == '\n';
    std::fseek(f, from, SEEK_SET);
    tail.resize(std::fread(&tail[0], 1, tail.size(), f));
    std::fclose(f);
    LineCursor t(tail.data(), tail.size());
    const char *line;
    size_t n;
    bool whole, first = true, ended = false;
    // An entry is its "@" line, then its message's lines, each after one
    // space: the game's end is a GAME END message, or an ERROR whose reason
    // is the practice goodbye.
    int messageLine = -1;  // of the entry read now; -1 before the first
    bool error = false, finished = false;
    auto is = [&](const char *text) { return n == std::strlen(text) && std::memcmp(line, text, n) == 0; };
    while (t.next(&line, &n, &whole)) {
        // A fragment could read like an entry or end line by chance, so it is dropped, as is a
        // last line without its LF.
        bool skip = first && !atLineStart;  // the middle of a line
        first = false;
        if (skip || !whole) continue;
        // The "@" line sets messageLine to 0, so the next line is the message's name; it then
        // moves to 1, the line with an error's reason. Here `error` is set anew for each entry,
        // while `finished` stays true once set, whatever follows.
        if (messageLine == 0) {
            finished |= is(" GAME END");
            error = is(" ERROR");
        } else if (messageLine == 1 && error) {
            finished |= is(" Game has ended");
        }
        if (messageLine >= 0) messageLine++;
        // Message lines start with a space, so an '@' in the first column can only be the head of
        // an entry.
        if (n > 0 && line[0] == '@') messageLine = 0;
        uint32_t ms, count;
        if (entryLine(line, n, "end", REPLAY_MAX_ENTRIES, &ms, &count)) {
            s.lengthMs = ms;
            ended = true;
        } else if (entryLine(line, n, "@", REPLAY_MESSAGE_LINES, &ms, &count) && !ended) {
            s.lengthMs = ms;
        }
    }
    s.truncated = !ended;
    s.leftEarly = !finished;
    return s;
}

// A file that cannot be read or parsed is still listed, with error set in its summary.
std::vector<ReplaySummary> replay_list(const char *folder) {
    std::vector<ReplaySummary> out;
    for (const FileTime &f : filesNewestFirst(folder, anyRecording)) out.push_back(replay_summary(f.path.c_str()));
    return out;
}

// With keep at 20 and 23 matching files, the three oldest go. A negative keep counts as 0 and
// removes them all. Files that could not be deleted are left out of the result.
int replay_prune(const char *folder, int keep) {
    if (keep < 0) keep = 0;
    std::vector<FileTime> files = filesNewestFirst(folder, isOurName);
    int removed = 0;
    for (size_t i = (size_t)keep; i < files.size(); i++)
        if (unlink(files[i].path.c_str()) == 0) removed++;
    return removed;
}

int replay_recover(const char *folder) {
    DIR *d = opendir(folder);
    if (!d) return 0;
    // Names are gathered before anything is renamed, because linkFree adds and removes entries in
    // this same folder and readdir need not give a stable view of that.
    std::vector<std::string> names;
    while (dirent *e = readdir(d))
        if (hasExtension(e->d_name, ".part")) names.push_back(e->d_name);
    closedir(d);
    int recovered = 0;
    for (const std::string &name : names) {
        // <final name>.<pid>.part
        std::string base = name.substr(0, name.size() - 5);
        // For "replay-S.EXT.4711.part" the base ends in ".4711": the last dot separates the
        // process id 4711 from the final name "replay-S.EXT".
        size_t dot = base.rfind('.');
        if (dot == std::string::npos) continue;
        uint32_t pid;
        // Zero is refused because kill() with 0 addresses the caller's own process group. The
        // upper bound keeps the value positive in a 32 bit pid_t.
        if (!number(base.data() + dot + 1, base.size() - dot - 1, 0x7fffffff, &pid) || pid == 0) continue;
        // Signal 0 sends nothing and only tests whether the process exists; EPERM means it exists
        // but belongs to another user. This process counts as running too, so its own .part files
        // are skipped.
        if (kill((pid_t)pid, 0) == 0 || errno == EPERM) continue;  // its writer still runs
        std::string final = base.substr(0, dot);
        if (!hasExtension(final.c_str(), REPLAY_EXTENSION)) continue;
        std::string dir = std::string(folder) + "/";
        if (!linkFree(dir + name, dir + final).empty()) recovered++;
    }
    return recovered;
}

// Finishes a recording still open, then recovers what dead writers left in the folder, then
// creates the new .part file. The final name appears only in close(), so a recording in progress
// is not listed or pruned.
bool ReplayWriter::open(const char *folder, const ReplayHeader &header, std::time_t now, std::string *error) {
    close();
    failed_ = false;
    failure_.clear();
    entries_ = 0;
    lastMs_ = 0;
    if (!paths_makeFolders(folder)) {
        *error = std::string("cannot make the folder ") + folder;
        return false;
    }
    replay_recover(folder);
    struct tm t;
    if (!localtime_r(&now, &t)) {
        *error = "no local time";
        return false;
    }
    char stamp[32], date[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &t);
    // A name nobody uses yet, final or in the making.
    int fd = -1;
    for (int k = 1; k <= 999 && fd < 0; k++) {
        path_ = std::string(folder) + "/replay-" + stamp + (k == 1 ? "" : "-" + std::to_string(k)) + REPLAY_EXTENSION;
        partPath_ = path_ + "." + std::to_string((long)getpid()) + ".part";
        if (access(path_.c_str(), F_OK) == 0) continue;
        // O_EXCL makes creation fail if the .part exists, and the loop then tries the next number.
        // O_CLOEXEC keeps the descriptor out of programs this process starts.
        fd = ::open(partPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *error = "cannot write " + partPath_ + ": " + std::strerror(errno);
        return false;
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        unlink(partPath_.c_str());
        *error = "cannot write " + partPath_;
        return false;
    }
    std::string h = headerText(header, date);
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size() || std::fflush(file_) != 0) {
        discard();
        *error = "cannot write " + partPath_;
        return false;
    }
    opened_ = std::chrono::steady_clock::now();
    return true;
}

// Uses the steady clock, so setting the system time does not disturb entry times. With a factor of
// 3, two real seconds give 6000. The result is clamped to 0..REPLAY_MAX_MS, the range an entry
// time may have.
uint32_t ReplayWriter::sinceOpenMs() const {
    auto d = std::chrono::steady_clock::now() - opened_;
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count() * timescale_factor();
    return ms < 0 ? 0 : ms > (long long)REPLAY_MAX_MS ? REPLAY_MAX_MS : (uint32_t)ms;
}

// Takes the first message in the buffer: "SYNC\r\n5\r\n\r\n" gives the lines "SYNC" and "5". It
// stops at the empty line or at text without a CR LF, so an unfinished last line is left out. With
// no lines at all, append refuses.
bool ReplayWriter::appendWire(uint32_t ms, const char *data, size_t length) {
    std::vector<std::string> lines;
    const char *p = data, *end = data + length;
    while (p < end) {
        const char *crlf = p;
        while (crlf + 1 < end && !(crlf[0] == '\r' && crlf[1] == '\n')) crlf++;
        if (crlf + 1 >= end || crlf == p) break;
        lines.emplace_back(p, (size_t)(crlf - p));
        p = crlf + 2;
    }
    return append(ms, lines);
}

bool ReplayWriter::append(uint32_t ms, const std::vector<std::string> &lines) {
    // A refused message returns false but leaves the recording usable; only a failed write sets
    // failed_, and after that nothing more is appended.
    if (!file_ || failed_ || !messageFault(lines).empty() || entries_ >= REPLAY_MAX_ENTRIES) return false;
    if (ms > REPLAY_MAX_MS) ms = REPLAY_MAX_MS;
    // A time earlier than the last entry is raised to it, because EntryReader rejects a file whose
    // times go backwards.
    if (ms < lastMs_) ms = lastMs_;
    std::string out = entryText(ms, lines);
    // Flushed per entry: a crash leaves every whole entry readable.
    errno = 0;
    if (std::fwrite(out.data(), 1, out.size(), file_) != out.size() || std::fflush(file_) != 0) {
        failed_ = true;
        failure_ = errno ? std::strerror(errno) : "write failed";
        return false;
    }
    // Updated only after a successful flush, so the end line names the time and number of entries
    // that were written whole.
    lastMs_ = ms;
    entries_++;
    return true;
}

bool ReplayWriter::append(uint32_t ms, const char *const *lines, int count) {
    if (count < 0 || count > REPLAY_MESSAGE_LINES) return false;
    std::vector<std::string> v;
    v.reserve((size_t)count);
    // A null line becomes an empty string, which messageFault then refuses, so the whole message
    // is rejected.
    for (int i = 0; i < count; i++) v.push_back(lines[i] ? lines[i] : "");
    return append(ms, v);
}

// True only when the end line was written and the file got its final name. path_ then holds the
// name really used, which may carry a number if the planned one was taken meanwhile.
bool ReplayWriter::close() {
    if (!file_) return false;
    std::string end = endText(lastMs_, entries_);
    // After a failed append the file may end inside an entry, so no end line is written and
    // readers see a cut recording.
    bool ok = !failed_ && std::fwrite(end.data(), 1, end.size(), file_) == end.size();
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (failed_) {
        // What was written whole stays: under its final name it lists and
        // plays as a cut recording.
        std::string name = linkFree(partPath_, path_);
        if (!name.empty()) path_ = name;
        return false;
    }
    if (!ok) {
        // Left as a .part: replay_recover makes it a cut recording later.
        return false;
    }
    std::string name = linkFree(partPath_, path_);
    // No final name could be given; the finished file stays under its .part name, where a later
    // replay_recover can pick it up.
    if (name.empty()) return false;
    path_ = name;
    return true;
}

// Drops the recording without an end line or a final name. Does nothing when no file is open, so
// it has no effect after close().
void ReplayWriter::discard() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    unlink(partPath_.c_str());
}
