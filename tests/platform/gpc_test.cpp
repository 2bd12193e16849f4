/*
 * Tests polygon tessellation by comparing the triangle strips with an independent even-odd test on
 * a grid of sample points. Contours are wrapped as a gpc_polygon and turned into strips, then each
 * sample counts the triangles that contain it. The count must be one inside the polygon and zero
 * outside. Fixed shapes, seeded random stars and degenerate input go through the same tessellation
 * call.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <random>
#include <vector>

#include "gpc.h"

namespace {

using Contour = std::vector<gpc_vertex>;

// Owns the strips that the tessellator fills in and frees them on scope exit, including when an
// ASSERT returns early.
struct Strips {
  gpc_tristrip t{0, nullptr};
  ~Strips() { gpc_free_tristrip(&t); }
};

void Tessellate(std::vector<Contour>& contours, Strips* out) {
  std::vector<gpc_vertex_list> lists;
  std::vector<int> holes(contours.size(), 0);
  // The lists point into the caller's contours without copying, so those vectors must not be
  // resized before the tessellation call.
  for (Contour& c : contours) lists.push_back({static_cast<int>(c.size()), c.data()});
  gpc_polygon p{static_cast<int>(lists.size()), holes.data(), lists.data()};
  gpc_polygon_to_tristrip(&p, &out->t);
}

bool InsideOdd(const std::vector<Contour>& contours, double x, double y) {
  bool in = false;
  for (const Contour& c : contours) {
    for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
      // Counting one end of an edge as above only when strictly greater makes a shared vertex
      // toggle once where the outline passes through it, and skips horizontal edges, which would
      // divide by zero.
      if ((c[i].y > y) != (c[j].y > y) &&
          x < (c[j].x - c[i].x) * (y - c[i].y) / (c[j].y - c[i].y) + c[i].x) {
        in = !in;
      }
    }
  }
  return in;
}

bool InTriangle(const gpc_vertex& a, const gpc_vertex& b, const gpc_vertex& c, double x, double y) {
  auto side = [](const gpc_vertex& p, const gpc_vertex& q, double x, double y) {
    return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
  };
  double d1 = side(a, b, x, y), d2 = side(b, c, x, y), d3 = side(c, a, x, y);
  // Either winding is accepted because consecutive triangles in a strip alternate direction. A
  // point exactly on an edge gives a zero and counts as outside.
  return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
}

// Every sample point off the edges is covered exactly once inside the polygon and never outside:
// the strips cover the area with no gap and no overlap.
void ExpectExactCover(std::vector<Contour> contours, double extent) {
  Strips s;
  Tessellate(contours, &s);
  // A failed ASSERT leaves only this helper, so the calling test goes on to its next polygon.
  ASSERT_GT(s.t.num_strips, 0);
  const double step = extent / 61.3;  // irrational-ish offset keeps samples off vertices and edges
  for (double y = step / 2; y < extent; y += step) {
    for (double x = step / 3; x < extent; x += step) {
      int cover = 0;
      for (int i = 0; i < s.t.num_strips; ++i) {
        const gpc_vertex_list& st = s.t.strip[i];
        for (int k = 0; k + 2 < st.num_vertices; ++k) {
          cover += InTriangle(st.vertex[k], st.vertex[k + 1], st.vertex[k + 2], x, y) ? 1 : 0;
        }
      }
      ASSERT_EQ(cover, InsideOdd(contours, x, y) ? 1 : 0) << "at " << x << "," << y;
    }
  }
}

TEST(GpcTristrip, CoversSimpleConcaveAndHoledPolygons) {
  ExpectExactCover({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}, 110);
  ExpectExactCover({{{0, 0}, {100, 0}, {100, 40}, {40, 40}, {40, 100}, {0, 100}}}, 110);  // L shape
  // The inner square is a hole by parity: from (50, 50) a ray to the right crosses x = 70 and x =
  // 100, two toggles, so the expected cover is 0.
  ExpectExactCover({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {{30, 30}, {30, 70}, {70, 70}, {70, 30}}}, 110);
  // Two squares touching at one corner, as one self-touching contour.
  ExpectExactCover({{{0, 0}, {50, 0}, {50, 50}, {100, 50}, {100, 100}, {50, 100}, {50, 50}, {0, 50}}}, 110);
}

TEST(GpcTristrip, CoversRandomStarPolygons) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> radius(10, 50);
  for (int round = 0; round < 20; ++round) {
    int n = 3 + round * 5;
    Contour c;
    for (int i = 0; i < n; ++i) {
      double a = 2 * M_PI * i / n, r = radius(rng);
      c.push_back({static_cast<float>(55 + r * cos(a)), static_cast<float>(55 + r * sin(a))});
    }
    ExpectExactCover({c}, 110);
  }
}

TEST(GpcTristrip, DegenerateInputGivesNoStrip) {
  Strips s;
  std::vector<Contour> line = {{{0, 0}, {10, 0}}};
  Tessellate(line, &s);
  EXPECT_EQ(s.t.num_strips, 0);
  gpc_polygon empty{0, nullptr, nullptr};
  gpc_polygon_to_tristrip(&empty, &s.t);
  EXPECT_EQ(s.t.num_strips, 0);
  EXPECT_EQ(s.t.strip, nullptr);
}

}  // namespace
