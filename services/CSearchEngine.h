// CSearchEngine: turns every search, route, share-link and current-city request into a service
// request, answers repeated requests from its result caches, and turns each JSON answer into a new
// parsed record. Its one owner is CSearchControl, which numbers the requests and tells the UI; the
// engine posts no message.
//
// Ownership: every record travels as a counted CAppDataRef. An answer is always parsed into a new
// record (nothing is reset in place), so a reference that the control, a layer build or the route
// alerts still hold keeps its record alive and unchanged whatever later answers, evictions or UnInit
// do. The caches and the engine's kept records each hold one reference.
//
// Threads and locks: requests and answers run on the Java thread; the background-tile request runs
// on the loader thread. Both build into the one request URL and pending kind of the search client,
// so one lock (the request lock) is held around building and sending every search-client request.
// The caches themselves are touched only on the Java thread.
#ifndef SERVICES_CSEARCHENGINE_H
#define SERVICES_CSEARCHENGINE_H

#include <stdint.h>

#include "CAppDataCache.h"
#include "CHttpClient.h"
#include "CVMem.h"
#include "CMapStatus.h"
#include "CPoiBkgDataCache.h"
#include "CVMutex.h"
#include "CVString.h"
#include "ResultRecords.h"
#include "RouteResult.h"

class CServiceMapView;
class CHisCacheEngine;
class CCommonEngine;

// Stores a route's raw answer in the route favourites' answer cache; 1 with its key, else 0. Set
// by the application core to the favourites' AddFavPathCache; unset, nothing is stored.
typedef int (*PFN_ADD_FAV_PATH_CACHE)(const CVString& url, const char* data, int length, CVString& key);

class CSearchEngine {
public:
    enum { RECV_BUFFER = 256000, CITY_RECV_BUFFER = 15360 };
    enum { REQ_CAR = 0, REQ_BUS = 1, REQ_FOOT = 2, REQ_ONEBOX = 3 };

    CSearchEngine();
    ~CSearchEngine();
    CSearchEngine(const CSearchEngine&) = delete;
    CSearchEngine& operator=(const CSearchEngine&) = delete;

    // The configuration queue waits for both clients; null: nobody waits.
    int Init(CCommonEngine* queue = nullptr);
    int UnInit();
    void SetMapView(CServiceMapView* view) { m_pMapView = view; }
    static void SetAddFavPathCache(PFN_ADD_FAV_PATH_CACHE fn) { m_pfnAddFavPathCache = fn; }
    // The location-city word of the control: read and written by the reverse-geocoding answer.
    void SetLocCityWord(int32_t* word) { m_pLocCity = word; }
    // The history answer cache that reverse-geocoding answers go to; null: not stored.
    void SetHisCache(CHisCacheEngine* cache) { m_pHisCache = cache; }

    // Requests. Those with a kind argument may answer from a cache: they give the cached record
    // and set the kind, sending nothing; otherwise they give an empty reference.
    CAppDataRef ReverseGeocodingSearch(uint32_t& id, _VPoint point, EN_APP_RESULT_TYPE& kind);
    int RecommandLinkSearch(uint32_t& id);
    CAppDataRef SuggestionSearch(uint32_t& id, CVString& keyword, int type, int city, EN_APP_RESULT_TYPE& kind);
    int GetBusLineDetail(uint32_t& id, int city, CVString& uid);
    CAppDataRef GetPOIDetail(uint32_t& id, CVString& uid, EN_APP_RESULT_TYPE& kind);
    int GetPoiRGCByShortUrl(uint32_t& id, CVString& shareId);
    int GetLongUrl(uint32_t& id, CVString& shortLink);
    int GetCarRouteSharUrl(uint32_t& id, int city, int startCity, int endCity, _VDPoint& start, _VDPoint& end,
                           CVString& startName, CVString& endName);
    int GetBusRouteSharUrl(uint32_t& id, int city, _VDPoint& start, _VDPoint& end, CVString& startName,
                           CVString& endName, int planNo);
    int GetPoiDeShareUrl(uint32_t& id, CVString& uid);
    int GetMapShareUrl(uint32_t& id, _VDPoint& centre, int level);
    int GetPoiRGCShareUrl(uint32_t& id, _VDPoint& point, CVString& name, CVString& address);
    int UpdateCurrentCity(uint32_t& id, _VDPoint& corner1, _VDPoint& corner2, int level);
    CAppDataRef RoutePlanByFoot(uint32_t& id, int city, int startCity, int endCity, tag_RPNode& start,
                                tag_RPNode& end, EN_APP_RESULT_TYPE& kind);
    CAppDataRef RoutePlanByCar(uint32_t& id, int city, int startCity, int endCity, tag_RPNode& start,
                               tag_RPNode& end, EN_PLAN_KIND plan, int routeTraffic, int tick,
                               EN_APP_RESULT_TYPE& kind);
    CAppDataRef RoutePlanByBus(uint32_t& id, tag_RPNode& start, tag_RPNode& end, EN_PLAN_KIND plan, int city,
                               EN_APP_RESULT_TYPE& kind);
    CAppDataRef OneSearch(uint32_t& id, CVString& keyword, CVMapStringToString& extra, int city, int page,
                          int pageSize, EN_APP_RESULT_TYPE& kind);
    CAppDataRef NearbyCenterSearch(uint32_t& id, CVString& keyword, CVMapStringToString& extra, int city, int page,
                                   int pageSize, EN_APP_RESULT_TYPE& kind);
    CAppDataRef ForceSearchPOI(uint32_t& id, CVString& keyword, CVMapStringToString& extra, int city, int page,
                               int pageSize, EN_APP_RESULT_TYPE& kind);
    CAppDataRef CircumSearchPOI(uint32_t& id, CVString& keyword, int radius, CVString& centre, int city, int page,
                                int pageSize, EN_APP_RESULT_TYPE& kind);
    CAppDataRef AreaSearchPOI(uint32_t& id, CVString& keyword, CVMapStringToString& extra, _VDPoint& corner1,
                              _VDPoint& corner2, int city, int page, int pageSize, EN_APP_RESULT_TYPE& kind);

    int CancelRequest(EN_HTTP_REQ_TYPE type);
    void OpenNetSwitch() { CHttpClient::OpenNetSwitch(); }
    void CloseNetSwitch() { CHttpClient::CloseNetSwitch(); }

    // Answers of the search client and the current-city client.
    CAppDataRef ProcAppSearchResData(uint32_t id, EN_APP_RESULT_TYPE& kind, int& status, EN_APP_RESULT_TYPE pending);
    CAppDataRef ProcPoiRGCData(int& status);
    CAppDataRef ProcCommandLinkData(int& status);
    CAppDataRef ProcCityUpdateResData(int& status);

    // Background places (loader thread). The tile size of level L is T = floor(2^(18 - L) * 256)
    // map units; tile numbers are v / T truncated, one less for a negative v.
    static int BkgTileSize(int level);
    static int BkgTileOf(double v, int tileSize);
    int GetPoiBkgDataFromCache(CVString& keyword, int& missing);
    int CalPOIBkgQurry(CMapStatus& status);
    int CalPOIBkgURLArr(CMapStatus& status);
    // Asks for at most 6 missing tiles while the search client is idle; increments id when it sends.
    int GetPoiBkgDataFromNet(uint32_t& id, int city, CVString& keyword);
    // The view tile list; 1 when nothing of it is missing.
    int GetBKGData(CPoiBkgTiles** tiles);
    void SetDataFolder(const CVString& folder) { m_bkgCache.SetFolder(folder); }
    CPoiBkgDataCache& BkgCache() { return m_bkgCache; }
    int BkgStateCount() const { return m_tileState.GetCount(); }
    // Held around building and sending every search-client request (recursive).
    CVMutex& RequestLock() { return m_reqLock; }
    // Requests handed to the search client so far (read under the request lock): a request
    // operation that leaves it as it was asked the service nothing.
    uint32_t RequestsSent() const { return m_nRequestsSent; }

    // The current city (kinds 2, 4, 28 and the configured one), copied.
    void GetCurrentCity(tag_CityQueryRst& out) const { out = m_currentCity; }
    CHttpClient& SearchClient() { return m_client; }
    CHttpClient& CityClient() { return m_cityClient; }
    const CVString& RequestUrl() const { return m_strUrl; }
    // Puts an answer into the search client's receive buffer as the client would (a stored answer
    // replayed, a benchmark); 0 when it does not fit.
    int SetReceivedData(const char* data, int n);
    // The received bytes of the search client, for tests and the history.
    int ReceivedSize() const { return (int)m_nRecvLen; }

    CAppDataCache& PoiCache() { return m_poiCache; }
    CAppDataCache& RouteCache() { return m_routeCache; }

private:
    template <class Build>
    int SendGet(uint32_t& id, EN_APP_RESULT_TYPE pending, Build build, int netStatus = 1);
    int SendShare(uint32_t& id, CVString& url, CVString& field, CVString& page, int built);
    // The search client's two sends, counted.
    int Get(CVString& url, uint32_t& id, int netStatus);
    int Post(CVString& url, uint32_t id);
    CAppDataRef FromCache(CAppDataCache& cache, EN_APP_RESULT_TYPE& kind);
    void SetRequestCity(int city);
    CAppDataRef PoiList(void* root, EN_APP_RESULT_TYPE answerKind, EN_APP_RESULT_TYPE& kind, int& status,
                        EN_APP_RESULT_TYPE pending);
    CAppDataRef Cache(CAppDataCache& cache, void* record, EN_APP_RESULT_TYPE kind, const CVString& answerKey);
    int StoreRouteAnswer(CVString& key);
    char* Text(int& size, int& status);
    // A new record of T parsed from the received answer (kinds 33 and 513).
    template <class T, class Parse>
    CAppDataRef ParseNew(int& status, EN_APP_RESULT_TYPE kind, Parse parse);

    CHttpClient m_client;
    EN_APP_RESULT_TYPE m_ePending;
    EN_APP_RESULT_TYPE m_eCityPending;
    CVMutex m_reqLock;  // building and sending on the search client
    uint32_t m_nRequestsSent = 0;
    CVString m_strUrl;
    CVString m_strKeyword;
    int32_t m_nPage;
    tag_CityQueryRst m_requestCity;
    unsigned char m_cRequestKind;
    tag_PoiInfo m_areaCentre;
    int32_t m_areaRect[4];
    CHttpClient m_cityClient;
    CVString m_strCityUrl;
    CAppDataCache m_poiCache;
    CAppDataCache m_nearbyCache;
    CAppDataCache m_routeCache;
    CAppDataCache m_detailCache;
    CAppDataCache m_suggestCache;
    CPoiBkgDataCache m_bkgCache;
    tag_CityQueryRst m_currentCity;
    CAppDataRef m_rgc;  // the kept reverse-geocoding result
    CVString m_strRgcKey;
    char* m_pRecv;
    unsigned m_nRecvLen;
    char* m_pCityRecv;
    unsigned m_nCityRecvLen;
    CPoiBkgTiles m_viewTiles;
    CPoiBkgTiles m_missingTiles;
    int m_nBkgCols;
    int m_nBkgRows;
    CVMapStringToPtr m_tileState;  // "%d_%d" (column_row) -> state 0 or 2
    int32_t* m_pLocCity;
    CServiceMapView* m_pMapView;
    CHisCacheEngine* m_pHisCache;
    static PFN_ADD_FAV_PATH_CACHE m_pfnAddFavPathCache;
};

// Makes a new record of type T in a counted block, held by the reference; the last release runs
// its destructor.
template <class T>
void DestroyRecord(void*& data, EN_APP_RESULT_TYPE)
{
    VDelete((T*)data);
    data = nullptr;
}

template <class T>
T* NewRecord(CAppDataRef& ref, EN_APP_RESULT_TYPE kind)
{
    T* p = VNew<T>();
    ref = CAppDataRef::Adopt(p, kind, &DestroyRecord<T>);
    return p;
}

#endif
