// Decoding satellite-like JPEG tiles and PNG icons through the engine's conversion against calling
// the image libraries directly on the same bytes. Prints the overhead ratio (engine / direct).
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CVMem.h"
#include "ImageConvert.h"
#include "RatioReporter.h"

namespace {

// Encoded files held in memory, so that no benchmark measures disk reads.
std::vector<std::string> g_jpegs, g_pngs;

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Tiles made with ImageMagick: noise blurred into terrain-like texture, 256 x 256; icons 32 x 32 RGBA.
bool MakeCorpus() {
  char tmpl[] = "/tmp/decodebenchXXXXXX";
  std::string dir = mkdtemp(tmpl);
  for (int i = 0; i < 8; ++i) {
    std::string jpg = dir + "/tile" + std::to_string(i) + ".jpg";
    std::string png = dir + "/icon" + std::to_string(i) + ".png";
    // The seed differs per image but not between runs, so the pictures vary while the corpus stays
    // comparable. The && makes one exit status cover both conversions.
    std::string cmd = "/usr/bin/convert -size 256x256 -seed " + std::to_string(i + 1) +
                      " plasma:green-tan -blur 0x1 -quality 80 " + jpg + " && /usr/bin/convert -size 32x32 -seed " +
                      std::to_string(i + 1) + " plasma: -alpha set -channel A -fx 'i/w' -define png:color-type=6 " + png;
    if (system(cmd.c_str()) != 0) return false;
    g_jpegs.push_back(Slurp(jpg));
    g_pngs.push_back(Slurp(png));
  }
  system(("rm -rf " + dir).c_str());
  return true;
}

// The reference decode, into a buffer the caller keeps between calls.
void DirectJpeg(const std::string& bytes, std::vector<unsigned char>* out) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  // Must stand between reading the header, which sets the default output colour space, and
  // starting the decompression, which fixes it.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  // The output dimensions are settled by jpeg_start_decompress. A 256-pixel RGB row takes 768
  // bytes, a whole tile 196608.
  const size_t row = cinfo.output_width * cinfo.output_components;
  out->resize(row * cinfo.output_height);
  // jpeg_read_scanlines advances output_scanline itself, which both ends the loop and selects the
  // next row's place.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = out->data() + row * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

struct Src {
  const std::string* s;
  size_t at;
};

// libpng's read callback has no return value, so each call has to deliver all n bytes; the cursor
// then moves on for the next one.
void ReadSrc(png_structp png, png_bytep out, png_size_t n) {
  Src* src = static_cast<Src*>(png_get_io_ptr(png));
  memcpy(out, src->s->data() + src->at, n);
  src->at += n;
}

void DirectPng(const std::string& bytes, std::vector<unsigned char>* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Has to outlive png_read_png, which pulls the data through this pointer.
  Src src{&bytes, 0};
  png_set_read_fn(png, &src, ReadSrc);
  // Reduces 16-bit samples to 8 and expands palettes, low depths and grey, so the rows come out as
  // whole bytes per channel.
  png_read_png(png, info,
               PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_GRAY_TO_RGB,
               nullptr);
  // Asked for after the read, so it reflects the transformations: an RGBA icon row is 32 * 4 = 128
  // bytes.
  const size_t row = png_get_rowbytes(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  png_bytepp rows = png_get_rows(png, info);
  out->resize(row * h);
  // The rows belong to the libpng structures and go with them below, so they are copied out first.
  for (png_uint_32 y = 0; y < h; ++y) memcpy(out->data() + row * y, rows[y], row);
  png_destroy_read_struct(&png, &info, nullptr);
}

// One iteration decodes the whole set of eight tiles, as in the direct counterpart, so the two
// times compare directly.
void BM_EngineJpeg(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& j : g_jpegs) {
      // Passed by address, so it is set afresh for every call.
      int size = static_cast<int>(j.size());
      unsigned w, h;
      int bits;
      char* p = TranslateJpeg2BmpData(const_cast<char*>(j.data()), &size, &w, &h, &bits);
      benchmark::DoNotOptimize(p);
      // The caller owns the returned pixels and gives them back through the engine's allocator;
      // this release is part of the measured time.
      CVMem::Deallocate(p);
    }
  }
}

void BM_DirectJpeg(benchmark::State& state) {
  // Kept across iterations, so after the first tile the direct side no longer allocates its
  // output, and the engine's per-image buffer handling shows up in the ratio.
  std::vector<unsigned char> out;
  for (auto _ : state) {
    for (const std::string& j : g_jpegs) {
      DirectJpeg(j, &out);
      benchmark::DoNotOptimize(out.data());
    }
  }
}

void BM_EnginePng(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& p : g_pngs) {
      int size = static_cast<int>(p.size());
      unsigned w, h;
      int bits;
      char* px = TranslatePng2PngData(const_cast<char*>(p.data()), &size, &w, &h, &bits);
      benchmark::DoNotOptimize(px);
      CVMem::Deallocate(px);
    }
  }
}

void BM_DirectPng(benchmark::State& state) {
  std::vector<unsigned char> out;
  for (auto _ : state) {
    for (const std::string& p : g_pngs) {
      DirectPng(p, &out);
      benchmark::DoNotOptimize(out.data());
    }
  }
}

// The reporter looks results up by these function names, so renaming one means changing the
// strings in main too.
BENCHMARK(BM_EngineJpeg);
BENCHMARK(BM_DirectJpeg);
BENCHMARK(BM_EnginePng);
BENCHMARK(BM_DirectPng);

// Collects the per-iteration times so that the ratios can be printed after the run.

}  // namespace

int main(int argc, char** argv) {
  // The corpus has to exist before the benchmarks run, since they loop over whatever the two
  // vectors hold.
  if (!MakeCorpus()) {
    fprintf(stderr, "could not make the image corpus (ImageMagick's /usr/bin/convert is needed)\n");
    return 1;
  }
  InitializeInterleaved(argc, argv, 5, "0.1");
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.Failed())
      return 1;
  printf("\nmedian of the interleaved repetitions, with its range:\n");
  reporter.PrintRatio("JPEG tile decode, engine / direct (goal <= 1.10)", "BM_EngineJpeg", "BM_DirectJpeg");
  reporter.PrintRatio("PNG icon decode, engine / direct (goal <= 1.10)", "BM_EnginePng", "BM_DirectPng");
  // A value of 1.05 means the engine takes 5% longer than the bare library. The goals are only
  // printed; missing one does not change the exit code.
  const double jpeg = reporter.Time("BM_EngineJpeg") / reporter.Time("BM_DirectJpeg");
  const double png = reporter.Time("BM_EnginePng") / reporter.Time("BM_DirectPng");
  printf("JPEG tile decode overhead (engine / direct): %.3f (goal <= 1.10)\n", jpeg);
  printf("PNG icon decode overhead (engine / direct):  %.3f (goal <= 1.10)\n", png);
  return 0;
}
