// UTF-8 reading and cutting (RFC 3629): the well-formed forms only, and on
// a bad byte the maximal subpart rule, so a reader resynchronises on the
// next byte that could start a character.
#include "base/utf8.h"

#include <cstring>

int utf8_decode(const char *text, std::size_t n, unsigned *cp) {
    const unsigned char *s = (const unsigned char *)text;
    *cp = UTF8_REPLACEMENT;
    if (n == 0) return 0;
    unsigned c = s[0];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    int need;
    unsigned value, lo = 0x80, hi = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        value = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;  // no overlong forms
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        value = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
    } else {
        return 1;
    }
    for (int k = 1; k <= need; k++) {
        if ((std::size_t)k >= n) return k;
        unsigned b = s[k];
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return k;
        value = (value << 6) | (b & 0x3F);
    }
    *cp = value;
    return need + 1;
}

std::size_t utf8_cut(const char *s, std::size_t n, std::size_t maxBytes) {
    std::size_t at = 0;
    while (at < n) {
        unsigned cp;
        std::size_t k = (std::size_t)utf8_decode(s + at, n - at, &cp);
        if (at + k > maxBytes) break;
        at += k;
    }
    return at;
}

int utf8_count(const char *s, std::size_t n) {
    int count = 0;
    for (std::size_t at = 0; at < n; count++) {
        unsigned cp;
        at += (std::size_t)utf8_decode(s + at, n - at, &cp);
    }
    return count;
}

std::size_t utf8_back(const char *s, std::size_t n) {
    // The last character is the one a reading from the start ends on (bad
    // bytes before it decide where it starts).
    std::size_t at = 0, last = 0;
    while (at < n) {
        unsigned cp;
        last = at;
        at += (std::size_t)utf8_decode(s + at, n - at, &cp);
    }
    return last;
}

int utf8_encode(unsigned cp, char *out) {
    unsigned char *o = (unsigned char *)out;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = UTF8_REPLACEMENT;
    if (cp < 0x80) {
        o[0] = (unsigned char)cp;
        return 1;
    }
    if (cp < 0x800) {
        o[0] = (unsigned char)(0xC0 | (cp >> 6));
        o[1] = (unsigned char)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        o[0] = (unsigned char)(0xE0 | (cp >> 12));
        o[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
        o[2] = (unsigned char)(0x80 | (cp & 0x3F));
        return 3;
    }
    o[0] = (unsigned char)(0xF0 | (cp >> 18));
    o[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
    o[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
    o[3] = (unsigned char)(0x80 | (cp & 0x3F));
    return 4;
}

int utf8_copy(char *dst, std::size_t size, const char *src) {
    if (size == 0) return 0;
    // A few bytes past the room show whether the last character is whole.
    std::size_t n = src ? strnlen(src, size + 4) : 0;
    if (n >= size) n = utf8_cut(src, n, size - 1);
    std::memcpy(dst, src ? src : "", n);
    dst[n] = 0;
    return (int)n;
}
