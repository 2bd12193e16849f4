// CRouteAlertEngine: spoken warnings of speed cameras, exits and points of interest ahead while the
// user drives along the planned car route. It ties the road matcher (where on the route the car
// is), the tip scanner (which tip is due and its sentence) and the sound engine (is the speech
// output free). While alerts run, timer 1008 fires every 1000 ms and each tick speaks at most one
// sentence through the Java side's text-to-speech.
//
// The route data is not copied: the matcher and the scanner point into the search control's kept
// car route (the search control registered by its Init, CSearchControl::GetInstance), whose tips
// carry the played flags. The engine holds a counted reference to the route
// it started on, so the record stays alive while they point into it, and it stops as soon as the
// search control keeps another car route (checked on every tick and in GetAlertNodeNum): alerts of
// a route the user no longer has would be wrong, and the played flags belong to the old one.
//
// Threads: every call runs on the Java caller's thread (actions, and timer 1008 through the engine
// message route); the engine takes no lock, and the search control's own lock is only held inside
// its calls. Java is called (speech state, speech, position message) with nothing held.
#ifndef SERVICES_CROUTEALERTENGINE_H
#define SERVICES_CROUTEALERTENGINE_H

#include <stdint.h>

#include "CAppDataCache.h"
#include "CRoadMatch.h"
#include "CRoadTipScan.h"
#include "CSoundEngine.h"

class CAppLocation;

class CRouteAlertEngine {
public:
    enum { TIMER_ID = 1008, TIMER_PERIOD = 1000, MSG_TIMER = 8 };

    CRouteAlertEngine();
    virtual ~CRouteAlertEngine();

    int Init() { return 1; }
    int UnInit() { return 1; }
    int InitAlertRoadData() { return 1; }
    int InitAlertTipData() { return 1; }

    int AttachAppLocation(CAppLocation* location);

    // Starts on the kept car route (timer 1008); 0 without one.
    int Start();
    int Stop();
    int Pause() { return 1; }
    int SetAlertNodeType(int exits, int cameras, int pois);
    int GetAlertNodeNum(int& exits, int& cameras, int& pois);
    // Message 8 with wParam 1008 runs one alert tick; 0.
    int MsgProc(unsigned int message, unsigned int wParam, int32_t lParam);

    int IsRunning() const { return m_route.IsEmpty() ? 0 : 1; }
    // For tests: the parts.
    CRoadMatch& RoadMatch() { return m_roadMatch; }
    CRoadTipScan& TipScan() { return m_tipScan; }

private:
    void AlertProc();
    // Stops when the search control keeps a car route other than the one the alerts started on;
    // true when it stopped.
    bool StopOnNewRoute();
    static void Speak(const CVString& text);

    CRoadMatch m_roadMatch;
    CRoadTipScan m_tipScan;
    CSoundEngine m_soundEngine;
    int m_bOffRoute;
    CAppDataRef m_route;
};

#endif
