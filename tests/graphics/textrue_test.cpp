#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "CVMem.h"
#include "CVString.h"
#include "GLBench.h"
#include "ImageConvert.h"
#include "Textrue.h"
#include "TestTempDir.h"

namespace {

class TextrueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bench_.Open(128, 128));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, 128, 128, 0, -1, 1);  // one unit a pixel, y down
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }

  // Draws the texture on the axis-aligned quad (x, y)-(x + w, y + h).
  static void DrawQuad(unsigned int tex, float x, float y, float w, float h) {
    _VPointF3 v[4] = {{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}};
    _VPointF2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    DrawTextrue(tex, v, uv, 4, 1.0f);
  }

  glbench::GLBench bench_;
};

// Rows of 3-byte pixels of an odd width are not multiples of 4 bytes: the texture must still come
// out with every row starting at its own first pixel.
TEST_F(TextrueTest, OddWidthRgbTextureIsNotSheared) {
  const int w = 37, h = 23;
  std::vector<char> px(w * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      px[(y * w + x) * 3 + 0] = static_cast<char>(x * 6);
      px[(y * w + x) * 3 + 1] = static_cast<char>(y * 10);
      px[(y * w + x) * 3 + 2] = static_cast<char>((x + y) & 1 ? 255 : 0);
    }
  }
  unsigned int tex = 77;
  ASSERT_NE(CreateTextrue(tex, w, h, 24, px.data()), 0u);
  ASSERT_NE(tex, 0u);
  DrawQuad(tex, 0, 0, w, h);
  glbench::Image img = bench_.Read();
  int wrong = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = img.Pixel(x, y);
      for (int c = 0; c < 3; ++c) {
        wrong += abs(p[c] - static_cast<uint8_t>(px[(y * w + x) * 3 + c])) > 2;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  ReleaseTextrue(tex);
  EXPECT_EQ(tex, 0u);
  ReleaseTextrue(tex);  // a second release does nothing
  EXPECT_EQ(tex, 0u);
}

TEST_F(TextrueTest, DepthsAndFailures) {
  unsigned short rgb565[4] = {0xF800, 0xF800, 0xF800, 0xF800};  // red
  unsigned int tex = 0;
  ASSERT_NE(CreateTextrue(tex, 2, 2, 16, reinterpret_cast<char*>(rgb565)), 0u);
  DrawQuad(tex, 10, 10, 8, 8);
  glbench::Image img = bench_.Read();
  EXPECT_GT(img.Pixel(13, 13)[0], 240);
  EXPECT_LT(img.Pixel(13, 13)[1], 10);
  ReleaseTextrue(tex);

  char grey[4] = {1, 2, 3, 4};
  EXPECT_NE(CreateTextrue(tex, 2, 2, 8, grey), 0u);  // a name, but no image uploaded
  ReleaseTextrue(tex);
  tex = 5;
  EXPECT_EQ(CreateTextrue(tex, 2, 2, 32, nullptr), 0u);
  EXPECT_EQ(tex, 0u);

  unsigned int fontTex = 9, w = 0, h = 0, tw = 0, th = 0;
  unsigned short empty[1] = {0};
  EXPECT_EQ(CreateFontTextrueOS(fontTex, empty, 12, 0, w, h, tw, th, 0, 0, 0, 0), 0u);
  EXPECT_EQ(fontTex, 9u);  // untouched, and the Java side was never asked
}

// Live textures among the first names a driver hands out.
int LiveTextures() {
  int n = 0;
  for (GLuint name = 1; name < 4096; ++name) n += glIsTexture(name) ? 1 : 0;
  return n;
}

// A creator handed a name that still holds a texture replaces that texture: the old one is
// deleted, whatever the creator and whether or not the new one is made.
TEST_F(TextrueTest, CreatingIntoALiveNameReplacesItsTexture) {
  std::vector<char> px(16 * 32 * 4, 0x40);  // the mipmap image stacks its levels in 32 rows
  unsigned int tex = 0;
  ASSERT_NE(CreateTextrue(tex, 16, 16, 32, px.data()), 0u);
  const int live = LiveTextures();
  ASSERT_GE(live, 1);
  for (int i = 0; i < 50; ++i) {
    const unsigned int old = tex;
    switch (i % 3) {
      case 0: ASSERT_NE(CreateTextrue(tex, 16, 16, 32, px.data()), 0u); break;
      case 1: ASSERT_NE(CreateTextrue(tex, GL_RGBA, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, px.data()), 0u); break;
      default: ASSERT_NE(CreateMipMapTextrue(tex, 16, 32, 32, px.data()), 0u); break;
    }
    EXPECT_NE(tex, old);
    EXPECT_FALSE(glIsTexture(old)) << i;
    EXPECT_EQ(LiveTextures(), live) << i;
  }
  EXPECT_EQ(CreateTextrue(tex, 16, 16, 32, nullptr), 0u);  // a failed replacement still frees
  EXPECT_EQ(tex, 0u);
  EXPECT_EQ(LiveTextures(), live - 1);
  unsigned int notOurs = 3000;  // not a texture: nothing to delete
  ASSERT_NE(CreateTextrue(notOurs, 16, 16, 32, px.data()), 0u);
  EXPECT_EQ(LiveTextures(), live);
  ReleaseTextrue(notOurs);
}

// Each level of a stacked mipmap image comes from its own rows: level k drawn at its own size shows
// the colour of the band of rows it was cut from.
TEST_F(TextrueTest, MipmapLevelsComeFromTheirRows) {
  const int w = 64, h = 128;
  const uint8_t colours[7][3] = {{255, 0, 0}, {0, 255, 0},   {0, 0, 255},  {255, 255, 0},
                                 {0, 255, 255}, {255, 0, 255}, {128, 128, 128}};
  const int bandStart[8] = {0, 64, 96, 112, 120, 124, 126, 127};
  std::vector<char> px(w * h * 4, 0);
  for (int k = 0; k < 7; ++k) {
    for (int y = bandStart[k]; y < bandStart[k + 1]; ++y) {
      for (int x = 0; x < w; ++x) {
        char* p = &px[(y * w + x) * 4];
        p[0] = static_cast<char>(colours[k][0]);
        p[1] = static_cast<char>(colours[k][1]);
        p[2] = static_cast<char>(colours[k][2]);
        p[3] = static_cast<char>(255);
      }
    }
  }
  unsigned int tex = 0;
  ASSERT_NE(CreateMipMapTextrue(tex, w, h, 32, px.data()), 0u);
  float x = 0;
  for (int k = 0; k < 4; ++k) {
    const float size = static_cast<float>(64 >> k);
    DrawQuad(tex, x, 0, size, size);
    glbench::Image img = bench_.Read();
    const uint8_t* p = img.Pixel(static_cast<int>(x + size / 2), static_cast<int>(size / 2));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], colours[k][c], 3) << "level " << k << " channel " << c;
    x += size;
  }
  ReleaseTextrue(tex);
}

TEST_F(TextrueTest, ScreenshotIsTheReadBackTopRowFirst) {
  // Draw something asymmetric, read it back bottom-up as GL gives it, save and decode again.
  const GLfloat tri[] = {0, 0, 100, 0, 0, 60};
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, tri);
  glColor4f(0.2f, 0.6f, 1.0f, 1.0f);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisableClientState(GL_VERTEX_ARRAY);
  glFinish();
  std::vector<char> bottomUp(128 * 128 * 4);
  glReadPixels(0, 0, 128, 128, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  glbench::Image topDown = bench_.Read();

  std::string dirPath = TestTempDir::Template("shot");
  char* dir = &dirPath[0];
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/shot.png";
  CVString vpath(path.c_str());
  ASSERT_EQ(SaveBufferBmp2Png(bottomUp.data(), 128, 128, 32, vpath), 1);
  EXPECT_EQ(system(("pngcheck -q " + path + " >/dev/null").c_str()), 0);

  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  std::string bytes = ss.str();
  int size = static_cast<int>(bytes.size());
  unsigned int w = 0, h = 0;
  int bits = 0;
  char* rgb = TranslatePng2PngData(&bytes[0], &size, &w, &h, &bits);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(bits, 24);
  int wrong = 0;
  for (int i = 0; i < 128 * 128; ++i) {
    for (int c = 0; c < 3; ++c) wrong += static_cast<uint8_t>(rgb[i * 3 + c]) != topDown.rgba[i * 4 + c];
  }
  EXPECT_EQ(wrong, 0);
  CVMem::Deallocate(rgb);
  EXPECT_EQ(SaveBufferBmp2Png(bottomUp.data(), 128, 128, 24, vpath), 0);  // only 32-bit read-backs
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace
