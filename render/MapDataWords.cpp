/*
 * Defines the shared switch word, which starts at 0.
 */
#include "MapDataWords.h"

std::atomic<int> g_bItsSwitchToShow{0};
