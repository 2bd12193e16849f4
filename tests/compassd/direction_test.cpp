// Direction step against the truth of the simulated phone's physics: yaw, pitch and roll for flat
// poses, single-axis and combined tilts, with a right-handed rotation matrix.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "TzxAlgo.h"
#include "TzxMath.h"
#include "TzxPipeline.h"
#include "TzxTestSupport.h"
#include "sim/TzxSim.h"

using namespace tzx;
using tzxtest::AngleDiff;

namespace {

// The outputs start at zero, so one the call leaves unset still has a defined value to compare.
struct Out {
  int status;
  int16_t yaw = 0, incl = 0, hr = 0, hrh = 0, amag = 0, pitch = 0, pitch2 = 0, roll = 0, roll2 = 0, R[9] = {}, q[4] = {};
};

Out Direction(const int16_t h[3], const int16_t a[3]) {
  Out o;
  const int16_t d[3] = {0, 0, 0};
  o.status = TZSC_Direction6D(h, a, d, kMagLayoutMatrix, kAccLayoutMatrix, &o.yaw, &o.incl, &o.hr, &o.hrh, &o.amag,
                              &o.pitch, &o.pitch2, &o.roll, &o.roll2, o.R, o.q);
  return o;
}

// Turns a pose into raw readings for a field of 45 uT inclined by 55 degrees. At 0.06 uT per count
// the field is 750 counts long, about 430 across gravity and 614 along it; gravity is 1024 counts.
// Rounding to the nearest count keeps the error within half a count per axis.
void Vectors(const sim::Orientation& o, int16_t h[3], int16_t a[3]) {
  sim::Vec3 f, u;
  sim::DeviceVectors(o, 45.0, 55.0, &f, &u);
  h[0] = (int16_t)lround(f.x / 0.06);
  h[1] = (int16_t)lround(f.y / 0.06);
  h[2] = (int16_t)lround(f.z / 0.06);
  a[0] = (int16_t)lround(u.x * 1024);
  a[1] = (int16_t)lround(u.y * 1024);
  a[2] = (int16_t)lround(u.z * 1024);
}

}  // namespace

TEST(DirectionTest, MatchesTheTruthForFlatTiltedAndCombinedPoses) {
  // Pitch and roll stay within 60 degrees, so the phone is face up in each pose; that is why pitch
  // and pitch2 must agree below.
  const sim::Orientation poses[] = {
      {0, 0, 0},     {30, 0, 0},    {90, 0, 0},     {180, 0, 0},   {270, 0, 0},   {359, 0, 0},
      {30, 20, 0},   {30, -20, 0},  {200, 60, 0},   {200, -60, 0}, {75, 0, 60},   {75, 0, -60},
      {300, 0, 45},  {30, 20, 20},  {130, -40, 35}, {250, 35, -40}, {10, 45, 44},  {345, -30, -50},
  };
  for (const sim::Orientation& p : poses) {
    int16_t h[3], a[3];
    Vectors(p, h, a);
    Out o = Direction(h, a);
    std::string name = std::to_string(p.yaw) + "/" + std::to_string(p.pitch) + "/" + std::to_string(p.roll);
    // Bit 0 stands for a usable field and bit 1 for usable gravity, so 3 means both.
    ASSERT_EQ(o.status, 3) << name;
    // The wrapped difference matters near north, where a yaw of 359.9 is just 0.1 away from the
    // true 0.
    EXPECT_LT(fabs(AngleDiff(o.yaw / 64.0, p.yaw)), 1.0) << name << " yaw " << o.yaw / 64.0;
    EXPECT_LT(fabs(o.pitch2 / 64.0 - p.pitch), 1.0) << name << " pitch " << o.pitch2 / 64.0;
    EXPECT_EQ(o.pitch, o.pitch2) << "face up";
    // The daemon reports roll negated.
    EXPECT_LT(fabs(-o.roll2 / 64.0 - p.roll), 1.0) << name << " roll " << -o.roll2 / 64.0;
    EXPECT_NEAR(o.incl / 64.0, 55.0, 1.0) << name;
    EXPECT_NEAR(o.hr, 750, 2) << name;
    EXPECT_NEAR(o.hrh, 750 * cos(55 * M_PI / 180), 6) << name;
    EXPECT_NEAR(o.amag, 1024, 2) << name;

    // Rows are unit vectors and form a right-handed frame.
    double R[9];
    // 16384 stands for 1.0. A determinant of +1 also rules out a mirrored frame, which would give
    // -1.
    for (int i = 0; i < 9; ++i) R[i] = o.R[i] / 16384.0;
    double det = R[0] * (R[4] * R[8] - R[5] * R[7]) - R[1] * (R[3] * R[8] - R[5] * R[6]) +
                 R[2] * (R[3] * R[7] - R[4] * R[6]);
    EXPECT_NEAR(det, 1.0, 0.01) << name;
    double qn = 0;
    for (int i = 0; i < 4; ++i) qn += (o.q[i] / 16384.0) * (o.q[i] / 16384.0);
    EXPECT_NEAR(qn, 1.0, 0.01) << name;
  }
}

TEST(DirectionTest, StatusBitsAndSpecialVectors) {
  const int16_t h[3] = {0, 430, -614}, zero[3] = {0, 0, 0}, flat[3] = {0, 0, 1024};
  // Without gravity neither bit is set, even though the field is good.
  EXPECT_EQ(Direction(h, zero).status, 0);
  // -32768 on an axis marks the field as unusable; gravity alone still gives pitch and roll.
  const int16_t bad[3] = {-32768, 0, 0};
  Out o = Direction(bad, flat);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.pitch2, 0);
  EXPECT_EQ(o.roll2, 0);
  const int16_t huge[3] = {30000, 30000, 0};
  EXPECT_EQ(Direction(huge, flat).status & 1, 0) << "a vector beyond the working range";

  // Face down: pitch near 180 degrees while pitch2 stays near 0.
  const int16_t down[3] = {0, 0, -1024}, hd[3] = {0, 430, 614};
  o = Direction(hd, down);
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.pitch2, 0);
  // 180 degrees is 64 * 180 = 11520; the sign is dropped because +180 and -180 are the same pose.
  EXPECT_EQ(abs(o.pitch), 11520);

  // A field along gravity has an inclination of 90 degrees, a field across it 0.
  const int16_t vertical[3] = {0, 0, -750}, horizontal[3] = {0, 750, 0};
  EXPECT_EQ(Direction(vertical, flat).incl, 5760);
  EXPECT_EQ(Direction(horizontal, flat).incl, 0);
  EXPECT_EQ(Direction(horizontal, flat).yaw, 0);
}

TEST(DirectionTest, UnitVectorScalesToLength2048) {
  struct {
    int16_t v[3];
    int16_t mag;
  } cases[] = {{{3, 4, 0}, 5}, {{-750, 0, 0}, 750}, {{100, 200, -200}, 300}, {{0, 0, 0}, 0}, {{1, 0, 0}, 1}};
  for (auto& c : cases) {
    int16_t m = -1;
    int16_t v[3] = {c.v[0], c.v[1], c.v[2]};
    // The vector is scaled in place and its old length returned through m: {3, 4, 0} has length 5
    // and becomes about {1229, 1638, 0}. A zero vector also succeeds and stays zero.
    ASSERT_EQ(UnitVector(v, &m), 1);
    EXPECT_EQ(m, c.mag);
    if (c.mag == 0) {
      EXPECT_EQ(v[0] | v[1] | v[2], 0);
      continue;
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[k], 2048.0 * c.v[k] / c.mag, 2.0) << c.mag;
  }
}

TEST(DirectionTest, CalcDirectionNegatesRollAndSmoothsYaw) {
  tzxtest::Capture cap;
  MeasureState s;
  InitMeasureState(&s);
  sim::Orientation p{100, 10, 25};
  Vectors(p, s.hvec, s.avec);
  // Starting the yaw at the true heading leaves the smoothing nothing to do in the first step.
  s.theta = 100 * 64;
  ASSERT_EQ(CalcDirection(&s), 0);
  EXPECT_EQ(s.dirStatus, 3);
  EXPECT_NEAR(s.roll2 / 64.0, 25, 1.0);
  EXPECT_NEAR(s.roll / 64.0, 25, 1.0);
  EXPECT_NEAR(s.theta / 64.0, 100, 0.5);
  // A heading jump of 90 degrees moves the yaw by about half of it.
  sim::Orientation q{190, 10, 25};
  Vectors(q, s.hvec, s.avec);
  CalcDirection(&s);
  EXPECT_NEAR(s.theta / 64.0, 145, 1.0);
  // Still empty here, so the message found at position 0 below comes from the zero gravity vector.
  EXPECT_TRUE(cap.Err().empty());
  // An invalid step is reported on standard error, not as an error result.
  const int16_t zero[3] = {0, 0, 0};
  memcpy(s.avec, zero, sizeof(zero));
  EXPECT_EQ(CalcDirection(&s), 0);
  EXPECT_EQ(cap.Err().rfind("TZSC_Direction6D failed (0x00).\n  hvec=", 0), 0u) << cap.Err();
}
