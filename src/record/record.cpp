// Builders and readers of the SECOND and SYNC bodies (layout in record.h).
// Used by the client's turn-record writers and network thread, the server's
// relay and SYNC handling, the turn runner and the tests.
#include "record/record.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "base/number.h"
#include "base/text.h"
#include "game/snapshot.h"

// Copies the bits without converting the value: 1.0f gives 1065353216 (0x3f800000). Sent as a
// decimal integer, a float thus arrives exactly as it was, with no rounding.
int record_floatBits(float f) {
    int bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float record_bitsFloat(int bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void record_take(const World &world, TurnRecord *rec) {
    game_takeSnapshot(world, rec);
}

// Appending writer over one of the 4096-byte message buffers.
namespace {
// The text stays zero-terminated after each line. `failed` is never reset, and a shorter line may
// still be appended after one that did not fit, so the buffer is only usable when `failed` is 0 at
// the end.
struct Writer {
    char *buf;
    int size;
    int len;
    int failed;

    void line(const char *text) {
        std::size_t n = std::strlen(text);
        // Room is needed for the text, the two line-end bytes and the terminator. With size 4096
        // and len 4090, three characters fit and put the terminator at 4095; four are refused.
        if (len + (int)n + 2 >= size) {
            failed = 1;
            return;
        }
        std::memcpy(buf + len, text, n);
        len += (int)n;
        buf[len++] = '\r';
        buf[len++] = '\n';
        buf[len] = 0;
    }
    void num(int v) {
        char t[16];
        misc_format(t, "%d", v);
        line(t);
    }
    void flt(float f) { num(record_floatBits(f)); }
    // The overloads let the PUT macro write a field by its type, integers as they are and floats
    // as their bits.
    void put(int v) { num(v); }
    void put(float f) { flt(f); }
};
} // namespace

// Writes the name, the second's number and its keys, and no closing empty line: the snapshot from
// record_secondSnapshot has to follow to complete the message. Returns the length in bytes, or -1
// for a second out of range or a full buffer.
int record_secondHead(const World &world, char (&buf)[RECORD_BUFSIZE], int n) {
    std::memset(buf, 0, sizeof buf);
    if (n < 0 || n >= GAME_MAX_SECONDS) return -1;
    Writer w{buf, RECORD_BUFSIZE, 0, 0};
    w.line("SECOND");
    w.num(n);
    for (int i = 0; i < RECORD_KEYS; i++) {
        // The keys lie in one flat table, RECORD_KEYS entries per second, so second n starts at n
        // * RECORD_KEYS.
        const char *k = world.keys[n * RECORD_KEYS + i];
        char key[8];
        // Eight bytes hold 7 characters and the terminator, the longest key record_parseSecond
        // accepts.
        misc_copy(key, k);
        // An empty line would end the message on the wire.
        w.line(key[0] ? key : ".");
    }
    return w.failed ? -1 : w.len;
}

int record_secondSnapshot(char (&buf)[RECORD_BUFSIZE], const TurnRecord *rec) {
    std::memset(buf, 0, sizeof buf);
    Writer w{buf, RECORD_BUFSIZE, 0, 0};
// The GAME_SNAPSHOT lists are expanded here, in record_parseSecond and in record_compare, so all
// three walk the same fields in the same order. Changing a list changes the message, and
// RECORD_SECOND_LINES has to agree with it.
#define PUT(type, field, label, world, lo, hi) w.put(s.field);
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            const TurnRecordBall &s = rec->balls[p][b];
            GAME_SNAPSHOT_BALL(PUT)
        }
    for (int i = 0; i < GAME_WEAPONS; i++) {
        const TurnRecordWeapon &s = rec->weapons[i];
        GAME_SNAPSHOT_WEAPON(PUT)
    }
    const TurnRecord &s = *rec;
    GAME_SNAPSHOT_CONTROL(PUT)
#undef PUT
    // The closing empty line.
    if (w.len + 2 >= RECORD_BUFSIZE) return -1;
    buf[w.len++] = '\r';
    buf[w.len++] = '\n';
    buf[w.len] = 0;
    return w.failed ? -1 : w.len;
}

// Every ball slot is written, whether or not its player is in the game, which gives the message
// the fixed line count that record_parseSync demands.
int record_sync(const World &world, char (&buf)[RECORD_BUFSIZE]) {
    std::memset(buf, 0, sizeof buf);
    Writer w{buf, RECORD_BUFSIZE, 0, 0};
    w.line("SYNC");
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            const Ball &s = world.players[p].balls[b];
            w.num(s.health);
            w.flt(s.x);
            w.flt(s.y);
        }
    if (w.len + 2 >= RECORD_BUFSIZE) return -1;
    buf[w.len++] = '\r';
    buf[w.len++] = '\n';
    buf[w.len] = 0;
    return w.failed ? -1 : w.len;
}

// Line reader: walks the lines with bounds and remembers the first error.
namespace {
struct Reader {
    const char *const *lines;
    int count;
    int pos;
    int failed;

    // Past the end it returns an empty string, not null, so callers can measure or compare the
    // result without a test of their own.
    const char *next() {
        if (pos >= count || !lines[pos]) {
            failed = 1;
            return "";
        }
        return lines[pos++];
    }
    // A number field in lo..hi; whatever follows the digits is ignored.
    int num(long long lo = INT_MIN, long long hi = INT_MAX) {
        // A bad number gives 0 and sets `failed`, so the parsers read on to the end and leave the
        // verdict to finish().
        int v = 0;
        if (number_parse(next(), lo, hi, &v)) {
            failed = 1;
            return 0;
        }
        return v;
    }
    int flag() { return num(0, 1); }
    // A body of `lines` lines whose first is `name`.
    bool opens(const char *name, int lines) { return this->lines && count == lines && !std::strcmp(next(), name); }
    // The body read to its last line without a fault: the result is stored.
    template <class T> int finish(const T &result, T *out) {
        // A body with lines left over is refused too, and `out` keeps its old contents on any
        // failure.
        if (failed || pos != count) return 1;
        *out = result;
        return 0;
    }
    // Chosen by the field's type in the GET macro. The range from the snapshot list is enforced
    // for integers only; a float just has to be finite.
    void get(int &v, long long lo, long long hi) { v = num(lo, hi); }
    void get(float &v, long long, long long) { v = flt(); }
    float flt() {
        float f = record_bitsFloat(num());
        // No sane sender has a NaN or an infinity in its world; they would
        // poison every later frame and the drawing's conversions.
        if (!std::isfinite(f)) {
            failed = 1;
            return 0;
        }
        return f;
    }
};
} // namespace

int record_parseSecond(const char *const *lines, int count, RecordSecond *out) {
    Reader r{lines, count, 0, 0};
    if (!out || !r.opens("SECOND", RECORD_SECOND_LINES)) return 1;
    RecordSecond s;
    std::memset(&s, 0, sizeof s);
    s.n = r.num(0, GAME_MAX_SECONDS - 1);
    for (int i = 0; i < RECORD_KEYS; i++) {
        const char *k = r.next();
        std::size_t n = std::strlen(k);
        // A key has 1 to 7 characters. The "." that record_secondHead writes for an empty key
        // passes and stays "." in the result.
        if (n < 1 || n > 7) r.failed = 1;
        misc_copy(s.keys[i], k);
    }
#define GET(type, field, label, world, lo, hi) r.get(d.field, lo, hi);
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            TurnRecordBall &d = s.rec.balls[p][b];
            GAME_SNAPSHOT_BALL(GET)
        }
    for (int i = 0; i < GAME_WEAPONS; i++) {
        TurnRecordWeapon &d = s.rec.weapons[i];
        GAME_SNAPSHOT_WEAPON(GET)
    }
    TurnRecord &d = s.rec;
    GAME_SNAPSHOT_CONTROL(GET)
#undef GET
    return r.finish(s, out);
}

int record_parseSync(const char *const *lines, int count, RecordSync *out) {
    Reader r{lines, count, 0, 0};
    if (!out || !r.opens("SYNC", RECORD_SYNC_LINES)) return 1;
    RecordSync s;
    std::memset(&s, 0, sizeof s);
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            // Health starts at 0 here, so one negative value refuses the whole message, whereas
            // record_readCoords takes any int.
            s.health[p][b] = r.num(0);
            s.x[p][b] = r.flt();
            s.y[p][b] = r.flt();
        }
    return r.finish(s, out);
}

// Seconds are accepted strictly in order. After seconds 0 to 2 the count is 3, so only n = 3 is
// stored; a repeated or skipped one returns 1 and leaves the count alone.
int record_storeSecond(World &world, const RecordSecond *second) {
    if (!second) return 1;
    int n = second->n;
    if (n < 0 || n >= GAME_MAX_SECONDS || n != world.secondsRecieved.load()) return 1;
    for (int i = 0; i < RECORD_KEYS; i++) {
        if (std::strlen(second->keys[i]) > 7) return 1;
        misc_copy(world.keys[n * RECORD_KEYS + i], second->keys[i]);
    }
    world.ess[n] = second->rec;
    // Counted only after everything is stored: the replay reads up to here.
    world.secondsRecieved.store(n + 1);
    return 0;
}

// Cuts the text in place: line ends become terminators and `lines` points into `text`, which must
// outlive it. "SYNC\r\n5\r\n\r\n" gives 2 lines. A last line without a line end still counts, an
// empty text gives 0, and more than maxLines gives -1.
int record_splitLines(char *text, const char **lines, int maxLines) {
    if (!text || !lines) return -1;
    int count = 0;
    char *p = text;
    while (*p) {
        char *e = std::strstr(p, "\r\n");
        if (e == p) break; // the empty line ends the message
        if (count >= maxLines) return -1;
        lines[count++] = p;
        if (!e) break;
        *e = 0;
        p = e + 2;
    }
    return count;
}

int record_compare(const TurnRecord &a, const TurnRecord &b, RecordDiffFn each, void *context) {
    int count = 0;
    // Every field is one word: integers by value, floats by their bits.
#define CMP(type, field, label, world, lo, hi)                                                     \
    if (std::memcmp(&x.field, &y.field, sizeof x.field) != 0) {                                  \
        count++;                                                                                  \
        if (each) {                                                                               \
            int wa, wb;                                                                           \
            std::memcpy(&wa, &x.field, sizeof wa);                                                \
            std::memcpy(&wb, &y.field, sizeof wb);                                                \
            each(context, RecordDiff{group, #field, label, i, j, std::is_same<type, float>::value, wa, wb}); \
        }                                                                                         \
    }
    for (int i = 0; i < GAME_PLAYERS; i++)
        for (int j = 0; j < GAME_BALLS; j++) {
            const char *group = "ball";
            const TurnRecordBall &x = a.balls[i][j], &y = b.balls[i][j];
            GAME_SNAPSHOT_BALL(CMP)
        }
    for (int i = 0; i < GAME_WEAPONS; i++) {
        // The CMP macro takes `i`, `j`, `group`, `x` and `y` from the scope around it, so each
        // block must define all five, even where an index has no meaning.
        const int j = 0;
        const char *group = "weapon";
        const TurnRecordWeapon &x = a.weapons[i], &y = b.weapons[i];
        GAME_SNAPSHOT_WEAPON(CMP)
    }
    {
        const int i = 0, j = 0;
        const char *group = "";
        const TurnRecord &x = a, &y = b;
        GAME_SNAPSHOT_CONTROL(CMP)
    }
#undef CMP
    return count;
}

// A ball's field comes out as "ball[2][1].x" and a weapon's with one index; the control fields
// have an empty group and are named alone.
int record_diffName(const RecordDiff &d, char (&out)[48]) {
    if (!std::strcmp(d.group, "ball")) return misc_format(out, "ball[%d][%d].%s", d.index1, d.index2, d.field);
    if (!std::strcmp(d.group, "weapon")) return misc_format(out, "weap[%d].%s", d.index1, d.field);
    return misc_format(out, "%s", d.field);
}

// Nine significant digits are enough to tell any two different finite floats apart. The word
// 1065353216 reads "1 (0x3f800000)" as a float and "1065353216" as an integer.
int record_wordText(int isFloat, int word, char (&out)[48]) {
    if (!isFloat) return misc_format(out, "%d", word);
    // The bits show what the digits cannot: the sign of a zero, a NaN.
    return misc_format(out, "%.9g (0x%08x)", (double)record_bitsFloat(word), (unsigned)word);
}

// The texts are arrays inside the returned struct, so they do not depend on `d` afterwards and
// nothing has to be freed.
RecordDiffText record_diffText(const RecordDiff &d) {
    RecordDiffText t;
    record_diffName(d, t.name);
    record_wordText(d.isFloat, d.a, t.a);
    record_wordText(d.isFloat, d.b, t.b);
    return t;
}
