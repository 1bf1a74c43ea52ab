// The replay check of a watching client: before the turn driver adopts a
// received snapshot, the world the replay reached is compared with it field
// by field, bit for bit; differences are counted and the first one named.
#include <cstring>

#include "client/client.h"
#include "console/console.h"
#include "game/misc.h"
#include "record/record.h"

// Remembers the first field that differed, for the report.
static void firstDiff(void *context, const RecordDiff &d) {
    char (&first)[81] = *static_cast<char (*)[81]>(context);
    if (first[0]) return;
    misc_format(first, "%s%s%s %d.%d", d.group, d.group[0] ? " " : "", d.label, d.index1, d.index2);
}

int client_checkReplay(int n) {
    if (n < 0 || n >= GAME_MAX_SECONDS) return 0;
    TurnRecord now;
    record_take(&now);
    char first[81] = "";
    int count = record_compare(now, client_ess[n], firstDiff, &first);
    client_replayChecks++;
    if (count) {
        client_replayMismatches += count;
        console_print("  client: replay out of step in %d fields at second %d (first: %s).", count, n, first);
    }
    return count;
}
