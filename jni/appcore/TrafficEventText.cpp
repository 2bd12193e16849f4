/*
 * Builds the expected-end sentence by splitting the end and the current time into local calendar
 * fields and comparing them.
 */
#include "TrafficEventText.h"

#include <stdio.h>
#include <time.h>

#include "MapDataWords.h"

CVString TrafficEventEndText(uint32_t end)
{
    time_t at = (time_t)end, now = (time_t)ZVGetTimeSecs();
    struct tm e, n;
    if (!localtime_r(&at, &e) || !localtime_r(&now, &n))
        return CVString();
    // Dates are compared, not the time left: at 23:50, an end at 00:10 already takes the date
    // form.
    const bool today = e.tm_year == n.tm_year && e.tm_mon == n.tm_mon && e.tm_mday == n.tm_mday;
    char buf[64];
    if (today)
        snprintf(buf, sizeof buf, e.tm_min < 10 ? "%d:0%d" : "%d:%d", e.tm_hour, e.tm_min);
    else
        snprintf(buf, sizeof buf, "%d-%d-%d", e.tm_year + 1900, e.tm_mon + 1, e.tm_mday);
    CVString s((const unsigned short*)(today ? u"预计今天" : u"预计"));
    s += CVString(buf);
    s += CVString((const unsigned short*)u"结束");
    return s;
}
