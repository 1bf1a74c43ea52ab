// Fuzz target for the colour-code layout of drawn text: any bytes (player
// names, chat, messages of the day, map names all come from other
// machines) are cut into glyphs with their colour, under any limit of
// examined characters and of stored glyphs, and every glyph's cell of the
// font picture must lie inside the picture.
// Built with clang's libFuzzer by tools/fuzz.sh; tests/hostile_test.cpp
// replays the saved inputs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_targets.h"
#include "render/fonts.h"

namespace fontsfuzz {

void run(const uint8_t *data, size_t size) {
    if (size < 2) return;
    int maxChars = data[0] == 255 ? -1 : data[0];
    int outMax = data[1] % 100;
    // An exact-size, terminated copy of the text.
    char *text = (char *)std::malloc(size - 1);
    std::memcpy(text, data + 2, size - 2);
    text[size - 2] = 0;
    FontGlyph *out = (FontGlyph *)std::malloc(sizeof(FontGlyph) * (size_t)(outMax > 0 ? outMax : 1));
    int finalColor = -1;
    int n = fonts_layout(text, maxChars, out, outMax, &finalColor);
    FUZZ_CHECK(n >= 0 && n <= outMax && (size_t)n <= std::strlen(text));
    FUZZ_CHECK(finalColor >= 0 && finalColor < fonts_colorsCount);
    for (int i = 0; i < n; i++) {
        FUZZ_CHECK(out[i].color < fonts_colorsCount);
        float s0, t0, s1, t1;
        fonts_glyphCoords(out[i].ch, &s0, &t0, &s1, &t1);
        FUZZ_CHECK(s0 >= 0 && s0 < s1 && s1 <= 1 && t0 >= 0 && t0 < t1 && t1 <= 1);
    }
    std::free(out);
    std::free(text);
}

} // namespace fontsfuzz

int fuzz_fonts(const uint8_t *data, size_t size) {
    fontsfuzz::run(data, size);
    return 0;
}
