// CCompass: the compass stub of the location control. No sensor stands behind it: it keeps the last
// reading the UI handed in (on flag, heading in whole degrees, a tick word) and a started flag that
// nobody reads. The location control guards the reading with its record lock.
#ifndef SERVICES_CCOMPASS_H
#define SERVICES_CCOMPASS_H

#include <stdint.h>

// One compass reading: three 32-bit words.
struct tag_CompassInfo {
    int32_t bOn;       // 0: no reading
    int32_t nHeading;  // whole degrees
    int32_t nTick;     // the UI's tick count modulo 4
    tag_CompassInfo() : bOn(0), nHeading(0), nTick(0) {}
};
typedef tag_CompassInfo tagCompassInfo;

class CCompass {
public:
    CCompass() : m_bStarted(0) {}
    int Init()
    {
        m_bStarted = 1;
        return 1;
    }
    int UnInit()
    {
        m_bStarted = 0;
        return 1;
    }
    int IsHaveCompassSensor() { return 1; }
    int GetCompassInfo(tag_CompassInfo& out)
    {
        out = m_info;
        return 1;
    }
    int SetCompassInfo(const tag_CompassInfo& in)
    {
        m_info = in;
        return 1;
    }

private:
    int32_t m_bStarted;
    tag_CompassInfo m_info;
};

#endif
