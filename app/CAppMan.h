// CAppMan: the one application manager. It holds every engine, control and manager of the
// application by value, builds them in one fixed order (the configuration download queue as its
// base part first, then the 21 members below in declaration order) and destroys them in the
// reverse order; it registers the shared ones in the global manager, starts them in a fixed order,
// routes every engine message (timers, HTTP notifications, results, new map data) to its owner, and
// at shut-down saves the view and the settings and stops them.
//
// It also joins the members that reach each other only through narrow calls: the user data as the
// configuration queue's loader, with the map control's two cache cleaners; the search control as
// the user data's result keeper, with the POI history's answer cache and the route favourites'
// answer cache; the favourites' account cookie for the device-information upload; the installed
// navigation module's version for the navigation log; the search control's city for voice search.
//
// Threads: construction, InitAppMan, InitMapControl, UnInitAppMan and the message procedures run on
// the Java caller's thread; NetMsgProc also runs on the socket thread for the data engine's own
// clients (request types 13 to 16), where it only reaches the data sets, which lock themselves. The
// manager takes no lock of its own. The threads it starts (loader, socket) use the members under
// their own locks; UnInitAppMan stops and joins them, so nothing runs over the members afterwards.
//
// Kept safe where the plain order would not: the socket thread is stopped and joined before the
// members it serves are saved and released, so a restart never runs two socket threads over one
// manager and no notification reaches a stopped owner; the route alerts are stopped with the rest
// (their timer 1008 and the route they hold go), so no alert tick outlives the manager.
#ifndef APP_CAPPMAN_H
#define APP_CAPPMAN_H

#include <stdint.h>

#include "CCalDisMan.h"
#include "CCommonEngine.h"
#include "CDNSCache.h"
#include "CLSControl.h"
#include "CLocationControl.h"
#include "CLogEngine.h"
#include "CLogNavEngine.h"
#include "CMapControl.h"
#include "CMapResMan.h"
#include "CRouteAlertEngine.h"
#include "CSearchControl.h"
#include "CSysConfigMan.h"
#include "CSysInfo.h"
#include "CSysUserDataMan.h"
#include "CUILayerControl.h"
#include "CUrlTranslater.h"
#include "CUserFavMan.h"
#include "CUserInfoSecure.h"
#include "CVSocketMan.h"
#include "CVersionUpdate.h"
#include "CVoiceSchEngine.h"
#include "CZVDEDataEngine.h"

class CVWnd;

class CAppMan : public CCommonEngine {
public:
    CAppMan();
    ~CAppMan();

    // Registers everything in the global manager and starts it; 1.
    int InitAppMan();
    // Starts the map view (loader thread) and the socket thread; 1. useSaved lets the view saved in
    // the settings replace the given one (a saved mode 0 starts as 1).
    int InitMapControl(CMapStatus status, int mode, int useSaved);
    // Open and close the two favourites stores and the two temporary tile stores; 1.
    int InitCache();
    int UnInitCache();
    // Stops the socket thread, saves the view (rotation and overlook as 0) and the current city,
    // stops the controls and the loader thread, saves the settings ("config.dat"), turns location
    // off and closes the caches; 1.
    int UnInitAppMan();

    static int32_t EngineMsgProc(void* window, unsigned int message, unsigned int wParam, uint32_t lParam);
    int32_t NetMsgProc(CVWnd* window, unsigned int message, unsigned int wParam, uint32_t lParam);
    // The data engine's procedure slot (m_pfnNetMsgProc), on the socket thread: as NetMsgProc for
    // request types 13 to 16 only.
    int32_t SocketNetMsgProc(CVWnd* window, unsigned int message, unsigned int wParam, uint32_t lParam);
    int32_t AppMsgProc(CVWnd* window, unsigned int message, unsigned int wParam, uint32_t lParam);
    // Posts engine message 1100; 0.
    int EstablishConnection(int flag);

    // The map control's data-engine query, for the UI router's offline commands.
    static int OffCommand(int command, void* in, void** out);
    // The data folders InitAppMan chose (cfg and vmp end in "l/" or "h/").
    const CVString& GetCfgFolder() const { return m_strCfg; }
    const CVString& GetVmpFolder() const { return m_strVmp; }
    int GetScreenType() const { return m_nScreenType; }

    CLocationControl m_locationControl;
    CSearchControl m_searchControl;
    CMapControl m_mapControl;
    CSysUserDataMan m_userDataMan;
    CUserInfoSecure m_userInfoSecure;
    CVersionUpdate m_versionUpdate;
    CNavVersionUpdate m_navVersionUpdate;
    CLogEngine m_logEngine;
    CLogNavEngine m_logNavEngine;
    CUILayerControl m_uiLayerControl;
    CLSControl m_lsControl;
    CVoiceSchControl m_voiceSchControl;
    CUserFavMan m_userFavMan;
    CMapResMan m_mapResMan;
    CRouteAlertEngine m_routeAlertEngine;
    CZVDEDataEngine m_dataEngine;
    CSysConfigMan m_sysConfigMan;
    CSysInfo m_sysInfo;
    CVSocketMan m_socketMan;
    CUrlTranslater m_urlTranslater;
    CDNSCache m_dnsCache;

private:
    void OnTimer(unsigned int timerId, uint32_t lParam);
    void OnNewMapData(unsigned int kind);
    void OnConnectReady(unsigned int wParam, uint32_t lParam);
    void ZoomToResult(int kind, int layer);
    void FillUiPeers();

    CVString m_strCfg;
    CVString m_strVmp;
    int m_nScreenType;
    int m_bSocketStarted;
};

extern CVString g_strProxyName;

#endif
