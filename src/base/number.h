// The one reader of decimal integers in received or loaded text (messages,
// turn records, map files). One set of rules everywhere: white space is
// skipped, then an optional sign and at least one digit; the value must lie
// in the caller's range (never wrapped or clamped); reading stops after the
// digits, and whatever follows is the caller's business.
#pragma once

#include <climits>
#include <cstddef>

// Reads one integer from text[*pos .. len). On success stores it in *out,
// moves *pos past the digits and returns 0. Returns 1 when no number stands
// there or it lies outside lo..hi; then *pos and *out are left as they were.
int number_read(const char *text, std::size_t len, std::size_t *pos, long long lo, long long hi, int *out);

// The same for one terminated line (a null line has no number).
int number_parse(const char *line, long long lo, long long hi, int *out);
