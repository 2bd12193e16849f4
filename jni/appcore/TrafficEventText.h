// The line a traffic event's popup adds under its title: when the event is expected to end, as
// "today" with the time when it ends on the current local date, else the date. "Now" is the data
// engine's clock of seconds (ZVGetTimeSecs), which tests set to a fixed moment. Any thread; no state.
#ifndef JNI_APPCORE_TRAFFICEVENTTEXT_H
#define JNI_APPCORE_TRAFFICEVENTTEXT_H

#include <stdint.h>

#include "CVString.h"

// "预计今天18:05结束" or "预计2013-5-2结束" for an end in UTC seconds; "" when the time has no
// calendar form.
CVString TrafficEventEndText(uint32_t end);

#endif
