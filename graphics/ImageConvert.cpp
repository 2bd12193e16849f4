/*
 * Turns PNG and JPEG data held in memory into tightly packed pixel rows, and writes pixel rows out
 * as RGB PNG files. Both decoders return a CVMem block that the caller then owns, or null on
 * failure, and use the size argument for the input length and then the output length. Library
 * errors arrive as long jumps to a setjmp point that cleans up. Saving runs from SaveBufferBmp2Png
 * through VPngSaveRgb, which owns the file and a row buffer, to VPngWriteRgb, which asks a
 * callback for one row at a time.
 */
#include "ImageConvert.h"

#include <png.h>
#include <setjmp.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>

#include "CVMem.h"
#include "PngIo.h"

namespace {

// ---- PNG from memory ----------------------------------------------------------------------------

// Kept free of C++ objects with destructors: the library's errors arrive by long jump. The rows are
// decoded straight into the block handed out (no row blocks of the library's own and no copy).
// Every chunk's CRC is checked, so the compressed bytes are those the encoder wrote; the checksum of
// the inflated bytes is not checked again (it cost as much as the inflating of a small icon).
char* DecodePng(const unsigned char* data, size_t size, unsigned int* width, unsigned int* height, int* bits,
                int* outSize) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, VPngErrorJump, VPngWarningSilent);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  VPngSource src = {data, size, 0};
  // Both pointers change after setjmp and are read after the jump, so they must be volatile;
  // otherwise their values there would be indeterminate.
  char* volatile result = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    CVMem::Deallocate(rows);
    CVMem::Deallocate(result);
    return nullptr;
  }
  // A header with a larger side makes png_read_info raise an error, before any pixel memory is
  // allocated here.
  png_set_user_limits(png, V_IMAGE_MAX_SIDE, V_IMAGE_MAX_SIDE);
  png_set_read_fn(png, &src, VPngReadFromMemory);
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_IGNORE_ADLER32)
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_info(png, info);
  // 8 bits a channel, RGB or RGBA whatever the stored form.
  png_set_strip_16(png);
  png_set_packing(png);
  // Expands palettes to RGB, low-depth grey to 8 bits and tRNS transparency to an alpha channel.
  // With the grey conversion below, just RGB and RGBA remain.
  png_set_expand(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  // Must follow the transformations: the getters below then report the converted layout and not
  // the stored one.
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  const int colorType = png_get_color_type(png, info);
  const int bpp = (colorType & PNG_COLOR_MASK_ALPHA) ? 4 : 3;
  const int depth = bpp * 8;
  const size_t rowBytes = static_cast<size_t>(w) * bpp;
  // The rows lie in the block without padding, so the library's row size has to match exactly. An
  // RGBA image 100 wide needs 400 bytes.
  if (w == 0 || h == 0 || png_get_rowbytes(png, info) != rowBytes) {
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  const size_t total = rowBytes * h;  // both sides are capped, so this cannot overflow
  result = static_cast<char*>(CVMem::Allocate(total));
  rows = static_cast<png_bytep*>(CVMem::Allocate(sizeof(png_bytep) * h));
  if (!result || !rows) {
    png_destroy_read_struct(&png, &info, nullptr);
    CVMem::Deallocate(rows);
    CVMem::Deallocate(result);
    return nullptr;
  }
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(result + rowBytes * y);
  png_read_image(png, rows);
  // Reads on through the closing chunks, so a file cut off after its pixels fails too. The outputs
  // are set only after this, and a failure leaves them untouched.
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  CVMem::Deallocate(rows);
  *width = w;
  *height = h;
  *bits = depth;
  *outSize = static_cast<int>(total);
  return result;
}

// ---- JPEG from memory ---------------------------------------------------------------------------

struct JpegError {
  // Has to stay the first member: JpegErrorExit casts the library's pointer to it back to the
  // whole JpegError.
  jpeg_error_mgr base;
  jmp_buf jump;
};

// The library requires that this handler does not return; its default one ends the process.
void JpegErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

void JpegEmitMessage(j_common_ptr cinfo, int level) {
  // A warning means the decoder met corrupt data and is about to make pixels up: count it, and the
  // conversion fails instead of handing out a half-invented tile.
  if (level < 0) cinfo->err->num_warnings++;
}

void JpegOutputSilent(j_common_ptr) {}

// Requires the start marker FF D8, the end marker FF D9 as the very last bytes, and JFIF at offset
// 6, after the marker, segment code and length. The minimum of 10 bytes keeps the comparison of
// bytes 6..9 in range.
bool IsWholeJfif(const unsigned char* d, size_t n) {
  return n >= 10 && d[0] == 0xFF && d[1] == 0xD8 && d[n - 2] == 0xFF && d[n - 1] == 0xD9 && memcmp(d + 6, "JFIF", 4) == 0;
}

}  // namespace

char* TranslatePng2PngData(char* data, int* size, unsigned int* width, unsigned int* height, int* bits) {
  if (!data || !size || !width || !height || !bits || *size <= 0) return nullptr;
  return DecodePng(reinterpret_cast<const unsigned char*>(data), static_cast<size_t>(*size), width, height, bits,
                   size);
}

// On success bits is 24 for colour and grey sources, both converted to RGB. If decoding fails once
// rows are being read, width, height and bits are still set although the result is null; size
// changes only on success.
char* TranslateJpeg2BmpData(char* data, int* size, unsigned int* width, unsigned int* height, int* bits) {
  if (!data || !size || !width || !height || !bits || *size <= 0) return nullptr;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
  const size_t n = static_cast<size_t>(*size);
  if (!IsWholeJfif(bytes, n)) return nullptr;

  jpeg_decompress_struct cinfo;
  JpegError err;
  // The handlers are set before jpeg_create_decompress because that call can already raise an
  // error.
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = JpegErrorExit;
  err.base.emit_message = JpegEmitMessage;
  err.base.output_message = JpegOutputSilent;
  char* volatile buffer = nullptr;
  volatile bool inRows = false;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    CVMem::Deallocate(buffer);
    if (inRows) {
      *width = cinfo.image_width;
      *height = cinfo.image_height;
      *bits = cinfo.output_components * 8;
    }
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes, static_cast<unsigned long>(n));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  if (cinfo.jpeg_color_space == JCS_RGB || cinfo.image_width == 0 || cinfo.image_height == 0 ||
      cinfo.image_width > V_IMAGE_MAX_SIDE || cinfo.image_height > V_IMAGE_MAX_SIDE) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  if (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_GRAYSCALE) {
    cinfo.out_color_space = JCS_RGB;
  }
  jpeg_start_decompress(&cinfo);
  const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
  const size_t total = rowBytes * cinfo.output_height;
  buffer = static_cast<char*>(CVMem::Allocate(total));
  if (!buffer) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  inRows = true;
  while (cinfo.output_scanline < cinfo.output_height) {
    // The library advances output_scanline with each row read, so it both places the next row and
    // ends the loop.
    JSAMPROW row = reinterpret_cast<JSAMPROW>(buffer + rowBytes * cinfo.output_scanline);
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
  }
  const bool complete = cinfo.output_scanline == cinfo.output_height && err.base.num_warnings == 0;
  // Finishing before all rows are read is itself an error in the library, so an incomplete image
  // goes straight to the destroy call.
  if (complete) jpeg_finish_decompress(&cinfo);
  *width = cinfo.image_width;
  *height = cinfo.image_height;
  *bits = cinfo.output_components * 8;
  jpeg_destroy_decompress(&cinfo);
  // Finishing reads up to the end marker and can add warnings, so the count is tested again.
  if (!complete || err.base.num_warnings != 0) {
    CVMem::Deallocate(buffer);
    return nullptr;
  }
  *size = static_cast<int>(total);
  return buffer;
}

// ---- Screenshot ---------------------------------------------------------------------------------

#include "CVFile.h"

namespace {

struct ScreenshotRows {
    const unsigned char* pixels;
    int width;
    int height;
    size_t stride;
};

// Output row y is source row height - 1 - y (a GL read-back is bottom-up); alpha is dropped.
void FillFromReadBack(unsigned char* row, int y, const void* context) {
    const ScreenshotRows* r = static_cast<const ScreenshotRows*>(context);
    // With height 3, output row 0 reads source row 2 and output row 2 reads source row 0.
    const unsigned char* src = r->pixels + r->stride * static_cast<size_t>(r->height - 1 - y);
    for (int x = 0; x < r->width; ++x) {
        row[x * 3 + 0] = src[x * 4 + 0];
        row[x * 3 + 1] = src[x * 4 + 1];
        row[x * 3 + 2] = src[x * 4 + 2];
    }
}

void PngWriteToFile(png_structp png, png_bytep data, png_size_t length) {
    CVFile* file = static_cast<CVFile*>(png_get_io_ptr(png));
    // A short write, such as on a full disk, jumps back to the setjmp in VPngWriteRgb.
    if (file->Write(data, static_cast<uint32_t>(length)) != length) png_error(png, "write failed");
}

// Passed instead of null, since libpng would then use its default flush, which treats the io
// pointer as a FILE.
void PngFlushNothing(png_structp) {}

}  // namespace

int SaveBufferBmp2Png(char* pixels, int width, int height, int bitsPerPixel, CVString& path) {
    // Every source pixel is read as 4 bytes, so anything but 32 bits would read past the rows.
    if (!pixels || width <= 0 || height <= 0 || bitsPerPixel != 32 || width > V_IMAGE_MAX_SIDE ||
        height > V_IMAGE_MAX_SIDE) {
        return 0;
    }
    const ScreenshotRows rows = {reinterpret_cast<const unsigned char*>(pixels), width, height,
                                 static_cast<size_t>(width) * (bitsPerPixel / 8)};
    return VPngSaveRgb(path, width, height, FillFromReadBack, &rows);
}

// ---- Shared libpng plumbing ---------------------------------------------------------------------

void VPngReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    VPngSource* src = static_cast<VPngSource*>(png_get_io_ptr(png));
    // Written as a subtraction because cursor plus length could wrap, while cursor never passes
    // size. With size 100 and cursor 96, a request for 8 exceeds the 4 left.
    if (length > src->size - src->cursor) {
        png_error(png, "read past the end of the stream");  // long-jumps back to the conversion
    }
    memcpy(out, src->data + src->cursor, length);
    src->cursor += length;
}

void VPngWarningSilent(png_structp, png_const_charp) {}

void VPngErrorJump(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Kept free of C++ objects with destructors across the long jump; the file is the caller's.
int VPngWriteRgb(CVFile* file, int width, int height, unsigned char* row, VPngRowFill fill, const void* context) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, VPngErrorJump, VPngWarningSilent);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return 0;
    }
    // The row buffer and the file belong to the caller, so only the library's structures are
    // released here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_compression_level(png, 9);
    png_set_write_fn(png, file, PngWriteToFile, PngFlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The one row buffer is reused, so fill must write all width * 3 bytes each time. Rows are
    // requested from the top down.
    for (int y = 0; y < height; ++y) {
        fill(row, y, context);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}

// Does not check width and height; SaveBufferBmp2Png does so before calling. The row is allocated
// before the file is opened, so running out of memory creates no file. Write errors end inside
// VPngWriteRgb, and the jump never crosses the CVFile object here.
int VPngSaveRgb(CVString& path, int width, int height, VPngRowFill fill, const void* context) {
    unsigned char* row = static_cast<unsigned char*>(CVMem::Allocate(static_cast<size_t>(width) * 3));
    if (!row) return 0;
    CVFile file;
    if (!file.Open(path, VFILE_CREATE | VFILE_READWRITE)) {
        CVMem::Deallocate(row);
        return 0;
    }
    const int ok = VPngWriteRgb(&file, width, height, row, fill, context);
    CVMem::Deallocate(row);
    file.Close();
    return ok;
}
