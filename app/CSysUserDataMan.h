// CSysUserDataMan (stand-in): the history and configuration-data files. The real class replaces this one; until then the
// application core's calls on it go to the call journal (CStandInService).
//
// Java thread.
#ifndef APP_CSYSUSERDATAMAN_H
#define APP_CSYSUSERDATAMAN_H

#include "CStandInService.h"

class CSysUserDataMan : public CStandInService {
public:
    CSysUserDataMan() : CStandInService("CSysUserDataMan") {}
    using CStandInService::Init;
};

#endif
