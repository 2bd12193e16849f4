// Compass daemon: orientation error against the simulated phone's truth over a long scripted run
// with realistic noise (0.5 LSB magnetometer, 1 % accelerometer), and the cost of one measurement
// step as a ratio to a double-precision reference computing the same heading.
//
// Accuracy counters (one iteration, simulated time):
//   level3_s           simulated seconds from the start of the calibration motion to level 3
//   offset_err         largest axis error of the estimated hard-iron offset (0.06 uT units)
//   heading_rms_deg, heading_p95_deg   settled records (from 4 s after a pose is reached)
//   pitch_rms_deg, roll_rms_deg        the same records
//   heading_rms_all_deg                every record after level 3, turns included
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <math.h>
#include <signal.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "TzxDaemon.h"
#include "TzxDriver.h"
#include "TzxPipeline.h"
#include "TzxScheduler.h"
#include "TzxState.h"
#include "android/log.h"
#include "sim/TzxSim.h"
#include "RatioReporter.h"

using namespace tzx;

namespace {

// Seconds: the script lasts 60 + 100 * 12 = 1260 simulated seconds, and each turn takes the first
// 1.5 s of a hold.
const double kCalibration = 60.0, kHold = 12.0, kTurn = 1.5;
const int kPoses = 100;

struct Pose {
  double yaw, pitch, roll;
};

std::vector<Pose> MakePoses() {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> yaw(0, 360), tilt(-45, 45);
  std::vector<Pose> p;
  // Braces evaluate left to right, so the three draws go to yaw, pitch and roll in that order and
  // the seed gives the same poses each time.
  for (int i = 0; i < kPoses; ++i) p.push_back({yaw(rng), tilt(rng), tilt(rng)});
  return p;
}

const std::vector<Pose>& Poses() {
  static const std::vector<Pose> poses = MakePoses();
  return poses;
}

sim::Orientation Calibration(double t) {
  sim::Orientation o;
  // A full turn every 9 s, while pitch and roll swing with periods of about 7 s and 11.4 s; the
  // unequal periods keep the motion from repeating one path and spread the field over many
  // directions.
  o.yaw = fmod(40.0 * t, 360.0);
  o.pitch = 50.0 * sin(0.9 * t);
  o.roll = 35.0 * sin(0.55 * t + 1.0);
  return o;
}

// Holds each pose, turning smoothly (shortest way round) to the next one.
sim::Orientation Script(double t) {
  if (t < kCalibration) return Calibration(t);
  double u = t - kCalibration;
  // At the very end u / kHold is 100, one past the last pose, so the index is held at 99.
  int i = std::min((int)(u / kHold), kPoses - 1);
  const Pose& to = Poses()[i];
  sim::Orientation o{to.yaw, to.pitch, to.roll};
  double into = u - i * kHold;
  // The first pose has no predecessor and is taken at once, straight from the calibration motion.
  if (i > 0 && into < kTurn) {
    const Pose& from = Poses()[i - 1];
    // Runs from 0 to 1 with no speed at either end; halfway, at 0.75 s, it is 0.5.
    double f = 0.5 - 0.5 * cos(M_PI * into / kTurn);
    // The signed short way round: from 350 to 10 gives fmod(200, 360) - 180 = 20, from 10 to 350
    // gives -20. The 540 keeps the argument of fmod positive.
    double dy = fmod(to.yaw - from.yaw + 540.0, 360.0) - 180.0;
    o.yaw = fmod(from.yaw + f * dy + 360.0, 360.0);
    o.pitch = from.pitch + f * (to.pitch - from.pitch);
    o.roll = from.roll + f * (to.roll - from.roll);
  }
  return o;
}

double AngleDiff(double a, double b) {
  // The result lies in -180..180, so 359 against 1 is an error of -2 and not 358.
  double d = fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

void SigInt(int sig) { SignalHandler(sig); }

void BM_OrientationAccuracy(benchmark::State& state) {
  platform_log_set_stderr(0);
  FILE* sink = fopen("/dev/null", "w");
  // The daemon's output is thrown away during the run; both streams are put back before the sink
  // is closed, so neither global is left with a closed file.
  g_out = g_err = sink;
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = SigInt;
  sigaction(SIGINT, &sa, nullptr);
  // The true hard-iron offset in units of 0.06 uT (1200 is 72 uT), which the estimate is measured
  // against at the end.
  const double offset[3] = {1200, -700, 450};
  for (auto _ : state) {
    sim::Config cfg;
    cfg.magNoiseLsb = 0.5;
    cfg.accNoise = 0.01;
    for (int k = 0; k < 3; ++k) cfg.offset[k] = offset[k];
    sim::Simulator sim(cfg);
    sim.SetOrientation(Script);
    sim::Session session;
    session.delays[1] = 125000000;
    session.delays[2] = 125000000;
    sim.AddSession(session);
    sim.Install();
    g_consoleMode = 0;
    g_measureStop.store(0);
    TZD_InitDevice();
    int st;
    TZD_GetOpenStatus(&st);
    MeasureState s;
    InitMeasureState(&s);
    s.layout = 1;
    ReadTZ3160FUSEROM(&s);
    // The interrupt is set for the end of the last hold and must be set before the loop is
    // entered, as the call returns only when the measurement ends.
    sim.InterruptAt(kCalibration + kHold * kPoses);
    MeasureSNGLoop(&s);
    TZD_CloseDevice();
    g_sigintPending.store(0);

    std::vector<sim::YprRecord> recs = sim.Records();
    // Stays -1 when level 3 is never reached. No record is then counted and the error figures read
    // 0, so they mean something only beside a level3_s that is not negative.
    double level3 = -1;
    std::vector<double> settled, all;
    double pitch2 = 0, roll2 = 0;
    for (const sim::YprRecord& r : recs) {
      if (!(r.w[0] & 4)) continue;
      if (level3 < 0 && r.w[8] == 3) level3 = r.t;
      // The first 4 s after the calibration motion are left out even from the all-records figure,
      // because the device jumps to its first pose there.
      if (level3 < 0 || r.t < kCalibration + 4.0) continue;
      // The record holds angles in 1/64 degree: 5760 is 90 degrees.
      double e = fabs(AngleDiff(r.w[9] / 64.0, r.truth.yaw));
      all.push_back(e);
      double into = fmod(r.t - kCalibration, kHold);
      // The turn ends at 1.5 s, which leaves the filter 2.5 s to settle; the remaining 8 s of each
      // hold count.
      if (into >= 4.0) {
        settled.push_back(e);
        // True pitch and roll stay within 45 degrees of level, so a plain difference does without
        // the wrap that yaw needs.
        pitch2 += pow(r.w[10] / 64.0 - r.truth.pitch, 2);
        roll2 += pow(r.w[11] / 64.0 - r.truth.roll, 2);
      }
    }
    auto rms = [](const std::vector<double>& v) {
      double s = 0;
      for (double x : v) s += x * x;
      return v.empty() ? 0.0 : sqrt(s / v.size());
    };
    std::vector<double> sorted = settled;
    std::sort(sorted.begin(), sorted.end());
    double offErr = 0;
    // The estimate is split over two parts, and only their sum is comparable with the true offset.
    for (int k = 0; k < 3; ++k) offErr = std::max(offErr, fabs(s.ho[k] + s.hbase[k] - offset[k]));
    state.counters["level3_s"] = level3;
    state.counters["offset_err"] = offErr;
    state.counters["heading_rms_deg"] = rms(settled);
    // With 200 records this is index 190, and the index stays below the size for any number of
    // records.
    state.counters["heading_p95_deg"] = sorted.empty() ? 0 : sorted[sorted.size() * 95 / 100];
    state.counters["pitch_rms_deg"] = settled.empty() ? 0 : sqrt(pitch2 / settled.size());
    state.counters["roll_rms_deg"] = settled.empty() ? 0 : sqrt(roll2 / settled.size());
    state.counters["heading_rms_all_deg"] = rms(all);
    state.counters["records"] = (double)recs.size();
  }
  g_out = stdout;
  g_err = stderr;
  fclose(sink);
  platform_log_set_stderr(1);
}
// One iteration is the whole script, so the count is fixed and the minimum time has no say.
BENCHMARK(BM_OrientationAccuracy)->Iterations(1)->Unit(benchmark::kMillisecond);

// One direction step (fixed point) against the reference: the tilt-compensated heading from the
// same vectors in double precision with the C library.
struct Inputs {
  // The same 4096 samples twice: in double precision for the reference, and rounded to 16-bit
  // integers, three in a row per sample, for the fixed-point step.
  std::vector<sim::Vec3> h, a;
  std::vector<int16_t> h16, a16;
  Inputs() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> yaw(0, 360), tilt(-50, 50);
    for (int i = 0; i < 4096; ++i) {
      sim::Orientation o{yaw(rng), tilt(rng), tilt(rng)};
      sim::Vec3 f, u;
      sim::DeviceVectors(o, 45, 55, &f, &u);
      h.push_back({f.x / 0.06, f.y / 0.06, f.z / 0.06});
      a.push_back({u.x * 1024, u.y * 1024, u.z * 1024});
      for (double v : {f.x / 0.06, f.y / 0.06, f.z / 0.06}) h16.push_back((int16_t)lround(v));
      for (double v : {u.x * 1024, u.y * 1024, u.z * 1024}) a16.push_back((int16_t)lround(v));
    }
  }
};

const Inputs& In() {
  // Built on first use, ahead of the timed loop.
  static const Inputs in;
  return in;
}

void BM_DirectionStepFixedPoint(benchmark::State& state) {
  const Inputs& in = In();
  const int16_t d[3] = {0, 0, 0};
  size_t i = 0;
  for (auto _ : state) {
    int16_t yaw = 0, incl, hr, hrh, amag, p, p2, r, r2, R[9], q[4];
    int st = TZSC_Direction6D(&in.h16[3 * i], &in.a16[3 * i], d, kMagLayoutMatrix, kAccLayoutMatrix, &yaw, &incl, &hr,
                              &hrh, &amag, &p, &p2, &r, &r2, R, q);
    benchmark::DoNotOptimize(st);
    benchmark::DoNotOptimize(yaw);
    i = (i + 1) % 4096;
  }
}
BENCHMARK(BM_DirectionStepFixedPoint);

void BM_DirectionStepDoubleReference(benchmark::State& state) {
  const Inputs& in = In();
  size_t i = 0;
  for (auto _ : state) {
    const sim::Vec3& h = in.h[i];
    const sim::Vec3& a = in.a[i];
    // east = h x a, north = a x east (device frame); heading of the top edge (device y).
    double ex = h.y * a.z - h.z * a.y, ey = h.z * a.x - h.x * a.z, ez = h.x * a.y - h.y * a.x;
    // The north vector carries the length of a once more than the east vector does, so each is
    // divided by its own length before atan2 compares them. Lying flat with the top edge to the
    // east, ey / ne is 1 and ny / nn is 0: 90 degrees.
    double ne = sqrt(ex * ex + ey * ey + ez * ez);
    double nx = a.y * ez - a.z * ey, ny = a.z * ex - a.x * ez, nz = a.x * ey - a.y * ex;
    double nn = sqrt(nx * nx + ny * ny + nz * nz);
    double yaw = atan2(ey / ne, ny / nn) * 180 / M_PI;
    double pitch = asin(-a.y / sqrt(a.x * a.x + a.y * a.y + a.z * a.z)) * 180 / M_PI;
    benchmark::DoNotOptimize(yaw);
    benchmark::DoNotOptimize(pitch);
    i = (i + 1) % 4096;
  }
}
BENCHMARK(BM_DirectionStepDoubleReference);

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleaved(argc, argv, 5, "0.1");
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.Failed()) return 1;
  printf("\nmeasurement step, fixed point / double reference (median of the repetitions, with range):\n");
  // Below 1 means the fixed-point step is the faster one; 150 ns against 100 ns would print 1.500.
  reporter.PrintRatio("step time", "BM_DirectionStepFixedPoint", "BM_DirectionStepDoubleReference");
  benchmark::Shutdown();
  return 0;
}
