/*
 * Holds the shared switch word and a replaceable clock of seconds.
 */
#include "MapDataWords.h"

#include "VTime.h"

std::atomic<int> g_bItsSwitchToShow{0};

namespace {
std::atomic<PFN_ZVTimeSource> g_timeSource{nullptr};
}

uint32_t ZVGetTimeSecs()
{
    // Loaded once, so a swap to null cannot fall between the test and the call.
    PFN_ZVTimeSource f = g_timeSource.load();
    return f ? f() : V_GetTimeSecs();
}

void ZVSetTimeSource(PFN_ZVTimeSource source)
{
    g_timeSource.store(source);
}
