// The measurement loop's timers, and the loop itself against the simulated chip in virtual time.
#include <errno.h>
#include <gtest/gtest.h>


#include "TzxDriver.h"
#include "TzxPipeline.h"
#include "TzxScheduler.h"
#include "TzxTestSupport.h"
#include "sim/TzxSim.h"

using namespace tzx;

namespace {

// Turns the drivers' requested delays into timers and runs the real measurement loop against a
// simulated chip in virtual time. The fixture installs the simulator before it opens the device,
// then prepares the measurement state and reads the fuse values through that device. A test opens
// a session with its delays, and RunFor schedules an interrupt that ends the loop at a chosen
// simulated time. What happened is read back from the simulator's records, measurement count and
// chip mode, and from the captured output. The debug mask and stop flags are globals, so they are
// reset before each fixture test.
class SchedulerTest : public ::testing::Test {
 protected:
  explicit SchedulerTest(sim::Config cfg = sim::Config()) : sim(cfg) {
    tzxtest::InstallSigint();
    sim.Install();
    g_consoleMode = 0;
    g_debugMask = 0;
    g_measureStop.store(0);
    g_daemonStop.store(0);
    // EXPECT is used because the ASSERT macros return from the function, which GoogleTest does not
    // support in a constructor.
    EXPECT_EQ(TZD_InitDevice(), 1);
    InitMeasureState(&s);
    s.layout = 1;
    EXPECT_EQ(ReadTZ3160FUSEROM(&s), 0);
  }
  ~SchedulerTest() override {
    TZD_CloseDevice();
    // A pending interrupt left in this global could end the next test's loop early.
    g_sigintPending.store(0);
  }
  // Delays are in nanoseconds, in the order acceleration, field, orientation; -1 turns a sensor
  // off. The session has to be queued before the open status is asked for.
  void Open(int64_t acc, int64_t mag, int64_t ori) {
    sim::Session session;
    session.delays[0] = acc;
    session.delays[1] = mag;
    session.delays[2] = ori;
    sim.AddSession(session);
    int st;
    ASSERT_EQ(TZD_GetOpenStatus(&st), 1);
  }
  // Runs the loop on this thread until the simulated time reaches `seconds`.
  void RunFor(double seconds) {
    // The end time counts from the current simulated time, because the clock keeps running between
    // two calls in one test. The stop flag is cleared so that an earlier stop does not end this
    // run.
    sim.InterruptAt(sim.Now() + seconds);
    g_measureStop.store(0);
    MeasureSNGLoop(&s);
  }
  tzxtest::Capture cap;
  sim::Simulator sim;
  MeasureState s;
};

}  // namespace

TEST(TimerTest, DelaysBecomeIntervals) {
  tzxtest::Capture cap;
  sim::Simulator sim{sim::Config()};
  sim.Install();
  ASSERT_EQ(TZD_InitDevice(), 1);
  // Requests shorter than 125 ms are raised to it: orientation goes from 100 to 125 ms and a field
  // delay of 0 becomes 125 ms, while 200 ms stays. The measurement follows the shorter of the
  // field and orientation intervals. With the field off nothing is measured, yet the acceleration
  // is still read at the orientation's 300 ms.
  struct Case {
    int64_t acc, mag, ori;
    int64_t magOut, oriOut, measure, accRead;
    int16_t decimator;
    const char* printed;
  } cases[] = {
      {50000000, 200000000, 100000000, 200000000, 125000000, 125000000, 125000000, 1,
       "HDOEDecimator:200000000,125000000\n"},
      {-1, -1, 300000000, -1, 300000000, -1, 300000000, 1, nullptr},
      {-1, 0, -1, 125000000, -1, 125000000, -1, 1, "HDOEDecimator:125000000,125000000\n"},
      {-1, 125000001, 125000000, 125000001, 125000000, 125000000, 125000000, 1,
       "HDOEDecimator:125000001,125000000\n"},
  };
  for (const Case& c : cases) {
    tzxtest::Capture local;
    sim::Session session;
    session.delays[0] = c.acc;
    session.delays[1] = c.mag;
    session.delays[2] = c.ori;
    sim.AddSession(session);
    int st;
    ASSERT_EQ(TZD_GetOpenStatus(&st), 1);
    IntervalTimer accOut{-1, 0}, magOut{-1, 0}, oriOut{-1, 0}, measure{-1, 0}, accRead{-1, 0};
    int16_t dec = 1;
    ASSERT_EQ(GetInterval(&accOut, &magOut, &oriOut, &measure, &accRead, &dec), 0);
    EXPECT_EQ(accOut.interval, -1) << "the acceleration is never reported on its own";
    EXPECT_EQ(magOut.interval, c.magOut);
    // The field's output timer starts with a full interval to run, whereas the measurement timer
    // starts at zero and is due at once.
    EXPECT_EQ(magOut.remaining, c.magOut);
    EXPECT_EQ(oriOut.interval, c.oriOut);
    EXPECT_EQ(measure.interval, c.measure);
    EXPECT_EQ(measure.remaining, c.mag < 0 ? 0 : 0);
    EXPECT_EQ(accRead.interval, c.accRead);
    EXPECT_EQ(dec, c.decimator);
    EXPECT_EQ(local.Out(), c.printed ? c.printed : "");
    // The same delays again change nothing.
    magOut.remaining = 5;
    // Polling the same delays must not reload a running timer, or frequent polls would keep it
    // from ever expiring.
    ASSERT_EQ(GetInterval(&accOut, &magOut, &oriOut, &measure, &accRead, &dec), 0);
    EXPECT_EQ(magOut.remaining, 5);
  }
  // A failed delay request keeps the intervals.
  sim.FailRequest(TZX_IOC_GET_DELAY, EIO);
  // The odd interval 7 is a marker: it can only still be there afterwards if the failed request
  // wrote nothing.
  IntervalTimer accOut{-1, 0}, magOut{7, 7}, oriOut{-1, 0}, measure{-1, 0}, accRead{-1, 0};
  int16_t dec = 1;
  EXPECT_EQ(GetInterval(&accOut, &magOut, &oriOut, &measure, &accRead, &dec), 128);
  EXPECT_EQ(magOut.interval, 7);
  TZD_CloseDevice();
}

TEST(TimerTest, DecimatorTableAndCountDown) {
  tzxtest::Capture cap;
  // A request is rounded up to the next supported interval, and one beyond the table ends at 125
  // ms. Interval times decimator stays at 100 to 125 ms, for example 25 ms * 4 or 62.5 ms * 2, so
  // the estimation runs at nearly the same pace whatever the measurement rate.
  struct {
    int64_t requested, interval;
    int16_t decimator;
  } rows[] = {{1, 10000000, 10},          {10000000, 10000000, 10}, {15000000, 16666667, 6},
              {20000001, 25000000, 4},    {60000000, 62500000, 2},  {100000000, 100000000, 1},
              {999000000, 125000000, 1}};
  for (const auto& r : rows) {
    int64_t m = 0;
    int16_t d = 0;
    EXPECT_EQ(SelectDecimator(&m, &d, r.requested), 1);
    EXPECT_EQ(m, r.interval) << r.requested;
    EXPECT_EQ(d, r.decimator) << r.requested;
  }

  int64_t shortest = 1000000000;
  // 3000001 less 1 ns elapsed leaves exactly 3 ms, which already counts as due and reloads the
  // full interval.
  IntervalTimer t{100000000, 3000000 + 1};
  EXPECT_EQ(CountDownTimer(&t, 1, &shortest), 1) << "3 ms before expiry counts as due";
  EXPECT_EQ(t.remaining, 100000000);
  t.remaining = 2999999 + 10;
  EXPECT_EQ(CountDownTimer(&t, 10, &shortest), 1);
  t.remaining = 50000000;
  EXPECT_EQ(CountDownTimer(&t, 10000000, &shortest), 0);
  // A timer that is not due lowers the shared minimum to its remaining time, here 50 - 10 = 40 ms.
  EXPECT_EQ(shortest, 40000000);
  // A negative interval means off: the timer neither fires nor counts, even with a negative
  // remainder.
  IntervalTimer off{-1, -5};
  EXPECT_EQ(CountDownTimer(&off, 100, &shortest), 0);
  EXPECT_EQ(off.remaining, -5);

  struct timespec a = {10, 100}, b = {9, 999999999}, c = {11, 0};
  // The nanoseconds need a borrow from the seconds: 1000000000 + 100 - 999999999 = 101.
  EXPECT_EQ(TimespecDiff(&a, &b), 101);
  EXPECT_EQ(TimespecDiff(&b, &a), 0) << "never negative";
  EXPECT_EQ(TimespecDiff(&c, &a), 999999900);
}

TEST_F(SchedulerTest, MeasuresAndReportsOnTheDriversDelays) {
  Open(50000000, 200000000, 100000000);
  RunFor(10.0);
  // Measurements every 125 ms, orientation every 125 ms, the field every 200 ms.
  EXPECT_NEAR(sim.Measurements(), 80, 2);
  std::vector<sim::YprRecord> recs = sim.Records();
  int ori = 0, mag = 0;
  for (const sim::YprRecord& r : recs) {
    // The first word holds flags: 4 marks orientation and 2 the field. One record can carry both,
    // so the two are counted separately.
    EXPECT_EQ(r.w[0] & ~0x6, 0);
    EXPECT_EQ(r.w[4], 3);
    if (r.w[0] & 4) ++ori;
    if (r.w[0] & 2) ++mag;
  }
  EXPECT_NEAR(ori, 80, 2);
  // 10 s / 200 ms = 50, although measurements come every 125 ms.
  EXPECT_NEAR(mag, 50, 2);
  EXPECT_EQ(sim.Mode(), 0) << "the chip is left in power-down";
  // Flat, facing north: the acceleration and the field are in the record.
  ASSERT_FALSE(recs.empty());
  const sim::YprRecord& last = recs.back();
  EXPECT_EQ(last.w[3], 1024);
  // 45 x cos 55 is about 25.8 uT and 45 x sin 55 about 36.9 uT; at roughly 16.7 units per uT these
  // give 430 and 614.
  EXPECT_NEAR(last.w[6], 430, 6);   // horizontal field on device y, 45 uT x cos 55
  EXPECT_NEAR(last.w[7], -614, 6);  // vertical field downwards
  EXPECT_NEAR(tzxtest::AngleDiff(last.w[9] / 64.0, 0), 0, 1.0);
}

TEST_F(SchedulerTest, DisabledSensorsAreNeitherMeasuredNorReported) {
  Open(-1, -1, 150000000);
  RunFor(3.0);
  // Orientation alone, with the field off, starts no measurement, but its records still come every
  // 150 ms: 3 s / 150 ms = 20.
  EXPECT_EQ(sim.Measurements(), 0);
  for (const sim::YprRecord& r : sim.Records()) EXPECT_EQ(r.w[0], 4);
  EXPECT_NEAR(sim.Records().size(), 20u, 1);

  int64_t noOrientation[3] = {-1, 125000000, -1};
  sim.SetDelays(noOrientation);
  // Records and measurements add up over both runs, so the second run is judged only from these
  // marks on.
  size_t before = sim.Records().size();
  int m = sim.Measurements();
  RunFor(3.0);
  std::vector<sim::YprRecord> recs = sim.Records();
  for (size_t i = before; i < recs.size(); ++i) EXPECT_EQ(recs[i].w[0], 2);
  EXPECT_NEAR(sim.Measurements() - m, 24, 1);
}

TEST_F(SchedulerTest, DebugPrintsFollowTheMask) {
  Open(-1, 125000000, 125000000);
  g_debugMask = 0x01 | 0x02 | 0x08 | 0x40 | 0x80;
  RunFor(0.3);
  // The mask is global and is cleared before the checks, so that no later code prints under it.
  g_debugMask = 0;
  std::string out = cap.Out();
  EXPECT_TRUE(tzxtest::Contains(out, "bData(Hex)=%%,%%,%%,%%,%%,%%,%%,%%,\n")) << out;
  EXPECT_NE(out.find("acc(dec)=0,0,1024\n"), std::string::npos);
  EXPECT_TRUE(tzxtest::Contains(out, "ExecFlags=0x1%%%\n")) << "the reload is due at once";
  EXPECT_NE(out.find("delay=-1,125000000,125000000\n"), std::string::npos);
  EXPECT_NE(out.find("GetInterval:\n  AcqInterval(M,A,O,G)=125000000,-1,125000000\n  MesInterval(M,A)=125000000,125000000\n"),
            std::string::npos);
  EXPECT_NE(out.find("TZSC_Direction6D (0x03):\n  Yaw, Pitch, Roll="), std::string::npos);
}

TEST_F(SchedulerTest, ADriverFailureEndsTheRunAndSleepsTheChip) {
  Open(-1, 125000000, 125000000);
  sim.FailRequest(TZX_IOC_GET_DATA, EIO);
  // A far time limit, so that the loop still ends if the error fails to stop it.
  sim.InterruptAt(100);  // not reached: the loop ends on the error
  MeasureSNGLoop(&s);
  EXPECT_LT(sim.Now(), 1.0);
  std::vector<std::string> logs = cap.Logs();
  ASSERT_GE(logs.size(), 2u);
  EXPECT_TRUE(tzxtest::Glob(logs[logs.size() - 2], "6/TZXD2: TZD_GetMagneticData:# ioctl Error*"));
  EXPECT_TRUE(tzxtest::Glob(logs.back(), "6/TZXD2: MeasureSNGLoop:# Error.")) << logs.back();
  EXPECT_EQ(sim.Mode(), 0);
  // Withdraws the interrupt that was never reached.
  sim.InterruptAt(-1);
}

TEST_F(SchedulerTest, ChipStatusErrorsAreLoggedAndTheRunGoesOn) {
  Open(-1, 125000000, 125000000);
  sim.InjectStatus2(0x04);
  RunFor(2.0);
  EXPECT_TRUE(cap.HasLog("6/TZXD2: GetMagneticVector has failed (0x0002).\n"));
  // 2 s at 125 ms allow about 16 measurements, so more than 10 shows that the loop went on after
  // the error.
  EXPECT_GT(sim.Measurements(), 10);
}
