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

#include <utility>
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

// ---- Map and utility actions ----
// The map view as the utility and map actions change it: centre in map units, level and angles.
struct tagBridgeMapView {
    int32_t x = 0, y = 0;
    float level = 0, overlook = 0, rotate = 0;
};
// The current map status; 0 when there is no map control.
int AppCore_GetMapView(tagBridgeMapView& view);
// Map mode 0 (when mode0 is set), then the animated move to the view over ms.
void AppCore_MoveMapView(const tagBridgeMapView& view, unsigned int ms, int mode0);
// Screen point to map point and back; 0 when the map control cannot convert.
int AppCore_ScrToMap(int32_t x, int32_t y, int32_t& outX, int32_t& outY);
int AppCore_MapToScr(int32_t x, int32_t y, int32_t& outX, int32_t& outY);
// Metres of the scale bar and the floored level; 0 (outputs untouched) when not computable.
int AppCore_ScaleData(double& metres, int& level);
// The level that fits a rectangle (map units) into the screen.
float AppCore_ZoomToBound(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Map layers by type: focus (the map control's own focus record), shown state, show or hide,
// clear, mark for reload.
int AppCore_SetFocus(int layer, int index, int flag);
int AppCore_LayerShown(int layer);
void AppCore_ShowLayer(int layer, int show);
void AppCore_ClearLayer(int layer);
void AppCore_ReloadLayer(int layer);
// A point posted to the UI procedure (message 4102): map mode 0 and the centre moves there.
void AppCore_PostPoint(int32_t x, int32_t y);

// Popups of the UI overlay control. The control takes over every picture buffer (made with
// CVMem::Allocate) whatever it answers; lengths[i] is the byte count of pictures[i]. 1 when the
// popup was taken.
int AppCore_AddPopup(std::vector<char*>& pictures, const std::vector<uint32_t>& lengths, int x, int y,
                     int width, int height, int iconWidth, const CVString& name, int kind);
int AppCore_AddFlsPopup(std::vector<char*>& pictures, const std::vector<uint32_t>& lengths, int x, int y,
                        int width, int height, const CVString& name, int show, int kind);
// Empties the place popup list (layer 19) or the location-sharing popup list (layer 20).
void AppCore_ClearPopups();
void AppCore_ClearFlsPopups();

// Update checks: module 0 the application, 1 the navigation module.
int AppCore_UpdateCheck(int module);
int AppCore_UpdateDownload(int module);
// The new version's description (empty without one).
CVString AppCore_UpdateDesc(int module);
// The installed navigation module's version, known from now on.
void AppCore_SetNavModuleVersion(const CVString& version);
// The map control's tile-store size as text; a data-engine command on the map control's query
// with an int argument, its answer.
CVString AppCore_MapCacheSizeText();
int AppCore_MapDataCommand(int command, int value);
// The URL builder's device-information suffix: rebuilt on the next request, and its text.
void AppCore_EmptyPhoneInfo();
CVString AppCore_PhoneInfo();
// The location source (CSysInfoGBS::SetOption) and the location control's mode.
void AppCore_SetLocationOption(int option);
int AppCore_LocationMode();
// Stored data: a history system removal (1 map cache, 4 keyword history, 5 satellite cache),
// every favourite place and route (with the favourites layer set as the switch says), every
// downloaded offline city.
void AppCore_RemoveHistoryData(int type);
void AppCore_CleanFavourites();
void AppCore_RemoveOfflineCities();

// Sharing. The link requests start a search whose answer (result kind 500) comes later; each
// returns the request's answer, 0 when the view or the request is missing.
int AppCore_PoiShareUrl(const CVString& uid);
int AppCore_PointShareUrl(double x, double y, const CVString& name, const CVString& address);
int AppCore_RouteShareUrl(int navType);
// The first text of the share-link result; 0 when there is none yet.
int AppCore_ShareLink(CVString& link);
// The route view's start and goal names and message text; 0 when the view is missing.
int AppCore_RouteShareTexts(int navType, CVString& start, CVString& goal, CVString& message);
// The map's screenshot as "screen.png" in the module folder: 1 and its path, or 0.
int AppCore_SaveScreen(CVString& path);
// The long form of a short link (answered later as result kind 508).
int AppCore_LongUrl(const CVString& url);
// The edited friend lists; a null list is absent. The request's answer.
struct tagBridgeFriendLists {
    const std::vector<CVString>* show = nullptr;
    const std::vector<CVString>* hide = nullptr;
    const std::vector<CVString>* add = nullptr;
    const std::vector<CVString>* del = nullptr;
    const std::vector<CVString>* accept = nullptr;
    const std::vector<CVString>* acceptIds = nullptr;
    CVString point, t, cnt;  // only with an add list
};
int AppCore_PostFriendLists(const tagBridgeFriendLists& lists);

// Result rows as the map actions page them. Points are the row's (map units / 100); the bound is
// the row shape's rectangle in its own units (100 times finer), valid when parts > 0.
struct tagBridgeMapRow {
    CVString name, uid;
    int32_t x = 0, y = 0;
    int kind = 0;
    int parts = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::vector<std::pair<CVString, CVString>> extension;  // the detail's pairs, in map order
};
// A row of the POI view of a result kind: index -2 the next, -1 the previous, else that index
// (an address search gives its address row). -1 without a view, 0 without a row, else 1; position
// is the list position of the row, and the detail's extension pairs come with it.
int AppCore_PoiRow(int resultKind, int index, tagBridgeMapRow& row, int& position);
// The POI view's previous and next flags.
void AppCore_PoiSteps(int resultKind, int& hasPrev, int& hasNext);
// The reverse-geocoding row (kind 44) with the focused-result kind set to 44: -1 without a view,
// 0 when the position cannot be set or no row, 1 with the row.
int AppCore_ReverseGeoRow(int index, tagBridgeMapRow& row);
// The place-detail row (kind 6): -1 without a view, 0 without a detail, 1.
int AppCore_PlaceDetailRow(int index, tagBridgeMapRow& row);
// The short-link place (kind 33), its point the shape's first point / 100: 0 without view or
// place, 1.
int AppCore_ShortLinkPlace(tagBridgeMapRow& row);
// Route views (by ESysNavDatType): 1 when the view of kind k exists.
int AppCore_RouteViewExists(int k);
// A route row: index -2 the next, -1 the previous (the list untouched), any other value fills the
// list, sets the position (-3 as 0) and fetches the row there. 1 when a row came back.
int AppCore_RouteRow(int k, int index, tagBridgeMapRow& row);
struct tagBridgeRouteState {
    int position = 0;   // GetNAVListPos
    int nodeState = 0;  // 2 start node, 0 or 1 a step, 3 goal node
    int stepCount = 0;  // the route result's step count
    int leg = 0, transfer = 0;  // the selected bus plan's two counts
    int hasPrev = 0, hasNext = 0;
};
void AppCore_RouteState(int k, tagBridgeRouteState& state);
// The search control's bound of a result kind (map units): 0 when it keeps none.
int AppCore_ResultBound(int resultKind, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);
// One favourite place (absolute index): 0 when there is none there.
struct tagBridgeFavPlace {
    CVString name;
    double x = 0, y = 0;
    std::vector<std::pair<CVString, CVString>> extension;
};
int AppCore_FavouritePlace(int index, tagBridgeFavPlace& place);
// The location-sharing friends (the markers are rebuilt on the way).
struct tagBridgeFriend {
    CVString id;
    double x = 0, y = 0;
    int state = 0;  // 1 shown on the map
};
void AppCore_Friends(std::vector<tagBridgeFriend>& friends);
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
