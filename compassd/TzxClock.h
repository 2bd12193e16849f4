// The monotonic clock and the sleep of the measurement loop, replaceable so that a simulated
// chip can run a long measurement in virtual time.
#ifndef COMPASSD_TZXCLOCK_H
#define COMPASSD_TZXCLOCK_H

#include <time.h>

namespace tzx {

struct ClockOps {
  int (*now)(void* ctx, struct timespec* out);          // 0 or -1 with errno
  int (*sleep)(void* ctx, const struct timespec* span);  // 0 or -1 with errno
  void* ctx;
};

const ClockOps* RealClockOps();
void SetClockOps(const ClockOps* ops);  // null restores the real clock
int ClockNow(struct timespec* out);
int ClockSleep(const struct timespec* span);

}  // namespace tzx

#endif
