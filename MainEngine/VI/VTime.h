// Clocks and calendar time.
//
// V_GetTickCount is the engine's millisecond tick for intervals and time-outs. It comes from the
// monotonic clock (wrapping at 2^32), so setting the device's clock moves no timer or time-out;
// compare ticks by unsigned difference. Wall-clock time is used only where a time of day is
// stored, shown or sent (V_GetTimeSecs, tagCVTime).
//
// The tick has one process-wide source: the monotonic clock unless a test installs its own
// (V_SetTickSource), so that animations, idle timers and reload intervals run on a fake clock
// deterministically. The source pointer is atomic; any thread may read the tick while a test
// swaps the source.
#ifndef VI_VTIME_H
#define VI_VTIME_H

#include <stdint.h>

// Calendar time: the full year in word 0; month (1-12), day (1-31), hour, minute and second
// (0-60) as bit fields of word 1 from bit 0 upward; bits 26-31 are kept as they are.
struct tagCVTime {
    int32_t nYear;
    uint32_t nMonth : 4;
    uint32_t nDay : 5;
    uint32_t nHour : 5;
    uint32_t nMinute : 6;
    uint32_t nSecond : 6;
    uint32_t nRest : 6;
    tagCVTime() : nYear(0), nMonth(0), nDay(0), nHour(0), nMinute(0), nSecond(0), nRest(0) {}
};

// Milliseconds of the monotonic clock, modulo 2^32 (or of the installed source).
uint32_t V_GetTickCount();
// A replacement tick source; null restores the monotonic clock.
typedef uint32_t (*PFN_VTickSource)();
void V_SetTickSource(PFN_VTickSource source);
// Whole seconds since 1970-01-01 00:00 UTC, from the wall clock.
uint32_t V_GetTimeSecs();
// Fills t from the current time in the local time zone; 1.
int VTime_GetCurrentTime(tagCVTime* t);
// Fills t from seconds since 1970-01-01 00:00 UTC, converted to local time; 1 (0 for a null t).
int VTime_GetTimeByUTCSecs(uint32_t seconds, tagCVTime* t);
// Sleeps the calling thread for ms milliseconds.
void V_Sleep(uint32_t ms);

#endif
