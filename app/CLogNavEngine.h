// CLogNavEngine (stand-in): the navigation log upload. The real class replaces this one; until then the
// application core's calls on it go to the call journal (CStandInService).
//
// Java thread.
#ifndef APP_CLOGNAVENGINE_H
#define APP_CLOGNAVENGINE_H

#include "CStandInService.h"

class CLogNavEngine : public CStandInService {
public:
    CLogNavEngine() : CStandInService("CLogNavEngine") {}
    using CStandInService::Init;
    int UpLoadPVLog() { Note("UpLoadPVLog"); return 1; }
    // 0: nothing to send (the track log is tried next).
    int SendUserLogData() { Note("SendUserLogData"); return 0; }
    int SendUDCLogData() { Note("SendUDCLogData"); return 1; }
};

#endif
