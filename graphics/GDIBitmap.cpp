// Raster bitmaps: creation, loading from BMP information headers, block transfers, stretches and
// the rotated alpha draw.
#include <math.h>
#include <stdlib.h>

#include "CVMem.h"
#include "GDIClip.h"
#include "GDIRaster.h"
#include "GDIRasterInternal.h"

using namespace gdiraster;

namespace {

// Pixel rows start at a 16-byte boundary behind the header.
const size_t kHeaderBytes = (sizeof(tagGDIBITMAP) + 15) & ~static_cast<size_t>(15);

// Row bytes padded to 32 bits; 0 when the row does not fit the 16-bit stride.
size_t PaddedStride(int w, unsigned bits) {
    // The row's bits are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so
    // (120 + 31) / 32 = 4 words or 16 bytes, the last byte being padding. The sum is done in 64
    // bits so that a large w cannot wrap before the limit is tested.
    const uint64_t s = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
    return s > 0xFFFF ? 0 : static_cast<size_t>(s);
}

// Width and height are stored in 16-bit fields of the header, so a longer side would be cut off
// silently there.
bool SidesOk(int w, int h) { return w > 0 && h > 0 && w <= 0xFFFF && h <= 0xFFFF; }

// One block: header, rows (stride x h) when withRows, then an alpha plane of w x h when withAlpha.
tagGDIBITMAP* NewBitmap(int w, int h, unsigned bits, size_t stride, bool withRows, bool withAlpha) {
    // Sizes are summed in 64 bits and tested before they are narrowed to size_t. A 5 x 2 image of
    // 24 bits with alpha needs two rows of 16 bytes and a plane of 10 bytes, so its plane starts
    // 32 bytes behind the first row. The plane's rows have no padding.
    const uint64_t rows = withRows ? static_cast<uint64_t>(stride) * h : 0;
    const uint64_t plane = withAlpha ? static_cast<uint64_t>(w) * h : 0;
    const uint64_t total = kHeaderBytes + rows + plane;
    if (total > SIZE_MAX / 2) return nullptr;
    unsigned char* block = static_cast<unsigned char*>(CVMem::Allocate(static_cast<size_t>(total)));
    if (!block) return nullptr;
    tagGDIBITMAP* bm = reinterpret_cast<tagGDIBITMAP*>(block);
    // Clears the header alone. Rows and alpha plane hold whatever the allocation held, so each
    // creator has to fill them before it hands the bitmap out.
    memset(bm, 0, sizeof(*bm));
    bm->width = static_cast<uint16_t>(w);
    bm->height = static_cast<uint16_t>(h);
    bm->stride = static_cast<uint16_t>(stride);
    bm->refCount = 1;
    bm->bitsPerPixel = static_cast<uint8_t>(bits);
    // info points into the block itself, so a header copied elsewhere byte by byte would still
    // refer to the old one.
    bm->info = &bm->infoRecord;
    bm->pixels = withRows ? block + kHeaderBytes : nullptr;
    bm->alpha = withAlpha ? block + kHeaderBytes + rows : nullptr;
    tagVBITMAPINFO& info = bm->infoRecord;
    info.biSize = 40;
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = static_cast<uint16_t>(bits);
    // Counts the rows without the alpha plane. The transfer from caller memory takes a larger
    // value as the sign that a plane follows the rows.
    info.biSizeImage = static_cast<uint32_t>(static_cast<uint64_t>(stride) * h);
    info.biClrImportant = 0;
    return bm;
}

// Built byte by byte in little-endian order, so the data may lie at an odd address and the
// processor's own byte order does not matter: 28 00 00 00 gives 40.
inline uint32_t Read32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline uint16_t Read16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// ((255 - a) x d + a x s) / 256 on each colour channel, alpha opaque.
inline uint32_t BlendAlpha(uint32_t d, uint32_t s, unsigned a) {
    // The weights add up to 255 while the division is by 256, so results fall slightly low: a =
    // 128 over black turns 200 into 100, and a = 255 turns 255 into 254. The sums stay far below
    // 32 bits.
    const unsigned na = 255 - a;
    const uint32_t r = (na * ((d >> 16) & 0xFF) + a * ((s >> 16) & 0xFF)) / 256;
    const uint32_t g = (na * ((d >> 8) & 0xFF) + a * ((s >> 8) & 0xFF)) / 256;
    const uint32_t b = (na * (d & 0xFF) + a * (s & 0xFF)) / 256;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

inline tagGDIBITMAP* SelectedBitmap(void* dc) {
    return dc ? static_cast<tagGDIDC*>(dc)->bitmap : nullptr;
}

// The clippers work in integers; every loop stays inside both images whatever they return.
bool Within(const _VRect& r, int w, int h) {
    // Empty rectangles pass, with left equal to right or top equal to bottom; the loops then copy
    // nothing.
    return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left <= r.right && r.top <= r.bottom;
}

// True when the transfer covers both images completely and they are the same size, which lets
// callers replace the row loop with one memcpy.
bool IsWholeImage(int x, int y, int w, int h, int sx, int sy, int srcW, int srcH, int dstW, int dstH) {
    return x == 0 && y == 0 && sx == 0 && sy == 0 && w == srcW && h == srcH && srcW == dstW && srcH == dstH;
}

// The scaled loop: fills the target from both ends at once; the top and left halves read the
// source forward from its top-left corner, the bottom and right halves backward from its
// bottom-right corner. blend selects the alpha blend (every pixel, alpha 0 included).
void StretchLoop(unsigned char* dst, const unsigned char* alpha, const unsigned char* src, _VRect s, _VRect d,
                 int dstStride, int srcStride, int alphaStride, int xFlag, int yFlag, bool blend) {
    const int srcW = s.right - s.left, srcH = s.bottom - s.top;
    const int dstW = d.right - d.left, dstH = d.bottom - d.top;
    // An empty source has no pixel that put could clamp to, so it must not get past this line.
    if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return;
    auto put = [&](int tx, int ty, int sxp, int syp) {
        // With xFlag 0 the source column advances once per target column even if clipping left the
        // source narrower. For a source 2 wide and a target 10 wide, fx reaches s.left + 4 and is
        // held at s.left + 1.
        if (sxp < s.left) sxp = s.left;
        if (sxp > s.right - 1) sxp = s.right - 1;
        if (syp < s.top) syp = s.top;
        if (syp > s.bottom - 1) syp = s.bottom - 1;
        const unsigned char* sp = src + static_cast<size_t>(syp) * srcStride + static_cast<size_t>(sxp) * 4;
        unsigned char* dp = dst + static_cast<size_t>(ty) * dstStride + static_cast<size_t>(tx) * 4;
        if (blend) {
            // The alpha plane is addressed with the source's coordinates, one byte a pixel, and
            // its own row length rather than the pixel stride.
            const unsigned a = alpha[static_cast<size_t>(syp) * alphaStride + static_cast<size_t>(sxp)];
            StorePixel(dp, BlendAlpha(LoadPixel(dp), LoadPixel(sp), a));
        } else {
            memcpy(dp, sp, 4);
        }
    };
    // One row of the target from source row syp, columns from both ends.
    auto row = [&](int ty, int syp) {
        // ex gathers source width per step and moves the source column whenever it reaches the
        // target width, which spreads the steps without division. From 3 columns to 6 the targets
        // read 0, 0, 1, 1, 2, 2; from 6 to 3 they read 0, 2, 5.
        int fx = s.left, bx = s.right - 1, ex = 0;
        int l = d.left, r = d.right - 1;
        for (; l < r; ++l, --r) {
            put(l, ty, fx, syp);
            put(r, ty, bx, syp);
            if (!xFlag) {
                ++fx;
                --bx;
            } else {
                ex += srcW;
                while (ex >= dstW) {
                    ex -= dstW;
                    ++fx;
                    --bx;
                }
            }
        }
        // The middle column of an odd width is drawn here, outside the loop, so that it is written
        // once; a blend applied twice would show.
        if (l == r) put(l, ty, fx, syp);
    };
    // The same stepping for rows: ey gathers source height and moves both source rows together,
    // the upper one down and the lower one up.
    int fy = s.top, by = s.bottom - 1, ey = 0;
    int t = d.top, b = d.bottom - 1;
    for (; t < b; ++t, --b) {
        row(t, fy);
        row(b, by);
        if (!yFlag) {
            ++fy;
            --by;
        } else {
            ey += srcH;
            while (ey >= dstH) {
                ey -= dstH;
                ++fy;
                --by;
            }
        }
    }
    if (t == b) row(t, fy);
}

}  // namespace

// ---- Creation -----------------------------------------------------------------------------------

tagGDIBITMAP* GDICreateBitmap(int w, int h, unsigned, void* pixels) {
    // The third argument, unnamed here, has no effect: the result is 32-bit in any case. The width
    // is limited because the stride field has 16 bits, which at four bytes a pixel can hold no
    // more than 16383 pixels (65532 bytes).
    if (!SidesOk(w, h) || w > V_GDI_MAX_WIDTH32) return nullptr;
    const size_t stride = static_cast<size_t>(w) * 4;
    tagGDIBITMAP* bm = NewBitmap(w, h, 32, stride, true, false);
    if (!bm) return nullptr;
    const size_t n = stride * static_cast<size_t>(h);
    // The caller's rows must be packed without gaps, w * 4 bytes each from the top row down.
    // Without pixels the image starts as all zero bytes.
    if (pixels) memcpy(bm->pixels, pixels, n);
    else memset(bm->pixels, 0, n);
    return bm;
}

tagGDIBITMAP* GDICreateAttachBitmap(int w, int h, unsigned, void* pixels) {
    // A header over no pixels would be drawn through a null pointer.
    if (!pixels || !SidesOk(w, h) || w > V_GDI_MAX_WIDTH32) return nullptr;
    // Allocates the header alone. The pixels stay in the caller's buffer, which has to hold w * h
    // * 4 bytes and outlive the bitmap.
    tagGDIBITMAP* bm = NewBitmap(w, h, 32, static_cast<size_t>(w) * 4, false, false);
    if (!bm) return nullptr;
    bm->pixels = static_cast<unsigned char*>(pixels);
    return bm;
}

tagGDIBITMAP* GDICreateBmpAlpha(int w, int h, unsigned bits, void* pixels, void* alpha) {
    // Other depths than 32 can be created here, but the blits and the rotated draw below refuse
    // them.
    if (!SidesOk(w, h) || bits == 0 || bits > 32) return nullptr;
    const size_t stride = PaddedStride(w, bits);
    if (stride == 0) return nullptr;
    tagGDIBITMAP* bm = NewBitmap(w, h, bits, stride, true, alpha != nullptr);
    if (!bm) return nullptr;
    const size_t n = stride * static_cast<size_t>(h);
    // The input must already have rows padded to 32 bits, since stride * h bytes are read; the
    // alpha input is w * h bytes without padding. Passing null for alpha creates no plane, and the
    // transfers then treat the image as opaque.
    if (pixels) memcpy(bm->pixels, pixels, n);
    else memset(bm->pixels, 0, n);
    if (alpha) memcpy(bm->alpha, alpha, static_cast<size_t>(w) * static_cast<size_t>(h));
    return bm;
}

tagGDIBITMAP* GDILoadBitmap(const unsigned char* dib, size_t length) {
    // The data starts at the information header, not at the file header in front of it. 40 bytes
    // is the least that covers the fields read below, the last of which ends at byte 40.
    if (!dib || length < 40) return nullptr;
    const uint32_t headerSize = Read32(dib);
    const int32_t w = static_cast<int32_t>(Read32(dib + 4));
    const int32_t h = static_cast<int32_t>(Read32(dib + 8));
    const uint16_t planes = Read16(dib + 12);
    const uint16_t bits = Read16(dib + 14);
    const uint32_t compression = Read32(dib + 16);
    const uint32_t important = Read32(dib + 36);
    // No palettes; only uncompressed rows (plain or with channel masks); a top-down (negative)
    // height or a header that claims more than the data holds is refused.
    if (headerSize < 40 || headerSize > length) return nullptr;
    if (bits < 9 || (bits != 16 && bits != 24 && bits != 32)) return nullptr;
    if (compression != 0 && compression != 3) return nullptr;
    // The height was read as signed, so a top-down image arrives negative and is turned away here
    // with zero and oversized ones.
    if (!SidesOk(w, h)) return nullptr;
    const size_t stride = PaddedStride(w, bits);
    if (stride == 0) return nullptr;
    const uint64_t rowBytes = static_cast<uint64_t>(stride) * static_cast<uint64_t>(h);
    // headerSize was checked against length above, so the subtraction cannot wrap. A 100 x 50
    // image of 24 bits has rows of 300 bytes and needs 15000 bytes behind its header, or 15040 in
    // all with a 40-byte one.
    if (rowBytes > length - headerSize) return nullptr;
    tagGDIBITMAP* bm = NewBitmap(w, h, bits, stride, true, false);
    if (!bm) return nullptr;
    // BMP rows are stored from the bottom up; they are copied as they are and put in top-down
    // order by GDITransformBitmap.
    memcpy(bm->pixels, dib + headerSize, static_cast<size_t>(rowBytes));
    bm->infoRecord.biPlanes = planes;
    bm->infoRecord.biClrImportant = important;
    if (!GDITransformBitmap(bits, bm->pixels, w, h, static_cast<int>(stride))) {
        // Header and rows are one block, so this single call frees both.
        CVMem::Deallocate(bm);
        return nullptr;
    }
    return bm;
}

int GDITransformBitmap(unsigned short bits, unsigned char* rows, int w, int h, int stride) {
    if (!rows || w <= 0 || h <= 0 || stride <= 0) return 0;
    if (bits < 17 && bits != 16) return 0;
    // One spare row is enough to turn the image over in place. When it cannot be had, the rows
    // have not been touched yet.
    unsigned char* scratch = static_cast<unsigned char*>(CVMem::Allocate(static_cast<size_t>(stride)));
    if (!scratch) return 0;
    const size_t st = static_cast<size_t>(stride);
    // Swaps rows from the outside in and stops when the indices meet, so the middle row of an odd
    // height stays where it is. Whole strides are swapped, padding included.
    for (int top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
        unsigned char* a = rows + st * static_cast<size_t>(top);
        unsigned char* b = rows + st * static_cast<size_t>(bottom);
        memcpy(scratch, a, st);
        memcpy(a, b, st);
        memcpy(b, scratch, st);
    }
    CVMem::Deallocate(scratch);
    if (bits == 16) {
        for (int y = 0; y < h; ++y) {
            unsigned char* r = rows + st * static_cast<size_t>(y);
            for (int x = 0; x < w; ++x) {
                // Turns 5-5-5 pixels into 5-6-5: blue keeps its five low bits, while green and red
                // move up one, leaving green's new lowest bit 0. White 0x7FFF becomes 0x1F +
                // 0xFFC0 = 0xFFDF. The unused top bit of the input is masked off.
                const unsigned v = Read16(r + 2 * x);
                const unsigned o = (v & 0x1F) + ((v & 0x7FE0) << 1);
                r[2 * x] = static_cast<unsigned char>(o & 0xFF);
                r[2 * x + 1] = static_cast<unsigned char>(o >> 8);
            }
        }
    }
    return 1;
}

int GDIGetBitmapInfo(void* bitmap, tagVBITMAPINFO* info) {
    if (!bitmap || !info) return 0;
    *info = *static_cast<tagGDIBITMAP*>(bitmap)->info;
    return 1;
}

// ---- Pixel loops --------------------------------------------------------------------------------

int GDIBitBltBmpData(unsigned char* dst, unsigned char* src, int sx, int sy, int dx, int dy, int w, int h, int,
                     int, int dstStride, int srcStride, unsigned long rop) {
    // The two unnamed heights are not used for clipping: this loop trusts its rectangle, so the
    // caller has to cut it to both images first.
    if (rop != V_SRCCOPY || h < 1 || w < 1 || !dst || !src) return 0;
    // A copy within one bitmap may overlap itself: rows move like memmove moves bytes.
    const bool upward = dst == src && dy > sy;
    for (int k = 0; k < h; ++k) {
        // When a bitmap is shifted down within itself, say by 10 rows, copying from the top would
        // overwrite row 10 before it is read; going from the last row up avoids that. memmove
        // takes care of overlap inside one row, when the shift is purely sideways.
        const int j = upward ? h - 1 - k : k;
        memmove(dst + static_cast<size_t>(dy + j) * dstStride + static_cast<size_t>(dx) * 4,
                src + static_cast<size_t>(sy + j) * srcStride + static_cast<size_t>(sx) * 4, static_cast<size_t>(w) * 4);
    }
    return 1;
}

int GDIBitBltPngData(unsigned char* dst, unsigned char* alpha, unsigned char* src, int sx, int sy, int dx, int dy,
                     int w, int h, int, int, int dstStride, int srcStride, unsigned long rop, int alphaStride) {
    if (rop != V_SRCCOPY || !dst || !alpha || !src) return 0;
    for (int j = 0; j < h; ++j) {
        // A row of the plane is alphaStride bytes, one for each pixel of the full source width,
        // and not the byte stride of the colour rows.
        const unsigned char* ar = alpha + static_cast<size_t>(sy + j) * alphaStride + sx;
        const unsigned char* sr = src + static_cast<size_t>(sy + j) * srcStride + static_cast<size_t>(sx) * 4;
        unsigned char* dr = dst + static_cast<size_t>(dy + j) * dstStride + static_cast<size_t>(dx) * 4;
        for (int i = 0; i < w; ++i) {
            const unsigned a = ar[i];
            // Fully transparent pixels must be skipped, not blended: with a = 0 the blend would
            // still turn 200 into 255 * 200 / 256 = 199, and repeated draws would darken the
            // picture beneath.
            if (a == 0) continue;
            StorePixel(dr + 4 * i, BlendAlpha(LoadPixel(dr + 4 * i), LoadPixel(sr + 4 * i), a));
        }
    }
    return 1;
}

int GDIStretchBltBmpData(unsigned char* dst, unsigned char* src, _VRect s, _VRect d, int dstStride, int srcStride,
                         int xFlag, int yFlag, unsigned long rop) {
    if (!dst || !src) return 0;
    if (rop == V_SRCCOPY && !xFlag && !yFlag) {
        const int w = s.right - s.left, h = s.bottom - s.top;
        const int dw = d.right - d.left, dh = d.bottom - d.top;
        // Copies no more than the smaller of the two clipped sizes, so neither rectangle is
        // overrun if clipping leaves them unequal.
        const int cw = w < dw ? w : dw, ch = h < dh ? h : dh;
        const bool upward = dst == src && d.top > s.top;
        for (int k = 0; k < ch; ++k) {
            const int j = upward ? ch - 1 - k : k;
            memmove(dst + static_cast<size_t>(d.top + j) * dstStride + static_cast<size_t>(d.left) * 4,
                    src + static_cast<size_t>(s.top + j) * srcStride + static_cast<size_t>(s.left) * 4,
                    static_cast<size_t>(cw > 0 ? cw : 0) * 4);
        }
        return 1;
    }
    // A null plane is fine here because blend is false, and put reads alpha in the blending case
    // alone.
    StretchLoop(dst, nullptr, src, s, d, dstStride, srcStride, 0, xFlag, yFlag, false);
    return 1;
}

int GDIStretchBltPngData(unsigned char* dst, unsigned char* alpha, unsigned char* src, _VRect s, _VRect d,
                         int dstStride, int srcStride, int alphaStride, int xFlag, int yFlag, unsigned long) {
    if (!dst || !alpha || !src) return 0;
    StretchLoop(dst, alpha, src, s, d, dstStride, srcStride, alphaStride, xFlag, yFlag, true);
    return 1;
}

// ---- Transfers ----------------------------------------------------------------------------------

int GDIBitBlt(void* dc, int x, int y, int w, int h, tagGDIBITMAP* src, int sx, int sy, unsigned long rop) {
    tagGDIBITMAP* dst = SelectedBitmap(dc);
    if (!dst || !src || w <= 0 || h <= 0) return 0;
    // Every loop moves 4-byte pixels, so both sides must be 32-bit, with an alpha plane or not.
    if (src->bitsPerPixel != dst->bitsPerPixel || dst->bitsPerPixel != 32 || !src->pixels || !dst->pixels) return 0;
    // Equal width at 32 bits means equal strides, so the whole image can go in one piece. Images
    // with an alpha plane cannot take this way, as they must be blended. A bitmap drawn onto
    // itself is left alone, because memcpy does not allow its ranges to overlap.
    if (!src->alpha && rop == V_SRCCOPY &&
        IsWholeImage(x, y, w, h, sx, sy, src->width, src->height, dst->width, dst->height)) {
        if (dst->pixels != src->pixels) memcpy(dst->pixels, src->pixels, static_cast<size_t>(src->height) * src->stride);
        return 1;
    }
    // The far edges are added in 64 bits and then clamped: x = 2147483000 with w = 1000 would
    // overflow an int.
    const int64_t sr = static_cast<int64_t>(sx) + w, sb = static_cast<int64_t>(sy) + h;
    const int64_t dr = static_cast<int64_t>(x) + w, db = static_cast<int64_t>(y) + h;
    _VRect os, od;
    // The clipper cuts source and target together. If nothing remains, nothing is drawn and the
    // result is 0.
    if (!GDIClipBitBlt(_VRect{sx, sy, ClampToInt(sr), ClampToInt(sb)}, _VRect{x, y, ClampToInt(dr), ClampToInt(db)},
                       _VRect{0, 0, src->width, src->height}, _VRect{0, 0, dst->width, dst->height}, &os, &od)) {
        return 0;
    }
    if (!Within(os, src->width, src->height) || !Within(od, dst->width, dst->height)) return 0;
    const int cw = os.right - os.left, ch = os.bottom - os.top;
    // The plane decides between blending and plain copying, not the caller. Its row length is the
    // bitmap's width, which is passed last.
    if (src->alpha) {
        GDIBitBltPngData(dst->pixels, src->alpha, src->pixels, os.left, os.top, od.left, od.top, cw, ch, dst->height,
                         src->height, dst->stride, src->stride, rop, src->width);
    } else {
        GDIBitBltBmpData(dst->pixels, src->pixels, os.left, os.top, od.left, od.top, cw, ch, dst->height, src->height,
                         dst->stride, src->stride, rop);
    }
    return 1;
}

int GDIBitBlt(void* dc, int x, int y, int w, int h, void* srcDc, int sx, int sy, unsigned long rop) {
    // The pointer's static type picks the overload: a tagGDIBITMAP* goes to the one above, a void*
    // is read here as a context whose selected bitmap is the source. A bitmap held in a void* must
    // be cast back before the call.
    if (!srcDc) return 0;
    return GDIBitBlt(dc, x, y, w, h, SelectedBitmap(srcDc), sx, sy, rop);
}

int GDIBitBlt(void* dc, int x, int y, int w, int h, int sx, int sy, const void* bits, const tagVBITMAPINFO* info) {
    tagGDIBITMAP* dst = SelectedBitmap(dc);
    // Here the source is plain memory described by info: rows padded to 32 bits, top row first,
    // then optionally an alpha plane of one byte a pixel. No row order is changed, so bottom-up
    // data would appear upside down.
    if (!dst || !bits || !info || w <= 0 || h <= 0 || !dst->pixels) return 0;
    if (info->biBitCount != dst->bitsPerPixel || dst->bitsPerPixel != 32) return 0;
    if (!SidesOk(info->biWidth, info->biHeight)) return 0;
    const size_t stride = PaddedStride(info->biWidth, info->biBitCount);
    if (stride == 0) return 0;
    const uint64_t pixelPart = static_cast<uint64_t>(stride) * static_cast<uint64_t>(info->biHeight);
    const unsigned char* src = static_cast<const unsigned char*>(bits);
    // The sizes must match exactly, since a larger image size announces an alpha plane that this
    // copy would ignore.
    if (pixelPart == info->biSizeImage &&
        IsWholeImage(x, y, w, h, sx, sy, info->biWidth, info->biHeight, dst->width, dst->height)) {
        memcpy(dst->pixels, src, static_cast<size_t>(pixelPart));
        return 1;
    }
    const int64_t sr = static_cast<int64_t>(sx) + w, sb = static_cast<int64_t>(sy) + h;
    const int64_t dr = static_cast<int64_t>(x) + w, db = static_cast<int64_t>(y) + h;
    _VRect os, od;
    if (!GDIClipBitBlt(_VRect{sx, sy, ClampToInt(sr), ClampToInt(sb)}, _VRect{x, y, ClampToInt(dr), ClampToInt(db)},
                       _VRect{0, 0, info->biWidth, info->biHeight}, _VRect{0, 0, dst->width, dst->height}, &os, &od)) {
        return 0;
    }
    if (!Within(os, info->biWidth, info->biHeight) || !Within(od, dst->width, dst->height)) return 0;
    const int cw = os.right - os.left, ch = os.bottom - os.top;
    // The loops take a non-const source pointer but do no more than read through it.
    unsigned char* s = const_cast<unsigned char*>(src);
    if (info->biSizeImage > pixelPart) {
        // The image size says how much the caller's block holds: the plane must fit in it.
        const uint64_t plane = static_cast<uint64_t>(info->biWidth) * static_cast<uint64_t>(info->biHeight);
        // For a 100 x 50 image the rows take 20000 bytes and the plane 5000, so a size of 25000 or
        // more is blended and 22000 is refused. A size of 20000 or less, 0 included, takes the
        // opaque copy below.
        if (info->biSizeImage - pixelPart < plane) return 0;
        GDIBitBltPngData(dst->pixels, s + pixelPart, s, os.left, os.top, od.left, od.top, cw, ch, dst->height,
                         info->biHeight, dst->stride, static_cast<int>(stride), V_SRCCOPY, info->biWidth);
    } else {
        GDIBitBltBmpData(dst->pixels, s, os.left, os.top, od.left, od.top, cw, ch, dst->height, info->biHeight,
                         dst->stride, static_cast<int>(stride), V_SRCCOPY);
    }
    return 1;
}

int GDIStretchBlt(void* dc, int x, int y, int w, int h, tagGDIBITMAP* src, int sx, int sy, int sw, int sh,
                  unsigned long rop) {
    tagGDIBITMAP* dst = SelectedBitmap(dc);
    if (!dst || !src || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return 0;
    if (src->bitsPerPixel != dst->bitsPerPixel || dst->bitsPerPixel != 32 || !src->pixels || !dst->pixels) return 0;
    // With equal sizes on both sides and full coverage this is no stretch at all, and one copy
    // does it.
    if (!src->alpha && rop == V_SRCCOPY && sw == w && sh == h &&
        IsWholeImage(x, y, w, h, sx, sy, src->width, src->height, dst->width, dst->height)) {
        if (dst->pixels != src->pixels) memcpy(dst->pixels, src->pixels, static_cast<size_t>(src->height) * src->stride);
        return 1;
    }
    _VRect os, od;
    const _VRect sRect = {sx, sy, ClampToInt(static_cast<int64_t>(sx) + sw), ClampToInt(static_cast<int64_t>(sy) + sh)};
    const _VRect dRect = {x, y, ClampToInt(static_cast<int64_t>(x) + w), ClampToInt(static_cast<int64_t>(y) + h)};
    if (!GDIClipStretch(sRect, dRect, _VRect{0, 0, src->width, src->height}, _VRect{0, 0, dst->width, dst->height},
                        &os, &od)) {
        return 0;
    }
    if (!Within(os, src->width, src->height) || !Within(od, dst->width, dst->height)) return 0;
    // The flags come from the sizes asked for, not the clipped ones: a 100-wide draw at its
    // natural size that is clipped to 40 columns is still copied pixel for pixel.
    const int xFlag = sw != w, yFlag = sh != h;
    if (src->alpha) {
        GDIStretchBltPngData(dst->pixels, src->alpha, src->pixels, os, od, dst->stride, src->stride, src->width, xFlag,
                             yFlag, rop);
    } else {
        GDIStretchBltBmpData(dst->pixels, src->pixels, os, od, dst->stride, src->stride, xFlag, yFlag, rop);
    }
    return 1;
}

int GDIStretchBlt(void* dc, int x, int y, int w, int h, void* srcDc, int sx, int sy, int sw, int sh,
                  unsigned long rop) {
    // As with GDIBitBlt, a void* source is taken as a context, and its selected bitmap is what
    // gets stretched.
    if (!srcDc) return 0;
    return GDIStretchBlt(dc, x, y, w, h, SelectedBitmap(srcDc), sx, sy, sw, sh, rop);
}

// ---- Rotated draw -------------------------------------------------------------------------------

int GDIAlphaRotateBltPng(void* dc, int x, int y, tagGDIBITMAP* image, short angle, unsigned char alpha) {
    if (!dc || !image) return 0;
    if (angle == 0) {
        // x and y name the image's centre, so half its size is taken off: a 64 x 32 image at (100,
        // 100) starts at (68, 84).
        return GDIBitBlt(dc, x - image->width / 2, y - image->height / 2, image->width, image->height, image, 0, 0,
                         V_SRCCOPY);
    }
    GDIAlphaRotatePng(dc, image, x, y, image->width, image->height, angle, alpha);
    return 1;
}

int GDIAlphaRotatePng(void* dc, tagGDIBITMAP* image, int x, int y, int w, int h, short angle, unsigned char alpha) {
    tagGDIBITMAP* dst = SelectedBitmap(dc);
    if (!dst || !image || dst->bitsPerPixel != 32 || image->bitsPerPixel != 32 || !dst->pixels || !image->pixels)
        return 0;
    // The source is read within the image whatever size the caller names.
    if (w > image->width) w = image->width;
    if (h > image->height) h = image->height;
    if (w <= 0 || h <= 0) return 0;
    const float theta = static_cast<float>(angle) * 3.1415927f / 180.0f;
    // Sine and cosine become integers with 255 standing for 1; results are later shifted down by 8
    // bits, so lengths come out a little short.
    const int s = static_cast<int>(sinf(theta) * 255.0f);
    const int c = static_cast<int>(cosf(theta) * 255.0f);
    // The four corners after turning about the top-left one, in 1/256 pixel. For a 64 x 32 image
    // at 90 degrees, s is 255 and c is 0: x runs from -8160 to 0 and y from 0 to 16320, which
    // makes a box W = 32 and H = 63. The first corner stays at 0, so the minimum and maximum start
    // there.
    const int xs[4] = {0, -h * s, w * c, w * c - h * s};
    const int ys[4] = {0, h * c, w * s, h * c + w * s};
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 1; i < 4; ++i) {
        if (xs[i] < minX) minX = xs[i];
        if (xs[i] > maxX) maxX = xs[i];
        if (ys[i] < minY) minY = ys[i];
        if (ys[i] > maxY) maxY = ys[i];
    }
    const int W = (maxX >> 8) - (minX >> 8);
    const int H = (maxY >> 8) - (minY >> 8);
    // Centres the turned box on (x, y), in 64 bits so that a position near the int limits does not
    // overflow.
    const int64_t bx = static_cast<int64_t>(x) - W / 2, by = static_cast<int64_t>(y) - H / 2;
    const int tw = dst->width, th = dst->height;
    if (bx + tw < 0 || by + th < 0 || bx > tw || by > th || H < 1) return 1;
    const int mx = minX >> 8, my = minY >> 8;
    // Goes backward from target to source, so each box pixel gets one source position and no holes
    // appear. This is the start for the box's top-left pixel; a step right adds (c, -s) and a step
    // down (s, c), which saves multiplying. In the 90-degree case above, u = 0 and v = 32 * 255 =
    // 8160, so it reads column 0, row 31: the image's bottom-left pixel.
    int64_t rowU = static_cast<int64_t>(mx) * c + static_cast<int64_t>(my) * s;
    int64_t rowV = static_cast<int64_t>(my) * c - static_cast<int64_t>(mx) * s;
    const unsigned char* apl = image->alpha;
    for (int j = 0; j < H; ++j, rowU += s, rowV += c) {
        const int64_t ty = by + j;
        int64_t u = rowU, v = rowV;
        for (int i = 0; i < W; ++i, u += c, v -= s) {
            const int64_t tx = bx + i;
            // Skipping with continue still runs the loop's increments, so u and v keep pace with
            // the column.
            if (tx < 0 || ty < 0 || tx >= tw || ty >= th) continue;
            // The shift rounds down, so a position just left of or above the image gives -1 and is
            // dropped; a division would give 0 and repeat the edge.
            const int64_t col = u >> 8, row = v >> 8;
            if (col < 0 || row < 0 || col >= w || row >= h) continue;
            unsigned char* dp = dst->pixels + static_cast<size_t>(ty) * dst->stride + static_cast<size_t>(tx) * 4;
            const uint32_t target = LoadPixel(dp);
            uint32_t px[4];
            unsigned al[4];
            for (int k = 0; k < 4; ++k) {
                // Bit 0 of k selects the right neighbour and bit 1 the lower one, so 0 and 1 are
                // the upper pair and 2 and 3 the lower.
                const int64_t cx = col + (k & 1), cy = row + (k >> 1);
                if (cx >= w || cy >= h) {
                    // Past the right or bottom edge the neighbour takes the target's own colour
                    // with alpha 0, which fades the edge into the background.
                    px[k] = target;
                    al[k] = 0;
                    continue;
                }
                px[k] = LoadPixel(image->pixels + static_cast<size_t>(cy) * image->stride + static_cast<size_t>(cx) * 4);
                // An image without a plane counts as opaque.
                al[k] = apl ? apl[static_cast<size_t>(cy) * image->width + static_cast<size_t>(cx)] : 255;
            }
            if ((al[0] | al[1] | al[2] | al[3]) == 0) continue;
            const unsigned fx = static_cast<unsigned>(u & 255), fy = static_cast<unsigned>(v & 255);
            // Mixes two values by the 8 fraction bits f: 0 and 200 at f = 128 give 100. The
            // weights add up to 255 but the division is by 256, so two rounds of mixing take 255
            // down to 254 and then 253.
            auto lerp = [&](unsigned a, unsigned b, unsigned f) { return ((255 - f) * a + f * b) / 256; };
            unsigned ch[3];
            for (int k = 0; k < 3; ++k) {
                // Channels are taken from bits 16, 8 and 0 in turn, the same order in which ch is
                // packed again below.
                const int shift = 16 - 8 * k;
                const unsigned top = lerp((px[0] >> shift) & 0xFF, (px[1] >> shift) & 0xFF, fx);
                const unsigned bot = lerp((px[2] >> shift) & 0xFF, (px[3] >> shift) & 0xFF, fx);
                ch[k] = lerp(top, bot, fy);
            }
            unsigned a = lerp(lerp(al[0], al[1], fx), lerp(al[2], al[3], fx), fy);
            // The overall alpha scales the pixel's own: 128 with a = 253 gives 126. At 255 the
            // step is left out, since the division by 256 would lower a once more.
            if (alpha != 255) a = alpha * a / 256;
            if (a == 0) continue;
            uint32_t out;
            if (a >= 255) {
                out = 0xFF000000u | (ch[0] << 16) | (ch[1] << 8) | ch[2];
            } else {
                const unsigned na = 255 - a;
                const unsigned r = (a * ch[0] + na * ((target >> 16) & 0xFF)) / 256;
                const unsigned g = (a * ch[1] + na * ((target >> 8) & 0xFF)) / 256;
                const unsigned b = (a * ch[2] + na * (target & 0xFF)) / 256;
                out = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
            StorePixel(dp, out);
        }
    }
    return 1;
}
