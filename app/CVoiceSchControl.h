// CVoiceSchControl (stand-in): the voice search. The real class replaces this one; until then the
// application core's calls on it go to the call journal (CStandInService).
//
// Java thread.
#ifndef APP_CVOICESCHCONTROL_H
#define APP_CVOICESCHCONTROL_H

#include "CStandInService.h"

class CVoiceSchControl : public CStandInService {
public:
    CVoiceSchControl() : CStandInService("CVoiceSchControl") {}
    using CStandInService::Init;
    void StopVoiceSearch() { Note("StopVoiceSearch"); }
};

#endif
