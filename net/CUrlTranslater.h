// CUrlTranslater: the builder of every service URL and request body, and keeper of the
// device-information suffix that nearly every request carries.
//
// Origins come from the service address table (ServiceAddress.h); paths and query keys are the
// service's own. Every outside value is encoded for the place it goes to: query values through
// UrlEncode (so no text can add a key, end the query or add a line), JSON strings escaped (so no
// text can add a member), path segments and list items with everything but unreserved characters
// escaped. For the values the service sends us back (uids, ids, file names) that escaping leaves
// ordinary values byte for byte as they were.
//
// What it reads of the application core (map view, shown layers, location, route kind, densities,
// navigation module version) comes through CUrlAppView, which the application manager gives with
// SetAppView; without a global record or without a view those reads fail or give zeros, as each
// builder says.
//
// The cached suffix is read on the Java thread and on the map loader thread and emptied from the
// Java thread; one lock guards the cache, the short device text and the device-text flag. The
// device facts are read under the device record's text lock (CSysInfo), taken after that one.
#ifndef NET_CURLTRANSLATER_H
#define NET_CURLTRANSLATER_H

#include <stdint.h>

#include "CVArray.h"
#include "CVMap.h"
#include "CVMutex.h"
#include "CVRect.h"
#include "CVString.h"
#include "CComplexPt.h"
#include "RouteResult.h"

// Layer types that the layer list reads.
enum {
    URL_LAYER_VECTOR = 1,
    URL_LAYER_SATELLITE = 2,
    URL_LAYER_TRAFFIC = 3,
    URL_LAYER_ROUTE = 10,
    URL_LAYER_ROUTE_TRAFFIC = 11,
    URL_LAYER_SEARCH_RESULT = 12
};

// The application core as the URL builder sees it.
class CUrlAppView {
public:
    virtual ~CUrlAppView() {}
    // The map view's level rounded to the nearest integer.
    virtual int GetZoomLevel() = 0;
    // Around the visible corners, in map units times 100: left = smallest x, top = largest y,
    // right = largest x, bottom = smallest y.
    virtual CVRect GetViewBound() = 0;
    virtual int LayersIsShow(int layerType) = 0;
    // The location control's current record: location type (1 off, 2 GPS and network, 3 network,
    // 4 GPS), fix state (3 a valid fix) and position in map units.
    virtual void GetLocationInfo(int& type, int& state, double& x, double& y) = 0;
    // Kind of the route on show: 0 car, 1 walking, 3 bus (only the low byte counts).
    virtual int GetRouteKind() = 0;
    virtual CVString GetNavModuleVersion() = 0;
    virtual void GetScreenDensity(int& x, int& y) = 0;
};

// Own position sent to location sharing.
struct tagFLSLocation {
    float lon;
    float lat;
    float dir;
    float speed;
    float accuracy;
};

typedef CVArray<CVString*, CVString*> CLSTextList;

class CUrlTranslater {
public:
    CUrlTranslater();
    ~CUrlTranslater();
    CUrlTranslater(const CUrlTranslater&) = delete;
    CUrlTranslater& operator=(const CUrlTranslater&) = delete;

    // The instance of global slot 21, or null.
    static CUrlTranslater* GetUrlTransMan();

    void SetAppView(CUrlAppView* view) { m_pAppView = view; }

    // The map view and the device suffix.
    int GetPhoneInfoUrl(CVString& out, int encoded);
    int EmptyPhoneInfo();
    CVString GetMapBoundUrl();
    int GetMapLayersInfo(CVString& out);
    int GetLocTypeInfo(CVString& out);
    int GetRPNodeString(CVString& out, tag_RPNode& node);
    int UpLogdataSearch(CVString&) { return 1; }
    int DownWifiGridDataSearch(CVString&) { return 1; }

    // Client search service.
    int OneSearch(CVString& out, CVString& keyword, CVMapStringToString& extra, int city, int pageNo, int pageSize);
    int ForceSearchPOI(CVString& out, CVString& keyword, CVMapStringToString& extra, int city, int pageNo,
                       int pageSize);
    int AreaSearchPOI(CVString& out, CVString& keyword, CVMapStringToString& extra, _VDPoint& corner1,
                      _VDPoint& corner2, int city, int pageNo, int pageSize);
    int CircumSearchPOI(CVString& out, CVString& keyword, int radius, CVString& centreUid, int city, int pageNo,
                        int pageSize);
    int GetPOIDetail(CVString& out, CVString& uid);
    int GetBusLineDetail(CVString& out, int city, CVString& uid);
    int UpdateCurrentCity(CVString& out, _VDPoint& corner1, _VDPoint& corner2, int level);
    int GetPoiBkgDataUrl(CVString& out, int city, CVString& keyword, int level, CVArray<CVString, CVString&>& tiles,
                         int count, tagMBR bound);
    int RoutePlanByFoot(CVString& out, int city, int startCity, int endCity, tag_RPNode& start, tag_RPNode& end);
    int RoutePlanByCar(CVString& out, int city, int startCity, int endCity, tag_RPNode& start, tag_RPNode& end,
                       EN_PLAN_KIND kind, int routeTraffic, int unused);
    int RoutePlanByBus(CVString& out, tag_RPNode& start, tag_RPNode& end, EN_PLAN_KIND kind, int city);
    int SuggestionSearch(CVString& out, CVString& keyword, int type, int city);
    int ReverseGeocodingSearch(CVString& out, _VPoint point);

    // Share links: the short-link URL, the form field name and the long page URL.
    int GetPoiDeShareUrl(CVString& url, CVString& field, CVString& page, CVString& pid);
    int GetMapShareUrl(CVString& url, CVString& field, CVString& page, _VDPoint& point, int level);
    int GetCarRouteSharUrl(CVString& url, CVString& field, CVString& page, int cityCode, int startCity, int endCity,
                           _VDPoint& start, _VDPoint& end, CVString& startName, CVString& endName);
    int GetBusRouteSharUrl(CVString& url, CVString& field, CVString& page, int cityCode, _VDPoint& start,
                           _VDPoint& end, CVString& startName, CVString& endName, int planNo);

    // Other requests.
    int GetPoiRGCShareUrl(int x, int y, CVString& name, CVString& address, CVString& out);
    int GetPoiRGCUrl(CVString& out);
    int RecommandLinkSearch(CVString& out);
    int ConfigureFileSearch(CVString& out, CVString& name);
    int ConfigureVerSearch(CVString& out, CVString& name);
    int GetPVLogUrl(CVString& out, CVString service, CVString* model, CVString* modelVer);
    int GetLogUrl(CVString& out, uint32_t* counts, int n, int kind, CVString* model);
    int GetPNavUDCUploadRequestUrl(CVString& out);
    int GetVersionCheckUrl(CVString& out);
    int GetNavModuleVersionCheckUrl(CVString& out, int encode);
    CVString GetOEMData();
    int GetLocUploadReqUrl(CVString& url, CVArray<CVString, CVString&>& names, CVArray<CVString, CVString&>& values,
                           CVArray<CVString, CVString&>& records);
    int GetLocationReqUrl(CVString& url, CVArray<CVString, CVString&>& names, CVArray<CVString, CVString&>& values,
                          CVString& cells, CVString& cellTimes, CVString& wifis);
    static CVString remove_ssid(const CVString& wifis);
    static int Md5AndBase64Encode(CVString& text, CVString& out);
    int GetSataInfo(CVString& out);
    static int CharacterReplace(CVString& in, CVString& out);
    int GetVoiceSchKey(CVString keyText, CVString& token, CVString& channel);
    int GetLSConfigReqUrl(CVString& url, CVString& qt, CVString& body, CVString& tm, CVString& id, CVString& hid,
                          CLSTextList* show, CLSTextList* hide, CLSTextList* add, CLSTextList* del,
                          CLSTextList* accept, CLSTextList* acceptId, CVString* geo, CVString* t, CVString* cnt);
    int GetLSUploadReqUrl(CVString& url, CVString& qt, CVString& body, CVString& id, CVString& hid,
                          tagFLSLocation& position, CVString& tm);
    int GetMapImgReqUrl(CVString& out, tag_MapReq& request, int noTick);
    int OfflineTaskSearch(CVString& out, int unused, CVArray<int, int&>& cities);
    int OfflineVersSearch(CVString& out, int unused);

private:
    CUrlAppView* AppView() const;
    // "&l=%d&b=(%d,%d;%d,%d)" of the map view, zeros without a view.
    CVString ViewPart();
    CVString Suffix(int encoded);
    CVString RouteCityPart(int city);
    CVString DensityWord();
    // The plain suffix while the device-text flag is 0 (which it then sets), else the short text.
    CVString DeviceText();
    int LSBody(CVString& json, CVString& tm, CVString& id, CVString& hid);

    CVString m_strMapImgType;                    // "m256"
    CVArray<CVString, CVString&> m_arrBaseUrls;  // nothing fills them
    CVArray<CVString, CVString&> m_arrBaseUrls2;
    CVString m_strUnused;
    CVMutex m_lock;                              // the four members below
    CVString m_strEncodedSuffix;
    CVString m_strPlainSuffix;
    CVString m_strShortDevice;                   // "&ver=1", then "&im=" and the IMEI
    int32_t m_nDeviceTextFlag;
    CUrlAppView* m_pAppView;
};

// Helpers shared with the other request builders.
// Escapes a text for the inside of a JSON string: quote, backslash and every unit below 0x20.
CVString JsonEscapeText(const CVString& text);
// UTF-8 percent-encoding that leaves only the unreserved characters A-Z a-z 0-9 - . _ ~ as they are.
CVString EncodeUnreserved(const CVString& text);

#endif
