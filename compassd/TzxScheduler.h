// The measurement loop: count-down timers on the monotonic clock turn the driver's delays into
// chip measurements, acceleration reads and result records.
#ifndef COMPASSD_TZXSCHEDULER_H
#define COMPASSD_TZXSCHEDULER_H

#include <stdint.h>
#include <time.h>

#include "TzxState.h"

namespace tzx {

struct IntervalTimer {
  int64_t interval;   // ns; below zero: disabled
  int64_t remaining;  // ns
};

int16_t SelectDecimator(int64_t* measure, int16_t* decimator, int64_t requested);
int16_t GetInterval(IntervalTimer* accOut, IntervalTimer* magOut, IntervalTimer* oriOut, IntervalTimer* measure,
                    IntervalTimer* accRead, int16_t* decimator);
int16_t CountDownTimer(IntervalTimer* t, int64_t elapsed, int64_t* shortestWait);
int64_t TimespecDiff(const struct timespec* now, const struct timespec* before);
void OutputMeasurement(MeasureState* s, int flags);
void MeasureSNGLoop(MeasureState* s);

}  // namespace tzx

#endif
