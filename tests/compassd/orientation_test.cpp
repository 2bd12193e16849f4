// The whole measurement chain against the simulated phone in virtual time: a calibration motion
// finds the injected hard-iron offset, and the yaw, pitch and roll written to the driver then
// follow the scripted poses.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>

#include "TzxDriver.h"
#include "TzxPipeline.h"
#include "TzxScheduler.h"
#include "TzxTestSupport.h"
#include "sim/TzxSim.h"

using namespace tzx;
using tzxtest::AngleDiff;

namespace {

const double kCalibration = 60.0;  // seconds of tumbling
const double kHold = 10.0;         // seconds each pose is held

const sim::Orientation kPoses[] = {
    {0, 0, 0},     {30, 0, 0},     {90, 0, 0},      {180, 0, 0},    {270, 0, 0},    {330, 0, 0},
    {45, 30, 0},   {45, -30, 0},   {200, 60, 0},    {200, -60, 0},  {120, 0, 30},   {120, 0, -30},
    {300, 0, 60},  {300, 0, -60},  {30, 20, 20},    {130, -40, 35}, {250, 35, -40}, {10, 45, 44},
};
const int kPoseCount = sizeof(kPoses) / sizeof(kPoses[0]);

sim::Orientation Script(double t) {
  if (t < kCalibration) return tzxtest::CalibrationMotion(t);
  int i = (int)((t - kCalibration) / kHold);
  return kPoses[std::min(i, kPoseCount - 1)];
}

struct Scenario {
  int layout;
  double offset[3];
};

class OrientationTest : public ::testing::TestWithParam<Scenario> {};

}  // namespace

TEST_P(OrientationTest, CalibratesAndFollowsTheScriptedPoses) {
  const Scenario& sc = GetParam();
  tzxtest::Capture cap;
  tzxtest::InstallSigint();
  sim::Config cfg;
  cfg.chipLayout = sc.layout;
  for (int k = 0; k < 3; ++k) cfg.offset[k] = sc.offset[k];
  cfg.magNoiseLsb = 0.5;
  cfg.accNoise = 0.002;
  sim::Simulator sim(cfg);
  sim.SetOrientation(Script);
  sim::Session session;
  session.delays[0] = -1;
  session.delays[1] = 125000000;
  session.delays[2] = 125000000;
  sim.AddSession(session);
  sim.Install();
  g_consoleMode = 0;
  g_debugMask = 0;
  g_measureStop.store(0);
  ASSERT_EQ(TZD_InitDevice(), 1);
  int st;
  ASSERT_EQ(TZD_GetOpenStatus(&st), 1);
  MeasureState s;
  InitMeasureState(&s);
  s.layout = sc.layout;
  ASSERT_EQ(ReadTZ3160FUSEROM(&s), 0);
  sim.InterruptAt(kCalibration + kHold * kPoseCount);
  MeasureSNGLoop(&s);
  TZD_CloseDevice();
  g_sigintPending.store(0);

  // The offset, in chip axes, within 5 units of the injected one.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.ho[k] + s.hbase[k], sc.offset[k], 5) << "axis " << k;

  std::vector<sim::YprRecord> recs = sim.Records();
  ASSERT_GT(recs.size(), 1000u);
  // The magnetic status climbs 0, 1, 2, 3 and never falls back.
  std::vector<int32_t> levels;
  for (const sim::YprRecord& r : recs)
    if (levels.empty() || levels.back() != r.w[8]) levels.push_back(r.w[8]);
  EXPECT_EQ(levels, (std::vector<int32_t>{0, 1, 2, 3}));
  double reached = -1;
  for (const sim::YprRecord& r : recs)
    if (r.w[8] == 3) {
      reached = r.t;
      break;
    }
  EXPECT_GT(reached, 0);
  EXPECT_LT(reached, kCalibration);

  // In every pose, once the yaw filter has settled (the last 3 s of the hold).
  for (int i = 0; i < kPoseCount; ++i) {
    const sim::Orientation& p = kPoses[i];
    double from = kCalibration + kHold * (i + 1) - 3.0, to = kCalibration + kHold * (i + 1) - 0.01;
    int n = 0;
    double worstYaw = 0, worstPitch = 0, worstRoll = 0;
    for (const sim::YprRecord& r : recs) {
      if (r.t < from || r.t > to || !(r.w[0] & 4)) continue;
      ++n;
      worstYaw = std::max(worstYaw, fabs(AngleDiff(r.w[9] / 64.0, p.yaw)));
      worstPitch = std::max(worstPitch, fabs(r.w[10] / 64.0 - p.pitch));
      worstRoll = std::max(worstRoll, fabs(r.w[11] / 64.0 - p.roll));
    }
    std::string name = std::to_string((int)p.yaw) + "/" + std::to_string((int)p.pitch) + "/" + std::to_string((int)p.roll);
    EXPECT_GE(n, 20) << name;
    EXPECT_LT(worstYaw, 1.0) << name;
    EXPECT_LT(worstPitch, 1.0) << name;
    EXPECT_LT(worstRoll, 1.0) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, OrientationTest,
                         ::testing::Values(Scenario{1, {1200, -700, 450}}, Scenario{6, {-2500, 300, 900}},
                                           Scenario{3, {0, 0, 0}}));

namespace {

struct Rejection {
  const char* name;
  double fieldUT;
  bool planar;
};

class RejectionTest : public ::testing::TestWithParam<Rejection> {};

}  // namespace

// Turning the phone only about the vertical, or a field too weak or too strong for the earth's,
// never gives an offset: the status stays 0 and the offset at its start value.
TEST_P(RejectionTest, NoOffsetIsAccepted) {
  const Rejection& r = GetParam();
  tzxtest::Capture cap;
  tzxtest::InstallSigint();
  sim::Config cfg;
  cfg.fieldUT = r.fieldUT;
  cfg.offset[0] = 600;
  cfg.magNoiseLsb = 0.5;
  sim::Simulator sim(cfg);
  if (r.planar) {
    sim.SetOrientation([](double t) {
      sim::Orientation o;
      o.yaw = fmod(30.0 * t, 360.0);
      o.pitch = 5.0;
      return o;
    });
  } else {
    sim.SetOrientation(tzxtest::CalibrationMotion);
  }
  sim::Session session;
  session.delays[1] = 125000000;
  session.delays[2] = 125000000;
  sim.AddSession(session);
  sim.Install();
  g_consoleMode = 0;
  g_measureStop.store(0);
  ASSERT_EQ(TZD_InitDevice(), 1);
  int st;
  ASSERT_EQ(TZD_GetOpenStatus(&st), 1);
  MeasureState s;
  InitMeasureState(&s);
  s.layout = 1;
  ASSERT_EQ(ReadTZ3160FUSEROM(&s), 0);
  sim.InterruptAt(120);
  MeasureSNGLoop(&s);
  TZD_CloseDevice();
  g_sigintPending.store(0);
  std::vector<sim::YprRecord> recs = sim.Records();
  ASSERT_GT(recs.size(), 900u);
  for (const sim::YprRecord& rec : recs) ASSERT_EQ(rec.w[8], 0) << r.name << " at " << rec.t;
  EXPECT_EQ(s.ho[0], 0);
  EXPECT_EQ(s.level, 0);
}

INSTANTIATE_TEST_SUITE_P(Motions, RejectionTest,
                         ::testing::Values(Rejection{"planar", 45, true}, Rejection{"weak field", 15, false},
                                           Rejection{"strong field", 80, false}),
                         [](const ::testing::TestParamInfo<Rejection>& i) {
                           std::string n = i.param.name;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });
