// CAppLocation (provisional, for the route alerts until the location source lands): the location
// record built from the last GPS fix, as the route matcher reads it. Only what the matcher uses.
#ifndef SERVICES_CAPPLOCATION_H
#define SERVICES_CAPPLOCATION_H

#include <stdint.h>

#include "CSysOSAPI.h"

struct tagLocationInfo {
    uint8_t kind;   // 4 satellite fix, 3 other
    uint8_t state;  // 3 valid, 2 no position
    double x;
    double y;
    int32_t radius;
    float direction;
    float speed;
    float height;
    int32_t source;
    tagLocationInfo() : kind(0), state(0), x(0), y(0), radius(0), direction(0), speed(0), height(0), source(0) {}
};

class CAppLocation {
public:
    virtual ~CAppLocation() {}
    int SetLocationMode(int mode) { m_mode = mode; return 1; }
    tagLocationInfo GetLocationInfo();

private:
    CGPSMan m_gps;
    int m_mode = 0;
    tagLocationInfo m_current;
};

#endif
