// CLogEngine (stand-in): the usage log. The real class replaces this one; until then the
// application core's calls on it go to the call journal (CStandInService).
//
// Java thread.
#ifndef APP_CLOGENGINE_H
#define APP_CLOGENGINE_H

#include "CStandInService.h"

class CLogEngine : public CStandInService {
public:
    CLogEngine() : CStandInService("CLogEngine") {}
    using CStandInService::Init;
    // Counts one use of a feature.
    void AddUserLogObj(int feature) { Note("AddUserLogObj", "%d", feature); }
};

#endif
