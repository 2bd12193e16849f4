#include <gtest/gtest.h>
#include <math.h>

#include <random>
#include <vector>

#include "ZGLConvex.h"

namespace {

std::vector<std::vector<short>> Pieces(std::vector<_VPointS3> pts) {
  tagPolyList* list = ZGLCreatePolyList(pts.data(), static_cast<unsigned>(pts.size()));
  std::vector<std::vector<short>> out;
  for (int i = 0; i < list->GetSize(); ++i) {
    tagPolyIndex* p = (*list)[i];
    out.emplace_back(p->GetData(), p->GetData() + p->GetSize());
  }
  ZGLReleasePolyList(list);
  return out;
}

TEST(ZGLConvex, PiecesOfTheExampleShapes) {
  using P = std::vector<std::vector<short>>;
  EXPECT_EQ(Pieces({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}), (P{{0, 1, 2}}));
  EXPECT_EQ(Pieces({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}), (P{{0, 1, 2, 3}}));
  const P l = {{0, 1, 2, 3}, {3, 4, 5, 0}};
  EXPECT_EQ(Pieces({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}), l);
  EXPECT_EQ(Pieces({{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}}), l);
  EXPECT_EQ(ZGLCreatePolyList(nullptr, 3), nullptr);
  ZGLReleasePolyList(nullptr);

  // 16-bit indices: an outline of 32768 points is one piece; one of 32769 gives none, not a cut.
  std::vector<_VPointS3> edge;
  for (short x = 0; x < 32767; ++x) edge.push_back({x, 0, 0});
  edge.push_back({0, 100, 0});
  std::vector<std::vector<short>> whole = Pieces(edge);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].size(), 32768u);
  edge.insert(edge.begin() + 1, _VPointS3{0, 0, 0});
  EXPECT_TRUE(Pieces(edge).empty());
}

TEST(ZGLConvex, Predicates) {
  _VPointS3 v = {3, 4, 0};
  Normalize(v);
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.y, 0);
  v = {5, 0, 0};
  Normalize(v);
  EXPECT_EQ(v.x, 1);
  v = {0, 0, 0};
  Normalize(v);
  EXPECT_EQ(v.x, 0);

  _VPointS3 pts[6] = {{0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {15, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  EXPECT_FALSE(IsIntersection(pts, 0, 1, 2, 3));  // collinear overlap counts as parallel
  EXPECT_TRUE(IsIntersection(pts, 0, 1, 1, 4));   // a shared end point meets
  EXPECT_TRUE(IsIntersection(pts, 0, 4, 1, 5));   // diagonals of the square
  EXPECT_EQ(Multiply(pts, 0, 1, 4), 100);

  tagPolyIndex poly;
  for (short i = 0; i < 4; ++i) poly.Add(i);
  tagPolyIndex a, b;
  a.Add(99);
  EXPECT_EQ(Split(&poly, 0, 7, &a, &b), 0);
  EXPECT_EQ(a.GetSize(), 1);
  EXPECT_EQ(b.GetSize(), 0);
}

double PolygonArea(const std::vector<_VPointS3>& pts, const std::vector<short>& idx) {
  double a = 0;
  for (size_t i = 0; i < idx.size(); ++i) {
    const _VPointS3& p = pts[idx[i]];
    const _VPointS3& q = pts[idx[(i + 1) % idx.size()]];
    a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
  }
  return a / 2;
}

// Random counter-clockwise star-shaped polygons: every piece is convex and the pieces add up to
// the polygon (diagonal splits of a simple polygon never overlap).
TEST(ZGLConvex, RandomPolygonsSplitIntoConvexPiecesCoveringThem) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> rad(100, 500);
  for (int round = 0; round < 40; ++round) {
    const int n = 5 + round;
    std::vector<_VPointS3> pts;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n;
      const int r = rad(rng);
      pts.push_back({static_cast<int16_t>(512 + r * cos(a)), static_cast<int16_t>(512 + r * sin(a)), 0});
    }
    std::vector<short> all;
    for (int i = 0; i < n; ++i) all.push_back(static_cast<short>(i));
    const double whole = PolygonArea(pts, all);
    double sum = 0;
    for (const std::vector<short>& piece : Pieces(pts)) {
      ASSERT_GE(piece.size(), 3u);
      for (size_t i = 0; i < piece.size(); ++i) {
        const size_t m = piece.size();
        EXPECT_GE(Multiply(pts.data(), piece[(i + m - 1) % m], piece[i], piece[(i + 1) % m]), 0)
            << "round " << round << ": a reflex corner left in a piece";
      }
      sum += PolygonArea(pts, piece);
    }
    EXPECT_NEAR(sum, whole, 1e-6) << "round " << round;
  }
}

TEST(ZGLConvex, EdgeShades) {
  // Square edges: east, north, west, south (y up); with angle 0 the light comes from -90 degrees.
  _VPointS3 sq[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  unsigned char out[4] = {0, 0, 0, 0};
  ZGLGetLighttingValue(sq, out, 4, 0);
  EXPECT_EQ(out[0], 0);    // cos(90) ~ 0
  EXPECT_EQ(out[1], 101);  // cos(180) = -1 in single-precision angles: -254 * 0.4, truncated
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 203);  // cos(0) = 1 likewise: 254 * 0.8, truncated
  unsigned char one = 7;
  ZGLGetLighttingValue(sq, &one, 1, 0);  // only the zero-length closing edge
  EXPECT_EQ(one, 0);
}

}  // namespace
