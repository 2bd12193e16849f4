#include "TzxClock.h"

#include <errno.h>

namespace tzx {

namespace {

int RealNow(void*, struct timespec* out) { return clock_gettime(CLOCK_MONOTONIC, out); }
int RealSleep(void*, const struct timespec* span) {
  // A signal ends the sleep early; the loop then sees the stop flag.
  return nanosleep(span, nullptr);
}

const ClockOps kReal = {RealNow, RealSleep, nullptr};
const ClockOps* g_clock = &kReal;

}  // namespace

const ClockOps* RealClockOps() { return &kReal; }
void SetClockOps(const ClockOps* ops) { g_clock = ops ? ops : &kReal; }
int ClockNow(struct timespec* out) { return g_clock->now(g_clock->ctx, out); }
int ClockSleep(const struct timespec* span) { return g_clock->sleep(g_clock->ctx, span); }

}  // namespace tzx
