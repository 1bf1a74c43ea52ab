// Fuzz target for the BMP reader: any bytes go in; a picture that is
// accepted must have sides in range and its packed pixels must be readable
// in full. Built only with clang's libFuzzer (-fsanitize=fuzzer,address).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_targets.h"
#include "render/textures.h"

int fuzz_bmp(const uint8_t *data, size_t size) {
    // An exact-size copy, so a read one byte past the end is caught.
    unsigned char *copy = (unsigned char *)std::malloc(size ? size : 1);
    if (size) std::memcpy(copy, data, size);
    BmpPicture picture;
    if (textures_parseBMP(copy, size, &picture) == 0) {
        if (picture.width < 1 || picture.width > TEXTURES_MAX_SIDE || picture.height < 1 ||
            picture.height > TEXTURES_MAX_SIDE)
            std::abort();
        size_t bytes = (size_t)picture.width * picture.height * 3;
        unsigned sum = 0;
        for (size_t i = 0; i < bytes; i++) sum += picture.pixels[i];
        unsigned char *rgba = (unsigned char *)std::malloc(bytes / 3 * 4);
        textures_buildAlpha(&picture, rgba);
        textures_buildWithAlpha(&picture, &picture, rgba);
        std::free(rgba);
        (void)sum;
        textures_freePicture(&picture);
    }
    std::free(copy);
    return 0;
}
