// Decimal integers with one set of rules (see number.h).
#include "base/number.h"

static int isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int number_read(const char *text, std::size_t len, std::size_t *pos, long long lo, long long hi, int *out) {
    if (!text || !pos || !out) return 1;
    // Narrowing the range to int makes the final cast lossless, whatever limits the caller passes.
    if (lo < INT_MIN) lo = INT_MIN;
    if (hi > INT_MAX) hi = INT_MAX;
    std::size_t p = *pos;
    while (p < len && isBlank(text[p])) p++;
    int negative = 0;
    if (p < len && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        p++;
    }
    if (p >= len || text[p] < '0' || text[p] > '9') return 1;
    // Digits beyond the 32-bit range keep the value out of range: no overflow.
    long long value = 0;
    while (p < len && text[p] >= '0' && text[p] <= '9') {
        // The limit is 2147483648, the magnitude of INT_MIN, so "-2147483648" still reads. Once
        // value exceeds it, further digits are passed over and the range test refuses the number.
        if (value <= (long long)INT_MAX + 1) value = value * 10 + (text[p] - '0');
        p++;
    }
    if (negative) value = -value;
    if (value < lo || value > hi) return 1;
    *out = (int)value;
    *pos = p;
    return 0;
}

int number_parse(const char *line, long long lo, long long hi, int *out) {
    if (!line) return 1;
    std::size_t len = 0;
    while (line[len]) len++;
    std::size_t pos = 0;
    // The end position is dropped, so text after the digits is accepted: "12abc" gives 12.
    return number_read(line, len, &pos, lo, hi, out);
}
