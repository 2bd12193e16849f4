// The map-data words that the data engine shares with the renderer, and the data engine's clock of
// seconds.
//
// g_bItsSwitchToShow: set to 1 by the map core when the traffic layer is shown; the traffic data
// set reads it with its next tile request and clears it once the request carries the statistics
// suffix. Atomic: written on the caller's or GL thread, read on the loader thread.
//
// ZVGetTimeSecs: the wall-clock seconds that the traffic and event stores stamp and compare (arrival
// times, times of receipt, refresh intervals). A test installs its own source (ZVSetTimeSource) so
// that stale states and refreshes happen on its clock; the source pointer is atomic, any thread may
// read the time while a test swaps it.
#ifndef MAPDATA_MAPDATAWORDS_H
#define MAPDATA_MAPDATAWORDS_H

#include <stdint.h>

#include <atomic>

extern std::atomic<int> g_bItsSwitchToShow;

typedef uint32_t (*PFN_ZVTimeSource)();
// Seconds since 1970 (V_GetTimeSecs), or the installed source's answer.
uint32_t ZVGetTimeSecs();
// A replacement source; null restores the wall clock.
void ZVSetTimeSource(PFN_ZVTimeSource source);

#endif
