/*
 * Checks the conversion of PNG streams to 32-bit raster words, the loading and drawing of such
 * bitmaps and their saving as PNG, with ImageMagick as the independent reference. The suite setup
 * writes one picture in many PNG formats and stores ImageMagick's RGBA reading of each beside it.
 * A converted block holds its rows of four-byte words first and, for colour with alpha, a plane of
 * one alpha byte per pixel behind them. Further tests feed in unsupported, cut and altered
 * streams, which must fail without touching memory outside the stream.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "CVDC.h"
#include "CVMem.h"
#include "CVString.h"
#include "GDIRaster.h"
#include "ImageConvertRaster.h"
#include "RasterPeer.h"

namespace {

const char* kIM = "/usr/bin/convert";

// Images written by ImageMagick, and the pixels ImageMagick reads from each as 8-bit RGBA.
class RasterPng : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rasterpeer::EnsureGlobal();
        dir_ = rasterpeer::ScratchDir() + "/png";
        const std::string im = kIM;
        const std::string base = "base.ppm";
        // Every variant derives from this one picture. Its odd width matters for packed formats:
        // 19 pixels of 4 bits fill nine and a half bytes, so a row ends in the middle of a byte.
        std::string cmd = "mkdir -p " + dir_ + " && cd " + dir_ + " && " + im +
                          " -size 19x11 gradient:'#ff2000'-'#2040ff' \\( -size 19x11 pattern:checkerboard \\)"
                          " -compose multiply -composite -depth 8 " + base;
        // Each pair is a file name and the options that force the format. The name also picks the
        // reference file, so a test needs only this one key.
        const char* makes[][2] = {
            {"rgb", "-define png:color-type=2"},
            {"rgba", "-alpha set -channel A -fx 'i/w' +channel -define png:color-type=6"},
            {"grey", "-colorspace Gray -define png:color-type=0"},
            {"grey4", "-colorspace Gray -depth 4 -define png:bit-depth=4 -define png:color-type=0"},
            {"greyalpha", "-colorspace Gray -alpha set -channel A -fx 'j/h' +channel -define png:color-type=4"},
            {"grey16", "-colorspace Gray -depth 16 -evaluate multiply 0.999 -define png:color-type=0"},
            {"rgb16", "-depth 16 -evaluate multiply 0.999 -define png:color-type=2"},
            {"palette", "-colors 40 -define png:color-type=3"},
            {"palette4", "-colors 9 -define png:bit-depth=4 -define png:color-type=3"},
            {"mono", "-colorspace Gray -threshold 50% -define png:bit-depth=1 -define png:color-type=0"},
            {"grey_interlaced", "-colorspace Gray -define png:color-type=0 -interlace PNG"},
            {"palette_interlaced", "-colors 40 -define png:color-type=3 -interlace PNG"},
            {"rgb_interlaced", "-define png:color-type=2 -interlace PNG"},
        };
        for (const auto& m : makes) {
            // 16-bit samples that are not a byte repeated keep ImageMagick from writing 8 bits.
            const std::string out = std::string(strstr(m[0], "16") ? "PNG48:" : "") + m[0] + ".png";
            // The reference is read back from the PNG just written, not from the base picture, so
            // colour reduction and rounding during writing affect both sides alike.
            cmd += std::string(" && ") + im + " " + base + " " + m[1] + " " + out + " && " + im + " " + m[0] +
                   ".png -depth 8 rgba:" + m[0] + ".rgba";
        }
        // The commands are joined with &&, so one failing step leaves ok_ false and SetUp then
        // fails each test.
        ok_ = system((cmd + " >/dev/null 2>&1").c_str()) == 0;
    }
    void SetUp() override { ASSERT_TRUE(ok_) << "could not make the images in " << dir_; }

    static std::string Png(const char* name) { return rasterpeer::ReadFile(dir_ + "/" + name + ".png"); }
    static std::string Ref(const char* name) { return rasterpeer::ReadFile(dir_ + "/" + name + ".rgba"); }

    static std::string dir_;
    static bool ok_;
};

std::string RasterPng::dir_;
bool RasterPng::ok_ = false;

// Must equal the -size given to ImageMagick in the suite setup.
const int W = 19, H = 11;

// Expected words have the form 0xFFRRGGBB. The top byte is 0xFF even for the source with alpha,
// because its alpha values go to the separate plane.
TEST_F(RasterPng, EachSourceDepthToRasterWords) {
    struct Case {
        const char* name;
        bool plane;                                    // an alpha plane behind the rows
        // Gets the four reference bytes of one pixel. For 4-bit grey these are the sample times
        // 17, so a reference byte of 153 means sample 9 and the word 0xFF090909.
        std::function<uint32_t(const unsigned char*)> want;  // from ImageMagick's RGBA
        int tolerance;
    } cases[] = {
        {"rgb", false, [](const unsigned char* r) { return 0xFF000000u | r[0] << 16 | r[1] << 8 | r[2]; }, 0},
        {"rgba", true, [](const unsigned char* r) { return 0xFF000000u | r[0] << 16 | r[1] << 8 | r[2]; }, 0},
        {"grey", false, [](const unsigned char* r) { return 0xFF000000u | r[0] << 16 | r[0] << 8 | r[0]; }, 0},
        // 4-bit grey without a palette: the raw sample (0..15) in every channel.
        {"grey4", false, [](const unsigned char* r) { const unsigned v = r[0] / 17; return 0xFF000000u | v << 16 | v << 8 | v; }, 0},
        // Grey with alpha is 16 bits a pixel: the grey byte, alpha dropped.
        {"greyalpha", false, [](const unsigned char* r) { return 0xFF000000u | r[0] << 16 | r[0] << 8 | r[0]; }, 0},
        // 16-bit grey: the high byte (ImageMagick rounds where the high byte truncates).
        {"grey16", false, [](const unsigned char* r) { return 0xFF000000u | r[0] << 16 | r[0] << 8 | r[0]; }, 1},
        {"palette", false, [](const unsigned char* r) { return 0xFF000000u | r[0] << 16 | r[1] << 8 | r[2]; }, 0},
        {"palette4", false, [](const unsigned char* r) { return 0xFF000000u | r[0] << 16 | r[1] << 8 | r[2]; }, 0},
        {"grey_interlaced", false, [](const unsigned char* r) { return 0xFF000000u | r[0] << 16 | r[0] << 8 | r[0]; }, 0},
        {"palette_interlaced", false, [](const unsigned char* r) { return 0xFF000000u | r[0] << 16 | r[1] << 8 | r[2]; }, 0},
    };
    for (const auto& c : cases) {
        std::string png = Png(c.name);
        const std::string ref = Ref(c.name);
        ASSERT_EQ(ref.size(), static_cast<size_t>(W) * H * 4) << c.name;
        // In: the stream length. Out: the size of the returned block, which the caller has to
        // free.
        int size = static_cast<int>(png.size());
        unsigned char* block = TranslatePng2BmpData(&png[0], &size);
        ASSERT_NE(block, nullptr) << c.name;
        // 11 rows of 76 bytes make 836; the alpha plane adds 19 bytes a row, 1045 in all.
        EXPECT_EQ(size, H * (W * 4 + (c.plane ? W : 0))) << c.name;
        int worst = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const unsigned char* r = reinterpret_cast<const unsigned char*>(ref.data()) + (y * W + x) * 4;
                uint32_t got;
                // Copied out because the block is a byte array. The word for x = 2, y = 1 starts
                // at byte 76 + 8 = 84.
                memcpy(&got, block + static_cast<size_t>(y) * W * 4 + 4 * x, 4);
                const uint32_t want = c.want(r);
                ASSERT_EQ(got >> 24, 0xFFu) << c.name;
                // Visits blue, green and red in turn. The tolerance applies to each channel by
                // itself, so a difference cannot carry into the neighbouring one.
                for (int sh = 0; sh < 24; sh += 8) {
                    worst = std::max(worst, abs(static_cast<int>((got >> sh) & 0xFF) - static_cast<int>((want >> sh) & 0xFF)));
                }
                if (c.plane) {
                    // The plane starts right behind the 836 bytes of rows and has no padding: x =
                    // 2, y = 1 is byte 836 + 19 + 2 = 857.
                    EXPECT_EQ(block[static_cast<size_t>(H) * W * 4 + y * W + x], r[3]) << c.name;
                }
            }
        }
        EXPECT_LE(worst, c.tolerance) << c.name;
        CVMem::Deallocate(block);
    }
}

TEST_F(RasterPng, UnsupportedAndBrokenStreamsGiveNull) {
    std::string good = Png("rgb");
    std::string ascii = good;
    ascii[4] = '\n';  // the signature's CR LF turned into LF
    // Swaps the first six bytes and keeps the length, so only the signature can be the reason for
    // refusal.
    std::string notPng = "GIF89a" + good.substr(6);
    // The 20 bytes of the header cut hold the signature (8), the first chunk's length and type (8)
    // and the image width (4), so the stream stops before the height.
    struct Case { const char* name; std::string bytes; } cases[] = {
        {"48 bits a pixel", Png("rgb16")},
        {"1-bit grey without a palette", Png("mono")},
        {"interlaced colour", Png("rgb_interlaced")},
        {"not a PNG", notPng},
        {"line ends converted", ascii},
        {"cut in the header", good.substr(0, 20)},
        {"cut in the rows", good.substr(0, good.size() / 2)},
        {"a single byte", good.substr(0, 1)},
    };
    for (auto& c : cases) {
        int size = static_cast<int>(c.bytes.size());
        EXPECT_EQ(TranslatePng2BmpData(&c.bytes[0], &size), nullptr) << c.name;
        // A failed conversion must leave the caller's length as it was.
        EXPECT_EQ(size, static_cast<int>(c.bytes.size())) << c.name;
        // Set again so that the second entry point gets the full length whatever the first call
        // did to it.
        size = static_cast<int>(c.bytes.size());
        EXPECT_EQ(TranslatePng2Bmp(reinterpret_cast<unsigned char*>(&c.bytes[0]), &size), nullptr) << c.name;
    }
    // With a length of zero, neither a valid pointer nor a null one may lead to a conversion.
    int size = 0;
    EXPECT_EQ(TranslatePng2BmpData(&good[0], &size), nullptr);
    EXPECT_EQ(TranslatePng2BmpData(nullptr, &size), nullptr);
}

// A stream cut anywhere gives null, or (cut only in the chunks behind the image data, which the
// conversion does not read) the very same bits; a run
// of byte changes converts or fails. The sanitizer build catches any read past the stream.
TEST_F(RasterPng, DamagedStreamsFailCleanly) {
    for (const char* name : {"palette4", "grey_interlaced", "rgba"}) {
        std::string png = Png(name);
        int fullSize = static_cast<int>(png.size());
        // The conversion of the whole stream is what every successful cut is compared with.
        unsigned char* full = TranslatePng2BmpData(&png[0], &fullSize);
        ASSERT_NE(full, nullptr) << name;
        // The end of the last image data chunk, its checksum included.
        size_t idatEnd = 0;
        // Chunks follow the 8-byte signature, each with 12 bytes around its data: length, type and
        // checksum. The condition keeps the header reads inside the stream. The first chunk has 13
        // data bytes, so the second starts at 8 + 12 + 13 = 33.
        for (size_t at = 8; at + 12 <= png.size();) {
            const unsigned char* c = reinterpret_cast<const unsigned char*>(png.data()) + at;
            // The length is stored with its highest byte first. Widening that byte before the
            // shift keeps a value of 128 or more from reaching the sign bit of an int.
            const size_t len = (static_cast<size_t>(c[0]) << 24) | (c[1] << 16) | (c[2] << 8) | c[3];
            // Overwritten at each match, so the last image data chunk decides.
            if (png.compare(at + 4, 4, "IDAT") == 0) idatEnd = at + 12 + len;
            at += 12 + len;
        }
        ASSERT_GT(idatEnd, 0u);
        for (size_t n = 1; n < png.size(); ++n) {
            // A separate buffer of exactly n bytes, so that a read beyond the cut leaves the
            // allocation and is noticed.
            std::vector<char> cut(png.begin(), png.begin() + static_cast<long>(n));
            int size = static_cast<int>(n);
            unsigned char* r = TranslatePng2BmpData(cut.data(), &size);
            if (r) {
                // Success is allowed only once all image data is present. Null is accepted at any
                // length, even beyond that point.
                EXPECT_GE(n, idatEnd) << name << " cut at " << n;
                ASSERT_EQ(size, fullSize) << name << " cut at " << n;
                EXPECT_EQ(memcmp(r, full, static_cast<size_t>(size)), 0) << name << " cut at " << n;
            }
            CVMem::Deallocate(r);
        }
        CVMem::Deallocate(full);
        // A fixed seed makes the damage repeatable. The generator relies on unsigned wraparound,
        // and the shift drops the low bits, which repeat after short periods.
        uint32_t seed = 777;
        auto next = [&seed] { seed = seed * 1103515245u + 12345u; return seed >> 8; };
        for (int i = 0; i < 400; ++i) {
            std::vector<char> bytes(png.begin(), png.end());
            // Offsets start at 8 to leave the signature intact; otherwise many streams would be
            // refused before their chunks are looked at.
            for (int e = 0; e < 4; ++e) bytes[8 + next() % (bytes.size() - 8)] = static_cast<char>(next() & 0xFF);
            int size = static_cast<int>(bytes.size());
            // The outcome is deliberately not checked, since a changed byte may or may not matter.
            // A null result is passed on to Deallocate as well.
            CVMem::Deallocate(TranslatePng2BmpData(bytes.data(), &size));
        }
    }
}

TEST_F(RasterPng, BitmapWithAlphaPlaneDrawsBlended) {
    std::string png = Png("rgba");
    const std::string ref = Ref("rgba");
    CVBitmap bmp;
    ASSERT_EQ(bmp.LoadPng(reinterpret_cast<unsigned char*>(&png[0]), static_cast<int>(png.size())), 1);
    // A bitmap that already holds an image refuses another load, so the checks below still see the
    // first one.
    EXPECT_EQ(bmp.LoadPng(reinterpret_cast<unsigned char*>(&png[0]), static_cast<int>(png.size())), 0);
    const tagGDIBITMAP* bm = bmp.GetHandle();
    ASSERT_NE(bm->alpha, nullptr);
    EXPECT_EQ(bm->bitsPerPixel, 32);
    EXPECT_EQ(bm->width, W);
    // Drawn onto black, each pixel is its colour scaled by its alpha.
    rasterpeer::Canvas cv(W, H, 0xFF000000u);
    // The alpha plane makes this blend, although the operation asked for is a plain copy.
    ASSERT_EQ(GDIBitBlt(cv.dc, 0, 0, W, H, bmp.GetHandle(), 0, 0, V_SRCCOPY), 1);
    for (int x = 0; x < W; x += 6) {
        const unsigned char* r = reinterpret_cast<const unsigned char*>(ref.data()) + (5 * W + x) * 4;
        if (r[3] == 0) continue;
        // Over black only the scaled source remains, divided by 256 and truncated: red 200 with
        // alpha 128 gives 100.
        EXPECT_EQ((cv.At(x, 5) >> 16) & 0xFF, r[0] * r[3] / 256u) << x;
    }
    // From a file, and a path that does not exist.
    CVBitmap fromFile, missing;
    CVString path((dir_ + "/palette.png").c_str()), none((dir_ + "/none.png").c_str());
    // The cast selects the overload that takes a path instead of the one that takes a stream in
    // memory.
    EXPECT_EQ(fromFile.LoadPng(static_cast<const unsigned short*>(path)), 1);
    EXPECT_EQ(fromFile.GetHandle()->alpha, nullptr);
    EXPECT_EQ(missing.LoadPng(static_cast<const unsigned short*>(none)), 0);
}

// Read position in a borrowed string, which must outlive the read. The position never passes the
// end.
struct InfoSource {
    const std::string* data;
    size_t at;
};

// png_read_infoEx over bytes; -1 when the library's error reached this level instead.
int ReadInfo(const std::string& bytes, size_t* consumed, png_uint_32* width) {
    // libpng does not allow an error handler to return, so this one jumps to the setjmp below with
    // the value 1.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                             [](png_structp p, png_const_charp) { png_longjmp(p, 1); }, nullptr);
    png_infop info = png_create_info_struct(png);
    InfoSource src = {&bytes, 0};
    png_set_read_fn(png, &src, [](png_structp p, png_bytep out, png_size_t n) {
        InfoSource* s = static_cast<InfoSource*>(png_get_io_ptr(p));
        // Compares with what is left instead of adding to the position, so a huge request cannot
        // overflow. A short source raises an error and copies nothing.
        if (n > s->data->size() - s->at) png_error(p, "short");
        memcpy(out, s->data->data() + s->at, n);
        s->at += n;
    });
    // Volatile keeps the value defined after a longjmp. It remains -1 if an error lands here
    // before the reader has returned.
    volatile int r = -1;
    if (setjmp(png_jmpbuf(png)) == 0) {
        r = png_read_infoEx(png, info);
        *width = png_get_image_width(png, info);
    }
    *consumed = src.at;
    // Runs on both paths, after a normal return and after a jump, so neither structure leaks.
    png_destroy_read_struct(&png, &info, nullptr);
    return r;
}

TEST_F(RasterPng, InfoReaderStopsAtTheImageData) {
    const std::string good = Png("grey");
    size_t at = 0;
    png_uint_32 width = 0;
    EXPECT_EQ(ReadInfo(good, &at, &width), 1);
    EXPECT_EQ(width, static_cast<png_uint_32>(W));
    // It has read the first IDAT's length and type, and nothing of its data.
    ASSERT_GE(at, 8u);
    // A chunk's type directly follows its length, so the last four bytes consumed must be the
    // type.
    EXPECT_EQ(good.substr(at - 4, 4), "IDAT");
    // Spoils the fourth signature byte. The answer must be 0 and not -1: the reader has to catch
    // the library's error itself.
    EXPECT_EQ(ReadInfo("\x89PNX" + good.substr(4), &at, &width), 0);
    // The first chunk ends at byte 33, so 30 bytes stop inside its checksum.
    EXPECT_EQ(ReadInfo(good.substr(0, 30), &at, &width), 0);
}

// A raster bitmap written as PNG reads back, through ImageMagick, as the same pixels.
TEST_F(RasterPng, SaveBmp2PngRoundTrip) {
    const int w = 5, h = 3;
    std::string pixels(static_cast<size_t>(w) * h * 4, '\0');
    for (int i = 0; i < w * h; ++i) {
        // For i from 0 to 14 each channel stays within a byte, and the three differ in every pixel
        // (i = 2 gives 20, 190 and 37), so swapped channels cannot go unnoticed.
        pixels[4 * i + 0] = static_cast<char>(10 * i);       // blue
        pixels[4 * i + 1] = static_cast<char>(200 - 5 * i);  // green
        pixels[4 * i + 2] = static_cast<char>(17 * i + 3);   // red
        pixels[4 * i + 3] = static_cast<char>(0x80);         // alpha, dropped
    }
    const std::string out = dir_ + "/saved.png";
    CVString path(out.c_str());
    ASSERT_EQ(SaveBmp2Png(&pixels[0], w, h, 32, path), 1);
    ASSERT_EQ(system((std::string(kIM) + " " + out + " -depth 8 rgb:" + out + ".rgb").c_str()), 0);
    const std::string rgb = rasterpeer::ReadFile(out + ".rgb");
    ASSERT_EQ(rgb.size(), static_cast<size_t>(w) * h * 3);
    for (int i = 0; i < w * h; ++i) {
        // The saved file is read as red, green, blue while memory holds blue first, hence the
        // crossed offsets. Equal pixel indices on both sides also prove that the rows are not
        // flipped.
        EXPECT_EQ(rgb[3 * i + 0], pixels[4 * i + 2]) << i;
        EXPECT_EQ(rgb[3 * i + 1], pixels[4 * i + 1]) << i;
        EXPECT_EQ(rgb[3 * i + 2], pixels[4 * i + 0]) << i;
    }
    // Only the depth differs from the call that succeeded, so the depth alone causes the refusal.
    EXPECT_EQ(SaveBmp2Png(&pixels[0], w, h, 24, path), 0);
    EXPECT_EQ(SaveBmp2Png(nullptr, w, h, 32, path), 0);
    // The folder does not exist, so the file cannot be created and the call has to report 0.
    CVString nowhere("/nonexistent-folder/x.png");
    EXPECT_EQ(SaveBmp2Png(&pixels[0], w, h, 32, nowhere), 0);
}

}  // namespace
