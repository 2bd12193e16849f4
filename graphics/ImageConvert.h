// Compressed images in memory to plain pixel buffers for textures, and the screenshot writer.
// Every buffer returned is allocated with CVMem::Allocate and owned by the caller
// (free it with CVMem::Deallocate). Decoding errors of the image libraries come back as a null
// result; they never end the process.
#ifndef GRAPHICS_IMAGECONVERT_H
#define GRAPHICS_IMAGECONVERT_H

class CVString;

// Largest width or height accepted from an image header; larger images are refused before any
// allocation (the phone's textures are far smaller).
#define V_IMAGE_MAX_SIDE 8192

// PNG stream (*size bytes) to top-down 8-bit RGB or RGBA rows. On success *size = row bytes x height,
// *width, *height, *bits = 24 or 32; on failure null and the outputs untouched.
char* TranslatePng2PngData(char* data, int* size, unsigned int* width, unsigned int* height, int* bits);

// JFIF stream (*size bytes) to top-down 8-bit RGB rows (greyscale sources too). On success
// *size = row bytes x height, *width, *height, *bits = components x 8. Anything that is not a whole
// JFIF stream, an RGB-colour-space JPEG, or data the decoder finds corrupt gives null.
char* TranslateJpeg2BmpData(char* data, int* size, unsigned int* width, unsigned int* height, int* bits);

// Writes bottom-up 32-bit R, G, B, A pixels (a GL read-back) as an 8-bit RGB PNG at compression
// level 9, top row first. 1 when the file was written, else 0.
int SaveBufferBmp2Png(char* pixels, int width, int height, int bitsPerPixel, CVString& path);

#endif
