// Offset estimation on synthetic field samples: spheres of known centre and radius, planar
// motion, too-small and too-large spheres, the level sequence and the parameter sets.
#include <gtest/gtest.h>
#include <math.h>

#include <random>
#include <vector>

#include "TzxAlgo.h"
#include "TzxMath.h"

using namespace tzx;

namespace {

// A running estimator fed one sample at a time. hdata is the 32-entry history that RunHdoe reads,
// so it must be filled with the empty marker before the first push; level and ho keep their zero
// start values until a run accepts an offset.
struct Feed {
  HdoeRecord rec;
  int16_t hdata[32][3];
  int16_t ho[3] = {0, 0, 0};
  int32_t level = 0;
  std::vector<int32_t> levels;  // the level after each run that accepted an offset
  Feed() {
    FillEmpty(hdata);
    InitHdoe(&rec, nullptr, nullptr, 1, ho, 0);
  }
  // Rounds the point to whole units, puts it at the front of the history and runs the estimator
  // with one new sample. The level is noted only when the run reports an offset, so levels holds
  // one entry per acceptance, not per sample.
  int Push(double x, double y, double z) {
    int16_t v[1][3] = {{(int16_t)lround(x), (int16_t)lround(y), (int16_t)lround(z)}};
    PushVectors(v, 32, 1, hdata);
    int found = RunHdoe(&rec, hdata, 1, ho, &level);
    if (found > 0) levels.push_back(level);
    return found;
  }
};

// Points spread over a sphere (or, with flat = true, over its equator).
struct SphereSource {
  std::mt19937 rng;
  double c[3], r, noise;
  bool flat;
  // The fixed default seed makes a run repeatable with the same standard library;
  // normal_distribution may give other points elsewhere.
  SphereSource(double cx, double cy, double cz, double radius, bool planar = false, double n = 1.5,
               uint32_t seed = 3)
      : rng(seed), c{cx, cy, cz}, r(radius), noise(n), flat(planar) {}
  void Next(double out[3]) {
    std::normal_distribution<double> g(0, 1);
    // Three normal draws scaled to unit length give directions spread evenly over the sphere. A
    // flat source fixes z here, but the noise added below still gives its points a little
    // thickness.
    double v[3] = {g(rng), g(rng), flat ? 0.0 : g(rng)};
    double len = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k) out[k] = c[k] + r * v[k] / len + noise * g(rng);
  }
};

int FeedMany(Feed& f, SphereSource& s, int n) {
  int found = 0;
  for (int i = 0; i < n; ++i) {
    double p[3];
    s.Next(p);
    found += f.Push(p[0], p[1], p[2]);
  }
  return found;
}

}  // namespace

TEST(HdoeTest, SphereCentreIsFoundAndLevelsRiseInTheirSequence) {
  struct {
    double cx, cy, cz, r;
  } cases[] = {{0, 0, 0, 750}, {1200, -700, 450, 750}, {-3000, 2500, 8000, 600}, {300, 300, -300, 1000}};
  for (const auto& c : cases) {
    Feed f;
    SphereSource s(c.cx, c.cy, c.cz, c.r);
    FeedMany(f, s, 2000);
    // The slice below takes seven entries, so a shorter list has to end the test here.
    ASSERT_GE(f.levels.size(), 7u) << c.cx;
    EXPECT_EQ(std::vector<int32_t>(f.levels.begin(), f.levels.begin() + 7),
              (std::vector<int32_t>{1, 1, 1, 2, 2, 2, 3}));
    EXPECT_EQ(f.level, 3);
    EXPECT_NEAR(f.ho[0], c.cx, 5) << c.cx;
    EXPECT_NEAR(f.ho[1], c.cy, 5) << c.cx;
    EXPECT_NEAR(f.ho[2], c.cz, 5) << c.cx;
    EXPECT_NEAR(f.rec.radius2, c.r, 10);
    EXPECT_NEAR(f.rec.radius1, c.r, 10);
  }
}

TEST(HdoeTest, PlanarMotionAndWrongSizedSpheresAreRejected) {
  // The planar case uses 750, a radius accepted in the test above, so only its flatness can cause
  // the rejection. The other radii lie outside the 600 to 1000 used there.
  struct {
    const char* name;
    double r;
    bool planar;
  } cases[] = {
      {"planar", 750, true}, {"too small", 290, false}, {"far too small", 200, false},
      {"too large", 1200, false}, {"far too large", 1600, false},
  };
  for (const auto& c : cases) {
    Feed f;
    SphereSource s(100, -200, 300, c.r, c.planar);
    EXPECT_EQ(FeedMany(f, s, 1500), 0) << c.name;
    EXPECT_EQ(f.level, 0) << c.name;
    EXPECT_EQ(f.ho[0], 0) << c.name;
  }
}

TEST(HdoeTest, SamplesAreStoredOnlyWhenEveryAxisMoved) {
  Feed f;
  f.Push(100, 100, 100);
  EXPECT_EQ(f.rec.samples[0][0], 100);
  f.Push(300, 300, 115);  // z moved less than 16
  EXPECT_EQ(f.rec.samples[0][0], 100);
  EXPECT_TRUE(IsEmptyVector(f.rec.samples[1]));
  // z has now moved exactly 16 from the stored 100, which is enough. The new sample takes slot 0
  // and the earlier one moves to slot 1.
  f.Push(300, 300, 116);
  EXPECT_EQ(f.rec.samples[0][0], 300);
  EXPECT_EQ(f.rec.samples[1][0], 100);

  // Fewer stored samples than a fit needs never give an offset.
  Feed g;
  SphereSource s(0, 0, 0, 750);
  int stored = 0;
  while (stored < 15) {
    double p[3];
    s.Next(p);
    int16_t before = g.rec.samples[0][0];
    EXPECT_EQ(g.Push(p[0], p[1], p[2]), 0);
    // Looking at x alone is enough to notice a store, since a sample is stored only if each axis,
    // x included, has moved.
    if (g.rec.samples[0][0] != before) ++stored;
  }
  EXPECT_TRUE(IsEmptyVector(g.rec.samples[15]));
  EXPECT_EQ(g.rec.radius1, 0) << "no fit was attempted";
}

TEST(HdoeTest, ParameterSetFollowsTheFirstPassRadius) {
  Feed f;
  ASSERT_EQ(f.rec.paramSet, 1);
  // 420 and 700 lie 60 units clear of the two switching radii. The same Feed is used for both, so
  // the second sphere must also displace the samples left by the first.
  SphereSource small(0, 0, 0, 420, false, 1.0, 11);
  FeedMany(f, small, 300);
  EXPECT_EQ(f.rec.paramSet, 0) << "a radius of 480 or less switches to the small set";
  SphereSource large(0, 0, 0, 700, false, 1.0, 12);
  FeedMany(f, large, 300);
  EXPECT_EQ(f.rec.paramSet, 1) << "a radius of 640 or more switches back";
}

TEST(HdoeTest, ResetAndRangeChecks) {
  HdoeRecord rec;
  const int16_t ho[3] = {11, 22, 33};
  InitHdoe(&rec, nullptr, nullptr, 1, ho, 3);
  EXPECT_EQ(rec.levelIndex, 2);
  EXPECT_EQ(rec.nAccepted, 1);
  EXPECT_EQ(rec.accepted[0][1], 22);
  EXPECT_TRUE(IsEmptyVector(rec.accepted[1]));
  ResetHdoe(&rec, ho, 7, 0);
  EXPECT_EQ(rec.levelIndex, 2);
  // Slot 1 was empty after InitHdoe, so 22 here shows that the reset added an entry beside the
  // first.
  EXPECT_EQ(rec.accepted[1][1], 22) << "kept without clearing";
  ResetHdoe(&rec, ho, 0, 1);
  EXPECT_EQ(rec.levelIndex, 0);
  EXPECT_EQ(rec.nAccepted, 0);
  EXPECT_TRUE(IsEmptyVector(rec.accepted[0]));

  int16_t hdata[32][3], out[3] = {0, 0, 0};
  FillEmpty(hdata);
  int32_t level = 9;
  // The history holds 32 vectors, so 0 and 33 new samples are just outside the usable counts;
  // likewise only parameter sets 0 and 1 exist.
  EXPECT_EQ(RunHdoe(&rec, hdata, 0, out, &level), 0);
  EXPECT_EQ(RunHdoe(&rec, hdata, 33, out, &level), 0);
  rec.paramSet = 2;
  EXPECT_EQ(RunHdoe(&rec, hdata, 1, out, &level), 0);
  EXPECT_EQ(level, 9) << "an out-of-range record changes nothing";
}

TEST(HdoeTest, CholeskySolvesASmallSystem) {
  // 2x2 system (4 1; 1 3) x = (1 2): x = (1/11, 7/11); the solver returns 8192 times it.
  int16_t A[4] = {4000, 1000, 1000, 3000};
  int32_t m[3];
  ASSERT_EQ(CholeskyFactor(A, 2, m), 1);
  const int16_t b[2] = {1000, 2000};
  int16_t x[2];
  LeastSquaresSolve(A, m, 2, b, x);
  EXPECT_NEAR(x[0], 8192.0 / 11, 8);
  EXPECT_NEAR(x[1], 8192.0 * 7 / 11, 8);
  // The leading pivot is zero, so the matrix is not positive definite and the factoring must
  // refuse it.
  int16_t notPositive[4] = {0, 1, 1, 3};
  EXPECT_EQ(CholeskyFactor(notPositive, 2, m), 0);
  // 2 x (9 x 1167 + (9 x 31349 >> 15) + (32248 x 1167 >> 15)), about e x m / 2^31 = 23322.
  EXPECT_EQ(PivotProduct(654321, 76543210), 23318);
}
