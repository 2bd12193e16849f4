/*
 * Dispatches UI messages: those about gestures and the state of the map go to MapControllerProc,
 * the others are carried out here on the application's peers. A peer may be absent, so its pointer
 * is tested before use. The traffic handlers keep the stored setting, the visible route layer and
 * the traffic field of the route parameters in step, and repeat a car route search when that field
 * changes the route. Findings about traffic and satellite data go back to the UI as posted
 * messages, not as return values.
 */
#include "UIWndProc.h"

#include "AppUiPeers.h"
#include "CLSControl.h"
#include "CLocationControl.h"
#include "CLogEngine.h"
#include "CLogNavEngine.h"
#include "CMapControlFace.h"
#include "CSearchControl.h"
#include "CSysConfigMan.h"
#include "CSysOSAPI.h"
#include "CUiFunManager.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CVersionUpdate.h"
#include "CVoiceSchEngine.h"

namespace {

CSysInfoNAV* Nav()
{
    return g_pUiFunManager ? g_pUiFunManager->GetSysManager()->GetNAV() : nullptr;
}

CSysInfoMap* MapSystem()
{
    return g_pUiFunManager ? g_pUiFunManager->GetSysManager()->GetMap() : nullptr;
}

// Unlike the function of the same name in MapControllerProc.cpp, hiding here also empties the
// layer. The reload comes last so that it works on the new state.
void ShowAndReload(CMapControlFace& map, int type, int show)
{
    map.ShowLayers(type, show);
    if (!show)
        map.ClearLayer(type);
    map.UpdataLayers(type);
}

// Reuses the parameters kept in the route system, so callers set nTraffic first. They also make
// sure that nav is not null and that its option is 1.
void SearchCarRouteAgain(CSysInfoNAV* nav)
{
    nav->OnSearch(&nav->m_param, 1);
}

void TrafficSwitch(unsigned int w, uint32_t l)
{
    tagAppUiPeers& peers = AppUiPeers();
    // The setting is stored even when there is no map to apply it to.
    if (peers.pConfig)
        peers.pConfig->SetRTTrafficOpen((int)w);
    CMapControlFace* map = peers.pMap;
    if (!map)
        return;
    CSysInfoNAV* nav = Nav();
    if (w == 1) {
        ShowAndReload(*map, 3, 1);
        ShowAndReload(*map, 6, 1);
        CSysInfoMap* mapSys = MapSystem();
        // -1 stands for no UI model and, like any answer other than 0 or 1, leads to message 516.
        int has = mapSys ? mapSys->GetVMPMapCityInfo(16) : -1;
        if (has == 1)
            PostUIMessage(515, 1, 0);
        else if (has == 0)
            PostUIMessage(515, 0, 0);
        else
            PostUIMessage(516, 0, 0);
        // Applies only while the plain route alone is visible. The traffic field is set for other
        // options too, but only option 1 searches again at once.
        if (nav && map->LayersIsShow(10) && !map->LayersIsShow(11)) {
            nav->m_param.nTraffic = 1;
            if (nav->m_nOption == 1)
                SearchCarRouteAgain(nav);
        }
        return;
    }
    ShowAndReload(*map, 3, 0);
    ShowAndReload(*map, 6, 0);
    if (w != 0 || l != 0 || !nav)
        return;
    // Switching off needs no new search: the field is cleared and the plain layer takes the place
    // of the traffic one. A nonzero l skips this and leaves the route as it is.
    if (map->LayersIsShow(11) && !map->LayersIsShow(10) && nav->m_param.nTraffic != 0) {
        nav->m_param.nTraffic = 0;
        map->ShowLayers(11, 0);
        map->ShowLayers(10, 1);
        map->UpdataLayers(11);
        map->UpdataLayers(10);
    }
}

void SatelliteSwitch(unsigned int w, uint32_t l)
{
    tagAppUiPeers& peers = AppUiPeers();
    if (peers.pConfig)
        peers.pConfig->SetSateLayerOpen((int)w);
    CMapControlFace* map = peers.pMap;
    if (!map)
        return;
    if (w != 1) {
        ShowAndReload(*map, 2, 0);
        return;
    }
    ShowAndReload(*map, 2, 1);
    CSysInfoMap* mapSys = MapSystem();
    // Any answer other than 0 or 1 posts nothing here, unlike in TrafficSwitch. l is passed on
    // only with a positive answer.
    int has = mapSys ? mapSys->GetVMPMapCityInfo(256) : -1;
    if (has == 1)
        PostUIMessage(517, 1, (int32_t)l);
    else if (has == 0)
        PostUIMessage(517, 0, 0);
}

// Switches between the plain route layer (10) and the one with traffic (11).
void ToRouteLayer(CMapControlFace& map, bool traffic)
{
    map.ShowLayers(traffic ? 11 : 10, 1);
    map.ShowLayers(traffic ? 10 : 11, 0);
    map.UpdataLayers(10);
    map.UpdataLayers(11);
}

void TrafficAlongRoute(int32_t w, int32_t l)
{
    CSysInfoNAV* nav = Nav();
    CMapControlFace* map = AppUiPeers().pMap;
    if (!nav || !map || w < -1 || w > 2 || nav->m_nOption != 1)
        return;
    // 0 to 2 are stored as given and searched at once; only -1 goes on to derive the value from
    // the setting and the visible layers.
    if (w >= 0) {
        nav->m_param.nTraffic = w;
        SearchCarRouteAgain(nav);
        return;
    }
    int traffic = 0;
    if (AppUiPeers().pConfig)
        AppUiPeers().pConfig->GetRTTrafficOpen(traffic);
    // Stays -1 when no layer switch applies. With the setting at 0, l = 0 and only layer 10
    // visible, the search below runs with -1; with layer 11 visible it runs with 0.
    int value = -1;
    bool route = map->LayersIsShow(10) || map->LayersIsShow(11);
    if (traffic == 1 && route) {
        ToRouteLayer(*map, true);
        value = 1;
    } else if (traffic == 0) {
        if (l == 0 && map->LayersIsShow(11)) {
            ToRouteLayer(*map, false);
            value = 0;
        } else if (l == 1 && map->LayersIsShow(10)) {
            ToRouteLayer(*map, true);
            value = 1;
        }
    }
    if (map->LayersIsShow(10) || map->LayersIsShow(11)) {
        nav->m_param.nTraffic = value;
        SearchCarRouteAgain(nav);
    }
}

// 7, 11 and 6 belong to services with their own cancel call. Another w is taken as an HTTP request
// type for the search control, by its low byte.
void Cancel(unsigned int w)
{
    tagAppUiPeers& peers = AppUiPeers();
    if (w == 7) {
        if (peers.pLS)
            peers.pLS->CancelRequest(2);
    } else if (w == 11) {
        if (peers.pVoice)
            peers.pVoice->StopVoiceSearch();
    } else if (w == 6) {
        if (peers.pVersion)
            peers.pVersion->Cancel();
    } else if (peers.pSearch) {
        peers.pSearch->CancelRequest((EN_HTTP_REQ_TYPE)(uint8_t)w);
    }
}

// Has to list each message that MapControllerProc handles: a case added there is not reached
// through UIWndProc until its number is added here.
bool PassedOn(unsigned int message)
{
    switch (message) {
    case 1: case 3: case 4: case 5: case 34: case 81: case 509: case 4096: case 4097: case 4101:
    case 4106: case 4109: case 4111: case 4112: case 4113: case 4118: case 8193: case 8195:
        return true;
    default:
        return false;
    }
}

} // namespace

int32_t UIWndProc(void* window, unsigned int message, unsigned int w, uint32_t l)
{
    if (PassedOn(message))
        return MapControllerProc(window, message, w, l);
    tagAppUiPeers& peers = AppUiPeers();
    CMapControlFace* map = peers.pMap;
    switch (message) {
    case 6:
        if (peers.pfnShutDown)
            peers.pfnShutDown();
        return 0;
    case 32: {
        CVMainGlobalMan* g = GetGlobalMan();
        if (g && g->m_pVWnd) {
            // Both halves are unsigned, unlike those of a screen point: 0x032001E0 gives 480 and
            // 800.
            CVSize size((int32_t)(w & 0xFFFF), (int32_t)(w >> 16));
            g->m_pVWnd->SetVWindowParam(size);
        }
        return 0;
    }
    case 35:
        Cancel(w);
        return 0;
    case 4098:
        TrafficSwitch(w, l);
        return 0;
    case 4102: {
        // The same action as command 10010600, with the address of a local point that lives only
        // for the call.
        _VPoint point = {(int32_t)w, (int32_t)l};
        if (CSysInfoMap* mapSys = MapSystem())
            mapSys->SetAction(7, 0, (intptr_t)&point);
        return 0;
    }
    case 4103:
        // w and l are whole coordinates here, not a packed pair.
        if (map)
            map->MoveToScrPt(CVPoint((int32_t)w, (int32_t)l));
        return 0;
    case 4105: {
        if (!map)
            return 0;
        CVString path = CSysOSAPI::GetSDCardPath() + "verozero.ruv";
        return map->SaveScreenBitmap(path);
    }
    case 4108:
        if (peers.pLog)
            peers.pLog->AddUserLogObj((int)w);
        return 0;
    case 4110:
        return peers.pConfig ? (int32_t)peers.pConfig->GetSaveFlax() : 0;
    case 4114:
        SatelliteSwitch(w, l);
        return 0;
    case 4115:
        if (map)
            map->DelMapSatelliteCache(1);
        return 0;
    case 4116:
        if (map)
            map->SetRenderStatus(w == 0 ? 0 : 1);
        return 0;
    case 4117:
        if (!peers.pLogNav)
            return 0;
        // With w = 1 the second upload is tried only if the first returns 0.
        if (w == 0)
            peers.pLogNav->UpLoadPVLog();
        else if (w == 1 && peers.pLogNav->SendUserLogData() == 0)
            peers.pLogNav->SendUDCLogData();
        return 0;
    case 8014:
        // l packs two numbers: 0x00030005 passes 3 and then 5.
        if (peers.pConfig)
            peers.pConfig->SetCurHotKeyInfo((int)w, (int)(l >> 16), (int)(l & 0xFFFF));
        return 0;
    case 8017:
        if (peers.pConfig)
            peers.pConfig->SetHotKeyOpen((int)w);
        return 0;
    case 12289:
        if (peers.pfnCaches)
            peers.pfnCaches(w == 1 ? 1 : 0);
        return 0;
    case 65294:
        if (peers.pLoc)
            peers.pLoc->ResetLastLocInfo();
        return 0;
    case 65295:
        if (peers.pLS)
            peers.pLS->KeepUpdate(w == 1 ? 1 : 0);
        return 0;
    case 65298:
        // The signed cast turns 0xFFFFFFFF into the -1 that TrafficAlongRoute tests for.
        TrafficAlongRoute((int32_t)w, (int32_t)l);
        return 0;
    default:
        return 0;
    }
}
