// The message catalog: the .mo reader on good, odd and broken files, the
// language picked from cl_language and the environment, and the shipped
// catalogs read as the game reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/i18n.h"

namespace {

// A catalog's bytes as msgfmt lays them out: header, both tables, texts.
std::vector<unsigned char> moFile(const std::vector<std::pair<std::string, std::string>> &pairs,
                                  bool bigEndian = false) {
    std::vector<unsigned char> out;
    auto put = [&](std::uint32_t v) {
        for (int i = 0; i < 4; i++) out.push_back((unsigned char)(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i)));
    };
    std::uint32_t n = (std::uint32_t)pairs.size();
    std::uint32_t originals = 28, translations = originals + 8 * n, texts = translations + 8 * n;
    put(0x950412deu);
    put(0);
    put(n);
    put(originals);
    put(translations);
    put(0);
    put(0);
    std::string blob;
    std::vector<std::uint32_t> offsets;
    for (int side = 0; side < 2; side++)
        for (const auto &p : pairs) {
            const std::string &s = side ? p.second : p.first;
            offsets.push_back(texts + (std::uint32_t)blob.size());
            blob += s;
            blob += '\0';
        }
    for (std::uint32_t i = 0; i < 2 * n; i++) {
        const auto &p = pairs[i % n];
        put((std::uint32_t)(i < n ? p.first : p.second).size());
        put(offsets[i]);
    }
    out.insert(out.end(), blob.begin(), blob.end());
    return out;
}

const std::vector<std::pair<std::string, std::string>> kPairs = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"},
    {"Practice", "Üben"},
    {"Esc quits    %s opens the console", "Esc beendet    %s öffnet die Konsole"},
    {"Time limit", ""},  // untranslated
};

struct Parsed {
    I18nCatalog *c = nullptr;
    char why[160] = "";
    explicit Parsed(const std::vector<unsigned char> &b) { c = i18n_parse(b.data(), b.size(), why); }
    ~Parsed() { i18n_free(c); }
};

TEST(Catalog, LooksUpTranslationsAndLeavesTheRestToEnglish) {
    for (bool big : {false, true}) {
        Parsed p(moFile(kPairs, big));
        ASSERT_NE(p.c, nullptr) << p.why;
        EXPECT_STREQ(i18n_lookup(p.c, "Practice"), "Üben");
        EXPECT_STREQ(i18n_lookup(p.c, "Esc quits    %s opens the console"), "Esc beendet    %s öffnet die Konsole");
        EXPECT_EQ(i18n_lookup(p.c, "Time limit"), nullptr);  // empty means not translated
        EXPECT_EQ(i18n_lookup(p.c, ""), nullptr);            // the header is no text
        EXPECT_EQ(i18n_lookup(p.c, "Host game"), nullptr);
        EXPECT_EQ(i18n_count(p.c), 2);

        i18n_use(p.c, "de");
        EXPECT_STREQ(tr("Practice"), "Üben");
        EXPECT_STREQ(tr("Host game"), "Host game");
        EXPECT_STREQ(i18n_language(), "de");
        i18n_use(nullptr, "de");
        EXPECT_STREQ(tr("Practice"), "Practice");
        EXPECT_STREQ(i18n_language(), "");
    }
}

// A translation used as a format must read the same arguments, or printing
// it reads what was never passed: such a translation is not used.
TEST(Catalog, DropsTranslationsWhoseConversionsDiffer) {
    Parsed p(moFile({{"%d seconds", "%s Sekunden"},
                     {"%s won", "%s hat gewonnen"},
                     {"%d of %d", "%d von %d von %d"},
                     {"100%% done", "zu 100%% fertig"},
                     {"plain", "schlicht %n"},
                     {"%.1f:1", "%.1f:1"}}));
    ASSERT_NE(p.c, nullptr) << p.why;
    EXPECT_EQ(i18n_lookup(p.c, "%d seconds"), nullptr);
    EXPECT_STREQ(i18n_lookup(p.c, "%s won"), "%s hat gewonnen");
    EXPECT_EQ(i18n_lookup(p.c, "%d of %d"), nullptr);
    EXPECT_STREQ(i18n_lookup(p.c, "100%% done"), "zu 100%% fertig");
    EXPECT_EQ(i18n_lookup(p.c, "plain"), nullptr);
    EXPECT_STREQ(i18n_lookup(p.c, "%.1f:1"), "%.1f:1");
}

// Broken files: each is refused with a reason, and nothing is read outside
// the bytes given (the sanitizer build checks that).
TEST(Catalog, RefusesBrokenFilesWithoutHarm) {
    std::vector<unsigned char> good = moFile(kPairs);
    auto patch = [&](std::size_t at, std::uint32_t v) {
        std::vector<unsigned char> b = good;
        for (int i = 0; i < 4; i++) b[at + i] = (unsigned char)(v >> (8 * i));
        return b;
    };
    std::uint32_t translations = 28 + 8 * (std::uint32_t)kPairs.size();
    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"bad magic", patch(0, 0x12345678u)},
        {"unknown revision", patch(4, 0x00020000u)},
        {"huge count", patch(8, 0xffffffffu)},
        {"count past the tables", patch(8, 1000)},
        {"originals table past the end", patch(12, 0xfffffff0u)},
        {"translations table past the end", patch(16, (std::uint32_t)good.size() - 4)},
        {"text offset past the end", patch(28 + 8 + 4, 0xffffff00u)},
        {"text length past the end", patch(28 + 8, 0xfffffff0u)},
        {"text length wraps", patch(translations + 8, 0xffffffffu)},
        {"text not terminated", patch(28 + 8, 3)},  // "Prac" is followed by 't', not the terminator
    };
    for (const Case &c : cases) {
        Parsed p(c.bytes);
        EXPECT_EQ(p.c, nullptr) << c.what;
        EXPECT_NE(p.why[0], 0) << c.what;
    }
    // Every cut of a good file is either refused or read within its bytes.
    for (std::size_t n = 0; n < good.size(); n++) {
        std::vector<unsigned char> cut(good.begin(), good.begin() + (long)n);
        Parsed p(cut);
        EXPECT_EQ(p.c, nullptr) << "cut at " << n;
    }
    // Bytes changed anywhere (a fixed sequence of random edits): refused,
    // or read with every lookup inside the file's texts.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int round = 0; round < 3000; round++) {
        std::vector<unsigned char> b = good;
        for (int edits = 1 + (int)next() % 4; edits > 0; edits--) b[next() % b.size()] = (unsigned char)next();
        Parsed p(b);
        if (!p.c) continue;
        for (const auto &pair : kPairs) {
            const char *t = i18n_lookup(p.c, pair.first.c_str());
            if (t) {
                EXPECT_LT(std::strlen(t), b.size());
            }
        }
    }
}

TEST(Catalog, LanguageComesFromTheOptionThenTheEnvironment) {
    struct Case {
        I18nEnv env;
        std::vector<std::string> want;
    } cases[] = {
        {{"de", "fr", nullptr, nullptr, "fr_FR.UTF-8"}, {"de"}},
        {{"fr_CA", nullptr, nullptr, nullptr, nullptr}, {"fr_CA", "fr"}},
        {{"en", nullptr, nullptr, nullptr, "de_DE.UTF-8"}, {"en"}},
        {{"", nullptr, nullptr, nullptr, "de_DE.UTF-8@euro"}, {"de_DE", "de"}},
        {{"", nullptr, nullptr, "fr_FR.UTF-8", "de_DE.UTF-8"}, {"fr_FR", "fr"}},
        {{"", nullptr, "de_AT.UTF-8", "fr_FR.UTF-8", "en_GB.UTF-8"}, {"de_AT", "de"}},
        {{"", "fr:de", nullptr, nullptr, "en_US.UTF-8"}, {"fr", "de", "en"}},
        {{"", "de", nullptr, nullptr, nullptr}, {"de"}},  // no locale at all: LANGUAGE still counts
        {{"", "de", nullptr, nullptr, "C"}, {"en"}},      // a locale of C means English
        {{"", "de:en:fr", nullptr, nullptr, "C.UTF-8"}, {"de", "en"}},
        {{"", nullptr, nullptr, nullptr, "POSIX"}, {"en"}},
        {{"", nullptr, nullptr, nullptr, nullptr}, {}},
        // Names that are no language are passed over: they become paths.
        {{"../../etc", nullptr, nullptr, nullptr, nullptr}, {}},
        {{"", "de/../x:fr", nullptr, nullptr, nullptr}, {"fr"}},
        {{"", nullptr, nullptr, nullptr, "averyveryverylongname_XX"}, {}},
    };
    for (const Case &c : cases) {
        char out[I18N_CANDIDATES][16];
        int n = i18n_candidates(c.env, out);
        std::vector<std::string> got(out, out + n);
        EXPECT_EQ(got, c.want) << (c.env.chosen ? c.env.chosen : "") << " / " << (c.env.language ? c.env.language : "")
                               << " / " << (c.env.lang ? c.env.lang : "");
    }
}

// The shipped catalogs, as the build made them, read and used as the game
// does; a catalog file that is garbage leaves the game in English.
TEST(Catalog, ShippedCatalogsLoadAndABrokenOneLeavesEnglish) {
    std::string locale = std::string(TARNWICK_BUILD_DIR) + "/locale";
    setenv("TARNWICK_LOCALEDIR", locale.c_str(), 1);
    struct Case {
        const char *language, *english, *want;
    } cases[] = {
        {"de", "Practice", "Übung"},
        {"fr", "Practice", "Entraînement"},
        {"de_CH", "Options", "Optionen"},
    };
    char why[200];
    for (const Case &c : cases) {
        I18nEnv env{c.language, nullptr, nullptr, nullptr, nullptr};
        EXPECT_STRNE(i18n_start(env, why), "") << c.language << ": " << why;
        EXPECT_STREQ(tr(c.english), c.want) << c.language;
    }
    I18nEnv english{"en", nullptr, nullptr, nullptr, nullptr};
    EXPECT_STREQ(i18n_start(english, why), "");
    EXPECT_STREQ(tr("Practice"), "Practice");

    std::string dir = ::testing::TempDir() + "i18n_broken";
    std::string lc = dir + "/xx/LC_MESSAGES";
    ASSERT_EQ(std::system(("mkdir -p '" + lc + "'").c_str()), 0);
    {
        std::ofstream f(lc + "/tarnwick.mo", std::ios::binary);
        std::vector<unsigned char> b = moFile(kPairs);
        b[12] = 0xff;  // the table of English texts lies past the end
        f.write((const char *)b.data(), (std::streamsize)b.size());
    }
    setenv("TARNWICK_LOCALEDIR", dir.c_str(), 1);
    I18nEnv broken{"xx", nullptr, nullptr, nullptr, nullptr};
    EXPECT_STREQ(i18n_start(broken, why), "");
    EXPECT_NE(std::strstr(why, "tarnwick.mo"), nullptr) << why;
    EXPECT_STREQ(tr("Practice"), "Practice");
    unsetenv("TARNWICK_LOCALEDIR");
}

// A .po or .pot file's entries: msgid -> (msgstr, fuzzy), the header left out.
struct PoEntry {
    std::string translated;
    bool fuzzy = false;
};
std::map<std::string, PoEntry> readPo(const std::string &path) {
    std::map<std::string, PoEntry> out;
    std::ifstream in(path);
    std::string line, id, str, *into = nullptr;
    bool fuzzy = false, any = false;
    auto unquote = [](const std::string &q) {
        std::string s;
        for (std::size_t i = 1; i + 1 < q.size(); i++) {
            if (q[i] == '\\' && i + 2 < q.size()) {
                char c = q[++i];
                s += c == 'n' ? '\n' : c == 't' ? '\t' : c;
            } else {
                s += q[i];
            }
        }
        return s;
    };
    auto flush = [&] {
        if (any && !id.empty()) out[id] = PoEntry{str, fuzzy};
        id.clear();
        str.clear();
        fuzzy = any = false;
        into = nullptr;
    };
    while (std::getline(in, line)) {
        if (line.rfind("#,", 0) == 0 && line.find("fuzzy") != std::string::npos) {
            if (any) flush();
            fuzzy = true;
        } else if (line.rfind("msgid ", 0) == 0) {
            if (any) flush();
            any = true;
            id = unquote(line.substr(6));
            into = &id;
        } else if (line.rfind("msgstr ", 0) == 0) {
            str = unquote(line.substr(7));
            into = &str;
        } else if (!line.empty() && line[0] == '"' && into) {
            *into += unquote(line);
        } else if (line.rfind("#~", 0) == 0) {
            out["#~ " + line] = PoEntry{"", true};  // an obsolete entry: flagged below
        }
    }
    flush();
    return out;
}

// Every text the game shows goes through tr() or N_() and is in the
// template; the template is what the sources give (a text added or changed
// without running tools/po_template.sh fails here); German and French
// translate every text of the template, none of them fuzzy.
TEST(Translations, TemplateIsCurrentAndEveryLanguageIsComplete) {
    if (std::system("command -v xgettext >/dev/null 2>&1") != 0) GTEST_SKIP() << "xgettext missing (package gettext)";
    std::string src = TARNWICK_SOURCE_DIR;
    std::string fresh = ::testing::TempDir() + "tarnwick_fresh.pot";
    ASSERT_EQ(std::system(("bash '" + src + "/tools/po_template.sh' '" + fresh + "'").c_str()), 0);
    std::map<std::string, PoEntry> made = readPo(fresh), kept = readPo(src + "/po/tarnwick.pot");
    ASSERT_GT(made.size(), 150u);
    std::set<std::string> madeIds, keptIds;
    for (const auto &e : made) madeIds.insert(e.first);
    for (const auto &e : kept) keptIds.insert(e.first);
    for (const std::string &id : madeIds)
        EXPECT_TRUE(keptIds.count(id)) << "\"" << id << "\" is shown but not in po/tarnwick.pot (run tools/po_template.sh --update)";
    for (const std::string &id : keptIds)
        EXPECT_TRUE(madeIds.count(id)) << "\"" << id << "\" is in po/tarnwick.pot but no longer in the sources";
    for (const char *language : {"de", "fr"}) {
        std::map<std::string, PoEntry> po = readPo(src + "/po/" + language + ".po");
        for (const std::string &id : madeIds) {
            auto it = po.find(id);
            if (it == po.end()) {
                ADD_FAILURE() << language << ".po lacks \"" << id << "\"";
                continue;
            }
            EXPECT_FALSE(it->second.translated.empty()) << language << ".po leaves \"" << id << "\" untranslated";
            EXPECT_FALSE(it->second.fuzzy) << language << ".po marks \"" << id << "\" fuzzy";
        }
        for (const auto &e : po)
            EXPECT_TRUE(madeIds.count(e.first)) << language << ".po has \"" << e.first << "\", which the game no longer shows";
    }
}

}  // namespace
