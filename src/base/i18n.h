// The player's language: the texts the game shows, looked up in a message
// catalog (a gettext .mo file, po/<language>.po compiled by msgfmt). The
// program picks the language at start (i18n_start) and again whenever the
// player changes cl_language; everything it shows passes through tr().
//
// The catalog is read here, not by the C library's gettext: glibc's gettext
// translates nothing unless setlocale() finds the player's locale generated
// on the machine (a German LANG on a system with only C.UTF-8 stays
// English) and it ignores LANGUAGE under the C locale. Reading the file
// ourselves depends on the .mo file alone. A catalog is input: every offset
// is checked against the file, and a translation whose printf conversions
// differ from its English text is dropped (it would be a format error).
//
// Texts are marked for the template (po/tarnwick.pot, made by xgettext
// --keyword=tr --keyword=N_) by calling tr("...") where they are shown, or
// N_("...") in a table that is translated later with tr(row.text).
#pragma once

#include <cstddef>

// Marks a text for the template without translating it here.
#define N_(text) text

// The player's language's text for `english`, or `english` itself when the
// catalog has none (or no catalog is in use). The result lives as long as
// the program.
__attribute__((format_arg(1))) const char *tr(const char *english);

// A parsed catalog; made by i18n_parse, never freed while in use.
struct I18nCatalog;

// Reads a .mo file's bytes (kept by the catalog). Null, with the reason in
// `why`, when the bytes are no catalog.
I18nCatalog *i18n_parse(const unsigned char *data, std::size_t size, char (&why)[160]);
void i18n_free(I18nCatalog *catalog);
// The translation of `english` in `catalog`, or null.
const char *i18n_lookup(const I18nCatalog *catalog, const char *english);
// How many translations the catalog holds (the header left out).
int i18n_count(const I18nCatalog *catalog);

// Where the language comes from, lowest priority last. Null or empty means
// "not given".
struct I18nEnv {
    const char *chosen;      // cl_language
    const char *language;    // $LANGUAGE, a colon list ("fr:de")
    const char *lcAll;       // $LC_ALL
    const char *lcMessages;  // $LC_MESSAGES
    const char *lang;        // $LANG
};
I18nEnv i18n_environment(const char *chosen);

// The languages to try, best first, each a plain code ("de_DE", "de"); an
// entry "en" ends the list (English needs no catalog). cl_language wins when
// set; else $LANGUAGE's entries, unless the locale variable in force
// (LC_ALL, else LC_MESSAGES, else LANG) says C or POSIX; then the locale.
// Returns how many were written to `out`.
enum { I18N_CANDIDATES = 12 };
int i18n_candidates(const I18nEnv &env, char (&out)[I18N_CANDIDATES][16]);

// Picks and loads the language for `env` from the catalog folders (see
// i18n_folders) and puts it in use; English when no candidate has one.
// Returns the language now in use ("" for English). `why` says what could
// not be read (empty when nothing went wrong).
const char *i18n_start(const I18nEnv &env, char (&why)[200]);
// The language in use ("" for English).
const char *i18n_language();
// Puts a catalog in use directly (tests); null for English.
void i18n_use(const I18nCatalog *catalog, const char *language);

// The folders searched for <folder>/<language>/LC_MESSAGES/tarnwick.mo, in
// order: $TARNWICK_LOCALEDIR, locale/ beside the program (a build tree),
// ../share/locale beside it (an installation moved elsewhere), the folder
// compiled in. Returns the count; each entry is terminated.
enum { I18N_FOLDERS = 4 };
int i18n_folders(char (&out)[I18N_FOLDERS][4096]);
