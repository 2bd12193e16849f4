/*
 * Checks the two builders that turn a polygon into OpenGL vertex lists: ZGLCreatePolySurfaceList
 * for the flat top and ZGLCreatePolyHouseSideList for the walls. Small fixed shapes pin down
 * return values, array sizes, heights and colours, and show that a refused call adds nothing. For
 * random shapes the triangles are written as text to a temporary file and judged by a Python
 * script, whose answer lines are counted. Each test builds its own arrays, and appending to arrays
 * that already hold vertices is part of what is tested.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "RasterPeer.h"
#include "ZGLPolygon.h"
#include "TestTempDir.h"

namespace {

using Verts = CVArray<_VPointS3, _VPointS3&>;
using Indices = CVArray<unsigned short, unsigned short>;
using Colours = CVArray<uint32_t, uint32_t>;

TEST(ZGLPolySurface, TriangleAndIndexOffsets) {
  Verts v;
  Indices idx;
  // The heights differ on purpose: 7 can come from the first point alone, so a result that kept
  // each point's own z would show up as 9.
  _VPointS3 tri[3] = {{0, 0, 7}, {100, 0, 9}, {0, 100, 9}};
  ASSERT_EQ(ZGLCreatePolySurfaceList(v, idx, tri, 3, 0), 1);
  ASSERT_EQ(v.GetSize(), 3);
  ASSERT_EQ(idx.GetSize(), 3);
  EXPECT_EQ(idx[0], 0);
  EXPECT_EQ(idx[1], 1);
  EXPECT_EQ(idx[2], 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i].z, 7);  // every vertex at the first point's height

  // Appends after what is there, never clears; indices count from the start of the array.
  ASSERT_EQ(ZGLCreatePolySurfaceList(v, idx, tri, 3, 0), 1);
  EXPECT_EQ(v.GetSize(), 6);
  EXPECT_EQ(idx[3], 3);
  EXPECT_EQ(idx[5], 5);
}

TEST(ZGLPolySurface, NothingForBadInputOrSuppressingLimit) {
  Verts v;
  Indices idx;
  _VPointS3 sq[4] = {{0, 0, 30}, {10, 0, 30}, {10, 10, 30}, {0, 10, 30}};
  EXPECT_EQ(ZGLCreatePolySurfaceList(v, idx, nullptr, 4, 0), 0);
  EXPECT_EQ(ZGLCreatePolySurfaceList(v, idx, sq, 2, 0), 0);
  // The last argument suppresses the polygon when it lies above the height: 40 against a height of
  // 30 yields nothing, while 20 below yields the surface.
  EXPECT_EQ(ZGLCreatePolySurfaceList(v, idx, sq, 4, 40), 0);
  EXPECT_EQ(v.GetSize(), 0);
  EXPECT_EQ(idx.GetSize(), 0);
  EXPECT_EQ(ZGLCreatePolySurfaceList(v, idx, sq, 4, 20), 1);
}

TEST(ZGLPolySurface, RefusesToPassTheIndexLimit) {
  Verts v;
  Indices idx;
  _VPointS3 filler = {1, 1, 0};
  // Leaves room for two more vertices, so a triangle would end one past the limit and must be
  // refused whole, with both arrays unchanged. Removing one filler makes the three fit exactly,
  // and the last index is then 65535, the largest an unsigned short holds.
  for (int i = 0; i < V_MAX_INDEXED_VERTICES - 2; ++i) v.Add(filler);
  _VPointS3 tri[3] = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
  EXPECT_EQ(ZGLCreatePolySurfaceList(v, idx, tri, 3, 0), 0);
  EXPECT_EQ(v.GetSize(), V_MAX_INDEXED_VERTICES - 2);
  EXPECT_EQ(idx.GetSize(), 0);
  v.RemoveAt(0, 1);
  EXPECT_EQ(ZGLCreatePolySurfaceList(v, idx, tri, 3, 0), 1);  // exactly at the limit is fine
  EXPECT_EQ(idx[2], 65535);
}

// Random simple and self-touching polygons: the triangles cover exactly the polygon (Shapely).
TEST(ZGLPolySurface, CoversRandomPolygonsExactly) {
  std::string input;
  std::mt19937 rng(11);
  // Triangulates one ring and appends a record to the input: a P line with the contour, one T line
  // per triangle with its corners looked up through the indices, and a closing E. A failed ASSERT
  // leaves only this lambda, so that polygon is then missing from the final count.
  auto add = [&](const std::vector<_VPointS3>& ring) {
    Verts v;
    Indices idx;
    std::vector<_VPointS3> pts = ring;
    ASSERT_EQ(ZGLCreatePolySurfaceList(v, idx, pts.data(), static_cast<unsigned>(pts.size()), 0), 1);
    input += "P";
    for (const _VPointS3& p : ring) input += " " + std::to_string(p.x) + " " + std::to_string(p.y);
    input += "\n";
    for (int t = 0; t + 2 < idx.GetSize(); t += 3) {
      input += "T";
      for (int k = 0; k < 3; ++k) {
        const _VPointS3& p = v[idx[t + k]];
        input += " " + std::to_string(p.x) + " " + std::to_string(p.y);
      }
      input += "\n";
    }
    input += "E\n";
  };
  std::uniform_real_distribution<double> r(100, 500);
  for (int round = 0; round < 25; ++round) {
    const int n = 3 + round * 8;
    std::vector<_VPointS3> ring;
    for (int i = 0; i < n; ++i) {
      // Angles grow in equal steps around (512, 512) and only the radius is random, which gives a
      // star-shaped ring. Coordinates stay within about 12 to 1012, well inside int16_t.
      const double a = 2 * M_PI * i / n, rad = r(rng);
      ring.push_back({static_cast<int16_t>(512 + rad * cos(a)), static_cast<int16_t>(512 + rad * sin(a)), 0});
    }
    add(ring);
  }
  // A block with a courtyard reached by a zero-width cut: the contour touches itself.
  add({{0, 0, 0}, {400, 0, 0}, {400, 400, 0}, {200, 400, 0}, {200, 300, 0}, {300, 300, 0},
       {300, 100, 0}, {100, 100, 0}, {100, 300, 0}, {200, 300, 0}, {200, 400, 0}, {0, 400, 0}});
  // Two squares sharing one corner.
  add({{0, 0, 0}, {50, 0, 0}, {50, 50, 0}, {100, 50, 0}, {100, 100, 0}, {50, 100, 0}, {50, 50, 0}, {0, 50, 0}});

  std::string pathPath = TestTempDir::Template("tris");
  // mkstemp overwrites the end of the template in place, so it needs a writable buffer and not a
  // c_str().
  char* path = &pathPath[0];
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  fputs(input.c_str(), f);
  // Closing flushes the text and closes fd too; it has to happen before the script opens the file.
  fclose(f);
  std::string script = rasterpeer::SourceDir() + "/tests/graphics/triangles_cover.py";
  std::string cmd = "/usr/bin/python3 " + script + " < " + path;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256];
  int ok = 0, bad = 0;
  while (fgets(line, sizeof line, p)) {
    if (strncmp(line, "ok", 2) == 0) {
      ++ok;
    } else {
      ++bad;
      ADD_FAILURE() << line;
    }
  }
  EXPECT_EQ(pclose(p), 0);
  unlink(path);
  // 25 random rings plus the two hand-made contours; a polygon without an answer line fails here
  // even if nothing was reported bad.
  EXPECT_EQ(ok, 27);
  EXPECT_EQ(bad, 0);
}

TEST(ZGLPolyHouseSide, WallsShadesAndBorders) {
  Verts v;
  Colours c;
  _VPointS3 sq[4] = {{100, 100, 30}, {200, 100, 30}, {200, 200, 30}, {100, 200, 30}};
  ASSERT_EQ(ZGLCreatePolyHouseSideList(v, c, sq, 4, 0x80123456u, 0), 1);
  ASSERT_EQ(v.GetSize(), 24);
  ASSERT_EQ(c.GetSize(), 24);
  // Edge 0 runs along x (173), edge 1 along y (100), edge 2 against x (173), closing edge along -y.
  const uint32_t greys[4] = {173, 100, 173, 100};
  // Six vertices, two triangles, make one wall, so wall w owns the entries from w * 6 in both
  // arrays.
  for (int w = 0; w < 4; ++w) {
    for (int k = 0; k < 6; ++k) {
      const uint32_t col = c[w * 6 + k];
      EXPECT_EQ(col & 0xFF, greys[w]) << "wall " << w;
      EXPECT_EQ((col >> 8) & 0xFF, greys[w]);
      EXPECT_EQ(col >> 24, 0x80u);  // alpha from the top byte only
    }
  }
  // Wall 0: a ground, b ground, a roof, b roof, a roof, b ground.
  EXPECT_EQ(v[0].x, 100);
  EXPECT_EQ(v[0].z, 0);
  EXPECT_EQ(v[1].x, 200);
  EXPECT_EQ(v[1].z, 0);
  EXPECT_EQ(v[2].z, 30);
  EXPECT_EQ(v[3].x, 200);
  EXPECT_EQ(v[3].z, 30);
  EXPECT_EQ(v[5].z, 0);

  Verts v2;
  Colours c2;
  _VPointS3 diag[3] = {{0, 0, 10}, {100, 100, 10}, {0, 200, 10}};
  ZGLCreatePolyHouseSideList(v2, c2, diag, 3, 0xFF000000u, 0);
  EXPECT_EQ(c2[0] & 0xFF, 193u);  // 45 degrees

  // An edge lying on the 0 or 1024 border gets no wall. The square has two such edges, on y = 0
  // and x = 0, so 2 of 4 remain; the first triangle loses its x = 1024 edge. Moving one end to
  // 1023 takes that edge off the border, and all 3 walls are back.
  const struct {
    std::vector<_VPointS3> pts;
    int walls;
  } borders[] = {
      {{{0, 0, 5}, {100, 0, 5}, {100, 100, 5}, {0, 100, 5}}, 2},
      {{{1024, 200, 5}, {1024, 700, 5}, {900, 700, 5}}, 2},
      {{{1024, 200, 5}, {1023, 700, 5}, {900, 700, 5}}, 3},
  };
  for (const auto& b : borders) {
    Verts vb;
    Colours cb;
    std::vector<_VPointS3> pts = b.pts;
    ZGLCreatePolyHouseSideList(vb, cb, pts.data(), static_cast<unsigned>(pts.size()), 0, 0);
    EXPECT_EQ(vb.GetSize(), b.walls * 6);
  }

  Verts v3;
  Colours c3;
  EXPECT_EQ(ZGLCreatePolyHouseSideList(v3, c3, sq, 4, 0, 40), 0);  // limit above the height
  EXPECT_EQ(ZGLCreatePolyHouseSideList(v3, c3, sq, 4, 0, 20), 1);
}

}  // namespace
