#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "CVDC.h"
#include "CVMem.h"
#include "CVString.h"
#include "GDIRaster.h"
#include "RasterPeer.h"

using rasterpeer::Canvas;

namespace {

void Put32(std::string* s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Put16(std::string* s, size_t at, uint16_t v) {
    (*s)[at] = static_cast<char>(v & 0xFF);
    (*s)[at + 1] = static_cast<char>(v >> 8);
}

// An information header (40 bytes) followed by rows.
std::string Dib(int32_t w, int32_t h, uint16_t bits, const std::string& rows, uint32_t compression = 0) {
    std::string s(40, '\0');
    Put32(&s, 0, 40);
    Put32(&s, 4, static_cast<uint32_t>(w));
    Put32(&s, 8, static_cast<uint32_t>(h));
    Put16(&s, 12, 1);
    Put16(&s, 14, bits);
    Put32(&s, 16, compression);
    return s + rows;
}

TEST(RasterBitmap, CreationSizesAndStrides) {
    EXPECT_EQ(GDICreateBitmap(0, 5, 32, nullptr), nullptr);
    EXPECT_EQ(GDICreateBitmap(5, -1, 32, nullptr), nullptr);
    EXPECT_EQ(GDICreateBitmap(V_GDI_MAX_WIDTH32 + 1, 1, 32, nullptr), nullptr);  // stride past 16 bits
    EXPECT_EQ(GDICreateBitmap(1, 70000, 32, nullptr), nullptr);
    tagGDIBITMAP* bm = GDICreateBitmap(3, 2, 24, nullptr);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->stride, 12);
    EXPECT_EQ(bm->bitsPerPixel, 32);  // the bits argument is not used
    EXPECT_EQ(bm->info->biSizeImage, 24u);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(bm->pixels[i], 0);
    EXPECT_EQ(bm->alpha, nullptr);
    tagVBITMAPINFO info;
    EXPECT_EQ(GDIGetBitmapInfo(bm, &info), 1);
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biWidth, 3);
    EXPECT_EQ(GDIGetBitmapInfo(bm, nullptr), 0);
    GDIDeleteBitmap(bm);

    struct { int w; unsigned bits; int stride; } padded[] = {{3, 24, 12}, {5, 16, 12}, {4, 24, 12}, {1, 8, 4}, {7, 32, 28}};
    for (const auto& c : padded) {
        tagGDIBITMAP* b = GDICreateBmpAlpha(c.w, 2, c.bits, nullptr, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->stride, c.stride) << c.w << "x" << c.bits;
        EXPECT_EQ(b->bitsPerPixel, c.bits);
        GDIDeleteBitmap(b);
    }
    EXPECT_EQ(GDICreateBmpAlpha(20000, 1, 32, nullptr, nullptr), nullptr);
    unsigned char alpha[6] = {1, 2, 3, 4, 5, 6};
    tagGDIBITMAP* a = GDICreateBmpAlpha(3, 2, 32, nullptr, alpha);
    ASSERT_NE(a->alpha, nullptr);
    EXPECT_EQ(a->alpha[5], 6);
    GDIDeleteBitmap(a);
    uint32_t px[2] = {1, 2};
    EXPECT_EQ(GDICreateAttachBitmap(2, 1, 32, nullptr), nullptr);
    tagGDIBITMAP* att = GDICreateAttachBitmap(2, 1, 32, px);
    EXPECT_EQ(att->pixels, reinterpret_cast<unsigned char*>(px));
    GDIDeleteBitmap(att);
}

TEST(RasterBitmap, LoadTurnsRowsTopDownAndConverts16Bit) {
    // 24 bits, 2 x 2, bottom-up: the file's first row is the image's bottom row.
    std::string rows24;
    rows24 += std::string("\x01\x02\x03\x04\x05\x06\0\0", 8);  // bottom row
    rows24 += std::string("\x11\x12\x13\x14\x15\x16\0\0", 8);  // top row
    std::string dib = Dib(2, 2, 24, rows24);
    tagGDIBITMAP* bm = GDILoadBitmap(reinterpret_cast<const unsigned char*>(dib.data()), dib.size());
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->bitsPerPixel, 24);
    EXPECT_EQ(bm->stride, 8);
    EXPECT_EQ(bm->pixels[0], 0x11);
    EXPECT_EQ(bm->pixels[8], 0x01);
    GDIDeleteBitmap(bm);
    // 16 bits: 5-5-5 white becomes 5-6-5 0xFFDF.
    std::string rows16("\xFF\x7F\x1F\x00", 4);
    dib = Dib(2, 1, 16, rows16);
    bm = GDILoadBitmap(reinterpret_cast<const unsigned char*>(dib.data()), dib.size());
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->pixels[0] | (bm->pixels[1] << 8), 0xFFDF);
    EXPECT_EQ(bm->pixels[2] | (bm->pixels[3] << 8), 0x001F);
    GDIDeleteBitmap(bm);
    // Palettes are not loaded.
    dib = Dib(4, 1, 8, std::string(4, '\0'));
    EXPECT_EQ(GDILoadBitmap(reinterpret_cast<const unsigned char*>(dib.data()), dib.size()), nullptr);
    EXPECT_EQ(GDITransformBitmap(8, reinterpret_cast<unsigned char*>(&dib[0]), 4, 1, 4), 0);
}

// Sizes read from a file are checked before anything is allocated or read.
TEST(RasterBitmap, HostileHeadersRefused) {
    struct Case {
        const char* name;
        std::string dib;
    } cases[] = {
        {"shorter than a header", Dib(1, 1, 32, "").substr(0, 39)},
        {"no rows", Dib(1, 1, 32, "")},
        {"rows cut short", Dib(4, 4, 32, std::string(63, '\0'))},
        {"zero width", Dib(0, 1, 32, std::string(4, '\0'))},
        {"negative width", Dib(-4, 1, 32, std::string(16, '\0'))},
        {"top-down height", Dib(1, -1, 32, std::string(4, '\0'))},
        {"height past 16 bits", Dib(1, 70000, 32, std::string(280000, '\0'))},
        {"stride past 16 bits", Dib(20000, 1, 32, std::string(80000, '\0'))},
        {"width x height wraps 32 bits", Dib(0x10001, 0x10001, 32, std::string(64, '\0'))},
        {"run-length rows", Dib(1, 1, 24, std::string(4, '\0'), 1)},
        {"48 bits", Dib(1, 1, 48, std::string(8, '\0'))},
        {"header size past the data", [] { std::string d = Dib(1, 1, 32, std::string(4, '\0')); Put32(&d, 0, 0xFFFFFFF0u); return d; }()},
        {"header size below 40", [] { std::string d = Dib(1, 1, 32, std::string(4, '\0')); Put32(&d, 0, 12); return d; }()},
        {"rows behind a large header", [] { std::string d = Dib(2, 2, 32, std::string(16, '\0')); Put32(&d, 0, 48); return d; }()},
    };
    for (const auto& c : cases) {
        tagGDIBITMAP* bm = GDILoadBitmap(reinterpret_cast<const unsigned char*>(c.dib.data()), c.dib.size());
        EXPECT_EQ(bm, nullptr) << c.name;
        if (bm) GDIDeleteBitmap(bm);
        // The wrapper's file-in-memory form passes the same checks.
        std::string file = std::string("BM", 2) + std::string(12, '\0') + c.dib;
        CVBitmap wrapper;
        EXPECT_EQ(wrapper.LoadBitmap(reinterpret_cast<unsigned char*>(&file[0]), static_cast<int>(file.size())), 0)
            << c.name;
    }
    EXPECT_EQ(GDILoadBitmap(nullptr, 100), nullptr);
    CVBitmap wrapper;
    unsigned char tiny[10] = {'B', 'M'};
    EXPECT_EQ(wrapper.LoadBitmap(tiny, 10), 0);
}

// Mutated headers either load a bitmap whose rows lie inside the data or are refused; the
// sanitizer build catches any read past the block.
TEST(RasterBitmap, MutatedHeadersNeverReadPastTheData) {
    const std::string good = Dib(5, 3, 32, std::string(60, '\x5A'));
    uint32_t seed = 12345;
    auto next = [&seed] { seed = seed * 1103515245u + 12345u; return seed >> 8; };
    int loaded = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string d = good;
        const int edits = 1 + static_cast<int>(next() % 3);
        for (int e = 0; e < edits; ++e) d[next() % 40] = static_cast<char>(next() & 0xFF);
        // Keep the data exactly as long as it is: a copy on the heap of just that size.
        std::vector<unsigned char> block(d.begin(), d.end());
        const size_t len = next() % 2 ? block.size() : next() % block.size();
        tagGDIBITMAP* bm = GDILoadBitmap(block.data(), len);
        if (bm) {
            ++loaded;
            EXPECT_LE(static_cast<size_t>(bm->stride) * bm->height + bm->info->biSize, len + bm->info->biSize);
            GDIDeleteBitmap(bm);
        }
    }
    EXPECT_GT(loaded, 0);
}

// BMP files written by ImageMagick load to the pixels ImageMagick itself reads from them.
TEST(RasterBitmap, ThirdPartyFilesLoadToTheSamePixels) {
    rasterpeer::EnsureGlobal();
    const std::string dir = rasterpeer::ScratchDir();
    const std::string im = "/usr/bin/convert";
    const std::string make = "cd " + dir + " && " + im +
                             " -size 13x7 gradient:'#ff8000'-'#0040c0' \\( -size 13x7 pattern:checkerboard \\)"
                             " -compose multiply -composite base.ppm && " +
                             im + " base.ppm -alpha set -channel A -fx 'i/w' +channel im32.bmp && " + im +
                             " base.ppm BMP3:im24.bmp && " + im + " base.ppm -define bmp:subtype=RGB555 im16.bmp && " +
                             "for f in im32 im24 im16; do " + im + " $f.bmp -depth 8 rgba:$f.rgba; done";
    ASSERT_EQ(system((make + " >/dev/null 2>&1").c_str()), 0);
    struct Case { const char* name; int bits; } cases[] = {{"im32", 32}, {"im24", 24}, {"im16", 16}};
    for (const auto& c : cases) {
        std::string file = rasterpeer::ReadFile(dir + "/" + c.name + ".bmp");
        const std::string ref = rasterpeer::ReadFile(dir + "/" + c.name + ".rgba");
        ASSERT_EQ(ref.size(), 13u * 7 * 4) << c.name;
        CVBitmap bmp;
        ASSERT_EQ(bmp.LoadBitmap(reinterpret_cast<unsigned char*>(&file[0]), static_cast<int>(file.size())), 1) << c.name;
        const tagGDIBITMAP* bm = bmp.GetHandle();
        ASSERT_EQ(bm->bitsPerPixel, c.bits);
        EXPECT_EQ(bmp.GetBitmapSize().cx, 13);
        EXPECT_EQ(bmp.GetBitmapSize().cy, 7);
        int mismatches = 0;
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 13; ++x) {
                const unsigned char* r = reinterpret_cast<const unsigned char*>(ref.data()) + (y * 13 + x) * 4;
                const unsigned char* p = bm->pixels + static_cast<size_t>(y) * bm->stride;
                bool same;
                if (c.bits == 32) {
                    // Words 0xAARRGGBB: bytes blue, green, red, alpha.
                    same = p[4 * x] == r[2] && p[4 * x + 1] == r[1] && p[4 * x + 2] == r[0] && p[4 * x + 3] == r[3];
                } else if (c.bits == 24) {
                    same = p[3 * x] == r[2] && p[3 * x + 1] == r[1] && p[3 * x + 2] == r[0];
                } else {
                    // 5-5-5 in the file, 5-6-5 here; ImageMagick widens a 5-bit channel by repeating
                    // its top bits.
                    const unsigned v = p[2 * x] | (p[2 * x + 1] << 8);
                    const unsigned r5 = v >> 11, g5 = (v >> 6) & 0x1F, b5 = v & 0x1F, glow = (v >> 5) & 1;
                    auto scale = [](unsigned q) { return (q << 3) | (q >> 2); };
                    same = glow == 0 && scale(r5) == r[0] && scale(g5) == r[1] && scale(b5) == r[2];
                }
                mismatches += !same;
            }
        }
        EXPECT_EQ(mismatches, 0) << c.name;
    }
    // From a path: a 32-bit file loads; a 24-bit file with the BM signature is refused.
    CVString p32((dir + "/im32.bmp").c_str()), p24((dir + "/im24.bmp").c_str());
    CVBitmap a, b;
    EXPECT_EQ(a.LoadBitmap(static_cast<const unsigned short*>(p32)), 1);
    EXPECT_EQ(b.LoadBitmap(static_cast<const unsigned short*>(p24)), 0);
    EXPECT_EQ(a.LoadBitmap(static_cast<const unsigned short*>(p32)), 0);  // already holds one
}

// ---- Transfers ----------------------------------------------------------------------------------

tagGDIBITMAP* Pattern(int w, int h, bool withAlpha, unsigned char alphaValue = 255) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int i = 0; i < w * h; ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i + 1);
    std::vector<unsigned char> alpha(static_cast<size_t>(w) * h, alphaValue);
    return GDICreateBmpAlpha(w, h, 32, px.data(), withAlpha ? alpha.data() : nullptr);
}

TEST(RasterTransfer, BitBltCopiesClipsAndRefuses) {
    Canvas cv(6, 4, 0xFF000000u);
    tagGDIBITMAP* src = Pattern(3, 3, false);
    // Copy at (4, -1): only the 2 x 2 inside lands, from source (0, 1).
    ASSERT_EQ(GDIBitBlt(cv.dc, 4, -1, 3, 3, src, 0, 0, V_SRCCOPY), 1);
    EXPECT_EQ(cv.At(4, 0), 0xFF000004u);
    EXPECT_EQ(cv.At(5, 1), 0xFF000008u);
    EXPECT_EQ(cv.At(3, 0), 0xFF000000u);
    // Other raster operations copy nothing but the call runs.
    EXPECT_EQ(GDIBitBlt(cv.dc, 0, 0, 3, 3, src, 0, 0, 0x00EE0086u), 1);
    EXPECT_EQ(cv.At(0, 0), 0xFF000000u);
    // Refusals.
    EXPECT_EQ(GDIBitBlt(cv.dc, 0, 0, 0, 3, src, 0, 0, V_SRCCOPY), 0);
    EXPECT_EQ(GDIBitBlt(cv.dc, 10, 10, 3, 3, src, 0, 0, V_SRCCOPY), 0);
    EXPECT_EQ(GDIBitBlt(nullptr, 0, 0, 3, 3, src, 0, 0, V_SRCCOPY), 0);
    EXPECT_EQ(GDIBitBlt(cv.dc, 0, 0, 3, 3, static_cast<void*>(nullptr), 0, 0, V_SRCCOPY), 0);
    tagGDIBITMAP* deep24 = GDICreateBmpAlpha(3, 3, 24, nullptr, nullptr);
    EXPECT_EQ(GDIBitBlt(cv.dc, 0, 0, 3, 3, deep24, 0, 0, V_SRCCOPY), 0);
    // Whole image onto an equal one; and from another context's bitmap.
    Canvas same(3, 3);
    ASSERT_EQ(GDIBitBlt(same.dc, 0, 0, 3, 3, src, 0, 0, V_SRCCOPY), 1);
    EXPECT_EQ(same.At(2, 2), 0xFF000009u);
    Canvas other(3, 3);
    ASSERT_EQ(GDIBitBlt(other.dc, 1, 1, 2, 2, same.dc, 0, 0, V_SRCCOPY), 1);
    EXPECT_EQ(other.At(2, 2), 0xFF000005u);
    // Within one bitmap, overlapping: down and right by one, as if through a copy.
    Canvas self(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) GDISetRectColor(self.dc, x, y, x + 1, y + 1, 0xFF000000u | (y * 4 + x));
    ASSERT_EQ(GDIBitBlt(self.dc, 1, 1, 3, 3, self.dc, 0, 0, V_SRCCOPY), 1);
    EXPECT_EQ(self.At(3, 3), 0xFF00000Au);
    EXPECT_EQ(self.At(1, 1), 0xFF000000u);
    EXPECT_EQ(self.At(2, 3), 0xFF000009u);
    ASSERT_EQ(GDIStretchBlt(self.dc, 0, 0, 4, 4, self.dc, 0, 0, 4, 4, V_SRCCOPY), 1);
    GDIDeleteBitmap(deep24);
    GDIDeleteBitmap(src);
}

TEST(RasterTransfer, AlphaPlaneBlends) {
    Canvas cv(3, 1, 0xFF000000u);
    uint32_t px[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    unsigned char alpha[3] = {255, 128, 0};
    tagGDIBITMAP* src = GDICreateBmpAlpha(3, 1, 32, px, alpha);
    cv.At(0, 0);
    GDISetRectColor(cv.dc, 2, 0, 3, 1, 0x00102030u);
    ASSERT_EQ(GDIBitBlt(cv.dc, 0, 0, 3, 1, src, 0, 0, V_SRCCOPY), 1);
    EXPECT_EQ(cv.At(0, 0), 0xFFFEFEFEu);  // 255 x 255 / 256
    EXPECT_EQ(cv.At(1, 0), 0xFF7F7F7Fu);  // 128 x 255 / 256
    EXPECT_EQ(cv.At(2, 0), 0x00102030u);  // alpha 0 leaves the pixel
    GDIDeleteBitmap(src);
    // Raw rows with an alpha plane behind them (image size larger than the rows).
    Canvas raw(2, 1, 0xFF000000u);
    unsigned char bits[8 + 2];
    const uint32_t white = 0xFFFFFFFFu;
    memcpy(bits, &white, 4);
    memcpy(bits + 4, &white, 4);
    bits[8] = 255;
    bits[9] = 0;
    tagVBITMAPINFO info = {40, 2, 1, 1, 32, 0, 10, 0, 0, 0, 0, 0};
    ASSERT_EQ(GDIBitBlt(raw.dc, 0, 0, 2, 1, 0, 0, bits, &info), 1);
    EXPECT_EQ(raw.At(0, 0), 0xFFFEFEFEu);
    EXPECT_EQ(raw.At(1, 0), 0xFF000000u);
    info.biSizeImage = 9;  // more than the rows, less than rows and plane: refused
    EXPECT_EQ(GDIBitBlt(raw.dc, 0, 0, 2, 1, 0, 0, bits, &info), 0);
    info.biSizeImage = 8;  // no plane: a plain copy of the whole image
    ASSERT_EQ(GDIBitBlt(raw.dc, 0, 0, 2, 1, 0, 0, bits, &info), 1);
    EXPECT_EQ(raw.At(1, 0), 0xFFFFFFFFu);
    info.biBitCount = 24;
    EXPECT_EQ(GDIBitBlt(raw.dc, 0, 0, 2, 1, 0, 0, bits, &info), 0);
}

TEST(RasterTransfer, StretchFillsFromBothEnds) {
    // One pixel onto 4 x 4: all sixteen.
    Canvas cv(4, 4, 0xFF000000u);
    tagGDIBITMAP* one = Pattern(1, 1, false);
    ASSERT_EQ(GDIStretchBlt(cv.dc, 0, 0, 4, 4, one, 0, 0, 1, 1, V_SRCCOPY), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(cv.At(x, y), 0xFF000001u);
    // 4 x 1 onto 2 x 1 takes the two outer pixels; 2 x 1 onto 5 x 1 fills two from each end and
    // the middle from the forward-running source, still at its first pixel.
    tagGDIBITMAP* four = Pattern(4, 1, false);
    Canvas half(2, 1);
    ASSERT_EQ(GDIStretchBlt(half.dc, 0, 0, 2, 1, four, 0, 0, 4, 1, V_SRCCOPY), 1);
    EXPECT_EQ(half.At(0, 0), 0xFF000001u);
    EXPECT_EQ(half.At(1, 0), 0xFF000004u);
    tagGDIBITMAP* two = Pattern(2, 1, false);
    Canvas wide(5, 1);
    ASSERT_EQ(GDIStretchBlt(wide.dc, 0, 0, 5, 1, two, 0, 0, 2, 1, 0x00EE0086u), 1);  // rop ignored
    std::vector<uint32_t> got;
    for (int x = 0; x < 5; ++x) got.push_back(wide.At(x, 0) & 0xFF);
    EXPECT_EQ(got, (std::vector<uint32_t>{1, 1, 1, 2, 2}));
    // Same size, another rop: still copies.
    Canvas same(4, 1);
    ASSERT_EQ(GDIStretchBlt(same.dc, 0, 0, 4, 1, four, 0, 0, 4, 1, 0x00EE0086u), 1);
    EXPECT_EQ(same.At(3, 0), 0xFF000004u);
    EXPECT_EQ(GDIStretchBlt(same.dc, 0, 0, 4, 1, four, 0, 0, 0, 1, V_SRCCOPY), 0);
    // With an alpha plane every pixel blends, alpha 0 included (255 x p / 256).
    tagGDIBITMAP* clear = Pattern(1, 1, true, 0);
    Canvas dim(2, 1, 0xFFFFFFFFu);
    ASSERT_EQ(GDIStretchBlt(dim.dc, 0, 0, 2, 1, clear, 0, 0, 1, 1, V_SRCCOPY), 1);
    EXPECT_EQ(dim.At(0, 0), 0xFFFEFEFEu);
    for (tagGDIBITMAP* b : {one, four, two, clear}) GDIDeleteBitmap(b);
}

TEST(RasterTransfer, RotatedDraw) {
    // Angle 0 is a block transfer centred on the point that ignores the global alpha.
    Canvas cv(8, 8, 0xFF000000u);
    tagGDIBITMAP* img = Pattern(4, 2, false);
    ASSERT_EQ(GDIAlphaRotateBltPng(cv.dc, 4, 4, img, 0, 0), 1);
    EXPECT_EQ(cv.At(2, 3), 0xFF000001u);
    EXPECT_EQ(cv.At(5, 4), 0xFF000008u);
    EXPECT_EQ(GDIAlphaRotateBltPng(cv.dc, 4, 4, nullptr, 0, 0), 0);
    // A bright dot at the image's top-left corner rotated by 180 degrees lands at the bottom-right
    // of the drawn box, by 90 degrees at its top-right (y downward: positive angles turn clockwise
    // on the screen).
    std::vector<uint32_t> px(16 * 16, 0xFF000000u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) px[y * 16 + x] = 0xFFFFFFFFu;
    tagGDIBITMAP* dot = GDICreateBitmap(16, 16, 32, px.data());
    struct Case { short angle; int qx, qy; } cases[] = {{180, 1, 1}, {90, 1, -1}, {-90, -1, 1}};
    for (const auto& c : cases) {
        Canvas r(40, 40, 0xFF000000u);
        ASSERT_EQ(GDIAlphaRotateBltPng(r.dc, 20, 20, dot, c.angle, 255), 1);
        long sx = 0, sy = 0, sum = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                const int v = r.Cover(x, y);
                sx += v * x;
                sy += v * y;
                sum += v;
            }
        ASSERT_GT(sum, 0) << c.angle;
        const double mx = static_cast<double>(sx) / sum - 20, my = static_cast<double>(sy) / sum - 20;
        EXPECT_GT(mx * c.qx, 3) << c.angle << ": " << mx << "," << my;
        EXPECT_GT(my * c.qy, 3) << c.angle << ": " << mx << "," << my;
    }
    // Wholly off the target: nothing drawn.
    Canvas off(8, 8, 0xFF000000u);
    EXPECT_EQ(GDIAlphaRotateBltPng(off.dc, 200, 200, dot, 45, 255), 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(off.At(x, y), 0xFF000000u);
    GDIDeleteBitmap(dot);
    GDIDeleteBitmap(img);
}

}  // namespace
