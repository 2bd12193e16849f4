// CLSControl (stand-in): the location sharing. The real class replaces this one; until then the
// application core's calls on it go to the call journal (CStandInService).
//
// Java thread.
#ifndef APP_CLSCONTROL_H
#define APP_CLSCONTROL_H

#include "CStandInService.h"
#include "CVMap.h"
#include "CVString.h"

// One friend of the sharing table (friend id -> record), as the real engine keeps it.
struct tagFLSFriend {
    CVString strId;
    CVString strLabel;
    double x = 0;  // map units
    double y = 0;
    float fDirection = 0;
    float fSpeed = 0;
    float fAccuracy = 0;
    int32_t nState = 0;  // 1 and 99 shown on the map
    int32_t nBs = 0;
};

class CLSControl : public CStandInService {
public:
    CLSControl() : CStandInService("CLSControl") {}
    using CStandInService::Init;
    int Init(void* location) { Note("Init", "%s", location ? "with location" : "no location"); return 1; }
    void KeepUpdate(int on) { Note("KeepUpdate", "%d", on); }
    void CancelRequest(int kind) { Note("CancelRequest", "%d", kind); }
    int RepeatLastReq() { Note("RepeatLastReq"); return 1; }
    // The friend table; the stand-in's stays whatever a test puts in it.
    CVMapStringToPtr& GetLSData() { return m_friends; }

private:
    CVMapStringToPtr m_friends;
};

#endif
