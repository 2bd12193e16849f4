/*
 * Holds the last position, compass reading and location mode given to it, and runs the location
 * tick on a timer of the main window. The position and the compass reading go in and out as whole
 * copies under m_lock, so a reader does not get half of an update. The mode and the compass switch
 * are plain fields outside the lock.
 */
#include "CLocationControl.h"

#include "AppCallJournal.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"

namespace {
const uint32_t kLocationTimer = 1000;  // the location tick, also the map control's
const unsigned int kLocationPeriod = 1000;
struct Hold {
    CVMutex& m;
    explicit Hold(CVMutex& mutex) : m(mutex) { m.Lock(); }
    ~Hold() { m.Unlock(); }
};
}

CLocationControl::CLocationControl() : m_nMode(1), m_bCompass(0)
{
    m_lock.Create();
}

CLocationControl::~CLocationControl() {}

int CLocationControl::Init()
{
    JournalCall("CLocationControl::Init");
    CVMainGlobalMan* g = GetGlobalMan();
    // Without a global manager or a window no timer starts, yet Init still answers 1.
    if (g && g->m_pVWnd)
        g->m_pVWnd->SetTimer(kLocationTimer, kLocationPeriod);
    return 1;
}

int CLocationControl::UnInit()
{
    JournalCall("CLocationControl::UnInit");
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->KillTimer(kLocationTimer);
    return 1;
}

int CLocationControl::MsgProc(unsigned int message, unsigned int wParam, int32_t lParam)
{
    JournalCall("CLocationControl::MsgProc %u %u %d", message, wParam, lParam);
    return 0;
}

int CLocationControl::SetLocationMode(int mode)
{
    JournalCall("CLocationControl::SetLocationMode %d", mode);
    // Stored unchecked. CMapControl::SetMapMode reads 1, the starting value, as location off and
    // then does not leave the free map.
    m_nMode = mode;
    return 1;
}

int CLocationControl::GetLocationMode() { return m_nMode; }

void CLocationControl::EnableCompass(int on)
{
    JournalCall("CLocationControl::EnableCompass %d", on);
    m_bCompass = on ? 1 : 0;
}

int CLocationControl::IsCompassEnable() { return m_bCompass; }

void CLocationControl::SetCompassInfo(int on, int heading, uint32_t tick)
{
    Hold hold(m_lock);
    m_compass.bOn = on;
    m_compass.nHeading = heading;
    m_compass.nTick = tick;
}

void CLocationControl::GetCompassInfo(tagCompassInfo& out)
{
    Hold hold(m_lock);
    out = m_compass;
}

tagLocationInfo CLocationControl::GetLocationInfo()
{
    Hold hold(m_lock);
    return m_info;
}

void CLocationControl::SetLocationInfo(const tagLocationInfo& info)
{
    Hold hold(m_lock);
    m_info = info;
}

void CLocationControl::ResetLastLocInfo()
{
    JournalCall("CLocationControl::ResetLastLocInfo");
}
