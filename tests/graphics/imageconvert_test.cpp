/*
 * Compares the PNG and JPEG decoders' output with pixels that independent tools read from the same
 * images. A shell script fills a temporary folder once for the suite, and the tests load streams
 * from there, decode them and compare size, depth and bytes with the reference files. One int
 * carries the stream length into a decoder and the pixel byte count out of it, so it must be set
 * before each call. Broken streams are mostly made in memory from good corpus files and must give
 * null.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CVMem.h"
#include "ImageConvert.h"
#include "RasterPeer.h"
#include "TestTempDir.h"

namespace {

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string, so
// the problem shows up in the caller's assertions.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Owns the decoded pixels, so they are released even when an ASSERT leaves the test early. A copy
// would free the same block twice; pass it by pointer.
struct Decoded {
  char* pixels = nullptr;
  int size = 0;
  unsigned int width = 0, height = 0;
  int bits = 0;
  ~Decoded() { CVMem::Deallocate(pixels); }
};

// The corpus is made once per run by third-party tools (ImageMagick, libjpeg's cjpeg/djpeg).
class ImageCorpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string tmplPath = TestTempDir::Template("imgcorpus");
    char* tmpl = &tmplPath[0];
    // mkdtemp rewrites the template in place, hence the pointer into the string's own buffer; dir_
    // takes its copy while that string is still alive.
    dir_ = mkdtemp(tmpl);
    std::string script = rasterpeer::SourceDir() + "/tests/graphics/make_images.sh";
    ok_ = system(("sh " + script + " " + dir_ + " >/dev/null 2>&1").c_str()) == 0;
  }
  static void TearDownTestSuite() { system(("rm -rf " + dir_).c_str()); }
  void SetUp() override { ASSERT_TRUE(ok_) << "could not make the image corpus in " << dir_; }

  static std::string Path(const std::string& name) { return dir_ + "/" + name; }

  static bool DecodePng(const std::string& bytes, Decoded* d) {
    // The stream length goes in here and the decoder replaces it with the byte count of the
    // pixels.
    d->size = static_cast<int>(bytes.size());
    d->pixels = TranslatePng2PngData(const_cast<char*>(bytes.data()), &d->size, &d->width, &d->height, &d->bits);
    return d->pixels != nullptr;
  }
  static bool DecodeJpeg(const std::string& bytes, Decoded* d) {
    d->size = static_cast<int>(bytes.size());
    d->pixels = TranslateJpeg2BmpData(const_cast<char*>(bytes.data()), &d->size, &d->width, &d->height, &d->bits);
    return d->pixels != nullptr;
  }

  static std::string dir_;
  static bool ok_;
};

std::string ImageCorpus::dir_;
bool ImageCorpus::ok_ = false;

// Pixels of a binary PNM (P5 grey or P6 colour) as RGB.
std::vector<unsigned char> PnmAsRgb(const std::string& pnm, unsigned* w, unsigned* h) {
  std::istringstream in(pnm);
  std::string magic;
  // Read only to get past it: the samples below are taken as one byte each.
  unsigned maxval;
  in >> magic >> *w >> *h >> maxval;
  // Exactly one whitespace byte separates the header from the samples. Reading on with >> would
  // swallow pixel bytes that happen to look like spaces.
  in.get();
  std::vector<unsigned char> rgb;
  for (unsigned i = 0; i < *w * *h; ++i) {
    if (magic == "P5") {
      unsigned char g = static_cast<unsigned char>(in.get());
      // Grey is tripled to match the decoder, which gives 24 bits for greyscale too.
      rgb.insert(rgb.end(), {g, g, g});
    } else {
      for (int c = 0; c < 3; ++c) rgb.push_back(static_cast<unsigned char>(in.get()));
    }
  }
  return rgb;
}

TEST_F(ImageCorpus, PngDecodingEqualsTheReferenceDecoder) {
  const struct {
    const char* name;
    int bits;
  } cases[] = {{"rgb", 24},     {"rgba", 32},         {"grey", 24},  {"grey4", 24},      {"palette", 24},
               {"palette_trns", 32}, {"rgb16", 24}, {"grey16", 24}, {"interlaced", 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    ASSERT_TRUE(DecodePng(ReadFile(Path(std::string(c.name) + ".png")), &d));
    EXPECT_EQ(d.width, 37u);
    EXPECT_EQ(d.height, 23u);
    ASSERT_EQ(d.bits, c.bits);
    const int bpp = d.bits / 8;
    // Rows are packed without padding: 851 pixels take 2553 bytes at 24 bits and 3404 at 32.
    ASSERT_EQ(d.size, 37 * 23 * bpp);
    std::string ref = ReadFile(Path(std::string(c.name) + ".rgba"));
    ASSERT_EQ(ref.size(), 37u * 23u * 4u);
    int mismatches = 0;
    for (int i = 0; i < 37 * 23; ++i) {
      for (int ch = 0; ch < 4; ++ch) {
        unsigned char want = static_cast<unsigned char>(ref[i * 4 + ch]);
        // A 24-bit result has no alpha channel, so the reference must be fully opaque there.
        unsigned char got = ch < bpp ? static_cast<unsigned char>(d.pixels[i * bpp + ch]) : 255;
        mismatches += want != got;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST_F(ImageCorpus, JpegDecodingEqualsTheReferenceDecoder) {
  for (const char* name : {"baseline", "progressive", "greyscale"}) {
    SCOPED_TRACE(name);
    Decoded d;
    ASSERT_TRUE(DecodeJpeg(ReadFile(Path(std::string(name) + ".jpg")), &d));
    unsigned w, h;
    std::vector<unsigned char> ref = PnmAsRgb(ReadFile(Path(std::string(name) + ".pnm")), &w, &h);
    EXPECT_EQ(d.width, w);
    EXPECT_EQ(d.height, h);
    EXPECT_EQ(d.bits, 24);
    ASSERT_EQ(d.size, static_cast<int>(w * 3 * h));
    EXPECT_EQ(0, memcmp(d.pixels, ref.data(), ref.size()));
  }
}

// Broken streams fail, leave the outputs untouched, and never read past the given length
// (the sanitizer build checks the last part: each copy is exactly as long as the stream).
TEST_F(ImageCorpus, BrokenStreamsFail) {
  std::string png = ReadFile(Path("rgba.png"));
  std::string jpg = ReadFile(Path("baseline.jpg"));
  std::vector<std::string> pngs = {png.substr(0, png.size() / 2), png.substr(0, 8), "", "not a png at all"};
  std::string corrupt = png;
  // XOR with a nonzero value is certain to change each byte it touches.
  for (size_t i = 60; i < corrupt.size() - 20; i += 7) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x33);
  pngs.push_back(corrupt);
  // One bit of the compressed pixels: the chunk's CRC is what refuses it.
  std::string oneBit = png;
  oneBit[png.size() / 2] = static_cast<char>(oneBit[png.size() / 2] ^ 0x01);
  pngs.push_back(oneBit);
  for (const std::string& bytes : pngs) {
    std::vector<char> exact(bytes.begin(), bytes.end());
    Decoded d;
    // A marker value: still finding 99 after the call shows that the failed decode did not write
    // the width.
    d.width = 99;
    d.size = static_cast<int>(exact.size());
    d.pixels = TranslatePng2PngData(exact.data(), &d.size, &d.width, &d.height, &d.bits);
    EXPECT_EQ(d.pixels, nullptr);
    EXPECT_EQ(d.width, 99u);
  }

  std::string exif = jpg;
  memcpy(&exif[6], "Exif", 4);
  // Leaves only the first half of the two-byte end-of-image marker.
  std::string noEnd = jpg.substr(0, jpg.size() - 1);
  std::string corruptJpg = jpg;
  for (size_t i = jpg.size() / 2; i < jpg.size() - 4; i += 3) corruptJpg[i] = static_cast<char>(0xFF);
  std::string rgbSpace = ReadFile(Path("rgbspace.jpg"));
  for (const std::string& bytes : {exif, noEnd, jpg.substr(0, 9), corruptJpg, rgbSpace}) {
    std::vector<char> exact(bytes.begin(), bytes.end());
    Decoded d;
    d.size = static_cast<int>(exact.size());
    d.pixels = TranslateJpeg2BmpData(exact.data(), &d.size, &d.width, &d.height, &d.bits);
    EXPECT_EQ(d.pixels, nullptr);
  }
}

}  // namespace
