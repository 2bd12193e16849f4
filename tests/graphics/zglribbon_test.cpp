#include <GLES/gl.h>
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "GLBench.h"
#include "ZGLRibbon.h"

namespace {

struct Ribbon {
  VRibbonVertices v;
  VRibbonTexCoords t;
  VRibbonIndices i;
  float T(int vertex) const { return t[vertex * 2 + 1]; }
  float S(int vertex) const { return t[vertex * 2]; }
};

TEST(ZGLRibbon, CropFixedTwoPointsWithAndWithoutCaps) {
  _VPoint3 line[2] = {{1000, 2000, 0}, {1010, 2000, 0}};
  Ribbon r;
  ASSERT_EQ(ZGLCreatePolyLineCropFixedList(r.v, r.t, r.i, line, 2, 0, 4.0f, 0), 1);
  ASSERT_EQ(r.v.GetSize(), 5);  // origin + two pairs
  EXPECT_EQ(r.v[0].x, 1000.0f);
  EXPECT_EQ(r.t[0], 0.0f);
  EXPECT_EQ(r.t[1], 0.0f);
  ASSERT_EQ(r.i.GetSize(), 6);
  const unsigned short want[6] = {2, 1, 3, 2, 3, 4};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(r.i[k], want[k]);
  EXPECT_EQ(r.v[1].y, -2.0f);  // minus side first
  EXPECT_EQ(r.v[2].y, 2.0f);
  EXPECT_EQ(r.S(1), 0.0f);
  EXPECT_EQ(r.S(2), 1.0f);
  EXPECT_EQ(r.T(1), 0.5f);
  EXPECT_EQ(r.T(3), 0.0f);

  Ribbon c;
  ASSERT_EQ(ZGLCreatePolyLineCropFixedList(c.v, c.t, c.i, line, 2, 0, 4.0f, 1), 1);
  ASSERT_EQ(c.v.GetSize(), 11);  // origin + five pairs
  const float ts[5] = {1, 0.5f, 0, 0.5f, 1};
  for (int p = 0; p < 5; ++p) EXPECT_EQ(c.T(1 + 2 * p), ts[p]) << "pair " << p;
  EXPECT_EQ(c.i.GetSize(), 18);
  EXPECT_EQ(c.v[1].x, -2.0f);  // the start cap reaches half the width back
  EXPECT_EQ(c.v[9].x, 12.0f);  // the end cap half the width forward
}

TEST(ZGLRibbon, TexturedRibbonDistancesAndCounts) {
  _VPoint3 two[2] = {{0, 0, 0}, {10, 0, 0}};
  Ribbon r;
  ASSERT_EQ(CreatePolyLineTextrueFixedListS(r.v, r.t, r.i, two, 2, 5.0f, 3.0f), 1);
  EXPECT_EQ(r.T(1), 0.0f);
  EXPECT_EQ(r.T(3), 2.0f);
  EXPECT_EQ(r.v[2].y, 3.0f);  // the half-width is the centre-to-edge distance

  _VPoint3 pts[5] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 10, 0}, {25, 22, 0}};
  Ribbon s;
  ASSERT_EQ(CreatePolyLineTextrueFixedListS(s.v, s.t, s.i, pts, 5, 10.0f, 1.0f), 1);
  EXPECT_EQ(s.v.GetSize(), 1 + 4 * 5 - 4);
  EXPECT_EQ(s.i.GetSize(), 12 * 5 - 18);
  EXPECT_FLOAT_EQ(s.T(s.v.GetSize() - 1), (10 + 10 + 10 + 13) / 10.0f);

  // Straight line: the two pairs at the middle point coincide (a zero-area join quad).
  _VPoint3 straight[3] = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
  Ribbon z;
  CreatePolyLineTextrueFixedListS(z.v, z.t, z.i, straight, 3, 10.0f, 2.0f);
  EXPECT_EQ(z.v[3].x, z.v[5].x);
  EXPECT_EQ(z.v[3].y, z.v[5].y);
}

TEST(ZGLRibbon, JoinsMiterStraightAndBevelReversal) {
  _VPoint3 straight[3] = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
  Ribbon m;
  ZGLCreatePolyLineCropFixedList(m.v, m.t, m.i, straight, 3, 0, 4.0f, 0);
  ASSERT_EQ(m.v.GetSize(), 1 + 3 * 2);  // one pair at the middle: a miter
  EXPECT_NEAR(m.v[3].x, 10.0f, 1e-4);
  EXPECT_NEAR(m.v[3].y, -2.0f, 1e-4);
  EXPECT_NEAR(m.v[4].y, 2.0f, 1e-4);

  _VPoint3 reversal[3] = {{0, 0, 0}, {10, 0, 0}, {0, 0, 0}};
  Ribbon b;
  ZGLCreatePolyLineCropFixedList(b.v, b.t, b.i, reversal, 3, 0, 4.0f, 0);
  EXPECT_EQ(b.v.GetSize(), 1 + 4 * 2);  // two pairs at the middle: a bevel

  // Exact right angles fall on either side of the single-precision thresholds, by turn direction:
  // turning toward -y the difference of the arm angles just reaches the miter range, toward +y it
  // just misses it. The miter vertex lies h * sqrt(2) from the corner.
  _VPoint3 miterCorner[3] = {{0, 0, 0}, {10, 0, 0}, {10, -10, 0}};
  Ribbon c;
  ZGLCreatePolyLineCropFixedList(c.v, c.t, c.i, miterCorner, 3, 0, 4.0f, 0);
  ASSERT_EQ(c.v.GetSize(), 7);
  EXPECT_NEAR(hypot(c.v[3].x - 10, c.v[3].y), 2 * sqrt(2.0), 1e-3);
  _VPoint3 bevelCorner[3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  Ribbon e;
  ZGLCreatePolyLineCropFixedList(e.v, e.t, e.i, bevelCorner, 3, 0, 4.0f, 0);
  EXPECT_EQ(e.v.GetSize(), 9);

  // Repeated points: zero-length segments collapse, nothing loops or fails.
  _VPoint3 repeated[4] = {{0, 0, 0}, {5, 5, 0}, {5, 5, 0}, {9, 5, 0}};
  Ribbon d;
  EXPECT_EQ(ZGLCreatePolyLineCropFixedList(d.v, d.t, d.i, repeated, 4, 0, 4.0f, 1), 1);
  for (int k = 0; k < d.v.GetSize(); ++k) EXPECT_TRUE(std::isfinite(d.v[k].x) && std::isfinite(d.v[k].y));
}

TEST(ZGLRibbon, SharedOriginAndAbsoluteBuilders) {
  Ribbon r;
  _VPoint3 a[2] = {{500000, 300000, 0}, {500010, 300000, 0}};
  _VPoint3 b[2] = {{500100, 300050, 0}, {500110, 300050, 0}};
  ZGLCreatePolyLineCropFixedList(r.v, r.t, r.i, a, 2, 0, 2.0f, 0);
  ZGLCreatePolyLineCropFixedList(r.v, r.t, r.i, b, 2, 0, 2.0f, 0);
  ASSERT_EQ(r.v.GetSize(), 9);  // one origin for both
  EXPECT_EQ(r.v[5].x, 100.0f);
  EXPECT_EQ(r.v[5].y, 49.0f);
  EXPECT_EQ(r.i[6], 6);  // indices count from the array's first element

  Ribbon f;
  _VPointF3 fl[2] = {{100.5f, 7, 3}, {110.5f, 7, 3}};
  ZGLCreatePolyLineCropListF(f.v, f.t, f.i, fl, 2, 0, 2.0f);
  ASSERT_EQ(f.v.GetSize(), 4);  // no origin entry
  EXPECT_EQ(f.v[0].x, 100.5f);
  EXPECT_EQ(f.v[0].z, 3.0f);
  EXPECT_EQ(f.T(0), 0.1f);
  EXPECT_EQ(f.T(2), 0.0f);

  Ribbon s;
  _VPointS3 sp[2] = {{10, 10, 4}, {20, 10, 4}};
  ZGLCreatePolyLineCropListS(s.v, s.t, s.i, sp, 2, 0, 2.0f, 1);
  EXPECT_EQ(s.v.GetSize(), 10);
  EXPECT_EQ(s.v[0].x, 9.0f);
}

TEST(ZGLRibbon, DashesAndDegenerateInput) {
  Ribbon r;
  _VPointS3 line[2] = {{0, 0, 0}, {100, 0, 0}};
  ASSERT_EQ(ZGLCreatePolyLineStyleList(r.v, r.t, r.i, line, 2, 0, 0x3, 4, 5.0f), 1);
  // Drawn and skipped runs of 2 x 5 units: dashes over 0-10, 20-30, ..., 80-90; the skipped run
  // ends exactly at the last point, where the next drawn run is cut to nothing.
  ASSERT_EQ(r.v.GetSize(), 6 * 4);
  for (int d = 0; d < 5; ++d) {
    EXPECT_NEAR(r.v[d * 4].x, d * 20.0f, 1e-3) << "dash " << d;
    EXPECT_NEAR(r.v[d * 4 + 2].x, d * 20.0f + 10.0f, 1e-3);
  }
  EXPECT_EQ(r.v[20].x, 100.0f);
  EXPECT_EQ(r.v[22].x, 100.0f);
  Ribbon z;
  EXPECT_EQ(ZGLCreatePolyLineStyleList(z.v, z.t, z.i, line, 2, 0, 0x3, 4, 0.0f), 0);  // width 0 ends at once
  _VPointS3 same[3] = {{5, 5, 0}, {5, 5, 0}, {5, 5, 0}};
  ZGLCreatePolyLineStyleList(z.v, z.t, z.i, same, 3, 0, 0x3, 4, 1.0f);
  EXPECT_EQ(z.v.GetSize(), 0);
  EXPECT_EQ(ZGLCreatePolyLineCropFixedList(z.v, z.t, z.i, nullptr, 2, 0, 1.0f, 0), 0);
  _VPoint3 one[1] = {{0, 0, 0}};
  EXPECT_EQ(ZGLCreatePolyLineCropFixedList(z.v, z.t, z.i, one, 1, 0, 1.0f, 0), 0);
  EXPECT_EQ(z.v.GetSize(), 0);
}

TEST(ZGLRibbon, RefusesToPassTheIndexLimit) {
  Ribbon r;
  _VPointF3 filler = {0, 0, 0};
  for (int k = 0; k < 65530; ++k) r.v.Add(filler);
  _VPoint3 pts[3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  EXPECT_EQ(ZGLCreatePolyLineCropFixedList(r.v, r.t, r.i, pts, 3, 0, 1.0f, 1), 0);
  EXPECT_EQ(CreatePolyLineTextrueFixedListS(r.v, r.t, r.i, pts, 3, 1.0f, 1.0f), 0);
  EXPECT_EQ(r.v.GetSize(), 65530);
  EXPECT_EQ(r.i.GetSize(), 0);

  // A dashed line whose first dashes still fit but whose later ones do not is taken back whole.
  Ribbon d;
  for (int k = 0; k < 65500; ++k) d.v.Add(filler);
  _VPointS3 line[2] = {{0, 0, 0}, {1000, 0, 0}};
  EXPECT_EQ(ZGLCreatePolyLineStyleList(d.v, d.t, d.i, line, 2, 0, 0x3, 4, 5.0f), 0);
  EXPECT_EQ(d.v.GetSize(), 65500);
  EXPECT_EQ(d.t.GetSize(), 0);
  EXPECT_EQ(d.i.GetSize(), 0);
}

double DistanceToPolyline(double x, double y, const std::vector<_VPoint3>& pts) {
  double best = 1e18;
  for (size_t k = 0; k + 1 < pts.size(); ++k) {
    const double ax = pts[k].x, ay = pts[k].y, bx = pts[k + 1].x, by = pts[k + 1].y;
    const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / l2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    best = fmin(best, hypot(x - (ax + t * dx), y - (ay + t * dy)));
  }
  return best;
}

// Drawn by the driver, the ribbon's pixels lie within its width of the line (miter corners up to
// h * sqrt(2)), and the pixels along the line itself are covered.
TEST(ZGLRibbon, RenderedPixelsStayWithinTheWidth) {
  glbench::GLBench bench;
  ASSERT_TRUE(bench.Open(200, 200));
  std::vector<_VPoint3> pts = {{20, 30, 0}, {120, 40, 0}, {150, 150, 0}, {40, 170, 0}, {60, 100, 0}};
  const float width = 12.0f, h = width / 2;
  Ribbon r;
  ASSERT_EQ(ZGLCreatePolyLineCropFixedList(r.v, r.t, r.i, pts.data(), static_cast<unsigned>(pts.size()), 0, width, 0),
            1);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrthof(0, 200, 200, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(r.v[0].x, r.v[0].y, 0);  // the origin entry
  glColor4f(1, 1, 1, 1);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, r.v.GetData());
  glDrawElements(GL_TRIANGLES, r.i.GetSize(), GL_UNSIGNED_SHORT, r.i.GetData());
  glDisableClientState(GL_VERTEX_ARRAY);
  glbench::Image img = bench.Read();
  int outside = 0, lit = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (img.Pixel(x, y)[0] > 128) {
        ++lit;
        if (DistanceToPolyline(x + 0.5, y + 0.5, pts) > h * sqrt(2.0) + 1.0) ++outside;
      }
    }
  }
  EXPECT_GT(lit, 0);
  EXPECT_EQ(outside, 0);
  for (size_t k = 0; k + 1 < pts.size(); ++k) {
    for (double t = 0.05; t < 0.95; t += 0.05) {
      const int x = static_cast<int>(pts[k].x + t * (pts[k + 1].x - pts[k].x));
      const int y = static_cast<int>(pts[k].y + t * (pts[k + 1].y - pts[k].y));
      EXPECT_GT(img.Pixel(x, y)[0], 128) << "segment " << k << " t " << t;
    }
  }
}

}  // namespace
