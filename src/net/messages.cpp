// The message table's rows and its look-ups.
#include "net/messages.h"

#include <cstring>

#include "record/record.h"

// The turn record's sizes are the record's own; the table must agree.
static constexpr bool fixedLines(NetMsg kind, int lines) {
    return net_messageKind(kind).rule == NET_LINES_FIXED && net_messageKind(kind).a == lines;
}
// Checked at compile time: changing the record's line count without changing both SECOND rows
// stops the build.
static_assert(fixedLines(NetMsg::Second, RECORD_SECOND_LINES) && fixedLines(NetMsg::Relayed, RECORD_SECOND_LINES),
              "SECOND has the turn record's line count");
static_assert(fixedLines(NetMsg::Sync, RECORD_SYNC_LINES), "SYNC has the turn record's line count");

bool net_messageLinesFit(NetMsg kind, int lines) {
    const NetMessageKind &k = net_messageKind(kind);
    // None's row is a fixed rule of 0 lines, so without this test a count of 0 would fit it.
    if (k.kind == NetMsg::None) return false;
    switch (k.rule) {
    case NET_LINES_FIXED: return lines == k.a;
    case NET_LINES_EITHER: return lines == k.a || lines == k.b;
    case NET_LINES_AT_LEAST:
    case NET_LINES_FIELDS: return lines >= k.a;
    // With a = 2 and b = 4, counts 2, 6 and 10 fit but 8 does not; the first test also keeps out
    // -2, whose remainder is 0.
    case NET_LINES_GROUPS: return lines >= k.a && (lines - k.a) % k.b == 0;
    }
    return false;
}

NetMsg net_messageFind(NetDirection direction, const char *name, int lines) {
    if (!name) return NetMsg::None;
    for (int i = 0; i < NET_MESSAGE_COUNT; i++) {
        const NetMessageKind &k = net_messages[i];
        // The count decides along with direction and name, so a known name with a wrong count ends
        // as None.
        if (k.direction == direction && std::strcmp(k.name, name) == 0 && net_messageLinesFit(k.kind, lines))
            return k.kind;
    }
    return NetMsg::None;
}
