// Whole files written so that a reader never sees a part.
#pragma once

#include <string>

// Writes text to <path>.tmp and renames it over path: a reader sees the old
// file or the new one. 0, or 1 with errno set (the temporary is removed).
int files_writeWhole(const char *path, const std::string &text);
