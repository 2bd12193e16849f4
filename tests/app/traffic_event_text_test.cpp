// The end line of a traffic event's popup on a fixed data clock: today with the time (minutes
// below 10 padded), another day with the date.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <string>

#include "MapDataWords.h"
#include "TrafficEventText.h"

namespace {

uint32_t g_now = 0;
uint32_t FixedNow() { return g_now; }

// Local calendar time to seconds, the way the phone's clock reads it.
uint32_t At(int year, int month, int day, int hour, int minute)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return (uint32_t)mktime(&t);
}

std::u16string Units(const CVString& s)
{
    CVString c(s);
    const unsigned short* p = (const unsigned short*)c;
    return std::u16string(p, p + c.GetLength());
}

TEST(TrafficEventText, TodayGivesTheTimeAnotherDayTheDate)
{
    ZVSetTimeSource(FixedNow);
    g_now = At(2013, 4, 30, 9, 0);
    struct Case {
        uint32_t end;
        std::u16string text;
    } cases[] = {
        {At(2013, 4, 30, 18, 5), u"预计今天18:05结束"},
        {At(2013, 4, 30, 18, 45), u"预计今天18:45结束"},
        {At(2013, 4, 30, 0, 0), u"预计今天0:00结束"},
        {At(2013, 5, 2, 18, 5), u"预计2013-5-2结束"},
        {At(2012, 4, 30, 18, 5), u"预计2012-4-30结束"},  // same day of another year
    };
    for (const Case& c : cases)
        EXPECT_EQ(Units(TrafficEventEndText(c.end)), c.text) << c.end;
    ZVSetTimeSource(nullptr);
}

}  // namespace
