/*
 * Writes the text to a temporary file beside the target and renames it only after write, flush and
 * close succeeded.
 */
#include "base/files.h"

#include <cerrno>
#include <cstdio>

int files_writeWhole(const char *path, const std::string &text) {
    std::string temp = std::string(path) + ".tmp";
    std::FILE *f = std::fopen(temp.c_str(), "w");
    bool bad = !f;
    if (f) {
        bad = std::fwrite(text.data(), 1, text.size(), f) != text.size();
        bad |= std::fflush(f) != 0;
        bad |= std::fclose(f) != 0;
    }
    if (!bad) bad = std::rename(temp.c_str(), path) != 0;
    if (bad) {
        // remove can change errno, so it is saved around the call.
        int e = errno;
        std::remove(temp.c_str());
        errno = e;
        return 1;
    }
    return 0;
}
