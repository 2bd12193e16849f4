// A barrier on the engine's socket thread for the checks that something did not happen (no notice
// after a cancel, nothing queued for a refused host): instead of a pause long enough on an idle
// machine, the test waits until the thread has run whole cycles that began after the call. Every
// socket event, every client callback and every message a cycle posts (sent once the cycle lets the
// manager's lock go) happens inside a cycle, so whatever the thread had to do for the state at the
// call has been done and reported by then, however slowly the machine runs.
//
// The cycle count goes up after a cycle's work and before its posted messages are sent; the next
// count comes after them. So, counted from the call: the first step may end a cycle that was under
// way, the second ends a whole cycle that began after the call, the third is passed only once that
// cycle's posts were sent.
// Header-only: every test executable has tests/common on its include path.
#ifndef TESTS_COMMON_SOCKETCYCLES_H
#define TESTS_COMMON_SOCKETCYCLES_H

#include <chrono>
#include <thread>

#include "CVSocketMan.h"

// False when the thread did not get that far within ms (a stopped or hung thread).
inline bool AwaitSocketCycles(CVSocketMan& man, int ms = 60000)
{
    const uint32_t from = man.GetCycleCount();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (man.GetCycleCount() - from < 3) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        man.Wake();  // an idle thread need not sit out its wait for this
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

#endif
