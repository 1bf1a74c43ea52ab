// Pictures: PNG files (and 24-bit BMP files) turned into OpenGL textures.
// The client, the console (font and panel) and the menus load their pictures
// here at start and after vd_reload, and release them with textures_unloadBMP.
//
// A PNG file is decoded by SDL_image and turned into the layout a BMP file
// holds (blue, green, red, bottom row first), so the three ways of building a
// texture below mean the same for either kind: a mask's grey is the opacity,
// a grey picture's brightness is its own opacity, a PNG's alpha is ignored.
//
// A BMP file is accepted only when it is what the game's pictures are: the
// "BM" signature, an information header of at least 40 bytes, width and
// height from 1 to TEXTURES_MAX_SIDE (bottom-up rows), 24 bits a pixel, no
// compression, and an image size field equal to the rows as a BMP stores
// them (each row padded to a multiple of 4 bytes) times the height. For the
// game's pictures, whose widths are multiples of 4, that is exactly
// width x height x 3. Padding bytes, where a row has them, are dropped, so
// OpenGL always gets packed rows. The pixel data starts at the data-offset
// field (54 for the plain layout) and must lie inside the file. Anything
// else is refused before a byte of pixels is touched.
#include "render/textures.h"

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/paths.h"
#include "console/console.h"

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

static unsigned int readU32(const unsigned char *p) {
    return (unsigned int)p[0] | (unsigned int)p[1] << 8 | (unsigned int)p[2] << 16 | (unsigned int)p[3] << 24;
}
static unsigned int readU16(const unsigned char *p) { return (unsigned int)p[0] | (unsigned int)p[1] << 8; }

int textures_parseBMP(const unsigned char *data, std::size_t size, BmpPicture *out) {
    out->width = 0;
    out->height = 0;
    out->pixels = nullptr;
    out->owned = nullptr;
    if (!data || size < 54) return 1;
    if (data[0] != 'B' || data[1] != 'M') return 1;
    unsigned long long offset = readU32(data + 10);
    unsigned int headerSize = readU32(data + 14);
    int width = (int)readU32(data + 18);
    int height = (int)readU32(data + 22);
    unsigned int bits = readU16(data + 28);
    unsigned int compression = readU32(data + 30);
    unsigned long long imageSize = readU32(data + 34);
    if (headerSize < 40 || bits != 24 || compression != 0) return 1;
    if (width < 1 || width > TEXTURES_MAX_SIDE || height < 1 || height > TEXTURES_MAX_SIDE) return 1;
    unsigned long long packedRow = (unsigned long long)width * 3;
    unsigned long long storedRow = (packedRow + 3) & ~3ULL;
    if (imageSize == 0 || imageSize != storedRow * (unsigned long long)height) return 1;
    if (offset < 14ULL + headerSize || offset > size || imageSize > size - offset) return 1;

    const unsigned char *pixels = data + offset;
    if (storedRow != packedRow) {
        unsigned char *packed = (unsigned char *)std::malloc(packedRow * (unsigned long long)height);
        if (!packed) return 1;
        for (int y = 0; y < height; y++)
            std::memcpy(packed + packedRow * y, pixels + storedRow * y, packedRow);
        out->owned = packed;
        pixels = packed;
    }
    out->width = width;
    out->height = height;
    out->pixels = pixels;
    return 0;
}

int textures_parsePicture(const unsigned char *data, std::size_t size, BmpPicture *out) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!data || size < sizeof signature || std::memcmp(data, signature, sizeof signature) != 0)
        return textures_parseBMP(data, size, out);
    out->width = 0;
    out->height = 0;
    out->pixels = nullptr;
    out->owned = nullptr;
    // The header's size is checked before decoding: a huge picture is refused
    // before its pixels are allocated.
    if (size < 24 || size > (std::size_t)INT32_MAX || std::memcmp(data + 12, "IHDR", 4) != 0) return 1;
    unsigned long long declaredW = (unsigned long long)data[16] << 24 | data[17] << 16 | data[18] << 8 | data[19];
    unsigned long long declaredH = (unsigned long long)data[20] << 24 | data[21] << 16 | data[22] << 8 | data[23];
    if (declaredW < 1 || declaredW > TEXTURES_MAX_SIDE || declaredH < 1 || declaredH > TEXTURES_MAX_SIDE) return 1;
    SDL_RWops *rw = SDL_RWFromConstMem(data, (int)size);
    if (!rw) return 1;
    SDL_Surface *decoded = IMG_LoadTyped_RW(rw, 1, "PNG");
    if (!decoded) return 1;
    int width = decoded->w, height = decoded->h;
    SDL_Surface *bgr = nullptr;
    if (width >= 1 && width <= TEXTURES_MAX_SIDE && height >= 1 && height <= TEXTURES_MAX_SIDE)
        bgr = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_BGR24, 0);
    SDL_FreeSurface(decoded);
    if (!bgr) return 1;
    std::size_t row = (std::size_t)width * 3;
    unsigned char *packed = (unsigned char *)std::malloc(row * (std::size_t)height);
    if (packed) {
        // A surface's first row is the top one, a BMP's the bottom one.
        const unsigned char *src = (const unsigned char *)bgr->pixels;
        for (int y = 0; y < height; y++)
            std::memcpy(packed + row * (std::size_t)(height - 1 - y), src + (std::size_t)bgr->pitch * y, row);
        out->width = width;
        out->height = height;
        out->pixels = packed;
        out->owned = packed;
    }
    SDL_FreeSurface(bgr);
    return packed ? 0 : 1;
}

void textures_freePicture(BmpPicture *picture) {
    if (!picture) return;
    std::free(picture->owned);
    picture->owned = nullptr;
    picture->pixels = nullptr;
}

// The file's blue, green, red pixels as red, green, blue, a pixel every
// `stride` bytes of out (at 4 the fourth byte is the caller's to fill).
static void toRgb(const BmpPicture *picture, unsigned char *out, std::size_t stride) {
    std::size_t count = (std::size_t)picture->width * picture->height;
    const unsigned char *in = picture->pixels;
    for (std::size_t i = 0; i < count; i++) {
        out[stride * i] = in[3 * i + 2];
        out[stride * i + 1] = in[3 * i + 1];
        out[stride * i + 2] = in[3 * i];
    }
}

void textures_buildRGB(const BmpPicture *picture, unsigned char *out) { toRgb(picture, out, 3); }

void textures_buildAlpha(const BmpPicture *picture, unsigned char *out) {
    toRgb(picture, out, 4);
    std::size_t count = (std::size_t)picture->width * picture->height;
    // Grey pictures: the brightness (red) is the opacity.
    for (std::size_t i = 0; i < count; i++) out[4 * i + 3] = out[4 * i];
}

void textures_buildWithAlpha(const BmpPicture *picture, const BmpPicture *mask, unsigned char *out) {
    std::size_t count = (std::size_t)picture->width * picture->height;
    const unsigned char *in = picture->pixels;
    const unsigned char *m = mask->pixels;
    for (std::size_t i = 0; i < count; i++) {
        // Stored order (blue, green, red), uploaded as BGRA.
        out[4 * i] = in[3 * i];
        out[4 * i + 1] = in[3 * i + 1];
        out[4 * i + 2] = in[3 * i + 2];
        out[4 * i + 3] = m[3 * i];
    }
}

// Reads a whole file; refuses anything larger than the largest picture.
static unsigned char *readFile(const char *path, std::size_t *size) {
    std::FILE *f = std::fopen(paths_data(path).text, "rb");
    if (!f) return nullptr;
    const long limit = 1024L + 3L * (TEXTURES_MAX_SIDE + 1) * TEXTURES_MAX_SIDE;
    unsigned char *data = nullptr;
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    if (length >= 0 && length <= limit && std::fseek(f, 0, SEEK_SET) == 0) {
        data = (unsigned char *)std::malloc(length > 0 ? (std::size_t)length : 1);
        if (data && std::fread(data, 1, (std::size_t)length, f) != (std::size_t)length) {
            std::free(data);
            data = nullptr;
        }
    }
    std::fclose(f);
    *size = (std::size_t)length;
    return data;
}

// Loads and parses one picture into `picture`, keeping the file bytes in *file.
static int loadPicture(const char *path, unsigned char **file, BmpPicture *picture) {
    std::size_t size = 0;
    *file = readFile(path, &size);
    if (*file && textures_parsePicture(*file, size, picture) == 0) return 0;
    std::free(*file);
    *file = nullptr;
    console_print("  textures: could not load %s.", path);
    return 1;
}

static void releasePicture(unsigned char *file, BmpPicture *picture) {
    textures_freePicture(picture);
    std::free(file);
}

static int upload(int width, int height, GLint internalFormat, GLenum format, const unsigned char *pixels) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Rows are packed: a 3-byte-pixel row need not be a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return (int)name;
}

// One picture as a texture of `channels` bytes a pixel (3: colour, 4: with
// opacity), its pixels made by `build`.
static int loadTexture(const char *path, int channels, void (*build)(const BmpPicture *, unsigned char *)) {
    unsigned char *file;
    BmpPicture picture;
    if (loadPicture(path, &file, &picture)) return 0;
    unsigned char *pixels = (unsigned char *)std::malloc((std::size_t)picture.width * picture.height * channels);
    int name = 0;
    if (pixels) {
        build(&picture, pixels);
        GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
        // Kept four bytes a texel either way: a software renderer reads
        // those faster than packed three-byte texels (the background picture
        // fills most of every frame), and the picture is the same.
        name = upload(picture.width, picture.height, GL_RGBA8, format, pixels);
        std::free(pixels);
    } else {
        console_print("  textures: could not load %s.", path);
    }
    releasePicture(file, &picture);
    return name;
}

int textures_loadBMP(const char *path) { return loadTexture(path, 3, textures_buildRGB); }

int textures_loadBMPAlpha(const char *path) { return loadTexture(path, 4, textures_buildAlpha); }

unsigned char *textures_readWithAlpha(const char *path, const char *maskPath, int *width, int *height) {
    *width = *height = 0;
    unsigned char *file;
    BmpPicture picture;
    if (loadPicture(path, &file, &picture)) return nullptr;
    unsigned char *maskFile;
    BmpPicture mask;
    if (loadPicture(maskPath, &maskFile, &mask)) {
        releasePicture(file, &picture);
        return nullptr;
    }
    unsigned char *pixels = nullptr;
    if (mask.width != picture.width || mask.height != picture.height) {
        // A mask of another size would be read past its end.
        console_print("  textures: could not load %s.", maskPath);
    } else {
        pixels = (unsigned char *)std::malloc((std::size_t)picture.width * picture.height * 4);
        if (pixels) {
            textures_buildWithAlpha(&picture, &mask, pixels);
            *width = picture.width;
            *height = picture.height;
        } else {
            console_print("  textures: could not load %s.", path);
        }
    }
    releasePicture(maskFile, &mask);
    releasePicture(file, &picture);
    return pixels;
}

int textures_loadBMPWithAlpha(const char *path, const char *maskPath) {
    int width, height;
    unsigned char *pixels = textures_readWithAlpha(path, maskPath, &width, &height);
    if (!pixels) return 0;
    int name = upload(width, height, GL_RGBA, GL_BGRA, pixels);
    std::free(pixels);
    return name;
}

void textures_unloadBMP(int *texture) {
    if (!texture || *texture == 0) return;
    GLuint name = (GLuint)*texture;
    glDeleteTextures(1, &name);
    *texture = 0;
}
