// The turn record: the bodies of SECOND (the 50 key strings of one second and
// a snapshot of the whole world) and SYNC (health and position of every ball
// when a turn is over). Builders write into a text buffer and readers parse
// the lines of a received message; no sockets here. The client's writers
// (client_second / client_sync) send what these build, the client's network
// thread stores what record_parseSecond reads, and the server relays SECOND
// and reads SYNC with the same functions.
//
// Wire layout, one value per line, every line ended by CR LF, the message by
// an empty line:
//   SECOND (224 lines): "SECOND"; second index n (0..79); 50 key strings of
//     frames 50n..50n+49 (1..7 characters, "." for no key); then the snapshot:
//     for player 0..5, ball 0..3: health, x, y, vx, vy;
//     for weapon slot 0..4: active, boomTime, fuse, facingRight, x, y, vx, vy;
//     world.side, world.aim, world.rope, world.ropeang, world.ropelen,
//     world.hooked, world.hookPos x, y, world.roperep, world.omega, world.drop,
//     world.walls2go.
//   SYNC (73 lines): "SYNC"; for player 0..5, ball 0..3: health, x, y.
// Integers and flags travel as "%d"; floats as the "%d" of their IEEE-754
// single-precision bit pattern (1.0 -> 1065353216, -0.0 -> -2147483648).
#pragma once

#include "game/game.h"
#include "game/snapshot.h"

#define RECORD_BUFSIZE 4096
#define RECORD_KEYS 50
#define RECORD_SECOND_LINES 224
#define RECORD_SNAPSHOT_LINES 172
#define RECORD_SYNC_LINES 73

static_assert(RECORD_SNAPSHOT_LINES == GAME_SNAPSHOT_FIELDS, "a snapshot line per field of the table");

// A decoded SECOND.
struct RecordSecond {
    int n;
    char keys[RECORD_KEYS][8];
    TurnRecord rec;
};

// A decoded SYNC.
struct RecordSync {
    int health[GAME_PLAYERS][GAME_BALLS];
    float x[GAME_PLAYERS][GAME_BALLS];
    float y[GAME_PLAYERS][GAME_BALLS];
};

// Float <-> the integer that carries its bit pattern.
int record_floatBits(float f);
float record_bitsFloat(int bits);

// Copies the current world into a snapshot.
void record_take(const World &world, TurnRecord *rec);

// One field in which two snapshots differ: group "ball" (index = player,
// ball), "weapon" (index = slot, 0) or "" for a control value (0, 0); the
// field as the record names it ("x", "fuse", "hookPos[0]") and its label in
// reports ("x", "fuse", "hookPos x").
struct RecordDiff {
    const char *group;
    const char *field;
    const char *label;
    int index1, index2;
    int isFloat;  // a and b are float bit patterns
    int a, b;     // the field's word in each snapshot
};
typedef void (*RecordDiffFn)(void *context, const RecordDiff &diff);

// Compares two snapshots field by field (floats by their bit patterns), in
// wire order. Returns the number of fields that differ and, when `each` is
// given, calls it for every one of them.
int record_compare(const TurnRecord &a, const TurnRecord &b, RecordDiffFn each = nullptr, void *context = nullptr);

// A differing field by its place in the record: "ball[P][B].x",
// "weap[W].fuse", "hookPos[0]", as the turn runner and the desync report
// name it. Returns the length.
int record_diffName(const RecordDiff &diff, char (&out)[48]);
// One word of a snapshot as text: an integer in decimal, a float in
// decimal (nine digits at most, enough to give it back exactly) and as its
// bit pattern ("12.5 (0x41480000)").
int record_wordText(int isFloat, int word, char (&out)[48]);
// A differing field as the reports print it: its name and both values.
struct RecordDiffText {
    char name[48], a[48], b[48];
};
RecordDiffText record_diffText(const RecordDiff &diff);

// Builders. Each clears buf, writes its lines (CR LF after each) and returns
// the length written, or -1 when n is outside 0..79.
// The first half of SECOND: "SECOND", n and the key strings world.keys[50n..50n+49].
int record_secondHead(const World &world, char (&buf)[RECORD_BUFSIZE], int n);
// The second half of SECOND: the 172 snapshot lines of rec and the closing empty line.
int record_secondSnapshot(char (&buf)[RECORD_BUFSIZE], const TurnRecord *rec);
// A whole SYNC message from the current balls, closing empty line included.
int record_sync(const World &world, char (&buf)[RECORD_BUFSIZE]);

// Readers, given the lines of a received message (lines[0] is the name line,
// count the number of lines without the closing empty one). They check the
// name, the line count, every number and its range (index 0..79, flags 0/1,
// health >= 0, finite floats, key lines 1..7 characters) and fill out only
// when everything is right. Return 0 on success, 1 on a bad message.
int record_parseSecond(const char *const *lines, int count, RecordSecond *out);
int record_parseSync(const char *const *lines, int count, RecordSync *out);

// Stores a decoded second as a watching client keeps it: the keys into
// world.keys[50n..], the snapshot into world.ess[n], and then counts it in
// world.secondsRecieved. Only the next expected index is taken. Returns 0
// when stored, 1 when refused.
int record_storeSecond(World &world, const RecordSecond *second);

// Splits the text of one message in place into lines at CR LF, up to the
// first empty line (the end of the message) or the end of the text. Returns
// the number of lines, or -1 when there are more than maxLines.
int record_splitLines(char *text, const char **lines, int maxLines);
