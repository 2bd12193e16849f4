#include "GLBench.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

namespace glbench {

namespace {

void SetError(std::string* error, const char* what) {
  if (error) {
    char buf[128];
    snprintf(buf, sizeof buf, "%s (EGL error 0x%x)", what, static_cast<unsigned>(eglGetError()));
    *error = buf;
  }
}

EGLDisplay OpenDisplay() {
  // The software rasterizer draws on the calling thread, with no worker threads of its own: the
  // results then do not depend on the machine, and a fault of the driver's stays out of our tests.
  // Its workers signal the end of a frame on a fence that the drawing thread may already have
  // freed (a freed page caught a worker's broadcast on it), which now and then damaged the C heap
  // and crashed a long drawing test in some later, unrelated allocation. Under the thread checker
  // it also keeps the uninstrumented driver's hand-offs out of sight. An LP_NUM_THREADS already
  // set wins (the benchmarks set their own).
  setenv("LP_NUM_THREADS", "0", 0);
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay display = EGL_NO_DISPLAY;
  if (getPlatformDisplay) {
    display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  }
  if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  return display;
}

}  // namespace

GLBench::~GLBench() { Close(); }

bool GLBench::Open(int width, int height, std::string* error) {
  Close();
  EGLDisplay display = OpenDisplay();
  if (display == EGL_NO_DISPLAY) {
    SetError(error, "no EGL display");
    return false;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    SetError(error, "eglInitialize failed");
    return false;
  }
  display_ = display;
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT,
                                  EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                  EGL_DEPTH_SIZE, 16, EGL_STENCIL_SIZE, 8, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
    SetError(error, "no RGBA8 pbuffer config for GLES 1");
    Close();
    return false;
  }
  const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
  if (surface == EGL_NO_SURFACE) {
    SetError(error, "eglCreatePbufferSurface failed");
    Close();
    return false;
  }
  surface_ = surface;
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
  if (context == EGL_NO_CONTEXT) {
    SetError(error, "eglCreateContext failed");
    Close();
    return false;
  }
  context_ = context;
  width_ = width;
  height_ = height;
  if (!MakeCurrent()) {
    SetError(error, "eglMakeCurrent failed");
    Close();
    return false;
  }
  glViewport(0, 0, width, height);
  return true;
}

void GLBench::Close() {
  if (display_) {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_) eglDestroyContext(display_, context_);
    if (surface_) eglDestroySurface(display_, surface_);
    eglReleaseThread();
    // The display stays initialised: Mesa shares it process-wide and tests open benches repeatedly.
  }
  display_ = context_ = surface_ = nullptr;
  width_ = height_ = 0;
}

bool GLBench::ReleaseCurrent() {
  return display_ && eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
}

bool GLBench::MakeCurrent() {
  return display_ && eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
}

Image GLBench::Read() const {
  Image image;
  if (!context_) return image;
  glFinish();
  image.width = width_;
  image.height = height_;
  const size_t row = static_cast<size_t>(width_) * 4;
  std::vector<uint8_t> bottomUp(row * height_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  image.rgba.resize(bottomUp.size());
  for (int y = 0; y < height_; ++y) {
    std::copy_n(&bottomUp[(height_ - 1 - y) * row], row, &image.rgba[y * row]);
  }
  return image;
}

size_t CountDifferentPixels(const Image& a, const Image& b, int tolerance) {
  if (a.width != b.width || a.height != b.height) {
    return static_cast<size_t>(std::max(a.width * a.height, b.width * b.height));
  }
  size_t different = 0;
  for (size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
    for (int c = 0; c < 4; ++c) {
      if (abs(static_cast<int>(a.rgba[i + c]) - static_cast<int>(b.rgba[i + c])) > tolerance) {
        ++different;
        break;
      }
    }
  }
  return different;
}

bool WritePPM(const Image& image, const std::string& path) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "P6\n%d %d\n255\n", image.width, image.height);
  for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) fwrite(&image.rgba[i], 1, 3, f);
  return fclose(f) == 0;
}

}  // namespace glbench
