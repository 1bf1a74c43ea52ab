// The message catalog: a .mo file's reader with bounds on every offset, the
// language's choice from cl_language and the environment, and tr(). Used by
// every floor that shows text; the shell starts it, the options switch it.
#include "base/i18n.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text.h"

#ifndef TARNWICK_LOCALE_DIR
#define TARNWICK_LOCALE_DIR "/usr/share/locale"
#endif

struct I18nCatalog {
    std::vector<unsigned char> bytes;  // the file; the views point into it
    std::unordered_map<std::string_view, const char *> texts;
};

// A catalog's file is small; one far larger than any real one is refused
// before it is read whole.
static const std::size_t kMaxFile = 8u << 20;
static const std::uint32_t kMaxStrings = 100000;

static std::uint32_t word(const unsigned char *p, bool swap) {
    if (swap) return (std::uint32_t)p[0] << 24 | (std::uint32_t)p[1] << 16 | (std::uint32_t)p[2] << 8 | p[3];
    return (std::uint32_t)p[3] << 24 | (std::uint32_t)p[2] << 16 | (std::uint32_t)p[1] << 8 | p[0];
}

// The printf conversions of a text, in order ("s", "d", "*.2f" ...): a
// translation used as a format must take the same arguments.
static std::string conversions(const char *text) {
    std::string out;
    for (const char *p = text; *p; p++) {
        if (*p != '%') continue;
        p++;
        if (*p == '%') continue;
        if (!*p) {
            out += '!';
            break;
        }
        // Flags, width, precision and length modifiers all change what is
        // read from the arguments or how: they are compared as written.
        while (*p && std::strchr("-+ #0'123456789.*hlLqjzt", *p)) out += *p++;
        if (!*p) {
            out += '!';
            break;
        }
        out += *p;
        out += ',';
    }
    return out;
}

I18nCatalog *i18n_parse(const unsigned char *data, std::size_t size, char (&why)[160]) {
    why[0] = 0;
    if (!data || size < 28) {
        misc_copy(why, "too short for a message catalog");
        return nullptr;
    }
    if (size > kMaxFile) {
        misc_copy(why, "too large for a message catalog");
        return nullptr;
    }
    bool swap;
    if (word(data, false) == 0x950412deu)
        swap = false;
    else if (word(data, true) == 0x950412deu)
        swap = true;
    else {
        misc_copy(why, "not a message catalog (bad magic number)");
        return nullptr;
    }
    std::uint32_t revision = word(data + 4, swap), count = word(data + 8, swap);
    std::uint32_t originals = word(data + 12, swap), translations = word(data + 16, swap);
    if ((revision >> 16) > 1) {
        misc_format(why, "message catalog of an unknown revision %u", (unsigned)(revision >> 16));
        return nullptr;
    }
    if (count > kMaxStrings) {
        misc_format(why, "message catalog says it holds %u texts", (unsigned)count);
        return nullptr;
    }
    // Both tables of (length, offset) pairs lie inside the file.
    std::uint64_t tableBytes = (std::uint64_t)count * 8;
    if (originals > size || translations > size || tableBytes > size - originals ||
        tableBytes > size - translations) {
        misc_copy(why, "message catalog's tables run past its end");
        return nullptr;
    }
    I18nCatalog *c = new I18nCatalog;
    c->bytes.assign(data, data + size);
    const unsigned char *b = c->bytes.data();
    // A text lies inside the file and ends in its terminator.
    auto text = [&](std::uint32_t table, std::uint32_t i, const char **out, std::uint32_t *length) {
        std::uint32_t len = word(b + table + i * 8, swap), off = word(b + table + i * 8 + 4, swap);
        if (off > size || len >= size - off || b[off + len] != 0) return false;
        *out = (const char *)b + off;
        *length = len;
        return true;
    };
    for (std::uint32_t i = 0; i < count; i++) {
        const char *english, *translated;
        std::uint32_t englishLen, translatedLen;
        if (!text(originals, i, &english, &englishLen) || !text(translations, i, &translated, &translatedLen)) {
            misc_format(why, "message catalog's text %u runs past its end", (unsigned)i);
            delete c;
            return nullptr;
        }
        // The header (empty text), texts with a context and untranslated
        // ones are not looked up. A plural's forms follow its first after a
        // terminator: the first form is used.
        if (englishLen == 0 || translated[0] == 0 || std::memchr(english, '\x04', englishLen)) continue;
        std::string_view key(english, std::strlen(english));
        if (conversions(english) != conversions(translated)) continue;
        c->texts.emplace(key, translated);
    }
    return c;
}

void i18n_free(I18nCatalog *catalog) { delete catalog; }

const char *i18n_lookup(const I18nCatalog *catalog, const char *english) {
    if (!catalog || !english) return nullptr;
    auto it = catalog->texts.find(std::string_view(english));
    return it == catalog->texts.end() ? nullptr : it->second;
}

int i18n_count(const I18nCatalog *catalog) { return catalog ? (int)catalog->texts.size() : 0; }

// The catalog in use. A switch happens on the main thread; a thread that
// translates meanwhile sees the old catalog or the new one, both whole: a
// catalog loaded once is kept for the program's life.
static std::atomic<const I18nCatalog *> current{nullptr};
static std::mutex languageLock;
static char currentLanguage[16];

const char *tr(const char *english) {
    const char *t = i18n_lookup(current.load(std::memory_order_acquire), english);
    return t ? t : english;
}

void i18n_use(const I18nCatalog *catalog, const char *language) {
    std::lock_guard<std::mutex> hold(languageLock);
    misc_copy(currentLanguage, catalog ? language : "");
    current.store(catalog, std::memory_order_release);
}

const char *i18n_language() { return currentLanguage; }

I18nEnv i18n_environment(const char *chosen) {
    return I18nEnv{chosen, std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                   std::getenv("LANG")};
}

static bool given(const char *s) { return s && s[0]; }

// Adds a locale name's plain forms: "de_DE.UTF-8@euro" gives "de_DE" and
// "de". A name with anything but letters, digits and '_' before its
// encoding is no language (it becomes part of a path: never "../x").
// Returns false when the name means English (the list ends there).
static bool addLocale(const char *name, size_t length, char (&out)[I18N_CANDIDATES][16], int &n) {
    std::string s(name, length);
    s = s.substr(0, s.find_first_of(".@"));
    if (s == "C" || s == "POSIX" || s == "en" || s.rfind("en_", 0) == 0) {
        if (n < I18N_CANDIDATES) misc_copy(out[n++], "en");
        return false;
    }
    if (s.empty() || s.size() >= sizeof out[0]) return true;
    for (char ch : s)
        if (!((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'))
            return true;
    auto add = [&](const std::string &code) {
        for (int i = 0; i < n; i++)
            if (code == out[i]) return;
        if (n < I18N_CANDIDATES) misc_copy(out[n++], code.c_str());
    };
    add(s);
    std::size_t cut = s.find('_');
    if (cut != std::string::npos && cut > 0) add(s.substr(0, cut));
    return true;
}

int i18n_candidates(const I18nEnv &env, char (&out)[I18N_CANDIDATES][16]) {
    int n = 0;
    if (given(env.chosen) && std::strcmp(env.chosen, "system") != 0) {
        addLocale(env.chosen, std::strlen(env.chosen), out, n);
        return n;
    }
    const char *locale = given(env.lcAll) ? env.lcAll : given(env.lcMessages) ? env.lcMessages : env.lang;
    bool plainC = given(locale) && (std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0);
    if (given(env.language) && !plainC) {
        const char *p = env.language;
        while (*p) {
            const char *end = std::strchr(p, ':');
            std::size_t len = end ? (std::size_t)(end - p) : std::strlen(p);
            if (len && !addLocale(p, len, out, n)) return n;
            if (!end) break;
            p = end + 1;
        }
    }
    if (given(locale)) addLocale(locale, std::strlen(locale), out, n);
    return n;
}

int i18n_folders(char (&out)[I18N_FOLDERS][4096]) {
    int n = 0;
    const char *env = std::getenv("TARNWICK_LOCALEDIR");
    if (given(env)) misc_copy(out[n++], env);
    char exe[4096];
    ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (len > 0) {
        exe[len] = 0;
        char *slash = std::strrchr(exe, '/');
        if (slash) {
            *slash = 0;
            misc_format(out[n++], "%s/locale", exe);
            misc_format(out[n++], "%s/../share/locale", exe);
        }
    }
    misc_copy(out[n++], TARNWICK_LOCALE_DIR);
    return n;
}

// Catalogs loaded so far, by language, kept for the program's life (see
// `current`); a language switched back to is not read again. The list is
// never destroyed: a text translated while the program ends still finds
// its catalog (and the leak checker sees the catalogs kept, not lost).
struct Loaded {
    char language[16];
    I18nCatalog *catalog;
};
static std::vector<Loaded> &loaded() {
    static std::vector<Loaded> *list = new std::vector<Loaded>;
    return *list;
}

static I18nCatalog *load(const char *language, char (&why)[200]) {
    for (const Loaded &l : loaded())
        if (std::strcmp(l.language, language) == 0) return l.catalog;
    char folders[I18N_FOLDERS][4096];
    int count = i18n_folders(folders);
    for (int i = 0; i < count; i++) {
        char path[4200];
        misc_format(path, "%s/%s/LC_MESSAGES/tarnwick.mo", folders[i], language);
        FILE *f = std::fopen(path, "rb");
        if (!f) continue;
        std::vector<unsigned char> bytes;
        unsigned char chunk[65536];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0 && bytes.size() <= kMaxFile)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(f);
        char bad[160];
        I18nCatalog *c = i18n_parse(bytes.data(), bytes.size(), bad);
        if (!c) {
            if (!why[0]) misc_format(why, "%s: %s", path, bad);
            continue;
        }
        Loaded l;
        misc_copy(l.language, language);
        l.catalog = c;
        loaded().push_back(l);
        return c;
    }
    return nullptr;
}

const char *i18n_start(const I18nEnv &env, char (&why)[200]) {
    why[0] = 0;
    char candidates[I18N_CANDIDATES][16];
    int n = i18n_candidates(env, candidates);
    for (int i = 0; i < n; i++) {
        if (std::strcmp(candidates[i], "en") == 0) break;
        if (I18nCatalog *c = load(candidates[i], why)) {
            i18n_use(c, candidates[i]);
            return currentLanguage;
        }
    }
    i18n_use(nullptr, "");
    return currentLanguage;
}
