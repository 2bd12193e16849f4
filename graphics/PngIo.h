// libpng plumbing shared by the image conversions: reading a stream from memory, errors that
// long-jump back to the conversion (never ending the process), and writing 8-bit RGB rows to a file.
#ifndef GRAPHICS_PNGIO_H
#define GRAPHICS_PNGIO_H

#include <png.h>
#include <stddef.h>

class CVFile;
class CVString;

struct VPngSource {
    const unsigned char* data;
    size_t size;
    size_t cursor;
};

// Read callback over a VPngSource; a read past the end of the stream is a libpng error.
void VPngReadFromMemory(png_structp png, png_bytep out, png_size_t length);
void VPngWarningSilent(png_structp png, png_const_charp message);
void VPngErrorJump(png_structp png, png_const_charp message);

// Fills one output row (width x 3 bytes, R G B) for image row y.
typedef void (*VPngRowFill)(unsigned char* row, int y, const void* context);

// Writes a width x height 8-bit RGB PNG at compression level 9 to an open file, taking each row from
// fill into the caller's row buffer. 1 on success, 0 when libpng reports an error or a write fails.
int VPngWriteRgb(CVFile* file, int width, int height, unsigned char* row, VPngRowFill fill, const void* context);
// The same to a file created (or truncated) at path, with its own row buffer. 1 when written, else 0.
int VPngSaveRgb(CVString& path, int width, int height, VPngRowFill fill, const void* context);

#endif
