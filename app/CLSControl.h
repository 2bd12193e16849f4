// CLSControl (stand-in): the location sharing. The real class replaces this one; until then the
// application core's calls on it go to the call journal (CStandInService).
//
// Java thread.
#ifndef APP_CLSCONTROL_H
#define APP_CLSCONTROL_H

#include "CStandInService.h"

class CLSControl : public CStandInService {
public:
    CLSControl() : CStandInService("CLSControl") {}
    using CStandInService::Init;
    int Init(void* location) { Note("Init", "%s", location ? "with location" : "no location"); return 1; }
    void KeepUpdate(int on) { Note("KeepUpdate", "%d", on); }
    void CancelRequest(int kind) { Note("CancelRequest", "%d", kind); }
    int RepeatLastReq() { Note("RepeatLastReq"); return 1; }
};

#endif
