/*
 * Works out frame padding and reads or waits on a clock that can be replaced at run time.
 */
#include "FramePacing.h"

#include <unistd.h>

#include <atomic>

#include "VTime.h"

namespace {
std::atomic<PFN_FRAMETICK> g_tick{nullptr};
std::atomic<PFN_FRAMESLEEP> g_sleep{nullptr};
}

uint32_t FramePadding(uint32_t start, uint32_t end)
{
    uint32_t elapsed = end - start;
    // 0 ms elapsed gives 33, 20 gives 13 and 32 gives 1.
    return elapsed > 32 ? 0 : 33 - elapsed;
}

void SetFrameClock(PFN_FRAMETICK tick, PFN_FRAMESLEEP sleep)
{
    g_tick.store(tick);
    g_sleep.store(sleep);
}

uint32_t FrameTick()
{
    // Loaded once, so that the pointer tested is the one called even if SetFrameClock runs in
    // between.
    PFN_FRAMETICK tick = g_tick.load();
    return tick ? tick() : V_GetTickCount();
}

void FrameSleep(uint32_t ms)
{
    PFN_FRAMESLEEP sleep = g_sleep.load();
    if (sleep)
        sleep(ms);
    else
        usleep(ms * 1000);
}
