// CLocationControl (stand-in): the own position and the compass as the application core uses them.
// The real control (position sources, location modes, own-position layer data) replaces this one;
// here the position is whatever SetLocationInfo last gave, the calls go to the call journal, and
// Init and UnInit start and stop the location tick (timer 1000, every 1000 ms) as the real one does.
//
// Java thread, except GetLocationInfo, which the loader thread may read too: one lock guards the
// record and the compass reading.
#ifndef APP_CLOCATIONCONTROL_H
#define APP_CLOCATIONCONTROL_H

#include <stdint.h>

#include "CVMutex.h"

// The location record by value.
struct tagLocationInfo {
    int32_t nKind;
    int32_t nState;       // 3: a valid fix
    double x;             // map units
    double y;
    float fRadius;        // metres
    float fDirection;     // degrees
    float fSpeed;
    float fHeight;
    int32_t nSource;
    tagLocationInfo() : nKind(0), nState(2), x(0), y(0), fRadius(0), fDirection(0), fSpeed(0), fHeight(0), nSource(0) {}
};

struct tagCompassInfo {
    int32_t bOn;       // a reading is there
    int32_t nHeading;  // whole degrees
    uint32_t nTick;
    tagCompassInfo() : bOn(0), nHeading(0), nTick(0) {}
};

class CLocationControl {
public:
    CLocationControl();
    virtual ~CLocationControl();

    int Init();
    int UnInit();
    int MsgProc(unsigned int message, unsigned int wParam, int32_t lParam);
    // ELOCATIONTYPE: 1 off, 2 GPS and network, 3 network, 4 GPS.
    int SetLocationMode(int mode);
    int GetLocationMode();
    void EnableCompass(int on);
    int IsCompassEnable();
    void SetCompassInfo(int on, int heading, uint32_t tick);
    void GetCompassInfo(tagCompassInfo& out);
    tagLocationInfo GetLocationInfo();
    void SetLocationInfo(const tagLocationInfo& info);
    void ResetLastLocInfo();

private:
    CVMutex m_lock;
    tagLocationInfo m_info;
    tagCompassInfo m_compass;
    int m_nMode;
    int m_bCompass;
};

#endif
