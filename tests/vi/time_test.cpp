// Clocks and calendar records.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include <string>

#include "VTime.h"

namespace {

// Checks the conversion of UTC seconds to local calendar records, the bit layout of those records,
// and the wall and tick clocks. Calendar tests switch the process-wide TZ variable through Zone,
// and the fixture puts the previous setting back afterwards. Tick tests compare V_GetTickCount
// with CLOCK_MONOTONIC using unsigned differences, which stay right when the 32-bit value wraps.
// The replaceable tick source is global too, so the test that installs one must remove it.
class ZoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text is copied into old_, because later setenv calls may invalidate the pointer.
        // had_ tells an unset variable from an empty one.
        const char* tz = getenv("TZ");
        had_ = tz != nullptr;
        if (tz)
            old_ = tz;
    }
    void TearDown() override
    {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        // localtime_r need not look at TZ again by itself, so each change is followed by tzset.
        tzset();
    }
    void Zone(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }
    bool had_ = false;
    std::string old_;
};

TEST_F(ZoneTest, UtcSecondsToLocalCalendar)
{
    struct Case {
        const char* tz;
        uint32_t secs;
        int year, month, day, hour, minute, second;
    };
    // The sign in a TZ string is reversed: EST5 lies five hours behind UTC, so second 0 falls at
    // 19:00 on the last day of 1969. The largest value would land in 1969 too if it were read as
    // -1.
    const Case cases[] = {
        {"CST-8", 0, 1970, 1, 1, 8, 0, 0},               // a zone of UTC+8
        {"UTC0", 0, 1970, 1, 1, 0, 0, 0},
        {"UTC0", 1330000000u, 2012, 2, 23, 12, 26, 40},
        {"EST5", 0, 1969, 12, 31, 19, 0, 0},
        {"UTC0", 0xFFFFFFFFu, 2106, 2, 7, 6, 28, 15},    // the whole unsigned range
    };
    for (const Case& c : cases) {
        Zone(c.tz);
        tagCVTime t;
        // A recognisable pattern in the remaining bits reveals a conversion that overwrites the
        // whole word.
        t.nRest = 0x2A;
        ASSERT_EQ(VTime_GetTimeByUTCSecs(c.secs, &t), 1);
        EXPECT_EQ(t.nYear, c.year) << c.tz << " " << c.secs;
        EXPECT_EQ((int)t.nMonth, c.month);
        EXPECT_EQ((int)t.nDay, c.day);
        EXPECT_EQ((int)t.nHour, c.hour);
        EXPECT_EQ((int)t.nMinute, c.minute);
        EXPECT_EQ((int)t.nSecond, c.second);
        EXPECT_EQ((int)t.nRest, 0x2A);  // the top bits are left as they were
    }
    EXPECT_EQ(VTime_GetTimeByUTCSecs(0, nullptr), 0);
}

TEST_F(ZoneTest, RecordLayoutAndCurrentTime)
{
    tagCVTime t;
    EXPECT_EQ(sizeof(t), 8u);
    uint32_t words[2];
    memcpy(words, &t, 8);
    // Nothing has been assigned yet, so the zeros come from the constructor.
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
    t.nMonth = 12;
    t.nDay = 31;
    t.nHour = 23;
    t.nMinute = 59;
    t.nSecond = 60;
    memcpy(words, &t, 8);
    // The month starts at bit 0, the day at 4, the hour at 9, the minute at 14 and the second at
    // 20. Second 60 is a leap second.
    EXPECT_EQ(words[1], 12u | 31u << 4 | 23u << 9 | 59u << 14 | 60u << 20);

    Zone("UTC0");
    time_t before = time(nullptr);
    ASSERT_EQ(VTime_GetCurrentTime(&t), 1);
    struct tm tm;
    gmtime_r(&before, &tm);
    // Only year and month are compared, since finer fields could change between the two clock
    // readings.
    EXPECT_EQ(t.nYear, tm.tm_year + 1900);
    EXPECT_EQ((int)t.nMonth, tm.tm_mon + 1);
}

TEST(Clock, SecondsFollowWallClockTicksAreMonotonic)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    uint32_t s = V_GetTimeSecs();
    EXPECT_LE((uint32_t)tv.tv_sec, s);
    EXPECT_LE(s - (uint32_t)tv.tv_sec, 1u);

    // The monotonic clock in milliseconds, modulo 2^32: read between two readings of that clock
    // (a fixed slack between two readings fails whenever a loaded machine preempts us).
    auto monotonicMs = [] {
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Widening before the multiplication keeps the product exact; the final cast then drops
        // the upper bits just as the tick does.
        return (uint32_t)((uint64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
    };
    uint32_t before = monotonicMs();
    uint32_t t0 = V_GetTickCount();
    uint32_t after = monotonicMs();
    // Differences survive a wrap: with before = 0xFFFFFFFE, t0 = 1 and after = 4, this compares 3
    // with 6.
    EXPECT_LE(t0 - before, after - before);
    V_Sleep(30);
    uint32_t elapsed = V_GetTickCount() - t0;
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 1000u);
}

// The tick source is a plain function without a context argument, so its value has to be global.
uint32_t g_fakeTick = 0;
uint32_t FakeTick() { return g_fakeTick; }

TEST(Clock, AnInstalledTickSourceReplacesTheClockUntilRemoved)
{
    g_fakeTick = 0xFFFFFFF0u;
    V_SetTickSource(FakeTick);
    EXPECT_EQ(V_GetTickCount(), 0xFFFFFFF0u);
    g_fakeTick += 0x20;  // wraps like the real tick
    EXPECT_EQ(V_GetTickCount(), 0x10u);
    // Without this, later tests in the process would see a clock that stands still.
    V_SetTickSource(nullptr);
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint32_t now = (uint32_t)((uint64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
    // The reference is read first, so the unsigned difference cannot drop below zero and turn
    // huge.
    EXPECT_LT(V_GetTickCount() - now, 1000u);
}

}  // namespace
