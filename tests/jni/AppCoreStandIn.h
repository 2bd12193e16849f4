// A stand-in application core for the bridge's own tests: it records every call the bridge makes
// (as text lines), answers what the test sets, and behaves like the real start and shut-down as
// far as the bridge can see: a start posts UI 33 with 0, sets g_gpsrun, posts 33 with 1, 65289
// with 6 and 0, and engine message 1100; UI 6 clears g_gpsrun and answers UI 6.
// Java thread only (the GL thread's exports do not reach it).
#ifndef TESTS_JNI_APPCORESTANDIN_H
#define TESTS_JNI_APPCORESTANDIN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "AppCoreCalls.h"

namespace standin {

// The units of an ASCII text, made again only when the text changed: a list asked for over and
// over then measures the bridge rather than the stand-in's conversions.
class CachedUnits {
public:
    const CVString& For(const std::string& text)
    {
        if (!made_ || text != of_) {
            units_ = CVString(text.c_str());
            of_ = text;
            made_ = true;
        }
        return units_;
    }

private:
    bool made_ = false;
    std::string of_;
    CVString units_;
};

// A row of the place list the stand-in hands out (ASCII texts).
struct PoiRow {
    int valid = 1;
    std::string name, addr;
    int x = 0, y = 0;
    mutable CachedUnits nameUnits, addrUnits;
};

struct State {
    int startResult = 1;     // what AppCore_Start answers
    int startAttached = 0;   // whether the last AppCore_Start ran on a thread attached to the VM
    int routerExists = 0;    // set by a successful start
    int uiResult = 7;        // what UIWndProc answers
    intptr_t view = 0;       // what OnCommand answers
    int hisCount = -1;       // -1: no keyword history
    std::vector<std::string> hisFound;
    int gpsValid = 0;
    tagBridgeGpsStatus gps{};
    int popupHit = 0;
    int haveFlsName = 0;
    std::string flsName;
    std::vector<std::string> calls;  // "Start 480 800", "UI 4102 1 2", "Engine 1100 0 0", ...
    std::string poiName;             // GBK bytes of the last SetPoiInfor
    int haveMapCity = 0;             // offline packages: what the data engine would hold
    tagBridgeCity mapCity;
    std::vector<tagBridgeCity> hotCities;
    std::vector<tagBridgeCity> foundCities;
    std::vector<tagBridgeUserCity> userCities;
    std::string zquss;               // the services' answers
    int serviceResult = 5;
    int eventValid = 0;
    int eventFound = 0;
    tagBridgeTrafficEvent event;
    std::vector<unsigned char> voiceBytes;  // the last voice chunk
    int cityIts = 0, citySate = 0;
    std::vector<std::string> voiceTexts;
    int alertExits = 0, alertCameras = 0, alertPois = 0;
    std::vector<PoiRow> poiRows;     // what AppCore_PoiList gives
    int poiTotal = 0;

    // Map and utility actions: what the map control, the result views and the services hold.
    int haveMap = 1;                 // 0: no map control (views and conversions fail)
    tagBridgeMapView mapView;
    int scaleOk = 1;
    double scaleMetres = 0;
    int scaleLevel = 0;
    float fitLevel = 12.5f;          // what ZoomToBound answers
    std::vector<int> shownLayers;    // layers shown now
    int popupResult = 1;
    std::vector<std::vector<char>> popupPictures;  // the last popup's pictures
    int popupWidth = 0, popupHeight = 0;
    CVString popupName;
    CVString updateDesc;
    CVString cacheText;
    CVString phoneInfo;
    int locationMode = 2;
    int commandAnswer = 0;           // what a data-engine command answers
    int shareResult = 1;             // what a link request answers
    int haveLink = 0;
    CVString link;
    int haveRoute = 0;               // route views exist when set
    CVString routeStart, routeGoal, routeMessage;
    int screenOk = 1;
    CVString screenPath;
    int friendResult = 1;
    std::vector<CVString> lists[6];  // the last friend lists: show, hide, add, del, accept, ids
    int listPresent[6] = {0, 0, 0, 0, 0, 0};
    std::vector<tagBridgeMapRow> mapRows;  // the place list (kind 11 or 18); empty: no view
    int mapPos = -1;
    int haveReverse = 0, haveDetail = 0, haveShortLink = 0;
    tagBridgeMapRow placeRow;
    std::vector<tagBridgeMapRow> routeRows;
    tagBridgeRouteState routeState;
    int haveBound = 0;
    int32_t bound[4] = {0, 0, 0, 0};
    std::vector<tagBridgeFavPlace> favourites;
    std::vector<tagBridgeFriend> friends;
    // Favourites, route search and the records the core builds: what the next call answers and
    // the puts it hands back; each call records "Fav act opt k=v ...", "Nav ...", "View type a b"
    // or "Direct type a b" (non-zero ints and present texts, by key order).
    int valuesResult = 1;
    tagBridgeValues valuesAnswer;
};

State& Get();
// Back to the state before any start (g_gpsrun 0, no router, no calls).
void Reset();

}  // namespace standin

#endif
