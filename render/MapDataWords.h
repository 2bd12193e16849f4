// The map-data words that the renderer shares with the data engine, until they land in mapdata/.
// g_bItsSwitchToShow: set to 1 when the traffic layer is shown; the traffic data set reads and
// clears it with its next tile request. Atomic: written on the caller's thread, read on the socket
// and loader threads.
#ifndef RENDER_MAPDATAWORDS_H
#define RENDER_MAPDATAWORDS_H

#include <atomic>

extern std::atomic<int> g_bItsSwitchToShow;

#endif
