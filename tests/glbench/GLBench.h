// Headless OpenGL ES 1.1 test bench: a pbuffer with a context current on the calling thread,
// pixel read-back and image comparison. Every drawing test of the engine uses it, so that what a
// test checks is what the GL driver actually drew.
#ifndef TESTS_GLBENCH_GLBENCH_H
#define TESTS_GLBENCH_GLBENCH_H

#include <stdint.h>

#include <string>
#include <vector>

namespace glbench {

// RGBA8 image, rows top-down (screen order, the way the engine's screen y runs).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  const uint8_t* Pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

class GLBench {
 public:
  GLBench() = default;
  ~GLBench();
  GLBench(const GLBench&) = delete;
  GLBench& operator=(const GLBench&) = delete;

  // Creates the display, a GLES 1.1 context and a width x height pbuffer, and makes them current
  // on the calling thread. Returns false with a reason when the driver refuses.
  bool Open(int width, int height, std::string* error = nullptr);
  // Releases the context from the calling thread and destroys everything.
  void Close();
  bool IsOpen() const { return context_ != nullptr; }

  // Releases the context from this thread / makes it current on the calling thread, for tests that
  // hand the context to a render thread the way the phone's GL thread owns it.
  bool ReleaseCurrent();
  bool MakeCurrent();

  int Width() const { return width_; }
  int Height() const { return height_; }

  // glFinish, then reads the whole surface back top-down.
  Image Read() const;

 private:
  void* display_ = nullptr;
  void* context_ = nullptr;
  void* surface_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// Number of pixels whose channels differ by more than `tolerance` in any of R, G, B, A.
// Images of different sizes differ in every pixel of the larger.
size_t CountDifferentPixels(const Image& a, const Image& b, int tolerance);

// Writes a binary PPM (RGB) for looking at a failed test's output.
bool WritePPM(const Image& image, const std::string& path);

}  // namespace glbench

#endif
