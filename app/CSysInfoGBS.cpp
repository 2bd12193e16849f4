/*
 * Turns a choice of position source into the location control's mode and the visibility of layer
 * 7, and turns the control's mode back into two flags. The flags are the shared state: SetOption
 * writes them, and Initialize loads them from the control until one load has succeeded. The
 * location record is a copy inside this object, so the pointer from GetResult shows new contents
 * after the next refresh.
 */
#include "CSysInfoGBS.h"

#include "AppUiPeers.h"
#include "CMapControlFace.h"

namespace {

const int kLayerLocation = 7;
const int kValidFix = 3;

// ELOCATIONTYPE: 1 off, 2 GPS and network, 3 network, 4 GPS.
int ModeOf(int gps, int base)
{
    // Both sources are tested first; with gps 1 and base 1 the next test alone would already
    // answer 4.
    if (gps && base)
        return 2;
    if (gps)
        return 4;
    if (base)
        return 3;
    return 1;
}

} // namespace

CSysInfoGBS::CSysInfoGBS() : m_nAction(0), m_bInitialized(0)
{
    m_result.m_info.nKind = 0;
    m_result.m_info.nState = 0;
    m_result.m_info.nSource = 0;
    m_result.m_info.nRadius = 0;
}

int CSysInfoGBS::SetOption(int item)
{
    switch (item) {
    case GBS_NONE: m_option.bGPS = 0; m_option.bBase = 0; break;
    case GBS_GPS: m_option.bGPS = 1; m_option.bBase = 0; break;
    case GBS_BASE: m_option.bGPS = 0; m_option.bBase = 1; break;
    case GBS_BOTH: m_option.bGPS = 1; m_option.bBase = 1; break;
    default: break;
    }
    int mode;
    switch (item) {
    case GBS_NONE: mode = 1; break;
    case GBS_BASE: mode = 3; break;
    case GBS_BOTH: mode = 2; break;
    case GBS_GPS: mode = 4; break;
    // An unlisted item leaves the flags alone, so the mode follows from them: bGPS 0 and bBase 1
    // give 3.
    default: mode = ModeOf(m_option.bGPS, m_option.bBase); break;
    }
    tagAppUiPeers& peers = AppUiPeers();
    if (peers.pLoc)
        peers.pLoc->SetLocationMode(mode);
    if (CMapControlFace* map = peers.pMap) {
        map->ShowLayers(kLayerLocation, (m_option.bGPS || m_option.bBase) ? 1 : 0);
        map->UpdataLayers(kLayerLocation);
    }
    return 1;
}

void CSysInfoGBS::Refresh()
{
    // Without a location control the last copy stays as it is.
    if (CLocationControl* loc = AppUiPeers().pLoc)
        m_result.m_info = loc->GetLocationInfo();
}

CSysInfoGBS_Result* CSysInfoGBS::GetResult()
{
    Refresh();
    return m_result.m_info.nState == kValidFix ? &m_result : nullptr;
}

int CSysInfoGBS::Initialize()
{
    if (m_bInitialized)
        return 1;
    CLocationControl* loc = AppUiPeers().pLoc;
    // m_bInitialized stays 0 here, so a later call tries again once there is a control.
    if (!loc)
        return 1;
    switch (loc->GetLocationMode()) {
    case 1: m_option.bGPS = 0; m_option.bBase = 0; break;
    case 2: m_option.bGPS = 1; m_option.bBase = 1; break;
    case 3: m_option.bGPS = 0; m_option.bBase = 1; break;
    case 4: m_option.bGPS = 1; m_option.bBase = 0; break;
    default: break;
    }
    m_bInitialized = 1;
    return 1;
}

int CSysInfoGBS::GetOption(int item, CVString& text)
{
    Initialize();
    if (item == GBS_GPS) {
        text = CVString("GPS");
        return m_option.bGPS;
    }
    if (item == GBS_BASE) {
        // "基站" (base station), as UTF-16 units.
        static const unsigned short kBase[] = {0x57FA, 0x7AD9, 0};
        text = CVString(kBase);
        return m_option.bBase;
    }
    return 0;
}

int CSysInfoGBS::GetOption(CVArray<int, int&>& items)
{
    items.RemoveAll();
    // Add takes an int&, so the enum values go through int variables.
    int gps = GBS_GPS, base = GBS_BASE;
    items.Add(gps);
    items.Add(base);
    return 1;
}

int CSysInfoGBS::SetAction(int action, unsigned int, intptr_t)
{
    // Stored before it is checked and cut to 8 bits; -1 is kept as 255 and GetAction casts it back
    // to -1.
    m_nAction = (ESysInfoGBS_Action)action;
    if (action == 0) {
        Refresh();
        return 1;
    }
    if (action == 1) {
        CLocationControl* loc = AppUiPeers().pLoc;
        return loc ? loc->ResetGPSMode() : 0;
    }
    return 0;
}
