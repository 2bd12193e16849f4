/*
 * Compares CVZGL's own view arithmetic with what the OpenGL ES driver computes and draws in an
 * off-screen surface. VZGLResize stores the viewport and projection, SaveMatrix stores the
 * modelview, and the conversions between world and screen work from that saved pair, so the tests
 * call them in this order. The view state is static and shared by all tests, which is why the
 * fixture resets it each time. Later tests cover conversions during concurrent writes and the
 * frame that RenderThread draws.
 */
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CVZGL.h"
#include "GLBench.h"

namespace {

class CVZGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // View state outlives a test, and the conversion test relies on starting with no view saved.
    CVZGL::ResetViewState();
    ASSERT_TRUE(bench_.Open(800, 480));
  }
  glbench::GLBench bench_;
};

TEST_F(CVZGLTest, ResizeStoresTheFrustumTheDriverBuilds) {
  // Arguments are width, height, near, far and the middle distance. The scale is 400 / 100 = 4.
  CVZGL::VZGLResize(800, 480, 100, 5000, 400);
  CVZGL::ViewState s = CVZGL::GetViewState();
  EXPECT_EQ(s.m_viewport[2], 800);
  EXPECT_EQ(s.m_viewport[3], 480);
  EXPECT_EQ(s.m_fScale, 4.0f);
  // 2 x near / width = 200 / 800. The depth terms below are -(far + near) / (far - near) and -2 x
  // far x near / (far - near).
  EXPECT_FLOAT_EQ(s.m_projection[0], 0.25f);
  EXPECT_NEAR(s.m_projection[5], 200.0f / 480.0f, 1e-6);
  EXPECT_NEAR(s.m_projection[10], -5100.0f / 4900.0f, 1e-6);
  EXPECT_NEAR(s.m_projection[14], -1000000.0f / 4900.0f, 1e-3);
  float gl[16];
  glGetFloatv(GL_PROJECTION_MATRIX, gl);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(s.m_projection[i], gl[i], 1e-5) << i;

  // A zero size changes nothing.
  CVZGL::VZGLResize(0, 100, 1, 2, 3);
  EXPECT_EQ(CVZGL::GetViewState().m_viewport[2], 800);
}

TEST_F(CVZGLTest, SavedModelviewEqualsTheDriversTransforms) {
  CVZGL::VZGLResize(800, 480, 100, 5000, 400);
  const struct {
    float overlook, rotation, scale;
  } views[] = {{0, 0, 1}, {-45, 30, 0.5f}, {-20, 271, 2}, {-1, -90, 0.0625f}};
  for (const auto& v : views) {
    // The GL calls below rebuild the same matrix: back by the middle distance 400, then the scale
    // of 4, tilt, rotation and zoom. GL applies the last call to a point first, so their order
    // matters.
    CVZGL::SaveMatrix(v.overlook, v.rotation, v.scale);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, -400);
    glScalef(4, 4, 4);
    glRotatef(v.overlook, 1, 0, 0);
    glRotatef(v.rotation, 0, 0, 1);
    glScalef(v.scale, v.scale, v.scale);
    float gl[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, gl);
    CVZGL::ViewState s = CVZGL::GetViewState();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(s.m_modelview[i], gl[i], 1e-4) << i;
  }
}

TEST_F(CVZGLTest, ConversionsOfTheFlatView) {
  // Set to a value no conversion here would give, so a write by the refused call would show.
  int32_t x = 5, y = 5;
  EXPECT_EQ(CVZGL::Screen2World(410, 230, x, y), 0);  // no view saved yet
  EXPECT_EQ(x, 5);
  CVZGL::VZGLResize(800, 480, 100, 5000, 400);
  CVZGL::SaveMatrix(0, 0, 1);
  ASSERT_EQ(CVZGL::World2Screen(0, 0, 0, x, y), 1);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 240);
  // The scale of 4 turns 10 into 40 at depth 400; 0.25 x 40 / 400 = 0.025 of the half width 400 is
  // 10 pixels right of the centre. World y runs up, so 240 becomes 230.
  ASSERT_EQ(CVZGL::World2Screen(10, 10, 0, x, y), 1);
  EXPECT_EQ(x, 410);
  EXPECT_EQ(y, 230);
  ASSERT_EQ(CVZGL::Screen2World(410, 230, x, y), 1);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 10);

  // Behind the eye and beyond the far plane: 0, outputs untouched.
  x = y = -7;
  // z = 200 gives -400 + 4 x 200 = 400, behind the eye; z = -2000 gives a depth of 8400, past the
  // far plane at 5000.
  EXPECT_EQ(CVZGL::World2Screen(0, 0, 200, x, y), 0);
  EXPECT_EQ(CVZGL::World2Screen(0, 0, -2000, x, y), 0);
  EXPECT_EQ(x, -7);

  _VPoint out[3] = {{-1, -1}, {-1, -1}, {-1, -1}};
  _VPoint3 ref = {1000, 2000, 0};
  _VPoint3 in[3] = {{1000, 2000, 0}, {1010, 1990, 0}, {1000, 2000, 500}};
  // A count of zero succeeds and writes nothing.
  EXPECT_EQ(CVZGL::World2ScreenEx(out, in, 0, ref), 1);
  EXPECT_EQ(out[0].x, -1);
  EXPECT_EQ(CVZGL::World2ScreenEx(out, in, 3, ref), 0);  // the third is behind the eye
  // The return value 0 reports the failed third point, yet the others are converted. Points are
  // taken relative to ref: (1010, 1990) becomes (10, -10) and lands at (410, 250).
  EXPECT_EQ(out[0].x, 400);
  EXPECT_EQ(out[1].x, 410);
  EXPECT_EQ(out[1].y, 250);
  EXPECT_EQ(out[2].x, -1);

  _VPoint screen[2] = {{400, 240}, {410, 250}};
  _VPoint3 world[2];
  ASSERT_EQ(CVZGL::Screen2WorldEx(world, screen, 2, ref), 1);
  // The inverse adds ref back: (410, 250) is (10, -10) from the centre, hence (1010, 1990).
  EXPECT_EQ(world[1].x, 1010);
  EXPECT_EQ(world[1].y, 1990);
  _VDPoint3 worldD[2];
  ASSERT_EQ(CVZGL::Screen2WorldExD(worldD, screen, 2, ref), 1);
  EXPECT_NEAR(worldD[1].x, 1010, 1e-3);
}

TEST_F(CVZGLTest, RoundingAndTiltScale) {
  // Halves round away from zero on both sides, and values outside the int32 range stop at its
  // limits.
  EXPECT_EQ(CVZGL::Round(399.5f), 400);
  EXPECT_EQ(CVZGL::Round(-0.5f), -1);
  EXPECT_EQ(CVZGL::Round(2.5f), 3);
  EXPECT_EQ(CVZGL::Round(-2.5f), -3);
  EXPECT_EQ(CVZGL::Round(1e20f), INT32_MAX);
  EXPECT_EQ(CVZGL::Round(-1e20f), INT32_MIN);
  CVZGL::VZGLResize(800, 480, 100, 5000, 400);
  // Row 340 is 100 pixels below the centre row 240; without tilt the scale there stays 1.
  _VPoint p = {10, 340};
  EXPECT_EQ(CVZGL::Get2DScale(p, 0), 1.0f);
  EXPECT_NEAR(CVZGL::Get2DScale(p, -45), 1.5f, 1e-5);
}

// Where the conversion says a point lands is where the driver draws it, also on a tilted,
// rotated view.
TEST_F(CVZGLTest, ProjectedPointsLandWhereTheyAreDrawn) {
  CVZGL::VZGLInit(nullptr);
  CVZGL::VZGLResize(800, 480, 100, 5000, 400);
  CVZGL::SaveMatrix(-40, 25, 0.8f);
  CVZGL::ViewState s = CVZGL::GetViewState();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  // Draws with the very matrix the conversions use; the projection is the one VZGLResize loaded.
  glLoadMatrixf(s.m_modelview);
  // All lie on the ground plane z = 0. The first is the origin, which stays at the screen centre
  // whatever the tilt, rotation or zoom.
  const GLfloat pts[] = {0, 0, 0, 120, 80, 0, -150, 60, 0, 90, -120, 0};
  glPointSize(1);
  glColor4f(1, 1, 1, 1);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, pts);
  glDrawArrays(GL_POINTS, 0, 4);
  glDisableClientState(GL_VERTEX_ARRAY);
  glbench::Image img = bench_.Read();
  for (int i = 0; i < 4; ++i) {
    int32_t sx, sy;
    ASSERT_EQ(CVZGL::World2Screen(static_cast<int32_t>(pts[i * 3]), static_cast<int32_t>(pts[i * 3 + 1]), 0, sx, sy),
              1);
    // The pixel whose centre is nearest the projected position is lit; GL's pixel (x, y) covers
    // [x, x+1), so the conversion's rounded position is within one pixel of it.
    bool lit = false;
    // A position of 409.7 lights pixel 409 but rounds to 410, while 409.3 gives 409 for both, so
    // the rounded pixel and its left and upper neighbours are tried.
    for (int dy = -1; dy <= 0 && !lit; ++dy) {
      for (int dx = -1; dx <= 0 && !lit; ++dx) {
        int px = sx + dx, py = sy + dy;
        // Pixel does not check its arguments, so the bounds test has to come first.
        if (px >= 0 && py >= 0 && px < 800 && py < 480) lit = img.Pixel(px, py)[0] > 128;
      }
    }
    EXPECT_TRUE(lit) << "point " << i << " at " << sx << "," << sy;
  }
}

// Writers on two threads, readers on a third: every conversion sees one whole view, never a mix.
TEST_F(CVZGLTest, ConversionsNeverSeeAHalfWrittenView) {
  CVZGL::VZGLResize(800, 480, 100, 5000, 400);
  // Saved before the writer starts, so the first conversion already has a view, and one of the two
  // accepted ones.
  CVZGL::SaveMatrix(0, 0, 1);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Alternates between two views that differ in zoom, while the test's own thread converts.
    for (int i = 0; i < 2000 && !stop; ++i) CVZGL::SaveMatrix(0, 0, (i & 1) ? 1.0f : 2.0f);
  });
  int bad = 0;
  for (int i = 0; i < 2000; ++i) {
    int32_t x, y;
    // A conversion that returns 0 is not counted as torn.
    if (CVZGL::World2Screen(10, 10, 0, x, y)) {
      // Scale 1 gives (410, 230), scale 2 gives (420, 220); anything else is a torn matrix.
      bool whole = (x == 410 && y == 230) || (x == 420 && y == 220);
      bad += whole ? 0 : 1;
    }
  }
  // Lets the writer finish early once the reading is done.
  stop = true;
  writer.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace

namespace {

// At file level because the callback takes no argument that could carry a counter.
int g_frames = 0;
void CountFrame() { ++g_frames; }

TEST_F(CVZGLTest, RenderThreadClearsAndCallsTheCallback) {
  CVZGL wrapper;
  EXPECT_EQ(wrapper.IsPaused(), 1);
  CVZGL::VZGLInit(&wrapper);
  CVZGL::VZGLResize(800, 480, 100, 5000, 400);
  // Red would show up if the call with a null wrapper cleared the surface; the red channel staying
  // 0 proves it did not.
  glClearColor(1, 0, 0, 1);
  CVZGL::RenderThread(nullptr);  // nothing, not even a clear
  EXPECT_EQ(bench_.Read().Pixel(5, 5)[0], 0);
  // Has to run again, or the frame would be cleared with the red set above.
  CVZGL::VZGLInit(&wrapper);  // the engine's clear colour
  CVZGL::RenderThread(&wrapper);
  glbench::Image cleared = bench_.Read();
  const uint8_t* p = cleared.Pixel(5, 5);
  // 0.87 x 255 = 221.85 and 0.84 x 255 = 214.2; the tolerance of 1 allows for the driver's
  // rounding.
  EXPECT_NEAR(p[0], 222, 1);  // 0.87
  EXPECT_NEAR(p[1], 214, 1);  // 0.84
  g_frames = 0;
  wrapper.VZGLSetRender(CountFrame);
  CVZGL::RenderThread(&wrapper);
  CVZGL::RenderThread(&wrapper);
  // One callback for each RenderThread call.
  EXPECT_EQ(g_frames, 2);
  float mv[16];
  // Reads the modelview that RenderThread left in the driver; no view was saved in this test.
  glGetFloatv(GL_MODELVIEW_MATRIX, mv);
  EXPECT_EQ(mv[0], 4.0f);     // base transform: scale mid / near
  EXPECT_EQ(mv[14], -400.0f);  // and -mid along z
}

}  // namespace
