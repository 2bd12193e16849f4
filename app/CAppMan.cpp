/*
 * Runs the map application as one object whose members are its engines. InitAppMan publishes the
 * members in the global manager, joins them and starts them; InitMapControl then starts the view
 * and the socket thread, and UnInitAppMan stops them and saves the settings. Events enter through
 * EngineMsgProc, which splits them into timer ticks, network notifications, search results and new
 * map data and passes them to the owning member. Notifications from the socket thread enter
 * through NetMsgThunk instead and are filtered before they join the same path. The plain functions
 * and the URL view find the manager through App(), so they depend on its registration in the
 * global manager.
 */
#include "CAppMan.h"

#include <string.h>

#include "AppMsgRoute.h"
#include "AppUiPeers.h"
#include "CGridDataCache.h"
#include "CSysOSAPI.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CZVDEDataDOM.h"
#include "CZVDEDataITS.h"
#include "CZVDEDataMap.h"
#include "CZVDEQuery.h"
#include "CZVMDDataTMP.h"
#include "VJavaCall.h"
#include "ZorqaMapMain.h"

// InitAppMan fills this from JNI_GetApnProxy and gives the same string to the socket manager; it
// is empty before that.
CVString g_strProxyName;

namespace {

// The tick of a timer that Java set is posted on under this same number as a UI message, so a
// change here also changes what Java receives.
const unsigned int kMsgTimer = 8;
const unsigned int kMsgConnectReady = 1100;
const unsigned int kMsgResult = 2000;
const unsigned int kMsgNewData = 65289;

// Looks the manager up on each call instead of keeping a pointer. The result is null before
// InitAppMan registers a manager and again once the destructor has cleared the slot, so callers
// need a fallback value.
CAppMan* App()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pAppMan : nullptr;
}

// A plain function, because the global slot cannot hold a member function. It leads to
// SocketNetMsgProc and not to NetMsgProc, so what arrives through the slot is filtered first.
int32_t NetMsgThunk(CAppMan* app, CVWnd* wnd, unsigned int code, unsigned int wParam, uint32_t lParam)
{
    return app ? app->SocketNetMsgProc(wnd, code, wParam, lParam) : 0;
}

// The user data's two map-cache calls; owner is the map control.
int DelMapCacheThunk(void* owner)
{
    // The cast undoes the conversion made when InitAppMan passed &m_mapControl as owner.
    // Registering a pointer of another type there would still compile but break this call.
    return owner ? ((CMapControl*)owner)->DelMapCache() : 0;
}

int DelSatelliteCacheThunk(void* owner, int all)
{
    if (!owner)
        return 0;
    ((CMapControl*)owner)->DelMapSatelliteCache(all);
    // 1 means that the cleaner was called, not that something was deleted.
    return 1;
}

// The search engine stores each route answer in the route favourites' answer cache.
int AddFavPathCacheThunk(const CVString& url, const char* data, int length, CVString& key)
{
    // 0 without a manager tells the search engine that nothing was stored, and key is left as it
    // came.
    CAppMan* app = App();
    return app ? app->m_userFavMan.AddFavPathCache(url, (const unsigned char*)data, length, key) : 0;
}

// The device-information upload carries the account cookie that the favourites keep.
CVString AccountCookieThunk(void* owner)
{
    // Without an owner the cookie stays empty and is returned that way.
    CVString cookie;
    if (owner)
        ((CUserFavMan*)owner)->GetZquss(cookie);
    return cookie;
}

CVString NavModuleVersionThunk(void*)
{
    return JNI_GetNavModuleVersion();
}

int ShutDownThunk()
{
    return ZorqaMapShutDown();
}

int CachesThunk(int open)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    // Both calls return 1, so a result of 0 from here means that no manager is registered.
    return open ? app->InitCache() : app->UnInitCache();
}

// The application core as the URL builder reads it.
class AppUrlView : public CUrlAppView {
public:
    // This view holds no state: each getter that needs the manager asks App() again and answers
    // with zeros when there is none. A single object can therefore serve for the whole run without
    // pointing at a destroyed manager.
    int GetZoomLevel() override
    {
        CAppMan* app = App();
        return app ? app->m_mapControl.GetZoomLevel() : 0;
    }
    CVRect GetViewBound() override
    {
        CAppMan* app = App();
        if (!app)
            return CVRect(0, 0, 0, 0);
        tagMBR b = app->m_mapControl.GetViewBound();
        // The larger y goes into top and the smaller into bottom, since map y grows upwards: a
        // bound of x 10 to 50 and y 20 to 80 becomes left 10, top 80, right 50, bottom 20.
        return CVRect(b.xmin, b.ymax, b.xmax, b.ymin);
    }
    int LayersIsShow(int type) override
    {
        CAppMan* app = App();
        return app ? app->m_mapControl.LayersIsShow(type) : 0;
    }
    void GetLocationInfo(int& type, int& state, double& x, double& y) override
    {
        CAppMan* app = App();
        // The outputs are zeroed before the manager is checked, so the early return never leaves
        // the caller with unset values.
        type = state = 0;
        x = y = 0;
        if (!app)
            return;
        tagLocationInfo info = app->m_locationControl.GetLocationInfo();
        // The mode comes from the control itself, while state and position come from one copy of
        // its location record, so these three belong together.
        type = app->m_locationControl.GetLocationMode();
        state = info.nState;
        x = info.x;
        y = info.y;
    }
    int GetRouteKind() override
    {
        CAppMan* app = App();
        return app ? app->m_searchControl.GetRouteKind() : 0;
    }
    CVString GetNavModuleVersion() override { return JNI_GetNavModuleVersion(); }
    void GetScreenDensity(int& x, int& y) override
    {
        CAppMan* app = App();
        x = app ? app->m_sysInfo.m_versionInfo.nXDpi : 0;
        y = app ? app->m_sysInfo.m_versionInfo.nYDpi : 0;
    }
};

// InitAppMan hands the address of this object to the URL translater.
AppUrlView g_urlView;

CVString FolderOf(const CVString& base, const char* sub)
{
    return base + sub;
}

} // namespace

// Screen type 1 matches the "l/" folders and holds until InitAppMan has read the density.
CAppMan::CAppMan() : m_nScreenType(1), m_bSocketStarted(0) {}

CAppMan::~CAppMan()
{
    // A manager built but never stopped still has its threads: stop them before any member goes.
    if (m_bSocketStarted) {
        // The flag is still set only when InitMapControl started the thread and UnInitAppMan did
        // not run, because UnInitAppMan clears it after its own join.
        m_socketMan.UnInitSocketMan();
        m_socketMan.StopThreadForTest();
    }
    m_mapControl.UnInit();
    // An empty record makes the UI procedures find null entries instead of pointers into this
    // object.
    AppUiPeers() = tagAppUiPeers();
    // The base part (the configuration queue) outlives the user data it hands downloads to.
    SetConfigLoader(nullptr, nullptr);
    m_userDataMan.AttachConfigQueue(nullptr);
    CSearchEngine::SetAddFavPathCache(nullptr);
    // The members' HTTP clients unregister from the global socket manager as they go, and the
    // socket manager (a later member) goes before them: the global slots must not point here.
    CVMainGlobalMan* g = GetGlobalMan();
    // The slots are cleared only if they belong to this manager; if another one has registered
    // since, its entries stay.
    if (g && g->m_pAppMan == this) {
        g->m_pAppMan = nullptr;
        g->m_pfnNetMsgProc = nullptr;
        g->m_pSocketMan = nullptr;
        g->m_pUrlTranslater = nullptr;
        g->m_pDataEngine = nullptr;
        g->m_pSysConfigMan = nullptr;
        g->m_pSysInfo = nullptr;
        g->m_pDNSCache = nullptr;
        g->m_pMapResMan = nullptr;
    }
}

// The entries are addresses of members, so they are valid exactly as long as this manager; the
// destructor empties the record again. The last three are plain functions that look the manager up
// when called.
void CAppMan::FillUiPeers()
{
    tagAppUiPeers& p = AppUiPeers();
    p.pMap = &m_mapControl;
    p.pLoc = &m_locationControl;
    p.pSearch = &m_searchControl;
    p.pLS = &m_lsControl;
    p.pVoice = &m_voiceSchControl;
    p.pVersion = &m_versionUpdate;
    p.pLog = &m_logEngine;
    p.pLogNav = &m_logNavEngine;
    p.pFav = &m_userFavMan;
    p.pConfig = &m_sysConfigMan;
    p.pfnOffCommand = &CAppMan::OffCommand;
    p.pfnShutDown = &ShutDownThunk;
    p.pfnCaches = &CachesThunk;
}

int CAppMan::InitAppMan()
{
    CVMainGlobalMan* g = GetGlobalMan();
    // Registration comes before the starts below, because the thunks and the URL view reach the
    // manager through these slots and would answer with their fallbacks until the slots are
    // filled.
    if (g) {
        g->m_pAppMan = this;
        g->m_pfnNetMsgProc = &NetMsgThunk;
        g->m_pSocketMan = &m_socketMan;
        g->m_pUrlTranslater = &m_urlTranslater;
        g->m_pDataEngine = &m_dataEngine;
        g->m_pSysConfigMan = &m_sysConfigMan;
        g->m_pSysInfo = &m_sysInfo;
        g->m_pDNSCache = &m_dnsCache;
        g->m_pMapResMan = &m_mapResMan;
    }
    m_urlTranslater.SetAppView(&g_urlView);
    FillUiPeers();

    CVString module = m_sysInfo.m_strModulePath;
    // The settings are loaded first because later steps read the cache update choice, the location
    // type and the compass switch from them.
    m_sysConfigMan.LoadSysConfigMan(module);
    m_sysInfo.Init();
    m_socketMan.SetSocketMax(48);
    g_strProxyName = JNI_GetApnProxy();
    m_socketMan.SetProxyName(g_strProxyName);

    // The size stays 0 by 0 when there is no window yet; otherwise a window from (0, 0) to (1080,
    // 1920) gives 1080 by 1920.
    CVSize screen(0, 0);
    if (g && g->m_pVWnd) {
        _VRect rect = {0, 0, 0, 0};
        g->m_pVWnd->GetWindowRect(&rect);
        screen = CVSize(rect.right - rect.left, rect.bottom - rect.top);
    }
    CCommonEngine::Init();
    // Finished configuration downloads go to the user data, which may queue further files.
    m_userDataMan.AttachConfigQueue(this);
    // The last argument comes back as the owner of both thunks, which cast it to CMapControl.
    m_userDataMan.SetMapCacheCalls(&DelMapCacheThunk, &DelSatelliteCacheThunk, &m_mapControl);

    m_strCfg = FolderOf(module, "cfg/");
    m_strVmp = FolderOf(m_sysInfo.m_strSDCardPath, "vmp/");
    CVString tmp = FolderOf(m_sysInfo.m_strCachePath, "tmp/");
    CVString tmp2 = FolderOf(m_sysInfo.m_strSecondCachePath, "tmp/");
    // Both densities must be at most 180 for the "l/" folders. 160 by 160 gives "cfg/l/" and type
    // 1, while 160 by 240 gives "cfg/h/" and type 2. The temporary folders do not depend on the
    // density.
    if (m_sysInfo.m_versionInfo.nXDpi <= 180 && m_sysInfo.m_versionInfo.nYDpi <= 180) {
        m_strCfg += "l/";
        m_strVmp += "l/";
        m_nScreenType = 1;
    } else {
        m_strCfg += "h/";
        m_strVmp += "h/";
        m_nScreenType = 2;
    }
    m_dataEngine.Init(m_strCfg, m_strVmp, tmp, tmp2, screen, m_nScreenType, m_sysInfo.m_nMapTmpStgMax,
                      m_sysInfo.m_nDomTmpStgMax, m_sysInfo.m_nItsTmpStgMax);

    int autoUpdate = 0;
    // autoUpdate starts as 0, which is what the map control is given if the settings leave it
    // untouched. The command is sent only once the data engine has its map data set.
    m_sysConfigMan.GetMapCacheAutoUpdate(autoUpdate);
    if (m_dataEngine.GetMap())
        m_mapControl.OnCommand(300, &autoUpdate, nullptr);

    // The search control registers itself as the user data's result keeper; reverse-geocoding
    // answers go to the POI history's answer cache, route answers to the route favourites'.
    m_searchControl.Init(&m_mapControl, this, &m_userDataMan.GetPOIHisMan().GetCache());
    m_searchControl.Engine().SetDataFolder(module);
    CSearchEngine::SetAddFavPathCache(&AddFavPathCacheThunk);
    m_locationControl.Init();
    m_logEngine.Init();
    m_logNavEngine.SetModuleVersionSource(&NavModuleVersionThunk, nullptr);
    m_logNavEngine.Init();
    m_userDataMan.Init(module);
    m_versionUpdate.Client().Init(3, 20480, 1);
    m_navVersionUpdate.Client().Init(3, 20480, 1);

    m_uiLayerControl.SetCompassPos(36, 96);
    m_lsControl.Init(&m_locationControl);
    m_lsControl.KeepUpdate(1);
    m_voiceSchControl.Init();
    // Voice search takes its city from the search control, which was initialised above.
    m_voiceSchControl.Engine().SetSearchControl(&m_searchControl);
    m_userFavMan.Init(module);
    m_routeAlertEngine.AttachAppLocation(&m_locationControl.GetAppLocation());

    // The saved choices are applied after the control's own Init, so that Init cannot undo them.
    m_locationControl.SetLocationMode(m_sysConfigMan.GetLocationType());
    m_locationControl.EnableCompass(m_sysConfigMan.GetCompassIsEnable());

    // The resources are read from the density folder, so this has to follow the choice of m_strCfg
    // above.
    m_mapResMan.InitResPackFile(m_strCfg);
    m_mapResMan.LoadExtensionRes();
    m_mapResMan.LoadMapRes(m_strCfg, (unsigned int)m_sysInfo.m_versionInfo.nXDpi, 96);

    // The cookie source is set before the upload starts, because the upload carries the account
    // cookie. The favourites that supply it were initialised earlier.
    m_userInfoSecure.SetCookieSource(&AccountCookieThunk, &m_userFavMan);
    m_userInfoSecure.Init();
    m_userInfoSecure.UploadUserInfo();
    return 1;
}

int CAppMan::InitMapControl(CMapStatus status, int mode, int useSaved)
{
    // The map control, the layer control and the location control refer to one another, so these
    // links are made before the map control starts and its loader thread can follow them.
    CMapControl::m_pSearch = &m_searchControl;
    CMapControl::m_pUILayerControl = &m_uiLayerControl;
    CMapControl::m_pLoc = &m_locationControl;
    m_uiLayerControl.m_pMapControl = &m_mapControl;
    m_locationControl.SetMapView(&m_mapControl);

    _VPoint centre = {0, 0};
    float level = 0, rotation = 0, overlook = 0;
    int savedMode = 0;
    // The settings are read only when useSaved is set. If they hold no usable view, the status and
    // mode given by the caller stand.
    if (useSaved && m_sysConfigMan.GetMapStates(centre, level, rotation, overlook, savedMode)) {
        status.ptCenter.x = centre.x;
        status.ptCenter.y = centre.y;
        status.fLevel = level;
        status.fRotation = rotation;
        status.fOverlook = overlook;
        // A saved mode 0 becomes 1 and other saved modes are kept: 0 gives 1, 2 gives 2.
        mode = savedMode == 0 ? 1 : savedMode;
    }
    // The window's rectangle replaces the caller's rcScreen, even after a saved view was restored;
    // without a window the caller's rectangle is used.
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd) {
        _VRect rect = {0, 0, 0, 0};
        g->m_pVWnd->GetWindowRect(&rect);
        status.rcScreen = CVRect(rect.left, rect.top, rect.right, rect.bottom);
    }
    // The position layers take their markers and the location check from the location controls,
    // the route with traffic from the search control; the map control fills the overlay entries.
    static tagMapCoreCallBacks callBacks = {};
    callBacks.pfnItsRouteData = &CSearchControl::GetItsRouteVectorDataCallBack;
    callBacks.pfnLocationData = &CLocationControl::GetLocationInfoCallBack;
    callBacks.pfnSharedLocationData = &CLSControl::GetLSDataCallBack;
    callBacks.pfnPopupLocation = &CLocationControl::GetPopLocationInfoCallBack;
    callBacks.pfnIsValidLocationInfo = &CLocationControl::IsValidLocationInfo;
    m_mapControl.Init(status, mode, &callBacks);
    // The socket thread starts after the map control, so its first notification finds the view set
    // up. The flag records whether there is a thread to join later.
    m_bSocketStarted = m_socketMan.InitSocketMan() ? 1 : 0;
    m_mapControl.DelMapSatelliteCache(0);
    return 1;
}

int CAppMan::InitCache()
{
    // The favourites stores reopen with their own entry counts (the POI store keeps 400 file
    // entries: reopened with 200 it would drop every entry past 200) and rebuild their lists.
    CVString module = m_sysInfo.m_strModulePath;
    // The calls here and in UnInitCache must cover the same three stores: a store opened here but
    // not closed there would stay open after shut-down.
    m_userFavMan.PoiStore().InitPOIFav(module);
    m_userFavMan.PathStore().InitPathFav(module);
    CVString tmp = m_sysInfo.m_strCachePath + "tmp/";
    // Without a map data set this store is skipped and the result is still 1.
    if (CZVDEDataMap* map = m_dataEngine.GetMap())
        map->GetDataset().GetTMP().GetStore().InitGridDataCache(tmp + "DTTempidx.tmp", tmp + "DTTempdat.tmp", 2,
                                                                 2000, 0xA00000);
    // The satellite store comes with the satellite data set.
    return 1;
}

int CAppMan::UnInitCache()
{
    m_userFavMan.PoiStore().Cache().UnInitGridDataCache();
    m_userFavMan.PathStore().Cache().UnInitGridDataCache();
    if (CZVDEDataMap* map = m_dataEngine.GetMap())
        map->GetDataset().GetTMP().GetStore().UnInitGridDataCache();
    return 1;
}

int CAppMan::UnInitAppMan()
{
    m_socketMan.UnInitSocketMan();
    if (m_bSocketStarted) {
        // Joined here, before anything it serves is saved or released.
        m_socketMan.StopThreadForTest();
        // Cleared so that the destructor does not stop and join the same thread a second time.
        m_bSocketStarted = 0;
    }
    // Centre, level and mode are read while the map control is still running, since it is stopped
    // further down.
    CVPoint c = CMapCore::GetCenterGeoPt();
    _VPoint centre = {c.x, c.y};
    m_sysConfigMan.SetMapStates(centre, m_mapControl.GetLevel(), 0, 0, m_mapControl.GetMapMode());

    tag_CityQueryRst city;
    m_searchControl.GetCurrentCityInfo(city);
    // The buffer is one byte longer than the field and zeroed, so a name that fills the whole
    // field still ends with a zero.
    char name[sizeof city.name + 1] = {0};
    memcpy(name, city.name, sizeof city.name);
    m_sysConfigMan.SetCurrentCityInfo(city.code, city.busFlag, city.subwayFlag, city.trafficFlag, name);

    // Alerts hold the kept route and timer 1008; a tick after this would reach an engine that is
    // about to go with the rest of the manager.
    m_routeAlertEngine.Stop();
    m_routeAlertEngine.UnInit();
    m_locationControl.UnInit();
    m_mapControl.UnInit();
    m_searchControl.UnInit();
    m_uiLayerControl.UnInit();
    m_lsControl.UnInit();
    m_logNavEngine.UnInit();
    m_voiceSchControl.UnInit();

    // Location type and compass are read and saved before the mode is set to 1 below. In the other
    // order, each shut-down would replace the user's choice with 1.
    m_sysConfigMan.SetLocationType((ELOCATIONTYPE)m_locationControl.GetLocationMode());
    m_sysConfigMan.SetCompassEnable(m_locationControl.IsCompassEnable());
    m_sysConfigMan.SaveSysConfigMan();
    m_locationControl.SetLocationMode(1);
    // The caches close last, after the controls that may still use the stores have stopped.
    UnInitCache();
    return 1;
}

// The message is posted, not handled here, so OnConnectReady runs later, from the window's message
// procedure. Without a window nothing is sent, and the result is 0 either way.
int CAppMan::EstablishConnection(int)
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_ENGINE, kMsgConnectReady, 0, 0);
    return 0;
}

int CAppMan::OffCommand(int command, void* in, void** out)
{
    CAppMan* app = App();
    // -1 means that there is no manager; other values come from the map control.
    return app ? app->m_mapControl.OnCommand(command, in, out) : -1;
}

int32_t CAppMan::EngineMsgProc(void* window, unsigned int message, unsigned int wParam, uint32_t lParam)
{
    CAppMan* app = App();
    if (!app)
        return 0;
    if (message == kMsgTimer) {
        app->OnTimer(wParam, lParam);
        return 0;
    }
    // 102 is the HTTP client's receive error: an answer too large to keep ends its request.
    if ((message >= 1000 && message <= 1009) || (message >= 1100 && message <= 1102) || message == 1120 ||
        message == 102)
        return app->NetMsgProc((CVWnd*)window, message, wParam, lParam);
    if (message == kMsgResult)
        return app->AppMsgProc((CVWnd*)window, message, wParam, lParam);
    if (message == kMsgNewData)
        app->OnNewMapData(wParam);
    return 0;
}

void CAppMan::OnTimer(unsigned int timerId, uint32_t lParam)
{
    switch (RouteTimer(timerId)) {
    case TIMER_LOCATION_AND_MAP:
        // Timer 1000 is shared, so one tick serves both controls, location first, and the map
        // control works with the position state that tick has left.
        m_locationControl.MsgProc(kMsgTimer, timerId, (int32_t)lParam);
        m_mapControl.MsgProc(kMsgTimer, timerId, (int32_t)lParam);
        break;
    case TIMER_USAGE_LOG:
        m_logEngine.MsgProc(kMsgTimer, timerId, (int32_t)lParam);
        break;
    case TIMER_CONFIG_QUEUE:
        // The download queue is the base part of this object, so the call names the base class.
        CCommonEngine::MsgProc(kMsgTimer, timerId, (int32_t)lParam);
        break;
    case TIMER_MAP_CONTROL:
        m_mapControl.MsgProc(kMsgTimer, timerId, (int32_t)lParam);
        break;
    case TIMER_ROUTE_ALERT:
        m_routeAlertEngine.MsgProc(kMsgTimer, timerId, (int32_t)lParam);
        break;
    case TIMER_NAV_LOG:
        m_logNavEngine.MsgProc(kMsgTimer, timerId, (int32_t)lParam);
        break;
    case TIMER_LOC_SHARE:
        m_lsControl.MsgProc(kMsgTimer, timerId, (int32_t)lParam);
        break;
    case TIMER_TO_JAVA:
        PostUIMessage(kMsgTimer, timerId, (int32_t)lParam);
        break;
    }
}

void CAppMan::OnNewMapData(unsigned int kind)
{
    // This kind starts an import through the map control and reloads no layer. It is left alone
    // when there is no map data set, and what comes back in out is not used.
    if (kind == 12) {
        if (m_dataEngine.GetMap()) {
            int blocking = 0;
            void* out = nullptr;
            m_mapControl.OnCommand(210, &blocking, &out);
        }
        return;
    }
    tagReloadLayers layers = LayersOfNewData(kind);
    // An entry of 0 names no layer, so a pair of 9 and 0 would reload layer 9 at most. Hidden
    // layers are passed over.
    for (int type : {layers.first, layers.second})
        if (type && m_mapControl.LayersIsShow(type))
            m_mapControl.UpdataLayers(type);
}

// Gives the members that wait for a connection their start or a repeat of their last request. It
// is reached by message 1100, which EstablishConnection posts.
void CAppMan::OnConnectReady(unsigned int wParam, uint32_t lParam)
{
    CVMainGlobalMan* g = GetGlobalMan();
    // The application check is skipped once a new version is known; the navigation module's check
    // below runs regardless.
    if (!g || g->m_nNewVersionKnown == 0)
        m_versionUpdate.NewVersionCheck();
    m_navVersionUpdate.NewVersionCheck();
    m_searchControl.Engine().SearchClient().RepeatLastReq(0);
    m_locationControl.MsgProc(kMsgConnectReady, wParam, (int32_t)lParam);
    if (CZVDEDataMap* map = m_dataEngine.GetMap()) {
        // The map data set serves two request types, so it is told once for each. The type is
        // passed separately because wParam of this message does not carry it.
        map->MsgProc(13, kMsgConnectReady, wParam, lParam);
        map->MsgProc(14, kMsgConnectReady, wParam, lParam);
    }
    if (CZVDEDataITS* its = m_dataEngine.GetITS())
        its->MsgProc(16, kMsgConnectReady, wParam, lParam);
    if (CZVDEDataDOM* dom = m_dataEngine.GetDOM())
        dom->MsgProc(15, kMsgConnectReady, wParam, lParam);
    uint32_t id = 0;
    CVString name("VerDatset.dat");
    // Queues the version file on the configuration queue, the base part of this object; its
    // finished download goes to the user data.
    AddConfigureVerTask(id, name);
    m_lsControl.RepeatLastReq();
}

int32_t CAppMan::SocketNetMsgProc(CVWnd* window, unsigned int message, unsigned int wParam, uint32_t lParam)
{
    // The route is used only as a filter here. NetMsgProc works out its own route from the same
    // values and reads the connection status afresh.
    if (RouteSocketThreadMessage(message, wParam, m_socketMan.GetConnectStatus()).owner == NET_DROP)
        return 0;
    return NetMsgProc(window, message, wParam, lParam);
}

int32_t CAppMan::NetMsgProc(CVWnd*, unsigned int message, unsigned int wParam, uint32_t lParam)
{
    // One route decides the whole dispatch. With message 1000 and wParam 525 (0x020D) the low byte
    // is 13, so the map data set is called with 13 first and still receives 525 as wParam.
    tagNetRoute route = RouteNetMessage(message, wParam, m_socketMan.GetConnectStatus());
    int32_t l = (int32_t)lParam;
    switch (route.owner) {
    case NET_CONNECT_READY: OnConnectReady(wParam, lParam); break;
    case NET_SEARCH: m_searchControl.MsgProc(message, wParam, lParam); break;
    case NET_MAP_CONTROL: m_mapControl.MsgProc(message, wParam, l); break;
    case NET_LOCATION: m_locationControl.MsgProc(message, wParam, l); break;
    case NET_CITY_UPDATE: m_searchControl.MsgUpdateCityProc(message, wParam, lParam); break;
    case NET_USAGE_LOG: m_logEngine.MsgProc(message, wParam, l); break;
    case NET_APP_UPDATE: m_versionUpdate.MsgProc(message, wParam, lParam); break;
    case NET_LOC_SHARE: m_lsControl.MsgProc(message, wParam, l); break;
    case NET_CONFIG_QUEUE: CCommonEngine::MsgProc(message, wParam, l); break;
    case NET_VOICE: m_voiceSchControl.MsgProc(message, wParam, lParam); break;
    case NET_MAP_DATA:
        // A data set that does not exist yet gets no notification; the message is simply dropped.
        if (CZVDEDataMap* map = m_dataEngine.GetMap())
            map->MsgProc(route.requestType, message, wParam, lParam);
        break;
    case NET_SATELLITE:
        if (CZVDEDataDOM* dom = m_dataEngine.GetDOM())
            dom->MsgProc(route.requestType, message, wParam, lParam);
        break;
    case NET_TRAFFIC:
        if (CZVDEDataITS* its = m_dataEngine.GetITS())
            its->MsgProc(route.requestType, message, wParam, lParam);
        break;
    case NET_NAV_UPDATE: m_navVersionUpdate.MsgProc(message, wParam, lParam); break;
    case NET_NAV_LOG: m_logNavEngine.MsgProc(message, wParam, l); break;
    case NET_FAV_SYNC: m_userFavMan.MsgProc(message, wParam, lParam); break;
    case NET_USER_INFO: m_userInfoSecure.MsgProc(message, wParam, l); break;
    case NET_DROP: break;
    }
    return 0;
}

void CAppMan::ZoomToResult(int kind, int layer)
{
    CVRect rect;
    // A result without places has an all-zero bound: there is nothing to zoom to (it would move
    // the view to the map origin at level 18).
    if (!m_searchControl.GetSearchResultBound((EN_APP_RESULT_TYPE)kind, rect) ||
        (rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0))
        return;
    m_mapControl.ShowLayers(layer, 1);
    m_mapControl.UpdataLayers(layer);
    // The level is set to fit the bound first, then the view moves to its middle.
    m_mapControl.SetLevel(m_mapControl.GetZoomToBound(rect));
    // The sum is made in 64 bits because two 32-bit coordinates can overflow: 2000000000 +
    // 2100000000 is 4100000000, above the 32-bit limit, while the half, 2050000000, fits again.
    _VPoint centre = {(int32_t)(((int64_t)rect.left + rect.right) / 2), (int32_t)(((int64_t)rect.top + rect.bottom) / 2)};
    m_mapControl.MoveTo(centre);
}

int32_t CAppMan::AppMsgProc(CVWnd*, unsigned int message, unsigned int kind, uint32_t)
{
    if (message != kMsgResult)
        return 0;
    switch (kind) {
    case 11:
    case 21: {
        m_mapControl.SetMapMode(0, 1);
        // The shown place list serves kinds 11 and 21; the reference keeps it while it is read.
        CAppDataRef kept = m_searchControl.GetSearchResultRef((EN_APP_RESULT_TYPE)kind);
        tag_PoiRst* result = kept.As<tag_PoiRst>();
        // An empty keyword counts as no keyword, and a missing result is caught before its fields
        // are read.
        bool keyword = result && result->keyword[0] != 0;
        if (result && result->commonSearchFlag == 1 && keyword) {
            m_mapControl.ShowLayers(14, 1);
            m_mapControl.UpdataLayers(14);
        } else {
            // A missing result, another search flag or an empty keyword all end here, so places of
            // an earlier search do not stay on layer 14.
            m_mapControl.ClearLayer(14);
            m_mapControl.ShowLayers(14, 0);
            m_mapControl.UpdataLayers(14);
        }
        // Layer 12 is emptied before ZoomToResult, which shows and reloads it only when the result
        // has a bound; without one the layer stays cleared.
        if (result && result->addrSearchFlag == 1 && keyword)
            m_mapControl.ClearLayer(12);
        ZoomToResult((int)kind, 12);
        break;
    }
    case 18:
        m_mapControl.SetMapMode(0, 1);
        ZoomToResult(18, 15);
        break;
    case 20:
        m_mapControl.SetMapMode(0, 1);
        // Kinds 20, 31 and 14 differ only in the route kind they set: 0, 1 and 3. AppUrlView asks
        // the search control for the route kind when a URL is built.
        m_searchControl.SetRouteKind(0);
        break;
    case 31:
        m_mapControl.SetMapMode(0, 1);
        m_searchControl.SetRouteKind(1);
        break;
    case 14:
        m_mapControl.SetMapMode(0, 1);
        m_searchControl.SetRouteKind(3);
        break;
    case 510:
        // Only reloads the layer; map mode, visibility and view stay as they are.
        m_mapControl.UpdataLayers(14);
        break;
    default:
        break;
    }
    return 0;
}
