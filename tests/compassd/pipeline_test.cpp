// Decomposition, normalisation and the fluctuation check, and one measurement through the pipeline.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>

#include "TzxAlgo.h"
#include "TzxMath.h"
#include "TzxPipeline.h"
#include "TzxTestSupport.h"

using namespace tzx;

namespace {

// A measurement block widened to eight values: ST1, x, y, z little-endian, ST2.
void Block(int16_t raw[8], int x, int y, int z, int st1 = 1, int st2 = 0) {
  int v[3] = {x, y, z};
  raw[0] = (int16_t)st1;
  for (int k = 0; k < 3; ++k) {
    // Each byte sits alone in its own 16-bit slot, held to 0..255 even for negative axes: -100
    // becomes 156 and then 255. The decoder has to join the two and restore the sign.
    raw[1 + 2 * k] = (int16_t)(v[k] & 0xff);
    raw[2 + 2 * k] = (int16_t)((v[k] >> 8) & 0xff);
  }
  raw[7] = (int16_t)st2;
}

// Holds what TZSC_Decomp3160 carries from one call to the next, above all the sample ring and the
// base. Several Run calls on one object therefore build on each other, and a test that needs a
// clean start declares a new object.
struct Decomp {
  int16_t hdata[32][3];
  int32_t hbase[3] = {0, 0, 0};
  // 128 is the neutral adjustment. The expected values below fit a factor of (value + 128) / 256,
  // which is 1 at 128, one half at 0 and 383/256 at 255.
  int16_t u[3] = {128, 128, 128};
  int16_t hn = 0, have[3] = {0, 0, 0}, dor = 0, derr = 0, hofl = 0, rebased = 0;
  // Marks the ring slots as empty, which differs from holding zero; the averaging and the
  // IsEmptyVector checks depend on that difference.
  Decomp() { FillEmpty(hdata); }
  int Run(int x, int y, int z, int nhdata = 8, int st1 = 1, int st2 = 0) {
    int16_t raw[8];
    Block(raw, x, y, z, st1, st2);
    return TZSC_Decomp3160(raw, (int16_t)nhdata, u, hdata, hbase, &hn, have, &dor, &derr, &hofl, &rebased);
  }
};

}  // namespace

TEST(DecompTest, SensitivityAdjustmentAndFlags) {
  Decomp d;
  // The averaging length must be a power of two that fits the 32-slot ring: 3, 0, 64 and -8 are
  // refused with 0, while 32 itself is still accepted.
  for (int n : {3, 0, 64, -8}) EXPECT_EQ(d.Run(1, 1, 1, n), 0) << n;
  EXPECT_EQ(d.Run(1, 1, 1, 32), 1);
  EXPECT_EQ(d.hn, 1);

  Decomp a;
  ASSERT_EQ(a.Run(100, -100, 0), 1);
  // One raw count is worth five units at the neutral adjustment, so 100 counts give 500.
  EXPECT_EQ(a.hdata[0][0], 500);
  EXPECT_EQ(a.hdata[0][1], -500);
  EXPECT_EQ(a.hdata[0][2], 0);
  Decomp b;
  b.u[0] = 0;
  b.u[1] = 255;
  ASSERT_EQ(b.Run(100, 100, -3), 1);
  EXPECT_EQ(b.hdata[0][0], 250);
  // 500 * 383 is 191500, and the shift by 8 leaves 748.
  EXPECT_EQ(b.hdata[0][1], (100 * 5 * 383) >> 8);
  EXPECT_EQ(b.hdata[0][2], -15);

  // Status bit 2 of ST1 only raises dor and the sample is still stored. Bits 4 and 8 of ST2 raise
  // derr and hofl, alone or together, and keep the sample out of the ring. The call returns 1 in
  // all four rows, so callers must look at the flags.
  struct {
    int st1, st2;
    int16_t dor, derr, hofl;
    bool stored;
  } flags[] = {{3, 0, 1, 0, 0, true}, {1, 4, 0, 1, 0, false}, {1, 8, 0, 0, 1, false}, {1, 12, 0, 1, 1, false}};
  for (const auto& f : flags) {
    Decomp c;
    ASSERT_EQ(c.Run(10, 10, 10, 8, f.st1, f.st2), 1);
    EXPECT_EQ(c.dor, f.dor);
    EXPECT_EQ(c.derr, f.derr);
    EXPECT_EQ(c.hofl, f.hofl);
    // The newest sample goes to slot 0. The ring is new in each round, so a rejected sample leaves
    // that slot empty.
    EXPECT_EQ(!IsEmptyVector(c.hdata[0]), f.stored) << f.st2;
  }
}

TEST(DecompTest, AveragesTheLargestFilledPowerOfTwo) {
  Decomp d;
  d.Run(10, 0, 0);
  EXPECT_EQ(d.have[0], 50);
  d.Run(20, 0, 0);
  EXPECT_EQ(d.have[0], 75);
  d.Run(30, 0, 0);  // three entries: the newest two
  EXPECT_EQ(d.have[0], 125);
  d.Run(40, 0, 0);
  EXPECT_EQ(d.have[0], 125);  // (50+100+150+200)/4
  // Ten samples push the four older ones out of the eight-sample window, although the 32-slot ring
  // still has room for them.
  for (int i = 0; i < 10; ++i) d.Run(-7, 0, 0);
  EXPECT_EQ(d.have[0], -35) << "only nhdata samples are averaged";
  Decomp e;
  e.Run(-1, 0, 0);
  e.Run(0, 0, 0);
  // The sum is -5, and -5 >> 1 gives -3, where a division would give -2.
  EXPECT_EQ(e.have[0], -3) << "the sum is halved by an arithmetic shift";
}

TEST(DecompTest, FarValuesReCentreTheBase) {
  Decomp d;
  d.Run(10, 10, 10);
  d.Run(10, 10, 10);
  // All three axes move when one goes too far. The sample becomes the new base, so it is stored as
  // 0, and the older entries are dropped because they were relative to the old base.
  ASSERT_EQ(d.Run(6000, 10, 10), 1);  // 30000 units on x
  EXPECT_EQ(d.rebased, 1);
  EXPECT_EQ(d.hbase[0], 30000);
  EXPECT_EQ(d.hbase[1], 50);
  EXPECT_EQ(d.hdata[0][0], 0);
  EXPECT_TRUE(IsEmptyVector(d.hdata[1]));
  EXPECT_EQ(d.have[0], 0);
  ASSERT_EQ(d.Run(5999, 10, 10), 1);
  EXPECT_EQ(d.rebased, 0);
  // 5999 * 5 = 29995, stored as 29995 - 30000 = -5.
  EXPECT_EQ(d.hdata[0][0], -5);
  Decomp edge;
  edge.Run(5999, -5999, 0);  // 29995: still inside
  EXPECT_EQ(edge.rebased, 0);
}

TEST(DecompTest, NormalisationAndFluctuation) {
  const int16_t have[3] = {1000, -1000, 7}, ho[3] = {100, 100, 8}, hs[3] = {833, 833, 833};
  int16_t out[3];
  // With 833 as both divisor and target the scale is 1, so the results are plain differences: 1000
  // - 100 = 900, -1000 - 100 = -1100 and 7 - 8 = -1.
  ASSERT_EQ(TZSC_VNorm(have, ho, hs, 833, out), 1);
  EXPECT_EQ(out[0], 900);
  EXPECT_EQ(out[1], -1100);
  EXPECT_EQ(out[2], -1);
  const int16_t bad[3] = {833, 0, 833}, far[3] = {32767, 0, 0}, negho[3] = {-32768, 0, 0};
  EXPECT_EQ(TZSC_VNorm(have, ho, hs, 0, out), 0);
  EXPECT_EQ(TZSC_VNorm(have, ho, bad, 833, out), 0);
  // 32767 + 32768 = 65535 does not fit the 16-bit result, so the call fails instead of wrapping.
  EXPECT_EQ(TZSC_VNorm(far, negho, hs, 833, out), 0) << "beyond 16 bits";
  const int16_t half[3] = {1666, 1666, 1666};
  ASSERT_EQ(TZSC_VNorm(have, ho, half, 833, out), 1);
  // 900 * 833 / 1666 = 450.
  EXPECT_EQ(out[0], 450);

  FluctRecord f;
  const int16_t zero[3] = {0, 0, 0};
  EXPECT_EQ(InitFluctuation(&f, zero, -5), 0);
  EXPECT_EQ(f.threshold, 0);
  EXPECT_EQ(InitFluctuation(&f, zero, 2500), 1);
  const int16_t small[3] = {2499, -2499, 2499}, jump[3] = {0, 0, -2500};
  EXPECT_EQ(CheckFluctuation(&f, small), 0);
  EXPECT_EQ(f.ref[0], 0);
  // One axis reaching the threshold exactly is enough, whereas 2499 on all three is not. Firing
  // moves the reference to the new vector, so the same vector passes on the next call.
  EXPECT_EQ(CheckFluctuation(&f, jump), 1);
  EXPECT_EQ(f.ref[2], -2500);
  EXPECT_EQ(CheckFluctuation(&f, jump), 0);

  int32_t oldBase[3] = {0, 0, 0}, newBase[3] = {30000, -40000, 0}, ho32[3] = {100, 100, 5};
  int16_t h16[3] = {100, 100, 5}, clamped;
  // The offset moves opposite to the base: 100 - 30000 = -29900 and 100 + 40000 = 40100. The
  // 16-bit copy stops at 32767 and sets clamped, while the 32-bit copy keeps the true value.
  RebaseOffset(oldBase, newBase, h16, ho32, &clamped);
  EXPECT_EQ(ho32[0], -29900);
  EXPECT_EQ(h16[0], -29900);
  EXPECT_EQ(ho32[1], 40100);
  EXPECT_EQ(h16[1], 32767);
  EXPECT_EQ(clamped, 1);
}

namespace {

class PipelineTest : public ::testing::Test {
 protected:
  PipelineTest() {
    InitMeasureState(&s);
    // Layout 1 leaves the axes as they are and 128 is the neutral adjustment, so a raw count of
    // 100 shows up as 500 on the same axis. These assignments must follow InitMeasureState, which
    // sets up the whole state.
    s.layout = 1;
    s.uqe[0] = s.uqe[1] = s.uqe[2] = 128;
    s.form = 0;
    LoadFormCalibration(&s, 0);
  }
  int16_t Measure(int x, int y, int z, int st2 = 0) {
    int16_t raw[8];
    Block(raw, x, y, z, 1, st2);
    return GetMagneticVector(raw, &s, 0, 1);
  }
  tzxtest::Capture cap;
  MeasureState s;
};

}  // namespace

// The steps share one state and depend on their order, since each starts from the base, reference
// and ring that the step before left.
TEST_F(PipelineTest, ResultCodesOfOneMeasurement) {
  ASSERT_EQ(Measure(100, 20, -30), TZX_MV_OK);
  EXPECT_EQ(s.hvec[0], 500);
  EXPECT_EQ(s.hvec[1], 100);
  EXPECT_EQ(s.hvec[2], -150);

  // A data error changes neither the ring nor the vector.
  int16_t before[32][3];
  memcpy(before, s.hdata, sizeof(before));
  EXPECT_EQ(Measure(1, 1, 1, 0x04), TZX_MV_DATA_ERROR);
  EXPECT_EQ(memcmp(before, s.hdata, sizeof(before)), 0);
  EXPECT_EQ(s.hvec[0], 500);

  // An overflow drops the estimation to level 0.
  s.level = 3;
  s.hdoe.levelIndex = 2;
  s.hdoe.nAccepted = 1;
  EXPECT_EQ(Measure(1, 1, 1, 0x08), TZX_MV_OVERFLOW);
  EXPECT_EQ(s.level, 0);
  EXPECT_EQ(s.hdoe.levelIndex, 0);

  // A jump of 2500 units fires the fluctuation check.
  EXPECT_EQ(Measure(600, 20, -30), TZX_MV_FLUCTUATION);
  // The reference takes this sample's own 600 * 5 = 3000, not its mean with the earlier 500, which
  // would be 1750.
  EXPECT_EQ(s.fluct.ref[0], 3000);

  // A value far from the base re-centres it and keeps the offset against the new base.
  s.ho[0] = 100;
  s.ho32[0] = 100;
  EXPECT_EQ(Measure(6200, 20, -30), TZX_MV_REBASED);
  EXPECT_EQ(s.hbase[0], 31000);
  EXPECT_EQ(s.ho[0], 100 - 31000);
  EXPECT_EQ(s.fluct.ref[0], 0);
  EXPECT_TRUE(IsEmptyVector(s.hdata[1]));
  s.ho[0] = 2000;
  s.ho32[0] = 2000;
  EXPECT_EQ(Measure(-6200, 20, -30), TZX_MV_REBASED_CLAMPED);
  // The base goes from 31000 to -31000, so the offset grows by 62000 to 64000. Only the wide copy
  // can hold that.
  EXPECT_EQ(s.ho32[0], 2000 + 62000);
  EXPECT_EQ(s.ho[0], 32767);
  EXPECT_EQ(Measure(-6200, 20, -30), TZX_MV_OK);

  // A form change freezes the pipeline and loads the new form's calibration on the eighth.
  s.hoForm[1][0] = 77;
  int16_t raw[8];
  Block(raw, 10, 10, 10);
  EXPECT_EQ(GetMagneticVector(raw, &s, 1, 1), TZX_MV_FORM_CHANGED);
  EXPECT_EQ(s.settle, 8);
  // The settle count starts at 8, so seven calls still run with the old calibration and the next
  // one loads the 77.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(GetMagneticVector(raw, &s, 1, 1), TZX_MV_OK);
  EXPECT_NE(s.ho[0], 77);
  GetMagneticVector(raw, &s, 1, 1);
  EXPECT_EQ(s.ho[0], 77);
}

TEST_F(PipelineTest, EstimationRunsOnTheDecimatorsCount) {
  Measure(10, 10, 10);
  EXPECT_EQ(s.hdoeCountdown, 1);
  int16_t raw[8];
  Block(raw, 12, 10, 10);
  // The count of 1 runs out on this call and is reloaded with the new value 4; the call after it
  // counts down to 3.
  GetMagneticVector(raw, &s, 0, 4);
  EXPECT_EQ(s.hdoeCountdown, 4);
  GetMagneticVector(raw, &s, 0, 4);
  EXPECT_EQ(s.hdoeCountdown, 3);
}

// Layouts 1 to 4 are successive quarter turns about z, (x, y) to (y, -x), and 5 to 8 do the same
// with z reversed. None of them mirrors the axes. The distinct inputs 1, 2 and 3 expose a swapped
// axis as well as a wrong sign.
TEST(LayoutTest, MountingLayouts) {
  struct {
    int layout;
    int16_t x, y, z;
  } cases[] = {{1, 1, 2, 3},   {2, 2, -1, 3},  {3, -1, -2, 3}, {4, -2, 1, 3},
               {5, -1, 2, -3}, {6, 2, 1, -3},  {7, 1, -2, -3}, {8, -2, -1, -3}};
  for (const auto& c : cases) {
    int16_t v[3] = {1, 2, 3};
    EXPECT_EQ(ConvertByLayout(c.layout, v), 1);
    EXPECT_EQ(v[0], c.x) << c.layout;
    EXPECT_EQ(v[1], c.y) << c.layout;
    EXPECT_EQ(v[2], c.z) << c.layout;
  }
  int16_t v[3] = {1, 2, 3};
  EXPECT_EQ(ConvertByLayout(9, v), 0);
  EXPECT_EQ(v[0], 1);
  int16_t m[3] = {-32768, 0, 0};
  ConvertByLayout(3, m);
  EXPECT_EQ(m[0], -32768) << "negation wraps as the 16-bit arithmetic does";
}

// After an accepted offset the wide copy follows it, so that a later re-basing of the field keeps
// the calibration instead of falling back to an older offset.
TEST_F(PipelineTest, AcceptedOffsetSurvivesARebase) {
  std::mt19937 rng(4);
  std::normal_distribution<double> g(0, 1);
  const double centre[3] = {700, -400, 250};
  // Normalised Gaussian triples spread evenly over a sphere, here of radius 750 around the centre.
  // Dividing by 5 turns units into raw counts, with a rounding error of at most 2.5 units, well
  // inside the tolerance of 10. The loop stops at the first accepted level.
  for (int i = 0; i < 3000 && s.level < 1; ++i) {
    double v[3] = {g(rng), g(rng), g(rng)};
    double len = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    int r[3];
    for (int k = 0; k < 3; ++k) r[k] = (int)lround((centre[k] + 750 * v[k] / len) / 5);
    Measure(r[0], r[1], r[2]);
  }
  ASSERT_GE(s.level, 1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(s.ho32[k], s.ho[k]);
    EXPECT_NEAR(s.ho[k], centre[k], 10);
    EXPECT_EQ(s.hoForm[0][k], s.ho[k]);
  }
  EXPECT_EQ(s.hdstForm[0], s.level);
  int16_t before[3] = {s.ho[0], s.ho[1], s.ho[2]};
  EXPECT_EQ(Measure(6500, 0, 0), TZX_MV_REBASED);
  EXPECT_EQ(s.hbase[0], 32500);
  // With x near 700 the result is about -31800, which still fits 16 bits, so the plain rebase code
  // is expected and not the clamped one.
  EXPECT_EQ(s.ho[0], before[0] - 32500);
  EXPECT_EQ(s.ho[1], before[1] - s.hbase[1]);
  EXPECT_EQ(s.ho[0] + s.hbase[0], before[0]) << "the offset is the same field value against the new base";
}
