// What the JNI bridge asks of the application core, as plain calls. The bridge's exports compile
// against this header alone; the shipped library links the implementation over the application
// core (jni/appcore/), and the bridge's tests link small stand-ins of their own, so that every
// export is tested in a real JVM whatever the state of the layers below.
//
// Every call runs on the Java thread that called the export, except AppCore_Render, which runs on
// the Java GL thread. None of them is called while g_gpsrun is 0, except AppCore_Start (which
// sets it), AppCore_RouterExists and the two device-information calls.
#ifndef JNI_APPCORECALLS_H
#define JNI_APPCORECALLS_H

#include <stdint.h>

#include <vector>

#include "CVArray.h"
#include "CVString.h"

// The engine-running flag: 1 from the end of a successful start to the shut-down message 6. Defined,
// set and cleared by the application core on the Java thread; read by the GL thread's exports.
#include <atomic>
extern std::atomic<int> g_gpsrun;

// InitZorqaMap: builds and starts the engine; 1, or 0 when the start failed (g_gpsrun stays 0).
int AppCore_Start(int width, int height);
// 1 once the UI command router exists.
int AppCore_RouterExists();
// CAppMan::EngineMsgProc and UIWndProc (window handle null); their results.
int AppCore_EngineMsgProc(unsigned int message, unsigned int wParam, int32_t lParam);
int AppCore_UIWndProc(unsigned int message, unsigned int wParam, int32_t lParam);
// CMapControl::ScreenChange with (0, 0, width, height).
void AppCore_ScreenChange(int width, int height);
// One frame through the GL wrapper of the global manager and the render callback (GL thread).
void AppCore_Render();
// CUiFunManager::OnCommand; l is a number, never an address (the bridge only passes codes that
// read it as one).
intptr_t AppCore_OnCommand(long code, unsigned int w, intptr_t l);

// The keyword history: the entries matching key (their count, or -1 when the history is not
// there), and the add (its result).
int AppCore_HisKeySearch(const CVString& key, CVArray<CVString, CVString&>& found);
int AppCore_HisKeyAdd(const CVString& key);

// A place handed over by Java: point in map units x 100, GBK name of at most 99 bytes (zero
// terminated); stored as result kind 33 and announced by UI 2000 (33, 0). 1 when stored.
int AppCore_SetPoiInfor(int32_t x, int32_t y, const char* gbkName);

// The location-source system's current fix, for GetGPSStatus.
struct tagBridgeGpsStatus {
    double x, y;           // map coordinates
    float speed;
    float radius;          // metres
    int kind;              // location kind; 4 is a satellite fix
    int32_t xscr, yscr;    // screen position of the fix
    double metresPerPixel; // CMapControl::GetZoomUnits at the current level
};
// 1 and the fix, or 0 when there is no valid fix.
int AppCore_GetGPSStatus(tagBridgeGpsStatus& status);

// The UI overlay control: 1 when the screen point lies on a shown popup; the pressed
// location-sharing popup's name (1, or 0 when the application manager does not exist).
int AppCore_IsPressedOnPopup(int x, int y);
int AppCore_PressedFlsPopupName(CVString& name);

// Offline city packages. Each call copies what it reads out of the data engine's records while it
// holds them (the downloaded-city list under its own lock), so the bridge never keeps a pointer
// into the data engine past the call.
struct tagBridgeCity {
    int id = 0;
    CVString name;
    int size = 0;
    int kind = 0;                        // the directory's class word: 2 a city
    std::vector<tagBridgeCity> children;  // a province's cities (one level)
};
struct tagBridgeUserCity {
    int id = 0;
    CVString name;
    CVString pinyin;
    int cityLevel = 0, x = 0, y = 0;
    int size = 0, ratio = 0, update = 0, download = 0;
    int version = 0;
    int serverSize = 0, serverVersion = 0;
};
// The directory record of the city the map system keeps as the location city: 1 and the record,
// 0 when there is none.
int AppCore_OfflineMapCity(tagBridgeCity& city);
// The hot cities, and the directory's matches of a name, pinyin prefix or short name, in the
// data engine's order; their count (0 when the list is not there).
int AppCore_OfflineHotCities(std::vector<tagBridgeCity>& cities);
int AppCore_OfflineFindCities(const CVString& text, std::vector<tagBridgeCity>& cities);
// The downloaded cities in the list's order; their count.
int AppCore_OfflineUserCities(std::vector<tagBridgeUserCity>& cities);

// The account cookie of the favourites facade (never logged), and the cloud synchronisation.
int AppCore_SetZquss(const CVString& value);
int AppCore_GetZquss(CVString& value);
int AppCore_SyncCloudData(int kind);
int AppCore_CancelSyncData();
// The search control's network switch: 1 opens it, 0 closes it.
void AppCore_SetNetSwitch(int open);
// Voice search: the two settings, and one chunk of recorded speech (bytes may be null when len is
// 0); their results.
int AppCore_VoiceSetIdentity(const CVString& identity);
int AppCore_VoiceSetGlobalKey(const CVString& key);
int AppCore_VoiceSearch(const unsigned char* bytes, int len, int index);
// Route alerts along the kept car route.
int AppCore_RouteAlertStart();
int AppCore_RouteAlertPause();
int AppCore_RouteAlertStop();
int AppCore_RouteAlertNodeTypes(int exits, int cameras, int pois);
// The traffic event of a uid (a zero-terminated text of at most 31 bytes): the data engine's
// command result, with found set and the event copied when it named one.
struct tagBridgeTrafficEvent {
    CVString title;
    CVString detail;
    int32_t start = 0;  // UTC seconds
    int32_t end = 0;
};
int AppCore_TrafficEvent(const char* uid, tagBridgeTrafficEvent& event, int& found);
// Whether the kept car route has real-time traffic.
int AppCore_IsHasItsCarRoute();

// The current city's real-time traffic and satellite imagery as its directory record says; 0 and
// 0 when the city or its record is unknown.
void AppCore_CityItsAndDom(int& its, int& sate);
// The texts of the last voice-search answer.
void AppCore_VoiceResultTexts(std::vector<CVString>& texts);
// The route-alert engine's three alert-node values.
void AppCore_RouteAlertNodeNum(int& exits, int& cameras, int& pois);
// WGS-84 degrees (already single precision) to map coordinates by the location control; 0 when
// there is no location control.
int AppCore_WgsToMap(float longitude, float latitude, int useOffset, double& x, double& y);

// Favourites, route search, route and place records, popups and location sharing: the Bundle's
// keys in, the puts to write out (BridgeValues.h). Each answers what its action or marshaller
// returns; the records are built from the UI systems' views and the favourites facade on the
// caller's thread.
#include "BridgeValues.h"
int AppCore_FavAction(int act, int opt, tagBridgeValues& io);
int AppCore_NavAction(int act, int opt, const tagBridgeValues& in);
int AppCore_ViewResult(int type, intptr_t view, int a, int b, tagBridgeValues& out);
int AppCore_DirectResult(int type, int a, int b, tagBridgeValues& out);

// CSearchControl::ShowHiddenPOI and SetPageNaviTag.
void AppCore_PoiShowHidden(int type);
void AppCore_PoiSetNaviTag(int on);

#endif
