#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>

#include <string>
#include <thread>

#include "GLBench.h"

namespace {

// A filled rectangle in pixel coordinates must land where the maths says, with screen y downward
// after the bench's top-down read-back.
TEST(GLBench, DrawsAndReadsBackTopDown) {
  glbench::GLBench bench;
  std::string error;
  ASSERT_TRUE(bench.Open(64, 48, &error)) << error;
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrthof(0, 64, 48, 0, -1, 1);  // y down, like the screen
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const GLfloat quad[] = {10, 5, 30, 5, 10, 15, 30, 15};
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, quad);
  glColor4f(1, 0, 0, 1);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glbench::Image img = bench.Read();
  ASSERT_EQ(img.width, 64);
  EXPECT_EQ(img.Pixel(11, 6)[0], 255);
  EXPECT_EQ(img.Pixel(29, 14)[0], 255);
  EXPECT_EQ(img.Pixel(9, 6)[0], 0);
  EXPECT_EQ(img.Pixel(11, 16)[0], 0);
  EXPECT_EQ(img.Pixel(31, 14)[0], 0);

  glbench::Image same = bench.Read();
  EXPECT_EQ(glbench::CountDifferentPixels(img, same, 0), 0u);
}

// The phone draws on its own GL thread: the context moves to another thread and back.
TEST(GLBench, ContextMovesToARenderThread) {
  glbench::GLBench bench;
  ASSERT_TRUE(bench.Open(16, 16));
  ASSERT_TRUE(bench.ReleaseCurrent());
  bool drew = false;
  std::thread render([&] {
    if (!bench.MakeCurrent()) return;
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    drew = bench.ReleaseCurrent();
  });
  render.join();
  ASSERT_TRUE(drew);
  ASSERT_TRUE(bench.MakeCurrent());
  EXPECT_EQ(bench.Read().Pixel(3, 3)[1], 255);
}

// The driver draws on the calling thread: its drawing workers (named "llvmpipe-N") signal a
// frame's fence after the drawing thread may have freed it, a heap damage that crashed tests.
TEST(GLBench, TheDriverDrawsOnTheCallingThread) {
  glbench::GLBench bench;
  ASSERT_TRUE(bench.Open(32, 32));
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(bench.Read().Pixel(5, 5)[2], 255);
  DIR* tasks = opendir("/proc/self/task");
  ASSERT_TRUE(tasks);
  std::string workers;
  while (dirent* t = readdir(tasks)) {
    if (t->d_name[0] == '.') continue;
    char name[64] = {0};
    if (FILE* f = fopen((std::string("/proc/self/task/") + t->d_name + "/comm").c_str(), "r")) {
      if (!fgets(name, sizeof name, f)) name[0] = 0;
      fclose(f);
    }
    if (std::string(name).rfind("llvmpipe", 0) == 0) workers += name;
  }
  closedir(tasks);
  EXPECT_EQ(workers, "");
}

}  // namespace
