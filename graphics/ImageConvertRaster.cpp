/*
 * Decodes a PNG held in memory into one block of 32-bit raster rows, and writes such rows back out
 * as a PNG. The decoding entry points hand the bytes to DecodeToRaster, which sets up libpng,
 * reads the header and passes a one-row scratch buffer to the plain or the interlaced converter.
 * The converter allocates the result, which travels back through Decoded. libpng reports errors by
 * long jump, so each level that holds memory sets its own jump target, frees what it owns and
 * returns an empty result to the level above.
 */
#include "ImageConvertRaster.h"

#include <setjmp.h>
#include <stdint.h>
#include <string.h>

#include "CVFile.h"
#include "CVGlobalMan.h"
#include "CVMem.h"
#include "GDIRaster.h"
#include "ImageConvert.h"
#include "PngIo.h"

namespace {

// Lets a conversion catch the library's long jump at its own level and then hand the jump
// buffer back to its caller untouched.
struct SavedJump {
    jmp_buf buffer;
};

void SaveJump(png_struct* png, SavedJump* s) { memcpy(s->buffer, png_jmpbuf(png), sizeof(jmp_buf)); }
// Must run before the function that called setjmp returns: jumping to a buffer whose frame is gone
// is undefined behaviour.
void RestoreJump(png_struct* png, const SavedJump* s) { memcpy(png_jmpbuf(png), s->buffer, sizeof(jmp_buf)); }

// memcpy rather than a cast pointer keeps the store valid for any alignment of p. On a
// little-endian machine 0xFF102030 lands as bytes 30 20 10 FF, the blue-first order FillFromRaster
// reads.
inline void PutWord(unsigned char* p, uint32_t v) { memcpy(p, &v, 4); }

inline uint32_t Rgb(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

struct Palette {
    png_colorp colours;
    int count;
    uint32_t At(unsigned i) const {
        // An index past the palette (a corrupt file) draws black rather than reading past it.
        if (!colours || static_cast<int>(i) >= count) return Rgb(0, 0, 0);
        return Rgb(colours[i].red, colours[i].green, colours[i].blue);
    }
};

Palette PaletteOf(png_struct* png, png_info* info) {
    Palette p = {nullptr, 0};
    // An RGB file may carry a PLTE chunk as a mere suggestion, so the colour type decides. For
    // other types colours stays null, which tells Pixel to treat small samples as grey.
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) png_get_PLTE(png, info, &p.colours, &p.count);
    return p;
}

// Whether rows of this source depth can be converted.
bool DepthSupported(int depth, bool palette) {
    switch (depth) {
        case 1: return palette;
        case 2: case 4: case 8: case 16: case 24: case 32: return true;
        default: return false;
    }
}

// One source pixel as a raster word; alphaOut receives a 32-bit source's alpha.
uint32_t Pixel(const unsigned char* row, int x, int depth, const Palette& pal, unsigned* alphaOut) {
    if (depth < 8) {
        const int bit = x * depth;
        // The leftmost pixel sits in the highest bits of a byte. For x = 5 at depth 2, bit is 10,
        // so byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3.
        const unsigned v = (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1);
        return pal.colours ? pal.At(v) : Rgb(v, v, v);
    }
    switch (depth) {
        case 8: {
            const unsigned v = row[x];
            return pal.colours ? pal.At(v) : Rgb(v, v, v);
        }
        case 16: {
            // Two bytes a pixel, the first one used: the grey of an 8-bit grey-alpha pair, whose
            // alpha is dropped, or the high byte of a 16-bit grey sample, as PNG stores the high
            // byte first.
            const unsigned v = row[2 * x];
            return Rgb(v, v, v);
        }
        case 24:
            return Rgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        default:
            *alphaOut = row[4 * x + 3];
            return Rgb(row[4 * x], row[4 * x + 1], row[4 * x + 2]);
    }
}

size_t Stride(int width, int outBits) {
    return ((static_cast<size_t>(width) * static_cast<size_t>(outBits) + 31) / 32) * 4;
}

// The shared row loop: withPlane puts a 32-bit source's alpha into the plane behind the rows,
// otherwise into each pixel's top byte.
VRasterBits Convert(int width, int height, int outBits, int depth, int* size, png_struct* png, png_info* info,
                    unsigned char* row, bool withPlane) {
    VRasterBits none = {nullptr, nullptr};
    if (!png || !info || !row || !size || width <= 0 || height <= 0 || outBits != 32) return none;
    const Palette pal = PaletteOf(png, info);
    if (!DepthSupported(depth, pal.colours != nullptr)) return none;
    const size_t stride = Stride(width, outBits);
    const bool plane = withPlane && depth == 32;
    // Worked out in 64 bits because *size is an int and anything above INT32_MAX is refused. A 100
    // x 50 source with alpha needs 50 x (400 + 100) = 25000 bytes, the alpha plane starting at
    // byte 20000.
    const uint64_t total = static_cast<uint64_t>(height) * (stride + (plane ? static_cast<size_t>(width) : 0));
    if (total > INT32_MAX) return none;
    unsigned char* volatile block = static_cast<unsigned char*>(CVMem::Allocate(static_cast<size_t>(total)));
    if (!block) return none;
    SavedJump outer;
    SaveJump(png, &outer);
    // From here a libpng error lands in this branch instead of DecodeToRaster's, which knows
    // nothing of block and would leak it. Putting the outer target back first lets the caller go
    // on using png.
    if (setjmp(png_jmpbuf(png))) {
        RestoreJump(png, &outer);
        CVMem::Deallocate(block);
        return none;
    }
    unsigned char* alphaPlane = plane ? block + stride * static_cast<size_t>(height) : nullptr;
    for (int y = 0; y < height; ++y) {
        png_bytep r = row;
        png_read_rows(png, &r, nullptr, 1);
        unsigned char* out = block + stride * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x) {
            unsigned a = 255;
            uint32_t v = Pixel(row, x, depth, pal, &a);
            if (depth == 32) {
                if (plane) alphaPlane[static_cast<size_t>(y) * width + x] = static_cast<unsigned char>(a);
                else v = (v & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24);
            }
            PutWord(out + 4 * static_cast<size_t>(x), v);
        }
    }
    RestoreJump(png, &outer);
    *size = static_cast<int>(total);
    VRasterBits result = {block, alphaPlane};
    return result;
}

struct Decoded {
    unsigned char* bits;
    unsigned char* alpha;
    int size;
    int width;
    int height;
};

// Kept free of objects with destructors: the library's errors arrive by long jump.
bool DecodeToRaster(const unsigned char* data, size_t length, Decoded* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, VPngErrorJump, VPngWarningSilent);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    VPngSource src = {data, length, 0};
    // Assigned after the setjmp below, so without volatile its value would be indeterminate in the
    // error branch and the buffer could not be freed.
    unsigned char* volatile row = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        CVMem::Deallocate(row);
        png_free_data(png, info, PNG_FREE_UNKN, -1);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_user_limits(png, V_IMAGE_MAX_SIDE, V_IMAGE_MAX_SIDE);
    png_set_read_fn(png, &src, VPngReadFromMemory);
    png_set_read_status_fn(png, nullptr);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    bool ok = false;
    if (png_read_infoEx(png, info)) {
        const int width = static_cast<int>(png_get_image_width(png, info));
        const int height = static_cast<int>(png_get_image_height(png, info));
        const int depth = png_get_bit_depth(png, info) * png_get_channels(png, info);
        const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
        // Has to come before png_start_read_image. It returns 7 for an interlaced image and 1 for
        // any other.
        const int passes = png_set_interlace_handling(png);
        png_start_read_image(png);
        const size_t rowBytes = png_get_rowbytes(png, info);
        CVGlobalMan* g = CVGlobalMan::GetGlobalMan();
        // The converters accept only 32 here, so a screen of another depth, or no global object,
        // makes the decode fail.
        const int outBits = g ? g->m_nScreenBitDepth : 0;
        row = static_cast<unsigned char*>(CVMem::Allocate(rowBytes ? rowBytes : 1));
        if (row && width > 0 && height > 0) {
            int size = 0;
            const VRasterBits r =
                interlaced ? Translate2Bits_Interlace(width, height, outBits, depth, &size, png, info, row, passes)
                           : Translate2Bits(width, height, outBits, depth, &size, png, info, row);
            if (r.bits) {
                // Filled in only on success; from here the block belongs to the caller, and alpha
                // points into it and is not to be freed by itself.
                out->bits = r.bits;
                out->alpha = r.alpha;
                out->size = size;
                out->width = width;
                out->height = height;
                ok = true;
            }
        }
    }
    CVMem::Deallocate(row);
    png_free_data(png, info, PNG_FREE_UNKN, -1);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

struct RasterRows {
    const unsigned char* pixels;
    int width;
};

// Top-down 32-bit pixels whose bytes are blue, green, red, alpha: to R G B.
void FillFromRaster(unsigned char* row, int y, const void* context) {
    const RasterRows* r = static_cast<const RasterRows*>(context);
    const unsigned char* src = r->pixels + static_cast<size_t>(r->width) * 4 * static_cast<size_t>(y);
    for (int x = 0; x < r->width; ++x) {
        row[x * 3 + 0] = src[x * 4 + 2];
        row[x * 3 + 1] = src[x * 4 + 1];
        row[x * 3 + 2] = src[x * 4 + 0];
    }
}

}  // namespace

// Gives png_read_info a jump target of its own, so that a header error becomes a 0 the caller can
// test. Destroying png and info stays the caller's job.
int png_read_infoEx(png_struct* png, png_info* info) {
    if (!png || !info) return 0;
    SavedJump outer;
    SaveJump(png, &outer);
    if (setjmp(png_jmpbuf(png))) {
        RestoreJump(png, &outer);
        return 0;
    }
    png_read_info(png, info);
    RestoreJump(png, &outer);
    return 1;
}

VRasterBits Translate2Bits(int width, int height, int outBits, int pixelDepth, int* size, png_struct* png,
                           png_info* info, unsigned char* row) {
    return Convert(width, height, outBits, pixelDepth, size, png, info, row, true);
}

VRasterBits Translate2BitsAlpha(int width, int height, int outBits, int pixelDepth, int* size, png_struct* png,
                                png_info* info, unsigned char* row) {
    return Convert(width, height, outBits, pixelDepth, size, png, info, row, false);
}

VRasterBits Translate2Bits_Interlace(int width, int height, int outBits, int pixelDepth, int* size, png_struct* png,
                                     png_info* info, unsigned char* row, int passCount) {
    VRasterBits none = {nullptr, nullptr};
    const int passes = passCount > 7 ? 7 : passCount;
    // Only 8-bit pixels are handled, so an interlaced RGB, RGBA or smaller-depth image gives a
    // null result.
    if (!png || !info || !row || !size || width <= 0 || height <= 0 || outBits != 32 || pixelDepth != 8) return none;
    const Palette pal = PaletteOf(png, info);
    const size_t stride = Stride(width, outBits);
    const uint64_t total = static_cast<uint64_t>(height) * stride;
    if (total > INT32_MAX) return none;
    unsigned char* volatile block = static_cast<unsigned char*>(CVMem::Allocate(static_cast<size_t>(total)));
    if (!block) return none;
    memset(block, 0, static_cast<size_t>(total));
    SavedJump outer;
    SaveJump(png, &outer);
    if (setjmp(png_jmpbuf(png))) {
        RestoreJump(png, &outer);
        CVMem::Deallocate(block);
        return none;
    }
    // Adam7: start row, row step, start column, column step of each pass.
    static const int kStartRow[7] = {0, 0, 4, 0, 2, 0, 1};
    // Taken together the seven passes store each pixel once. Pixel x = 3, y = 2 belongs to p = 5,
    // where rows 0, 2, 4 and columns 1, 3, 5 are stored.
    static const int kRowStep[7] = {8, 8, 8, 4, 4, 2, 2};
    static const int kStartCol[7] = {0, 4, 0, 2, 0, 1, 0};
    static const int kColStep[7] = {8, 8, 4, 4, 2, 2, 1};
    for (int p = 0; p < passes; ++p) {
        for (int y = 0; y < height; ++y) {
            png_bytep r = row;
            // libpng counts the calls and expects one for every image row in every pass, also for
            // rows the pass holds nothing of, so the read must stay ahead of the continue below.
            png_read_rows(png, &r, nullptr, 1);
            if (y < kStartRow[p] || (y - kStartRow[p]) % kRowStep[p] != 0) continue;
            unsigned char* out = block + stride * static_cast<size_t>(y);
            for (int x = kStartCol[p]; x < width; x += kColStep[p]) {
                unsigned a = 255;
                PutWord(out + 4 * static_cast<size_t>(x), Pixel(row, x, 8, pal, &a));
            }
        }
    }
    RestoreJump(png, &outer);
    *size = static_cast<int>(total);
    VRasterBits result = {block, nullptr};
    return result;
}

unsigned char* TranslatePng2BmpData(char* data, int* size) {
    if (!data || !size || *size <= 0) return nullptr;
    Decoded d = {nullptr, nullptr, 0, 0, 0};
    if (!DecodeToRaster(reinterpret_cast<const unsigned char*>(data), static_cast<size_t>(*size), &d)) return nullptr;
    *size = d.size;
    // For a source with alpha the block and its size include the alpha plane: a 10 x 10 RGBA image
    // gives 500 bytes, not 400. On failure *size keeps the input length.
    return d.bits;
}

tagGDIBITMAP* TranslatePng2Bmp(unsigned char* data, int* size) {
    if (!data || !size || *size <= 0) return nullptr;
    Decoded d = {nullptr, nullptr, 0, 0, 0};
    if (!DecodeToRaster(data, static_cast<size_t>(*size), &d)) return nullptr;
    tagGDIBITMAP* bm = GDICreateBmpAlpha(d.width, d.height, 32, d.bits, d.alpha);
    // Frees the alpha plane too, since d.alpha lies inside the same block.
    CVMem::Deallocate(d.bits);
    return bm;
}

int SaveBmp2Png(char* pixels, int width, int height, int bitsPerPixel, CVString& path) {
    if (!pixels || width <= 0 || height <= 0 || bitsPerPixel != 32 || width > V_IMAGE_MAX_SIDE ||
        height > V_IMAGE_MAX_SIDE) {
        return 0;
    }
    const RasterRows rows = {reinterpret_cast<const unsigned char*>(pixels), width};
    return VPngSaveRgb(path, width, height, FillFromRaster, &rows);
}
