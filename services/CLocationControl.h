// CLocationControl: the one place where the engine learns where the phone is. It wraps the location
// source CAppLocation (fixes that the Java side feeds through the GPS manager, turned into the
// engine's location record) and the compass stub CCompass (the last reading the UI handed in), runs
// the location tick (timer 1000, every second) and provides the own-position layer data: the marker
// of the own-position layer (7), the one its popup (21) follows, the visibility test the position
// layers apply to their markers, and UI message 519 when the own position leaves or enters the
// screen.
//
// Threads and locks: Init, UnInit, the tick, mode and compass calls run on the Java caller's thread;
// GetLocationInfo and the layer callbacks also on the loader thread (the route matcher reads the
// source's record too). One short lock, shared with the source, guards the location records, the
// compass reading, the last drawn record and the fix read from the GPS manager: the loader used to
// copy records the Java thread was half way through writing. Nothing is called out of the control
// (Java, the search control, the map view) while it is held.
//
// Behaviour kept safe where a plain reading would not be:
//  - the visibility test counts every marker; one whose screen conversion fails is outside, so an
//    unprojectable position never reports itself on the screen;
//  - every float-to-integer conversion of a position, radius or heading is clamped first.
//
// The static callbacks reach the control through the pointer registered by Init (cleared by the
// destructor) and answer 0 without one.
#ifndef SERVICES_CLOCATIONCONTROL_H
#define SERVICES_CLOCATIONCONTROL_H

#include <stdint.h>

#include <atomic>

#include "CAppLocation.h"
#include "CCompass.h"
#include "MapCoreCallBacks.h"

class CMapStatus;
class CServiceMapView;

class CLocationControl {
public:
    enum { TIMER_ID = 1000, TIMER_PERIOD = 1000, MSG_TIMER = 8, UI_VISIBILITY = 519 };

    CLocationControl();
    virtual ~CLocationControl();
    CLocationControl(const CLocationControl&) = delete;
    CLocationControl& operator=(const CLocationControl&) = delete;

    // Source, the mode stored in the settings record (when there is one), compass, timer 1000;
    // the timer call's result.
    int Init();
    // Asks Java to stop GPS, stops the compass, sets the visibility word to 1. 1.
    int UnInit();
    // 8/1000: the location tick; 8/other: nothing; anything else: the source's NetMsgProc. 0.
    int MsgProc(unsigned int message, unsigned int wParam, int32_t lParam);

    int GetLocationMode();
    int SetLocationMode(int mode);
    int ResetGPSMode();

    // The source's record with state 2 for a zero coordinate, also kept as the current record.
    tagLocationInfo GetLocationInfo();
    void ResetLastLocInfo();
    CAppLocation& GetAppLocation() { return m_appLocation; }

    int IsCompassEnable();
    int EnableCompass(int on);
    // Stores the reading while the compass is enabled; otherwise clears its on flag. 1.
    int SetCompassInfo(tag_CompassInfo& info);
    // The compass message of the map controller: the enabled word becomes on, then the reading
    // (on, heading, tick) is stored as above.
    int SetCompassInfo(int on, int heading, uint32_t tick);
    // Copies the reading out while enabled; otherwise clears only the out record's on flag. 1.
    int GetCompassInfo(tag_CompassInfo& info);
    int IsHaveCompassSensor();

    // The map view whose layer 21 the own-position callback refreshes; may stay null.
    void SetMapView(CServiceMapView* view) { m_pMapView.store(view); }

    // UI message 519 (visible, 0) when visible differs from the last one posted.
    void UpdateSensorStatus(int visible);
    // 1 when every marker of a non-empty array lies at least partly on the status's screen.
    static int IsValidLocationInfo(CLocationParamArray& markers, CMapStatus& status);
    // Own-position layer (7): at most one marker; 1 when the layer takes the new data.
    static int GetLocationInfoCallBack(CLocationParamArray& markers, uint32_t& id);
    // The position the own-position popup (21) follows: the last drawn one. 1.
    static int GetPopLocationInfoCallBack(CLocationParamArray& markers, uint32_t& id);

    // The control the static callbacks use (the last one initialised), or null.
    static CLocationControl* GetInstance() { return m_pInstance.load(); }

private:
    int BuildMarker(CLocationParamArray& markers);
    int BuildPopupMarker(CLocationParamArray& markers);

    CAppLocation m_appLocation;
    // m_lastDrawn, m_current and the compass reading live under the source's record lock.
    tagLocationInfo m_lastDrawn;
    tagLocationInfo m_current;
    std::atomic<int> m_bCompassEnable;
    CCompass m_compass;
    std::atomic<int> m_nVisible;
    std::atomic<CServiceMapView*> m_pMapView;

    static std::atomic<CLocationControl*> m_pInstance;
};

#endif
