/*
 * Checks the clippers for polylines, single lines, rectangles, blits and polygons, and the edge
 * records kept in 24.8 fixed point, mainly against results worked out by hand. Polygon areas are
 * also compared with Shapely, run by python3 over a temporary file and a pipe, so that case needs
 * both installed. The polyline and polygon clippers return a CVMem block through an out pointer,
 * which the caller must free. They differ on an empty result: the polyline clipper leaves the
 * pointer as it was, while the polygon clipper sets it to null. The edge cases pass a cursor that
 * moves through an array owned by the test.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "CVMem.h"
#include "GDIClip.h"
#include "TestTempDir.h"

namespace {

// Copies the clipped points into a vector and frees the clipper's block, so callers own nothing. A
// count of zero means no block was handed over, hence the early return before the copy and the
// Deallocate.
std::vector<_VPoint> ClipPolyline(_VRect clip, std::vector<_VPoint> pts) {
  _VPoint* out = reinterpret_cast<_VPoint*>(0x1);  // must stay untouched when nothing is visible
  int n = GDIClipPolylineAGG(clip, pts.data(), &out, static_cast<int>(pts.size()));
  std::vector<_VPoint> r;
  if (n == 0) {
    EXPECT_EQ(out, reinterpret_cast<_VPoint*>(0x1));
    return r;
  }
  r.assign(out, out + n);
  CVMem::Deallocate(out);
  return r;
}

TEST(GDIClip, PolylineRunsAndSeparators) {
  const _VRect clip = {0, 0, 100, 100};
  std::vector<_VPoint> a = ClipPolyline(clip, {{-50, 50}, {50, 50}, {150, 50}});
  // Each visible segment writes both its ends, so the shared point (50, 50) appears twice and no
  // separator stands between the two segments.
  std::vector<_VPoint> wantA = {{0, 50}, {50, 50}, {50, 50}, {100, 50}};
  EXPECT_EQ(a, wantA);

  std::vector<_VPoint> b = ClipPolyline(clip, {{50, 50}, {50, 150}, {50, 200}, {50, 250}, {50, 60}});
  // The segments 150 to 200 and 200 to 250 are both hidden, yet they leave a single (-1, -1). The
  // line then re-enters at (50, 100) on its way up to (50, 60).
  std::vector<_VPoint> wantB = {{50, 50}, {50, 100}, {-1, -1}, {50, 100}, {50, 60}};
  EXPECT_EQ(b, wantB);

  std::vector<_VPoint> c = ClipPolyline(clip, {{-50, -50}, {-10, -50}, {10, 10}, {20, 10}});
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c[0], (_VPoint{-1, -1}));  // a leading gap writes a leading separator

  // With no visible segment the result is empty, not a lone separator. A single point has no
  // segment, so it gives nothing even though it lies inside.
  EXPECT_TRUE(ClipPolyline(clip, {{-50, -50}, {-10, -50}}).empty());
  EXPECT_TRUE(ClipPolyline(clip, {{50, 50}}).empty());
  // Far-off screen points must not overflow when scaled to 24.8.
  std::vector<_VPoint> far = ClipPolyline(clip, {{-2000000000, 50}, {2000000000, 50}});
  std::vector<_VPoint> wantFar = {{0, 50}, {100, 50}};
  EXPECT_EQ(far, wantFar);
}

TEST(GDIClip, OutcodesAndRectangles) {
  _VRect r = {0, 0, 100, 100};
  // The bits are 1 left, 2 right, 4 below and 8 above, and corners combine them: (-1, -1) gives 1
  // + 8 = 9. The right and bottom sides count as inside, so x = 100 gives 0 and x = 101 gives 2.
  const struct {
    int x, y, code;
  } codes[] = {{100, 50, 0}, {101, 50, 2}, {-1, 50, 1}, {50, -1, 8}, {50, 101, 4}, {-1, -1, 9}, {101, 101, 6}};
  for (const auto& c : codes) {
    // Starting from -1 shows that Encode stores the whole code: bits merely ORed in would leave
    // -1.
    int code = -1;
    Encode(r, c.x, c.y, &code);
    EXPECT_EQ(code, c.code) << c.x << "," << c.y;
    EncodeEx(r, static_cast<float>(c.x), static_cast<float>(c.y), &code);
    EXPECT_EQ(code, c.code);
  }
  _VRect out = {7, 7, 7, 7};
  // Rectangles that only touch still intersect: sharing x = 10 returns 1 with a zero-width result.
  // One pixel further apart returns 0 and leaves the output unwritten.
  ASSERT_EQ(GDIClipRect({0, 0, 10, 10}, {10, 0, 20, 10}, &out), 1);
  EXPECT_EQ(out.left, 10);
  EXPECT_EQ(out.right, 10);
  out = {7, 7, 7, 7};
  EXPECT_EQ(GDIClipRect({0, 0, 10, 10}, {11, 0, 20, 10}, &out), 0);
  EXPECT_EQ(out.left, 7);
}

TEST(GDIClip, ThinLinesInBothModes) {
  _VPoint a, b;
  // The slope is 3000 / 5000 = 0.6, so at x = 1000 the line has dropped 600 from y = 50, to 650.
  ASSERT_EQ(GDIClipLine({0, 0, 1000, 1000}, {0, 50}, {5000, 3050}, &a, &b), 1);  // long-line mode
  EXPECT_EQ(a, (_VPoint{0, 50}));
  EXPECT_EQ(b, (_VPoint{1000, 650}));
  // The slope is 20 / 200 = 0.1: 50 pixels in from the start gives y = 55 at x = 0, and 100 more
  // gives 65 at x = 100.
  ASSERT_EQ(GDIClipLine({0, 0, 100, 100}, {-50, 50}, {150, 70}, &a, &b), 1);  // integer mode
  EXPECT_EQ(a, (_VPoint{0, 55}));
  EXPECT_EQ(b, (_VPoint{100, 65}));
  ASSERT_EQ(GDIClipLine({0, 0, 100, 100}, {50, -50}, {50, 150}, &a, &b), 1);  // vertical
  EXPECT_EQ(a, (_VPoint{50, 0}));
  EXPECT_EQ(b, (_VPoint{50, 100}));
  // The marker shows that a rejected line leaves the output point alone. The first line below has
  // both ends left of the clip; the second has one end left and the other above, so no single side
  // rules it out and its crossings must be worked out.
  a = {9, 9};
  EXPECT_EQ(GDIClipLine({0, 0, 100, 100}, {-50, -50}, {-10, 150}, &a, &b), 0);
  EXPECT_EQ(GDIClipLine({0, 0, 100, 100}, {-50, 40}, {40, -50}, &a, &b), 0);  // passes the corner outside
  EXPECT_EQ(a, (_VPoint{9, 9}));
}

TEST(GDIClip, BlitAndStretchRectangles) {
  const _VRect bounds = {0, 0, 100, 100};
  _VRect s, d;
  // A blit is one to one, so the 5 source columns lost left of the bounds also move the
  // destination's left side from 0 to 5.
  ASSERT_EQ(GDIClipBitBlt({-5, 0, 15, 10}, {0, 0, 20, 10}, bounds, bounds, &s, &d), 1);
  EXPECT_EQ((std::vector<int>{s.left, s.top, s.right, s.bottom}), (std::vector<int>{0, 0, 15, 10}));
  EXPECT_EQ((std::vector<int>{d.left, d.top, d.right, d.bottom}), (std::vector<int>{5, 0, 20, 10}));
  ASSERT_EQ(GDIClipBitBlt({0, -5, 10, 15}, {0, 0, 10, 20}, bounds, bounds, &s, &d), 1);
  EXPECT_EQ((std::vector<int>{s.left, s.top, s.right, s.bottom}), (std::vector<int>{0, 0, 10, 15}));
  EXPECT_EQ((std::vector<int>{d.left, d.top, d.right, d.bottom}), (std::vector<int>{0, 5, 10, 20}));
  EXPECT_EQ(GDIClipBitBlt({200, 0, 210, 10}, {0, 0, 10, 10}, bounds, bounds, &s, &d), 0);

  // A 2x stretch whose destination runs off the right edge keeps its scale.
  ASSERT_EQ(GDIClipStretch({0, 0, 50, 50}, {60, 0, 160, 100}, bounds, bounds, &s, &d), 1);
  EXPECT_EQ(s.right - s.left, 20);  // 40 destination pixels remain, at 2x that is 20 source pixels
  EXPECT_EQ(d.left, 60);
  EXPECT_EQ(d.right, 100);
  EXPECT_EQ(GDIClipStretch({0, 0, 50, 50}, {200, 0, 300, 100}, bounds, bounds, &s, &d), 0);
  // Sources and destinations that start before the bounds move the other side by the scale.
  const struct {
    // All three rows stretch 50 source pixels to 100. Cutting 10 source pixels therefore moves the
    // destination by 20, and cutting 20 destination pixels moves the source by 10.
    _VRect src, dst, outSrc, outDst;
  } stretches[] = {
      {{-10, 0, 40, 50}, {0, 0, 100, 100}, {0, 0, 40, 50}, {20, 0, 100, 100}},
      {{0, 0, 50, 50}, {-20, 0, 80, 100}, {10, 0, 50, 50}, {0, 0, 80, 100}},
      {{0, -10, 50, 40}, {0, 0, 100, 100}, {0, 0, 50, 40}, {0, 20, 100, 100}},
  };
  for (const auto& c : stretches) {
    ASSERT_EQ(GDIClipStretch(c.src, c.dst, bounds, bounds, &s, &d), 1);
    EXPECT_EQ((std::vector<int>{s.left, s.top, s.right, s.bottom}),
              (std::vector<int>{c.outSrc.left, c.outSrc.top, c.outSrc.right, c.outSrc.bottom}));
    EXPECT_EQ((std::vector<int>{d.left, d.top, d.right, d.bottom}),
              (std::vector<int>{c.outDst.left, c.outDst.top, c.outDst.right, c.outDst.bottom}));
  }
}

// Shoelace formula: the cross products of neighbouring points are summed, the modulo closes the
// outline, and fabs makes the winding direction irrelevant. Repeated points, which the polygon
// clipper can emit, add zero. The casts come before the products so that large coordinates cannot
// overflow int.
double Area(const _VPoint* p, int n) {
  double a = 0;
  for (int i = 0; i < n; ++i) {
    const _VPoint& u = p[i];
    const _VPoint& v = p[(i + 1) % n];
    a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
  }
  return fabs(a) / 2;
}

TEST(GDIClip, PolygonCornerCaseAndEmptyResult) {
  std::vector<_VPoint> tri = {{-10, 0}, {10, 0}, {0, 10}};
  _VPoint* out = nullptr;
  ASSERT_EQ(GDIClipPolygon({0, 0, 100, 100}, tri.data(), &out, 3), 4);
  // The vertex (0, 10) lies on the left side and counts as inside; the edge leaving it for (-10,
  // 0) then crosses that side at the same spot, so the point is written twice.
  std::vector<_VPoint> got(out, out + 4), want = {{0, 0}, {10, 0}, {0, 10}, {0, 10}};
  EXPECT_EQ(got, want);
  // A previous block in *out is freed (the sanitizer build checks) and replaced.
  ASSERT_EQ(GDIClipPolygon({0, 0, 5, 5}, tri.data(), &out, 3), 5);
  CVMem::Deallocate(out);
  // This block is passed to the last call of the test, where the polygon misses the clip, so the
  // null seen afterwards must have been written by the clipper. It comes from CVMem because the
  // clipper frees what it finds in *out.
  out = static_cast<_VPoint*>(CVMem::Allocate(8));
  // Edges spanning most of the 32-bit range: the crossing arithmetic must not overflow (UBSan).
  std::vector<_VPoint> huge = {{-2000000000, -2000000000}, {2000000000, -1900000000}, {50, 2000000000}};
  _VPoint* hugeOut = nullptr;
  const int hn = GDIClipPolygon({0, 0, 100, 100}, huge.data(), &hugeOut, 3);
  ASSERT_GT(hn, 0);
  double hugeArea = Area(hugeOut, hn);
  EXPECT_NEAR(hugeArea, 100 * 100, 2 * 100);  // the view lies well inside the triangle
  CVMem::Deallocate(hugeOut);
  std::vector<EdgeEx> table(1), edges(1);
  table[0].next = nullptr;
  EdgeEx* cursor = edges.data();
  // The true dx is 4000000000, beyond a 32-bit int, so it is held at INT32_MAX. Both y values are
  // under 256 and so in row 0, which is why a table of one row is enough.
  add_edge(table.data(), cursor, -2000000000, 0, 2000000000, 100);
  EXPECT_EQ(edges[0].dx, INT32_MAX);
  std::vector<_VPoint> away = {{200, 200}, {300, 200}, {250, 300}};
  EXPECT_EQ(GDIClipPolygon({0, 0, 100, 100}, away.data(), &out, 3), 0);
  EXPECT_EQ(out, nullptr);
}

// Random convex polygons against Shapely's clip: the clipped areas agree up to the rounding of
// the crossings.
TEST(GDIClip, PolygonAreasMatchShapely) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> r(20, 300), c(-100, 300);
  std::string input;
  std::vector<double> ours;
  for (int round = 0; round < 40; ++round) {
    // Gives 3 to 14 corners. The truncated integer corners go to both the clipper and Shapely, so
    // that rounding adds no difference between the two areas.
    const int n = 3 + round % 12;
    const double cx = c(rng), cy = c(rng), rad = r(rng);
    std::vector<_VPoint> poly;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n;
      poly.push_back({static_cast<int32_t>(cx + rad * cos(a)), static_cast<int32_t>(cy + rad * sin(a))});
    }
    input += "P";
    for (const _VPoint& p : poly) input += " " + std::to_string(p.x) + " " + std::to_string(p.y);
    input += "\n";
    _VPoint* out = nullptr;
    const int m = GDIClipPolygon({0, 0, 200, 200}, poly.data(), &out, n);
    ours.push_back(m ? Area(out, m) : 0.0);
    CVMem::Deallocate(out);
  }
  std::string pathPath = TestTempDir::Template("clip");
  // mkstemp writes the final name into the template, so path points at the string's own storage,
  // and the command and unlink below use the finished name.
  char* path = &pathPath[0];
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  fputs(input.c_str(), f);
  // Closing flushes the polygons to disk before the shell opens the file, and closes fd as well.
  fclose(f);
  // The script drops the leading "P" of each line and prints one area and perimeter per polygon in
  // input order, so the line index matches the index in ours.
  std::string cmd = std::string("/usr/bin/python3 -c \"import sys\nfrom shapely.geometry import Polygon, box\n"
                                "for l in sys.stdin:\n v=list(map(float,l.split()[1:]))\n"
                                " g=Polygon(list(zip(v[0::2],v[1::2]))).intersection(box(0,0,200,200))\n print(g.area, g.length)\" < ") +
                    path;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[128];
  size_t i = 0;
  while (fgets(line, sizeof line, p) && i < ours.size()) {
    double want = 0, perimeter = 0;
    ASSERT_EQ(sscanf(line, "%lf %lf", &want, &perimeter), 2);
    // Crossings are rounded to whole pixels: each moves the outline by at most half a pixel.
    EXPECT_NEAR(ours[i], want, 1.0 + perimeter * 0.5) << "polygon " << i;
    ++i;
  }
  // A missing interpreter or failed import shows up as a nonzero exit status, and output that
  // stops early as a count below ours.size().
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(i, ours.size());
  unlink(path);
}

TEST(GDIClip, EdgeTableRecords) {
  std::vector<EdgeEx> table(64), edges(16);
  for (EdgeEx& e : table) e.next = nullptr;
  // The value 7 marks direction as unwritten, which the horizontal edge below relies on.
  for (EdgeEx& e : edges) e.direction = 7;
  EdgeEx* cursor = edges.data();
  // Records are stored top to bottom whatever the order given: the row is y / 256, the fraction is
  // the remainder, and dx and dy run from the top end to the bottom end. The record is linked
  // under its top row, here 4.
  add_edge(table.data(), cursor, 10 * 256 + 5, 20 * 256 + 3, 2 * 256, 4 * 256 + 9);  // given bottom to top
  ASSERT_EQ(cursor, edges.data() + 1);
  EXPECT_EQ(table[4].next, &edges[0]);
  EXPECT_EQ(edges[0].direction, 1);
  EXPECT_EQ(edges[0].topRow, 4);
  EXPECT_EQ(edges[0].bottomRow, 20);
  EXPECT_EQ(edges[0].topFraction, 9);
  EXPECT_EQ(edges[0].bottomFraction, 3);
  EXPECT_EQ(edges[0].xColumn, 2);
  EXPECT_EQ(edges[0].dy, 16 * 256 - 6);
  EXPECT_EQ(edges[0].dx, 8 * 256 + 5);
  add_edge(table.data(), cursor, 0, 8 * 256, 512, 8 * 256);  // horizontal: direction untouched
  EXPECT_EQ(edges[1].dy, 0);
  EXPECT_EQ(edges[1].direction, 7);

  // An edge crossing the right side becomes its inside part plus a vertical edge on the side.
  const _VRect clip = {0, 0, 40 * 256, 40 * 256};
  std::vector<EdgeEx> t2(64), e2(16);
  for (EdgeEx& e : t2) e.next = nullptr;
  EdgeEx* c2 = e2.data();
  int x1 = 30 * 256, y1 = 10 * 256;
  unsigned int f1 = GDIClipFlags(x1, y1, clip);
  // The line falls one row per column, so it meets the side x = 40 at row 20. The remaining rows,
  // 20 to 30, become the vertical edge on that side.
  GDI_Clip_line_to(t2.data(), c2, x1, y1, f1, 50 * 256, 30 * 256, clip);
  ASSERT_EQ(c2 - e2.data(), 2);
  EXPECT_EQ(e2[0].xBottom, 40 * 256);
  EXPECT_EQ(e2[0].bottomRow, 20);
  EXPECT_EQ(e2[1].xTop, 40 * 256);
  EXPECT_EQ(e2[1].xBottom, 40 * 256);
  EXPECT_EQ(x1, 50 * 256);
  // These flags are numbered differently from Encode's codes: here 1 means right of the clip,
  // where Encode uses 1 for left.
  EXPECT_EQ(f1, 1u);
  // Both ends above the clip: nothing, but the state moves on.
  GDI_Clip_line_to(t2.data(), c2, x1, y1, f1, 10 * 256, -5 * 256, clip);
  // The call above starts inside the clip's rows and may add edges; it serves to bring the current
  // point above the clip. The count is taken after it, so only the next call, with both ends
  // above, must add nothing.
  const ptrdiff_t before = c2 - e2.data();
  GDI_Clip_line_to(t2.data(), c2, x1, y1, f1, 20 * 256, -8 * 256, clip);
  EXPECT_EQ(c2 - e2.data(), before);
  EXPECT_EQ(f1, 8u);
}

}  // namespace
