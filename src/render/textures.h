// Pictures: PNG (or 24-bit BMP) files under graphics/ turned into OpenGL textures.
// A texture is its GL name held as an int; 0 means none. The parsing is a
// pure step (bytes in, pixels out) so tests and the fuzz target run it
// without a window.
#pragma once

#include <cstddef>

// A parsed picture: width x height pixels, 3 bytes each (blue, green, red),
// bottom row first, rows packed with no padding. `pixels` points into the
// caller's byte buffer when the file had no row padding, else into `owned`.
struct BmpPicture {
    int width;
    int height;
    const unsigned char *pixels;
    unsigned char *owned;  // padding-stripped copy, freed by textures_freePicture
};

// Largest side accepted; bigger pictures are refused before any allocation.
#define TEXTURES_MAX_SIDE 4096

// Checks a whole BMP file held in memory and fills `out`: 0 on success, 1 if
// the file is not an uncompressed 24-bit BMP whose size field matches its
// rows. Never reads outside data[0 .. size-1].
int textures_parseBMP(const unsigned char *data, std::size_t size, BmpPicture *out);
// A PNG file (by its signature) decoded into the same layout, or else a BMP
// file as textures_parseBMP takes it: 0 on success, 1 if neither.
int textures_parsePicture(const unsigned char *data, std::size_t size, BmpPicture *out);
void textures_freePicture(BmpPicture *picture);

// The pixel arrays the three loaders give OpenGL (see textures.cpp).
// `out` holds width*height*3 bytes (RGB) or width*height*4 bytes (the others).
void textures_buildRGB(const BmpPicture *picture, unsigned char *out);
void textures_buildAlpha(const BmpPicture *picture, unsigned char *out);
// The mask must have the picture's width and height.
void textures_buildWithAlpha(const BmpPicture *picture, const BmpPicture *mask, unsigned char *out);

// A picture and its mask read into one block of width*height*4 bytes
// (blue, green, red, opacity), bottom row first, which the caller frees;
// null after printing "  textures: could not load %s." (the window's icon).
unsigned char *textures_readWithAlpha(const char *path, const char *maskPath, int *width, int *height);

// Loaders (need a current GL context). They return the texture name, bound
// to GL_TEXTURE_2D, or 0 after printing "  textures: could not load %s.".
int textures_loadBMP(const char *path);
int textures_loadBMPAlpha(const char *path);
int textures_loadBMPWithAlpha(const char *path, const char *maskPath);
// Deletes *texture and sets it to 0; a null pointer or a 0 handle is left alone.
void textures_unloadBMP(int *texture);
