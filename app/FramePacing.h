// Frame pacing of the render callback: a frame that took 32 ms or less is padded by sleeping the
// rest of 33 ms on the GL thread, so that drawing never runs faster than about 30 frames a second;
// slower frames are not padded. Elapsed time is the unsigned difference of two ticks, so a tick
// counter that wraps during a frame gives a large elapsed time and no sleep.
//
// The tick and the sleep are injectable for tests (a fake clock, a recorded sleep); both pointers
// are atomic, read on the GL thread and set from any thread.
#ifndef APP_FRAMEPACING_H
#define APP_FRAMEPACING_H

#include <stdint.h>

// Milliseconds to sleep after a frame from start to end (ticks in ms).
uint32_t FramePadding(uint32_t start, uint32_t end);

typedef uint32_t (*PFN_FRAMETICK)();
typedef void (*PFN_FRAMESLEEP)(uint32_t ms);
// Null restores V_GetTickCount, or a sleep of usleep(ms * 1000).
void SetFrameClock(PFN_FRAMETICK tick, PFN_FRAMESLEEP sleep);
uint32_t FrameTick();
void FrameSleep(uint32_t ms);

#endif
