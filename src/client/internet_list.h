// The Join screen's internet list: the JSON file a list service
// (tarnwick-master) writes and a web server hands out, downloaded over
// HTTP or HTTPS from the first of cl_masters' URLs that answers. The last
// good download is kept in a file, which stands in when none answers.
// Only the server list's worker calls these, never the main thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "client/server_list.h"

// Rows taken from one list, and the largest download read.
#define INTERNETLIST_ROWS 2000
#define INTERNETLIST_MAX_BYTES (8 << 20)

// Reads a list's text into rows (host, port, name, map, game type, players,
// maximum, lock; state answered, round trip unknown): at most
// INTERNETLIST_ROWS, each checked, a bad one skipped. 0, or 1 when the text
// is no list at all (then rows is left empty).
int internetlist_parse(const std::string &text, std::vector<ServerListRow> *rows);

// Downloads from each URL of `urls` (separated by blanks or commas) in
// turn, each within timeoutMs, until one gives a list; that text is then
// written to cacheFile (by way of a temporary file). When none does, the
// cached text is read instead. 0 with *rows filled, 1 when there is
// nothing; *from tells which URL, or "saved list", or why nothing.
// `cancel` set by another thread ends a download at once.
int internetlist_fetch(const char *urls, const char *cacheFile, int timeoutMs, const std::atomic<int> *cancel,
                       std::vector<ServerListRow> *rows, std::string *from);
