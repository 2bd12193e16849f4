/*
 * Runs the measuring loop on count-down timers. GetInterval turns the driver's delays into
 * intervals; a loop pass subtracts the elapsed time and collects due work as flag bits, or sleeps
 * for the shortest wait if nothing is due. Due work runs in a fixed order: start a measurement,
 * fetch its data, read acceleration, compute the direction, output, reload the delays. The steps
 * hand results on through one shared MeasureState.
 */
#include "TzxScheduler.h"

#include "TzxClock.h"
#include "TzxConsole.h"
#include "TzxDriver.h"
#include "TzxPipeline.h"

namespace tzx {

namespace {

struct DecimatorRow {
  int32_t interval;
  int16_t decimator;
};

// Sorted by rising interval, because SelectDecimator stops at the first row that fits. Interval
// times decimator stays between about 100 and 125 ms.
const DecimatorRow kDecimators[8] = {
    {10000000, 10}, {16666667, 6}, {20000000, 5}, {25000000, 4},
    {50000000, 2},  {62500000, 2}, {100000000, 1}, {125000000, 1},
};

const int64_t kMinInterval = 125000000;
// A timer this close to zero counts as due, so the loop does not sleep again for 3 ms or less.
const int64_t kDueWindow = 3000000;
const int64_t kDataWait = 10000000;

}  // namespace

// Rounds the request up to a table interval: 30 ms gives 50 ms with decimator 2. A request above
// 125 ms ends on the last row.
int16_t SelectDecimator(int64_t* measure, int16_t* decimator, int64_t requested) {
  for (const DecimatorRow& row : kDecimators) {
    *measure = row.interval;
    *decimator = row.decimator;
    if (row.interval >= requested) break;
  }
  fprintf(g_out, "HDOEDecimator:%lld,%lld\n", (long long)requested, (long long)*measure);
  return 1;
}

// Returns 128 with the timers untouched if the delays can't be read, else 0.
int16_t GetInterval(IntervalTimer* accOut, IntervalTimer* magOut, IntervalTimer* oriOut, IntervalTimer* measure,
                    IntervalTimer* accRead, int16_t* decimator) {
  int64_t d[3];
  if (!TZD_GetDelay(d)) return 128;
  if (g_debugMask & 0x40) fprintf(g_out, "delay=%lld,%lld,%lld\n", (long long)d[0], (long long)d[1], (long long)d[2]);
  // Acceleration output is kept disabled; the acceleration reads follow the orientation delay
  // instead.
  d[0] = -1;
  for (int i = 1; i < 3; ++i)
    if (d[i] >= 0 && d[i] <= kMinInterval) d[i] = kMinInterval;
  // Unchanged delays must leave the timers alone: the loop asks again every 500 ms, and a restart
  // each time would keep longer intervals from ever running out.
  if (accOut->interval == d[0] && magOut->interval == d[1] && oriOut->interval == d[2]) return 0;
  *accOut = {d[0], d[0]};
  *magOut = {d[1], d[1]};
  *oriOut = {d[2], d[2]};
  *measure = {d[1], 0};
  // Measuring and acceleration reads start with nothing remaining, so they are due at once, while
  // the first output waits a full interval.
  if (d[1] >= 0) SelectDecimator(&measure->interval, decimator, d[1]);
  *accRead = {d[2] >= 0 ? d[2] : -1, 0};
  if (g_debugMask & 0x40)
    fprintf(g_out, "%s:\n  AcqInterval(M,A,O,G)=%lld,%lld,%lld\n  MesInterval(M,A)=%lld,%lld\n", "GetInterval",
            (long long)magOut->interval, (long long)accOut->interval, (long long)oriOut->interval,
            (long long)measure->interval, (long long)accRead->interval);
  return 0;
}

// Returns 1 when due and reloads the full interval, so lateness is dropped and not made up by a
// burst.
int16_t CountDownTimer(IntervalTimer* t, int64_t elapsed, int64_t* shortestWait) {
  if (t->interval < 0) return 0;
  t->remaining -= elapsed;
  if (t->remaining <= kDueWindow) {
    t->remaining = t->interval;
    return 1;
  }
  if (t->remaining < *shortestWait) *shortestWait = t->remaining;
  return 0;
}

// Borrows a second when the nanoseconds go negative: 5 s 100 ns minus 4 s 999999900 ns gives 200
// ns. A negative result becomes 0.
int64_t TimespecDiff(const struct timespec* now, const struct timespec* before) {
  int64_t sec = (int64_t)now->tv_sec - before->tv_sec;
  int64_t nsec = (int64_t)now->tv_nsec - before->tv_nsec;
  if (nsec < 0) {
    nsec += 1000000000;
    sec -= 1;
  }
  int64_t d = sec * 1000000000 + nsec;
  return d < 0 ? 0 : d;
}

void OutputMeasurement(MeasureState* s, int flags) {
  if (g_consoleMode) {
    PrintMeasurement(s);
    return;
  }
  int32_t rec[12] = {flags, s->avec[0], s->avec[1], s->avec[2], 3, s->hvec[0], s->hvec[1], s->hvec[2],
                     s->level, s->theta, s->pitch, s->roll2};
  TZD_SetYPR(rec);
}

void MeasureSNGLoop(MeasureState* s) {
  IntervalTimer reload = {500000000, 0};
  IntervalTimer magOut = {-1, 0}, accOut = {-1, 0}, oriOut = {-1, 0}, accRead = {-1, 0}, measure = {-1, 0};
  int16_t decimator = 1;
  bool measuring = false;
  int64_t dataWait = 0;
  struct timespec prev, now;
  int errLine = 0;

  if (GetInterval(&accOut, &magOut, &oriOut, &measure, &accRead, &decimator) != 0) {
    errLine = __LINE__;
  } else if (InitTZ3160_Measure(s) != 0) {
    // Its own message is written; the chip is put to sleep below.
    TZD_SetMode(TZX_MODE_POWER_DOWN);
    return;
  } else if (ClockNow(&prev) != 0) {
    errLine = __LINE__;
  }

  while (errLine == 0 && g_measureStop.load() != 1) {
    int64_t shortest = 1000000000;
    if (ClockNow(&now) != 0) {
      errLine = __LINE__;
      break;
    }
    int64_t elapsed = TimespecDiff(&now, &prev);
    prev = now;
    if (g_debugMask & 0x04) fprintf(g_out, "Executing(%6.2f)\n", elapsed / 1e6);

    int flags = 0;
    if (CountDownTimer(&reload, elapsed, &shortest)) flags |= 0x1000;
    if (CountDownTimer(&magOut, elapsed, &shortest)) flags |= 0x2;
    if (CountDownTimer(&accOut, elapsed, &shortest)) flags |= 0x1;
    if (CountDownTimer(&oriOut, elapsed, &shortest)) flags |= 0x4;
    if (CountDownTimer(&accRead, elapsed, &shortest)) flags |= 0x100;
    // Handled apart from CountDownTimer because a new start has to wait until the running
    // measurement's data is fetched, however far remaining has dropped.
    if (measure.interval >= 0) {
      measure.remaining -= elapsed;
      if (measuring) {
        dataWait -= elapsed;
        if (dataWait <= 0) flags |= 0x800;
        else if (dataWait < shortest) shortest = dataWait;
      } else {
        if (measure.remaining <= kDueWindow) flags |= 0x400;
        else if (measure.remaining < shortest) shortest = measure.remaining;
      }
    }

    if (flags == 0) {
      if (g_debugMask & 0x04) fprintf(g_out, "Sleeping(%6.2f)...\n", shortest / 1e6);
      if (shortest > 0) {
        struct timespec span = {(time_t)(shortest / 1000000000), (long)(shortest % 1000000000)};
        ClockSleep(&span);
      }
      continue;
    }
    if (g_debugMask & 0x08) fprintf(g_out, "ExecFlags=0x%04X\n", flags);
    if (flags & 0x400) {
      if (!TZD_SetMode(TZX_MODE_SINGLE_MEASURE)) {
        errLine = __LINE__;
        break;
      }
      measuring = true;
      measure.remaining = measure.interval;
      dataWait = kDataWait;
    }
    if (flags & 0x800) {
      uint8_t b[8];
      if (!TZD_GetMagneticData(b)) {
        errLine = __LINE__;
        break;
      }
      if (g_debugMask & 0x01) {
        fprintf(g_out, "bData(Hex)=");
        for (int i = 0; i < 8; ++i) fprintf(g_out, "%02x,", b[i]);
        fprintf(g_out, "\n");
      }
      int16_t raw[8];
      for (int i = 0; i < 8; ++i) raw[i] = b[i];
      int16_t r = GetMagneticVector(raw, s, 0, decimator);
      if (r != 0 && r != 1) LogErr("GetMagneticVector has failed (0x%04X).\n", r);
      measuring = false;
    }
    if (flags & 0x100) {
      if (!ReadAcceleration(s->avec)) {
        errLine = __LINE__;
        break;
      }
      if (g_debugMask & 0x02) fprintf(g_out, "acc(dec)=%d,%d,%d\n", s->avec[0], s->avec[1], s->avec[2]);
    }
    if (flags & 0x4) {
      if (CalcDirection(s) != 0) ReportError("MeasureSNGLoop", __LINE__);
    }
    // The mask drops the internal bits: 0x506 goes out as 0x6.
    if (flags & 0x7) OutputMeasurement(s, flags & 0xF);
    // A failed reload is ignored here and leaves the old timers running.
    if (flags & 0x1000) GetInterval(&accOut, &magOut, &oriOut, &measure, &accRead, &decimator);
  }
  if (errLine != 0) ReportError("MeasureSNGLoop", errLine);
  if (!TZD_SetMode(TZX_MODE_POWER_DOWN)) ReportError("MeasureSNGLoop", __LINE__);
}

}  // namespace tzx
