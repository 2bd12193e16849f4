#include <GLES/gl.h>
#include <gtest/gtest.h>
#include <math.h>

#include "GLBench.h"
#include "ZGLHalo.h"

namespace {

double TriangleArea(const _VPointF3& a, const _VPointF3& b, const _VPointF3& c) {
  return fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
}

TEST(ZGLHalo, VertexCountsAndColours) {
  VHaloVertices v;
  VHaloColours c;
  _VPointS3 two[2] = {{0, 0, 5}, {100, 0, 9}};
  ZGLCreatePolyLineRoundList(v, c, two, 2, 0x80112233u, 10.0f, 2.0f);
  ASSERT_EQ(v.GetSize(), 84);
  ASSERT_EQ(c.GetSize(), 84);
  // Core fan first (8 triangles for a 10-point ring), all in the line's colour.
  for (int k = 0; k < 8 * 3; ++k) EXPECT_EQ(c[k], 0x80112233u);
  // Then the fringe: inner vertices in the colour, outer ones with alpha cleared.
  EXPECT_EQ(c[24], 0x80112233u);
  EXPECT_EQ(c[26], 0x00112233u);
  // Ring points keep the z of their own end: in0..in4 lie around Q, in5..in9 around P.
  EXPECT_EQ(v[0].z, 9.0f);   // in0
  EXPECT_EQ(v[13].z, 5.0f);  // in5, in the core triangle (in0, in5, in6)
  EXPECT_EQ(v[13].x, 0.0f);

  _VPointS3 three[3] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}};
  VHaloVertices v3;
  VHaloColours c3;
  ZGLCreatePolyLineRoundList(v3, c3, three, 3, 0xFF0000FFu, 10.0f, 2.0f);
  EXPECT_EQ(v3.GetSize(), 57 + 84);

  VHaloVertices none;
  VHaloColours noneC;
  ZGLCreatePolyLineRoundList(none, noneC, two, 1, 0, 10.0f, 2.0f);
  EXPECT_EQ(none.GetSize(), 0);
}

TEST(ZGLHalo, ZeroHaloLeavesOnlyTheCoreAndEqualPointsRunAlongX) {
  VHaloVertices v;
  VHaloColours c;
  _VPointS3 two[2] = {{0, 0, 0}, {50, 30, 0}};
  ZGLCreatePolyLineRoundList(v, c, two, 2, 0xFFFFFFFFu, 8.0f, 0.0f);
  for (int t = 8; t < 28; ++t) {  // every fringe triangle
    EXPECT_NEAR(TriangleArea(v[t * 3], v[t * 3 + 1], v[t * 3 + 2]), 0.0, 1e-3) << "triangle " << t;
  }
  VHaloVertices e;
  VHaloColours ec;
  _VPointS3 same[2] = {{10, 10, 0}, {10, 10, 0}};
  ZGLCreatePolyLineRoundList(e, ec, same, 2, 0xFFFFFFFFu, 8.0f, 0.0f);
  // Ring point 2 of the inner ring is Q + h * u with u = (1, 0).
  EXPECT_NEAR(e[2].x, 14.0f, 1e-5);  // the core fan's second triangle starts (in0, in1, in2)
}

TEST(ZGLHalo, FixedListUsesAnOriginWithoutColour) {
  VHaloVertices v;
  VHaloColours c;
  _VPoint3 pts[2] = {{1000000, 2000000, 0}, {1000100, 2000000, 0}};
  ZGLCreatePolyLineRoundFixedList(v, c, pts, 2, 0xFF00FF00u, 10.0f, 2.0f);
  ASSERT_EQ(v.GetSize(), 85);
  EXPECT_EQ(c.GetSize(), 84);
  EXPECT_EQ(v[0].x, 1000000.0f);
  EXPECT_LT(fabs(v[1].x), 200.0f);  // rings are relative to the origin
}

// The fringe drawn at once: the pixels on the centre line stay empty (the core is not drawn),
// the fringe fades outward.
TEST(ZGLHalo, DrawHaloLinesDrawsOnlyTheFringe) {
  glbench::GLBench bench;
  ASSERT_TRUE(bench.Open(120, 60));
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrthof(0, 120, 60, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  _VPointS3 line[3] = {{20, 30, 0}, {20, 30, 0}, {100, 30, 0}};  // a repeated point counts once
  DrawHaloLines(line, 3, 10, 30, 255, 255, 255, 255);
  glbench::Image img = bench.Read();
  EXPECT_LT(img.Pixel(60, 30)[0], 10);   // centre: core not drawn
  const int nearEdge = img.Pixel(60, 24)[0];  // just outside the inner ring (h_in = 4)
  const int farEdge = img.Pixel(60, 17)[0];   // near the outer ring (h_out = 15)
  EXPECT_GT(nearEdge, 150);
  EXPECT_LT(farEdge, nearEdge);
  EXPECT_LT(img.Pixel(60, 10)[0], 10);  // beyond the outer ring
  EXPECT_GT(img.Pixel(108, 30)[0], 20);  // the rounded far end reaches past the last point
  GLboolean blend = GL_TRUE;
  glGetBooleanv(GL_BLEND, &blend);
  EXPECT_EQ(blend, GL_FALSE);
}

}  // namespace
