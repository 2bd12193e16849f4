// CUserInfoSecure (stand-in): the one-time device-information upload. The real class replaces this one; until then the
// application core's calls on it go to the call journal (CStandInService).
//
// Java thread.
#ifndef APP_CUSERINFOSECURE_H
#define APP_CUSERINFOSECURE_H

#include "CStandInService.h"

class CUserInfoSecure : public CStandInService {
public:
    CUserInfoSecure() : CStandInService("CUserInfoSecure") {}
    using CStandInService::Init;
    int UploadUserInfo() { Note("UploadUserInfo"); return 1; }
};

#endif
