// CSoundEngine: whether the Java side's speech output is busy, and how long a sentence takes to say.
// It holds nothing; every answer comes from the Java side at the moment of the call.
//
// Java caller's thread (the route-alert tick); no lock, and none may be held around IsPlaying, which
// calls into Java.
#ifndef SERVICES_CSOUNDENGINE_H
#define SERVICES_CSOUNDENGINE_H

#include "CVString.h"

class CSoundEngine {
public:
    virtual ~CSoundEngine() {}

    // True whenever the speech state is anything but 1 (idle), so a failed query counts as busy and
    // no sentence is queued behind one that may still run.
    bool IsPlaying();
    // Seconds the text takes to speak: a quarter second per UTF-16 unit, truncated.
    int CalPlayTime(const CVString& text);
};

#endif
