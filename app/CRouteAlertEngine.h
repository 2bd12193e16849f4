// CRouteAlertEngine (stand-in): the spoken speed-camera alerts along a car route. The real class replaces this one; until then the
// application core's calls on it go to the call journal (CStandInService).
//
// Java thread.
#ifndef APP_CROUTEALERTENGINE_H
#define APP_CROUTEALERTENGINE_H

#include "CStandInService.h"

class CRouteAlertEngine : public CStandInService {
public:
    CRouteAlertEngine() : CStandInService("CRouteAlertEngine") {}
    using CStandInService::Init;
    void AttachAppLocation(void* location) { Note("AttachAppLocation", "%s", location ? "set" : "null"); }
};

#endif
