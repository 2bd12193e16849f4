// PNG into the software raster's 32-bit bitmap bits, and top-down raster pixels back to a PNG file.
// Raster bits are words 0xAARRGGBB with alpha 0xFF, rows padded to 32 bits; a source with an alpha
// channel also gets an alpha plane (one byte a pixel, rows of width bytes) behind the colour rows
// in the same block. Blocks come from CVMem::Allocate; errors of the image library come back as a
// null result and never end the process.
#ifndef GRAPHICS_IMAGECONVERTRASTER_H
#define GRAPHICS_IMAGECONVERTRASTER_H

#include <png.h>

class CVString;
struct tagGDIBITMAP;

// Colour rows and, for 32-bit sources, the alpha plane inside the same block (else null).
struct VRasterBits {
    unsigned char* bits;
    unsigned char* alpha;
};

// The block of raster bits of a PNG stream of *size bytes; *size becomes the block's size.
unsigned char* TranslatePng2BmpData(char* data, int* size);
// A raster bitmap (with an alpha plane for sources with alpha) made from a PNG stream.
tagGDIBITMAP* TranslatePng2Bmp(unsigned char* data, int* size);

// Row by row conversion of an image whose header has been read, by the source pixel depth.
// The palette lives in the info structure, which is therefore passed along.
VRasterBits Translate2Bits(int width, int height, int outBits, int pixelDepth, int* size, png_struct* png,
                           png_info* info, unsigned char* row);
// The same, the alpha of a 32-bit source kept in each pixel's top byte (no plane).
VRasterBits Translate2BitsAlpha(int width, int height, int outBits, int pixelDepth, int* size, png_struct* png,
                                png_info* info, unsigned char* row);
// Interlaced 8-bit sources (palette or grey): every row read once in each of the seven passes.
VRasterBits Translate2Bits_Interlace(int width, int height, int outBits, int pixelDepth, int* size, png_struct* png,
                                     png_info* info, unsigned char* row, int passes);

// Top-down 32-bit pixels whose bytes are blue, green, red, alpha, written as an 8-bit RGB PNG.
int SaveBmp2Png(char* pixels, int width, int height, int bitsPerPixel, CVString& path);

// Reads up to the first image data chunk: 1 there, 0 when libpng reported an error on the way
// (a bad signature: "Not a PNG file" or "PNG file corrupted by ASCII conversion").
int png_read_infoEx(png_struct* png, png_info* info);

#endif
