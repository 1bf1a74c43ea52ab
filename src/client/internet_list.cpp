// Downloading and reading the internet list (see internet_list.h). The file
// is untrusted text from the network: a small reader that knows only the
// list's shape (an object whose "servers" array holds flat objects of
// strings, numbers and booleans), bounded in depth, size and count; any
// other shape is no list.
#include "client/internet_list.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/files.h"
#include "base/i18n.h"
#include "game/misc.h"
#include "net/net.h"
#include "net/socket.h"

namespace {

// A cursor over the text: each method reads from i and moves it on. After string or value has
// failed, i may stand in the middle of something, so callers give up on the whole text. Only a
// reference is held, so the text must outlive the reader.
struct Reader {
    const std::string &s;
    size_t i = 0;
    bool bad = false;
    explicit Reader(const std::string &text) : s(text) {}
    void blanks() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) i++;
    }
    // A failed take skips blanks but consumes nothing else, so callers can use it to test for an
    // optional comma or closing bracket.
    bool take(char c) {
        blanks();
        if (i < s.size() && s[i] == c) {
            i++;
            return true;
        }
        return false;
    }
    // A string; \u escapes below 256 become that byte (the list writes the
    // servers' bytes that way), others a '?'.
    bool string(std::string *out) {
        blanks();
        if (i >= s.size() || s[i] != '"') return false;
        i++;
        out->clear();
        while (i < s.size() && s[i] != '"') {
            char c = s[i++];
            if (c != '\\') {
                out->push_back(c);
            } else if (i < s.size()) {
                char e = s[i++];
                if (e == 'u') {
                    // All four hex digits must be there before any is read; the loop below does
                    // not check the end again.
                    if (i + 4 > s.size()) return false;
                    unsigned v = 0;
                    for (int k = 0; k < 4; k++) {
                        char h = s[i++];
                        // Each digit moves the earlier ones up four bits: 0041 gives 4 * 16 + 1 =
                        // 65, the letter A.
                        v <<= 4;
                        if (h >= '0' && h <= '9') v |= (unsigned)(h - '0');
                        else if (h >= 'a' && h <= 'f') v |= (unsigned)(h - 'a' + 10);
                        else if (h >= 'A' && h <= 'F') v |= (unsigned)(h - 'A' + 10);
                        else return false;
                    }
                    out->push_back(v < 256 ? (char)v : '?');
                } else {
                    // The two strings run in parallel: the place of the letter in `from` picks the
                    // character in `to`. Other escaped characters, such as a quote or a backslash,
                    // stand for themselves. strchr also finds the terminator, hence the test of e
                    // for a zero byte.
                    const char *from = "nrtbf", *to = "\n\r\t\b\f";
                    const char *p = std::strchr(from, e);
                    out->push_back(p && e ? to[p - from] : e);
                }
            }
            // Checked after each character, so an endless string is refused at 1025 bytes and not
            // collected first.
            if (out->size() > 1024) return false;
        }
        if (i >= s.size()) return false;
        i++;
        return true;
    }
    // A number, true/false/null, or a string: as text. Nested values are
    // skipped (bounded), so a later version's extra fields do no harm.
    bool value(std::string *out, bool *isString, int depth = 0) {
        blanks();
        *isString = false;
        // The depth limit bounds the recursion: a long run of opening brackets fails here and
        // cannot use up the stack.
        if (i >= s.size() || depth > 8) return false;
        char c = s[i];
        if (c == '"') {
            *isString = true;
            return string(out);
        }
        // A nested value is read only to get past it, and *out stays untouched. In readServer that
        // leaves an empty text, which wholeNumber refuses.
        if (c == '{' || c == '[') {
            char close = c == '{' ? '}' : ']';
            i++;
            // An empty object or array has to be caught here, as the loop demands at least one
            // value.
            if (take(close)) return true;
            do {
                std::string skip;
                bool str;
                if (c == '{') {
                    if (!string(&skip) || !take(':')) return false;
                }
                if (!value(&skip, &str, depth + 1)) return false;
            } while (take(','));
            return take(close);
        }
        // Takes any run of letters, digits, signs and dots without judging it; whether it is a
        // number or a boolean is for the caller to check.
        size_t start = i;
        while (i < s.size() && (std::isalnum((unsigned char)s[i]) || s[i] == '-' || s[i] == '+' || s[i] == '.')) i++;
        if (i == start) return false;
        *out = s.substr(start, i - start);
        return true;
    }
};

// Accepts an optional minus and digits only, so "+5" and "1.5" fail. At most 9 characters keep v
// within 999999999, which fits even a 32-bit long. *out is written only on success.
bool wholeNumber(const std::string &t, int lo, int hi, int *out) {
    if (t.empty() || t.size() > 9) return false;
    long v = 0;
    size_t k = t[0] == '-' ? 1 : 0;
    if (k == t.size()) return false;
    for (; k < t.size(); k++) {
        if (t[k] < '0' || t[k] > '9') return false;
        v = v * 10 + (t[k] - '0');
    }
    if (t[0] == '-') v = -v;
    if (v < lo || v > hi) return false;
    *out = (int)v;
    return true;
}

// One server's object, after its '{'.
bool readServer(Reader &r, ServerListRow *row, bool *keep) {
    *row = ServerListRow{};
    // One bit for each required key; all eight add up to 255, so a row with any of them missing is
    // not kept. A repeated key sets its bit again and its later value is used.
    int have = 0;
    // A value out of range only clears ok, which drops this row while reading goes on. Broken
    // syntax returns false instead, and that ends the whole list.
    bool ok = true;
    if (!r.take('}')) {
        do {
            std::string key, v;
            bool isString;
            if (!r.string(&key) || !r.take(':') || !r.value(&v, &isString)) return false;
            if (key == "address") {
                char host[81];
                int port = 0;
                // The size is tested first, so an overlong address never reaches the parser. The
                // port parsed here is not used; row->port comes from the "port" key.
                ok &= isString && v.size() < 80 && net_parseHostPort(v.c_str(), host, &port) == 0;
                if (ok) misc_copy(row->host, host);
                have |= 1;
            } else if (key == "port") {
                ok &= wholeNumber(v, 1, 65535, &row->port);
                have |= 2;
            } else if (key == "name") {
                ok &= isString;
                misc_copy(row->name, v.c_str());
                have |= 4;
            } else if (key == "map") {
                ok &= isString;
                misc_copy(row->map, v.c_str());
                have |= 8;
            } else if (key == "gametype") {
                ok &= wholeNumber(v, 0, 4, &row->gametype);
                have |= 16;
            } else if (key == "players") {
                ok &= wholeNumber(v, 0, 6, &row->players);
                have |= 32;
            } else if (key == "max") {
                ok &= wholeNumber(v, 1, 6, &row->maxPlayers);
                have |= 64;
            } else if (key == "locked") {
                ok &= v == "true" || v == "false";
                row->secured = v == "true";
                have |= 128;
            }
        } while (r.take(','));
        if (!r.take('}')) return false;
    }
    *keep = ok && have == 255 && row->players <= row->maxPlayers;
    row->sources = SERVERLIST_INTERNET;
    row->state = SERVERLIST_ANSWERED;
    // No round trip has been measured for a row that comes from the list.
    row->rttMs = -1;
    return true;
}

// libcurl hands over the body in pieces. Returning less than it offered makes the transfer fail,
// so a list over the limit makes download return false and is not parsed in part.
size_t collect(char *data, size_t size, size_t count, void *context) {
    std::string *body = (std::string *)context;
    size_t n = size * count;
    if (body->size() + n > INTERNETLIST_MAX_BYTES) return 0;  // ends the transfer
    body->append(data, n);
    return n;
}

// libcurl calls this again and again during a transfer; a nonzero result aborts it. This is how
// another thread stops a download that is under way. A null cancel means it cannot be stopped.
int progress(void *context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const std::atomic<int> *cancel = (const std::atomic<int> *)context;
    return cancel && cancel->load() ? 1 : 0;
}

bool download(const std::string &url, int timeoutMs, const std::atomic<int> *cancel, std::string *body) {
    static std::once_flag once;
    // The library's global setup must run once before any handle is made; call_once lets a second
    // thread wait until it is done.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL *c = curl_easy_init();
    if (!c) return false;
    body->clear();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects have a setting of their own, so a server cannot send the client on to another kind
    // of address.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
    // An HTTP status of 400 or above fails the download, so an error page does not arrive as a
    // body.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for its timeouts, which is needed when transfers run beside
    // other threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, (long)timeoutMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, (long)timeoutMs);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "tarnwick/" NET_PROGRAM_VERSION);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, body);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, (void *)cancel);
    // Progress calls are off by default; without this line the cancel flag would not be looked at
    // during a transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    CURLcode e = curl_easy_perform(c);
    curl_easy_cleanup(c);
    return e == CURLE_OK;
}

bool readFile(const char *path, std::string *out) {
    std::FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    out->clear();
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && out->size() <= INTERNETLIST_MAX_BYTES) out->append(buf, n);
    std::fclose(f);
    // The loop stops soon after the limit is passed, so a huge file is never read whole, and the
    // size then tells that it was too big.
    return out->size() <= INTERNETLIST_MAX_BYTES;
}


}  // namespace

// Returns 0 with the usable rows, or 1 with none: each failure on the way clears what was already
// collected, so a broken list is never used in part.
int internetlist_parse(const std::string &text, std::vector<ServerListRow> *rows) {
    rows->clear();
    Reader r(text);
    if (!r.take('{')) return 1;
    bool found = false;
    if (!r.take('}')) {
        do {
            std::string key;
            if (!r.string(&key) || !r.take(':')) return rows->clear(), 1;
            if (key != "servers") {
                std::string skip;
                bool str;
                if (!r.value(&skip, &str)) return rows->clear(), 1;
                // In a do-while, continue goes to the condition, so the comma before the next key
                // is still taken.
                continue;
            }
            if (!r.take('[')) return rows->clear(), 1;
            found = true;
            if (r.take(']')) continue;
            do {
                if (!r.take('{')) return rows->clear(), 1;
                ServerListRow row;
                bool keep = false;
                if (!readServer(r, &row, &keep)) return rows->clear(), 1;
                // Rows beyond the limit are still read, as the text after them must be checked
                // too, but they are not stored.
                if (keep && rows->size() < INTERNETLIST_ROWS) rows->push_back(row);
            } while (r.take(','));
            if (!r.take(']')) return rows->clear(), 1;
        } while (r.take(','));
        if (!r.take('}')) return rows->clear(), 1;
    }
    // An object without "servers" is no list, while an empty "servers" array is a valid list with
    // no rows.
    if (!found) return 1;
    return 0;
}

// Tries the addresses in their order and takes the first that yields a list, then falls back to
// the saved copy. The timeout holds for each address: three that hang at 5000 ms take about 15
// seconds.
int internetlist_fetch(const char *urls, const char *cacheFile, int timeoutMs, const std::atomic<int> *cancel,
                       std::vector<ServerListRow> *rows, std::string *from) {
    rows->clear();
    const char *p = urls ? urls : "";
    std::string body;
    while (*p) {
        while (*p == ' ' || *p == ',' || *p == '\t') p++;
        const char *start = p;
        while (*p && *p != ' ' && *p != ',' && *p != '\t') p++;
        // Nothing but separators was left, as after a trailing comma.
        if (p == start) break;
        std::string url(start, (size_t)(p - start));
        // Cancelling here returns without trying the saved copy and leaves *from as it was.
        if (cancel && cancel->load()) return 1;
        // The body must parse before it is saved, so a broken answer cannot replace a good saved
        // list.
        if (download(url, timeoutMs, cancel, &body) && internetlist_parse(body, rows) == 0) {
            *from = url;
            // A cache that cannot be written is only not there next time.
            if (cacheFile && cacheFile[0]) files_writeWhole(cacheFile, body);
            return 0;
        }
    }
    if (cacheFile && cacheFile[0] && readFile(cacheFile, &body) && internetlist_parse(body, rows) == 0) {
        *from = N_("saved list");
        // The saved list counts as success as well; only *from tells the caller that it is not
        // fresh.
        return 0;
    }
    *from = urls && urls[0] ? N_("no list answered") : N_("no cl_masters");
    return 1;
}
