// Fixed-point arithmetic: the edge values, and the functions against double-precision maths
// within the error their tables and interpolation allow.
#include <gtest/gtest.h>
#include <math.h>

#include <random>

#include "TzxMath.h"

using namespace tzx;

namespace {
const double kPi = 3.14159265358979323846;
// Angles are in 1/64 degree: a right angle is 5760 and a full turn 23040.
double Deg(int32_t a64) { return a64 / 64.0; }
}  // namespace

TEST(MathTest, TablesFollowTheirRules) {
  // Entries sit at half degrees: 32767 x sin(0.5) is 285.9, rounded to 286, and index 89 is 89.5
  // degrees. The tangent table has the same spacing but drops the fraction, hence 285.
  EXPECT_EQ(SinTable()[0], 286);
  EXPECT_EQ(SinTable()[89], 32766);
  EXPECT_EQ(TanTable()[0], 285);
  EXPECT_EQ(TanTable()[44], 32200);
  EXPECT_EQ(TanTable()[45], 0);
  // Entry i is 32768 / sqrt(1 + i / 16), so index 48 gives 32768 / sqrt(4). Index 0 would be
  // 32768, which does not fit in 16 bits and is held at 32767.
  EXPECT_EQ(InvRootTable()[0], 32767);
  EXPECT_EQ(InvRootTable()[16], 23170);  // 32768 / sqrt(2)
  EXPECT_EQ(InvRootTable()[48], 16384);
  for (int i = 1; i < 90; ++i) EXPECT_GT(SinTable()[i], SinTable()[i - 1]);
  EXPECT_EQ(TZSC_GetVersion_Major() * 1000000 + TZSC_GetVersion_Minor() * 10000 + TZSC_GetVersion_Revision() * 1000 +
                TZSC_GetVersion_DateCode(),
            2000531);
}

// WrapAngle's second argument picks the range: 0 gives 0 to 23039, 1 gives -11520 to 11519, so
// half a turn becomes negative. Atan2Angle takes x before y and answers -1 for the zero vector,
// which has no direction.
TEST(MathTest, EdgeValues) {
  // One in Q15 would be 32768, so results that reach it are held at 32767, as in DivQ15(1, 1);
  // other quotients are cut off, 32768 / 3 giving 10922. NormShift16 counts the left shifts that
  // bring a value's magnitude to at least 0x4000: 1 needs 14.
  struct {
    int32_t got, want;
    const char* what;
  } cases[] = {
      {WrapAngle(-1, 0), 23039, "WrapAngle(-1,0)"},
      {WrapAngle(11520, 1), -11520, "WrapAngle(11520,1)"},
      {WrapAngle(11519, 1), 11519, "WrapAngle(11519,1)"},
      {WrapAngle(23040, 0), 0, "WrapAngle(23040,0)"},
      {WrapAngle(-23040, 0), 0, "WrapAngle(-23040,0)"},
      {WrapAngle(-23041, 0), 23039, "WrapAngle(-23041,0)"},
      {WrapAngle(23040 * 1000 + 5, 0), 5, "WrapAngle(many turns)"},
      {WrapAngle(-23040 * 1000 - 5, 0), 23035, "WrapAngle(many turns back)"},
      {WrapAngle(INT32_MAX, 0), (int32_t)(INT32_MAX % 23040), "WrapAngle(INT32_MAX)"},
      {WrapAngle(INT32_MIN, 0), (int32_t)(((int64_t)INT32_MIN % 23040 + 23040) % 23040), "WrapAngle(INT32_MIN)"},
      {SinQ15(5760), 32767, "SinQ15(90)"},
      {SinQ15(0), 0, "SinQ15(0)"},
      {SinQ15(17280), -32767, "SinQ15(270)"},
      {SinQ15(11520), 0, "SinQ15(180)"},
      {SinQ15(32), 286, "SinQ15(0.5)"},
      {CosQ15(0), 32767, "CosQ15(0)"},
      {CosQ15(17280), 0, "CosQ15(270)"},
      {CosQ15(11520), -32767, "CosQ15(180)"},
      {Atan2Angle(1, 0), 0, "Atan2(1,0)"},
      {Atan2Angle(0, 1), 5760, "Atan2(0,1)"},
      {Atan2Angle(-1, 0), 11520, "Atan2(-1,0)"},
      {Atan2Angle(0, -1), 17280, "Atan2(0,-1)"},
      {Atan2Angle(100, 100), 2880, "Atan2(100,100)"},
      {Atan2Angle(0, 0), -1, "Atan2(0,0)"},
      {Atan2Angle(-32768, 0), 11520, "Atan2(-32768,0)"},
      {Atan2Angle(-32768, -32768), 14400, "Atan2(-32768,-32768)"},
      {IntSqrt(2147483647), 46340, "IntSqrt(2^31-1)"},
      {IntSqrt(1 << 30), 32768, "IntSqrt(2^30)"},
      {IntSqrt(-5), 0, "IntSqrt(-5)"},
      {IntSqrt(0), 0, "IntSqrt(0)"},
      {AtanQ(0), 0, "AtanQ(0)"},
      {AtanQ(32767), 2880, "AtanQ(1)"},
      {DivQ15(1, 1), 32767, "DivQ15(1,1)"},
      {DivQ15(1, 16), 2048, "DivQ15(1,16)"},
      {DivQ15(1, 3), 10922, "DivQ15(1,3)"},
      {NormShift16(0), 15, "NormShift16(0)"},
      {NormShift16(1), 14, "NormShift16(1)"},
      {NormShift16(0x4000), 0, "NormShift16(0x4000)"},
      {NormShift16(-1), 14, "NormShift16(-1)"},
      {NormShift16(-32768), 0, "NormShift16(-32768)"},
      {NormShift32(0), 31, "NormShift32(0)"},
      {NormShift32(1), 30, "NormShift32(1)"},
      {NormShift32(INT32_MIN), 0, "NormShift32(INT32_MIN)"},
      {Abs16(-32768), 32767, "Abs16(-32768)"},
      {Abs16(-5), 5, "Abs16(-5)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  int16_t s;
  // Zero and negative inputs give exactly 2^30 with a shift of 0. A positive input gives a shift
  // of at least 1, so the shift tells the two apart.
  EXPECT_EQ(InvSqrt(0, &s), 1 << 30);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(InvSqrt(-7, &s), 1 << 30);
  EXPECT_EQ(InvSqrt(1, &s), 32767 * 32768);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(InvSqrt(4, &s), (32767 * 32768) >> 1);
}

TEST(MathTest, SineAndCosineFollowTheCircle) {
  int worst = 0;
  // The range runs from one turn below zero to two turns above, so SinQ15 has to reduce the angle
  // itself. CosQ15 is given an angle already wrapped.
  for (int32_t a = -23040; a <= 46080; ++a) {
    int err = abs(SinQ15(a) - (int)lround(32767 * sin(Deg(a) * kPi / 180)));
    if (err > worst) worst = err;
    ASSERT_LE(abs(CosQ15(WrapAngle(a, 0)) - (int)lround(32767 * cos(Deg(a) * kPi / 180))), 3) << a;
  }
  EXPECT_LE(worst, 3);
}

TEST(MathTest, ArctangentsAgreeWithDoublePrecision) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> d(-32768, 32767);
  for (int t = 0; t <= 32767; ++t) {
    double want = atan(t / 32767.0) * 180 / kPi * 64;
    ASSERT_LE(fabs(AtanQ(t) - want), 1.5) << t;
  }
  for (int i = 0; i < 200000; ++i) {
    int x = d(rng), y = d(rng);
    if (x == 0 && y == 0) continue;
    // -32768 has no positive 16-bit counterpart and its magnitude saturates to 32767, so the
    // reference is computed from the same clamped value.
    int xs = x == -32768 ? -32767 : x, ys = y == -32768 ? -32767 : y;
    double want = atan2((double)ys, (double)xs) * 180 / kPi * 64;
    if (want < 0) want += 23040;
    int got = Atan2Angle(x, y);
    ASSERT_GE(got, 0);
    ASSERT_LT(got, 23040);
    double err = fabs(got - want);
    // Near north the two values can lie on either side of zero: 23039 against 0.5 differs by
    // 23038.5, which is really 1.5.
    if (err > 11520) err = 23040 - err;
    ASSERT_LE(err, 2.0) << x << "," << y;
  }
}

TEST(MathTest, InverseRootSqrtAndDivisionsAgreeWithDoublePrecision) {
  std::mt19937 rng(9);
  for (int i = 0; i < 200000; ++i) {
    // The random shift of 1 to 31 spreads the inputs over small and large magnitudes and keeps
    // them within a positive int32_t. Zeros are skipped.
    int32_t x = (int32_t)(rng() >> (1 + rng() % 31));
    if (x <= 0) continue;
    int16_t s;
    int32_t m = InvSqrt(x, &s);
    double want = 1073741824.0 / sqrt((double)x);
    ASSERT_LE(fabs(m - want), want * 6e-4 + 2) << x;
    ASSERT_GE(s, 1);
    ASSERT_LE(s, 16);
    int32_t r = IntSqrt(x);
    // The root must be the exact floor. The products need 64 bits: for the largest input r is
    // 46340, and 46341 squared exceeds INT32_MAX.
    ASSERT_TRUE((int64_t)r * r <= x && (int64_t)(r + 1) * (r + 1) > x) << x;
  }
  for (int i = 0; i < 200000; ++i) {
    // Keeping a below b holds the quotient under one, the range a Q15 result can express.
    int32_t b = 1 + (int32_t)(rng() % 32767), a = (int32_t)(rng() % b);
    ASSERT_EQ(DivQ15(a, b), (int16_t)(((int64_t)a << 15) / b)) << a << "/" << b;
    int16_t num = (int16_t)(1 + rng() % 32767), den = (int16_t)(1 + rng() % 32767), sh;
    int16_t q = FracDivide(num, den, &sh);
    // The quotient is q / 2^(15 + sh), with q kept in the upper half of its range for precision. A
    // ratio of 3 gives q = 24576 and sh = -2.
    ASSERT_NEAR(q * pow(2.0, -(15 + sh)), (double)num / den, (double)num / den * 1.3e-4) << num << "/" << den;
    ASSERT_GE(q, 0x4000 - 1);
  }
}

TEST(MathTest, VectorHelpers) {
  int16_t buf[32][3];
  FillEmpty(buf);
  EXPECT_TRUE(IsEmptyVector(buf[31]));
  for (int i = 0; i < 32; ++i) {
    int16_t v[1][3] = {{(int16_t)i, (int16_t)-i, (int16_t)(2 * i)}};
    PushVectors(v, 32, 1, buf);
  }
  EXPECT_EQ(buf[0][0], 31);
  EXPECT_EQ(buf[31][0], 0);
  int16_t v[1][3] = {{99, 99, 99}};
  PushVectors(v, 32, 1, buf);  // the oldest entry falls out
  EXPECT_EQ(buf[0][0], 99);
  EXPECT_EQ(buf[31][0], 1);
  PushVectors(v, 0, 1, buf);  // length below n: nothing
  PushVectors(v, 32, 0, buf);
  // Had either call above pushed its vector, slot 1 would now hold 99 instead of 31.
  EXPECT_EQ(buf[1][0], 31);

  const int16_t pts[3][3] = {{3, -1, 32767}, {1, -3, -32768}, {2, -2, 0}};
  int16_t mx[3], mn[3], c[3], sp[3];
  MinMaxCentre(pts, 3, mx, mn, c, sp);
  EXPECT_EQ(mx[0], 3);
  EXPECT_EQ(mn[0], 1);
  EXPECT_EQ(c[0], 2);   // 1 + 0 + 1 for the odd halves
  EXPECT_EQ(c[1], -2);  // -1 + -2 + 1
  EXPECT_EQ(sp[1], 2);
  EXPECT_EQ(sp[2], 32767) << "an overflowing spread saturates";
  // 16383 - 16384 + 1: a single odd input is enough for the correction, so the midpoint -0.5 goes
  // up to 0.
  EXPECT_EQ(c[2], 0);

  const int16_t m[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}};
  int16_t w[3] = {1, 2, 20000};
  MatVec3(w, m);  // read before it is overwritten
  EXPECT_EQ(w[0], 2);
  // Uses the old w[0] of 1; the freshly written 2 would give -2. The last element, 2 x 20000,
  // saturates.
  EXPECT_EQ(w[1], -1);
  EXPECT_EQ(w[2], 32767);
}

TEST(MathTest, YawFilterMovesBySixteenthsNearAndByHalvesFar) {
  struct {
    int16_t next, old, want;
  } cases[] = {
      {64 * 10 + 160, 64 * 10, 64 * 10 + 10},   // 2.5 degrees: a sixteenth
      {64 * 100, 64 * 10, 64 * 10 + 2880},      // 90 degrees: half
      {64 * 1, 64 * 359, 64 * 359 + 8},         // across north, the short way
      {64 * 359, 64 * 1, 64 * 1 - 8},           // and back
      {64 * 200, 64 * 200, 64 * 200},
      {3, 0, 0},                                // a tiny change rounds away
  };
  for (const auto& c : cases) EXPECT_EQ(YawFilter(c.next, c.old, 4128), c.want) << c.next << " from " << c.old;
  // Without the gain constant every step is the large one.
  EXPECT_EQ(YawFilter(64 * 12, 64 * 10, 0), 64 * 11);
  // Repeated steps settle on the input.
  int16_t y = 0;
  // The short way from 0 to 250 degrees runs backwards across north. A sixteenth of a small
  // remainder rounds to nothing, so the filter may stop just short of its input, hence the
  // tolerance.
  for (int i = 0; i < 200; ++i) y = YawFilter(64 * 250, y, 4128);
  EXPECT_NEAR(y, 64 * 250, 8);
}
