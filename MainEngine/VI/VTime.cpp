/*
 * Reads the system clocks and converts their values for the engine. Ticks come from the installed
 * source or else the monotonic clock. Both calendar functions go through localtime_r and share
 * FillTime.
 */
#include "VTime.h"

#include <errno.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>

namespace {
std::atomic<PFN_VTickSource> g_tickSource{nullptr};
}

void V_SetTickSource(PFN_VTickSource source)
{
    g_tickSource.store(source);
}

uint32_t V_GetTickCount()
{
    if (PFN_VTickSource source = g_tickSource.load())
        return source();
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Computed in 64 bits and cut only on return: 4294968 whole seconds make 4294968000 ms, which
    // comes back as 704.
    uint64_t ms = (uint64_t)ts.tv_sec * 1000u + (uint64_t)(ts.tv_nsec / 1000000);
    return (uint32_t)ms;
}

uint32_t V_GetTimeSecs()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (uint32_t)tv.tv_sec;
}

static void FillTime(const struct tm& tm, tagCVTime* t)
{
    t->nYear = tm.tm_year + 1900;
    t->nMonth = (uint32_t)(tm.tm_mon + 1) & 0xF;
    t->nDay = (uint32_t)tm.tm_mday & 0x1F;
    t->nHour = (uint32_t)tm.tm_hour & 0x1F;
    t->nMinute = (uint32_t)tm.tm_min & 0x3F;
    t->nSecond = (uint32_t)tm.tm_sec & 0x3F;
}

int VTime_GetCurrentTime(tagCVTime* t)
{
    if (!t)
        return 0;
    time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    FillTime(tm, t);
    return 1;
}

int VTime_GetTimeByUTCSecs(uint32_t seconds, tagCVTime* t)
{
    if (!t)
        return 0;
    time_t when = (time_t)seconds;
    struct tm tm;
    localtime_r(&when, &tm);
    FillTime(tm, t);
    return 1;
}

void V_Sleep(uint32_t ms)
{
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (long)(ms % 1000) * 1000000L;
    // nanosleep writes the time left into ts, so a sleep interrupted by a signal resumes with the
    // remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
