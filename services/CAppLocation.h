// CAppLocation: the location source. It turns the fixes that the Java side feeds through the GPS
// manager into the engine's location record, keeps the location mode (GPS runs in modes 2 and 4 and
// each change between the groups sends one start or stop request to Java), asks the search control
// for one reverse geocoding on the first fix of a run while the city of the location is unknown, and
// converts WGS-84 degrees to the map's Mercator coordinates. It carries the idle position uploader
// and a second requester as members and never starts them; no network location request exists.
//
// Threads and locks: everything runs on the Java caller's thread except GetLocationInfo, which the
// loader thread (through the location control) and the route matcher call too. The record lock
// (RecordLock, shared with the location control) guards both records, the mode and the fix read from
// the GPS manager; it is short and nothing is called out under it: the start and stop requests to
// Java and the reverse geocoding are made after it is released.
#ifndef SERVICES_CAPPLOCATION_H
#define SERVICES_CAPPLOCATION_H

#include <stdint.h>

#include "CLocationHttp.h"
#include "CSysOSAPI.h"
#include "CVMutex.h"
#include "CVRect.h"
#include "CVString.h"
#include "UploadApp.h"

// The location record, copied by value everywhere.
struct tagLocationInfo {
    unsigned char nKind;   // ELOCATIONTYPE: 4 satellite fix, 3 other, 1 only while off (transient)
    unsigned char nState;  // 3 valid, 2 no position
    double x;              // map coordinates
    double y;
    int32_t nRadius;       // metres, at most 2000 when handed out
    float fDirection;      // degrees; -1 none
    float fSpeed;
    float fHeight;
    int32_t nSource;       // above 2: satellite
    tagLocationInfo()
        : nKind(0), nState(0), x(0), y(0), nRadius(0), fDirection(0), fSpeed(0), fHeight(0), nSource(0)
    {
    }
};

class CAppLocation {
public:
    enum { MAX_RADIUS = 2000, FIX_STATE = 3, NO_FIX_STATE = 2 };

    CAppLocation();
    virtual ~CAppLocation();
    CAppLocation(const CAppLocation&) = delete;
    CAppLocation& operator=(const CAppLocation&) = delete;

    int Initialize() { return 1; }
    // UI message 5000 (0): Java stops GPS. 1.
    int UnInitialize();
    int GetLocationMode();
    // The same mode: 1 at once. 1 and 3 stop GPS, 2 and 4 start it (1); any other value: 0.
    int SetLocationMode(int mode);
    // Modes 2 and 4: GPS stopped and started again, 1; else 0.
    int ResetGPSMode();
    // The values last fed by the Java side become the fix.
    void UpdateGPSData();
    // The location tick; 0.
    int LocationProc();
    tagLocationInfo GetLocationInfo();
    // Only clears the pending flags: no request of the source exists. 0.
    int NetMsgProc(unsigned int message, unsigned int wParam, int32_t lParam);
    void ResetLastLocInfo();

    // WGS-84 degrees to the map's Mercator point (metres); useOffset runs the offset transform, started
    // afresh on each call so that the same degrees always give the same point.
    _VDPoint Coordinate_encryptEx(float longitude, float latitude, int useOffset);
    // The same for a fix record (x, y as degrees, its height for the transform).
    _VDPoint Coordinate_encrypt(CGpsDetailInfo& fix);
    // The cell history; its result text (empty until two different texts came).
    void CLTUpdate(const CVString& text);
    const CVString& GetCellResult() const { return m_strCellResult; }

    // Guards the records, the mode and the fix; shared with the location control.
    CVMutex& RecordLock() { return m_lock; }

private:
    CGPSMan m_gpsMan;
    UploadApp m_uploadApp;
    unsigned char m_cMode;
    tagLocationInfo m_current;
    tagLocationInfo m_gps;
    CLocationHttp m_locationHttp;
    int32_t m_bPending[2];
    CVString m_strLastLoc[2];
    int32_t m_bLastLoc;
    int32_t m_nOffsetState;  // the fix form's transform state (a track of fixes)
    int32_t m_bFirstFix;
    CVString m_strCell[3];
    int32_t m_nCellCount[3];
    CVString m_strCellResult;
    CVMutex m_lock;
};

#endif
