// CSearchControl: the one search front of the application. It numbers every request, remembers the
// kind it waits for, hands the request to its CSearchEngine, keeps the latest result of every kind
// and announces results with message 2000 to the engine side and to Java. It registers itself as
// the user data's CResultKeeper, so history replays are kept the same way.
//
// Ownership: every kept result is a counted CAppDataRef, so a kept route outlives its eviction from
// the route cache and UnInit, and a record handed out by GetSearchResult stays valid until the next
// record of that kind is kept (the control drops its reference then). The shown POI list and the
// nearby list are new copies each time, swapped in under the control lock; the loader thread's
// builders copy the references under it and build outside it.
//
// Threads and locks: requests, answers and TransDataAndSave run on the Java thread; the layer
// callbacks and GetPoiBkgDataFromNet on the loader thread, which asks for background data only
// while no request of the user's waits for its answer on the one search client (else that answer
// would come stale and the user never hear of the search). The lock "CSearchControl" guards every
// kept reference (the shown POI list, the nearby list and the full list as well as each kind's
// slot): a counted reference copied on one thread while another drops it would be freed under the
// copier. Slots are swapped under it, dropped references released after it, and no message is
// posted while it is held.
#ifndef SERVICES_CSEARCHCONTROL_H
#define SERVICES_CSEARCHCONTROL_H

#include <stdint.h>

#include <atomic>

#include "CResultKeeper.h"
#include "CSearchEngine.h"
#include "CVMutex.h"
#include "CGeoElement.h"
#include "CVRect.h"

class CUserFavMan;
class CPOIHisMan;

class CSearchControl : public CResultKeeper {
public:
    CSearchControl();
    ~CSearchControl() override;

    // favourites and poiHistory feed the favourites layer and the history focus; null gives none.
    int Init(CServiceMapView* view = nullptr, CCommonEngine* queue = nullptr, CHisCacheEngine* history = nullptr,
             CUserFavMan* favourites = nullptr, CPOIHisMan* poiHistory = nullptr);
    int UnInit();

    // Requests; 1 unless said otherwise.
    int ReverseGeocodingSearch(void* caller, _VPoint point);
    int SuggestionSearch(void* caller, CVString& keyword, int type, int city);
    int GetPOIDetail(void* caller, CVString& uid);
    int GetBusLineDetail(void* caller, int city, CVString& uid);
    int RoutePlanByFoot(void* caller, int city, int startCity, int endCity, tag_RPNode& start, tag_RPNode& end);
    int RoutePlanByCar(void* caller, int city, int startCity, int endCity, tag_RPNode& start, tag_RPNode& end,
                       EN_PLAN_KIND plan, int routeTraffic, int tick);
    int RoutePlanByBus(void* caller, tag_RPNode& start, tag_RPNode& end, EN_PLAN_KIND plan, int city);
    int OneSearch(void* caller, CVString& keyword, CVMapStringToString& extra, int city, int page, int pageSize);
    int ForceSearchPOI(void* caller, CVString& keyword, CVMapStringToString& extra, int city, int page,
                       int pageSize);
    int NearbyCenterSearch(void* caller, CVString& keyword, CVMapStringToString& extra, int city, int page,
                           int pageSize);
    int CircumSearchPOI(void* caller, CVString& keyword, int radius, CVString& centre, int city, int page,
                        int pageSize);
    int AreaSearchPOI(void* caller, CVString& keyword, CVMapStringToString& extra, _VDPoint& corner1,
                      _VDPoint& corner2, int city, int page, int pageSize);
    int ITSRoadSearch(void* caller, CVString& road, int city);
    int RecommandLinkSearch(void* caller);
    int GetPoiRGCByShortUrl(void* caller, CVString& shareId);
    int GetLongUrl(void* caller, CVString& link);
    // Share links (answer kind 500); each gives the engine's result (1 when sent).
    int GetCarRouteSharUrl(void* caller, int city, int startCity, int endCity, _VDPoint& start, _VDPoint& end,
                           CVString& startName, CVString& endName);
    int GetBusRouteSharUrl(void* caller, int city, _VDPoint& start, _VDPoint& end, CVString& startName,
                           CVString& endName, int planNo);
    int GetPoiRGCShareUrl(void* caller, _VDPoint& point, CVString& name, CVString& address);
    int GetPoiDeShareUrl(void* caller, CVString& uid);
    int GetMapShareUrl(void* caller, _VDPoint& centre, int level);
    // Loader thread: background places of the view.
    int GetPoiBkgDataFromNet(CVString& keyword);
    int GetPoiBkgDataFromCache(CVString& keyword, int& missing)
    {
        return m_engine.GetPoiBkgDataFromCache(keyword, missing);
    }
    int UpdateCurrentCity(_VDPoint& corner1, _VDPoint& corner2, int level);
    int CancelRequest(EN_HTTP_REQ_TYPE type)
    {
        if (type == E_HTTP_REQ_SEARCH)
            m_nAwaited = 0;
        return m_engine.CancelRequest(type);
    }
    void OpenNetSwitch() { m_engine.OpenNetSwitch(); }
    void CloseNetSwitch() { m_engine.CloseNetSwitch(); }

    // Notifications of request type 0 and 3; -1 for a stale one, else 0.
    int MsgProc(unsigned int msg, unsigned int wParam, uint32_t lParam);
    int MsgUpdateCityProc(unsigned int msg, unsigned int wParam, uint32_t lParam);

    int TransDataAndSave(const CAppDataRef& record, EN_APP_RESULT_TYPE kind);
    int KeepResult(EN_APP_RESULT_TYPE kind, const CAppDataRef& record) override
    {
        return TransDataAndSave(record, kind);
    }
    // What is kept for a kind, valid until the next record of that kind is kept; null for none.
    void* GetSearchResult(EN_APP_RESULT_TYPE kind);
    // The kept record of a kind as a reference of its own (for builders and the route alerts).
    CAppDataRef GetSearchResultRef(EN_APP_RESULT_TYPE kind);
    int ShowHiddenPOI(EN_APP_RESULT_TYPE kind);
    int GetCurrentCityInfo(tag_CityQueryRst& out);
    int GetCurrentCityITS();
    int IsHasItsCarRoute();
    int SetRouteIndex(int index);
    void SetPageNaviTag(int tag) { m_nPageNaviTag = tag; }
    void SetRouteKind(int kind) { m_nRouteKind = kind; }
    int GetRouteKind() const { return m_nRouteKind; }
    void SetBusSchemeIndex(int i) { m_nBusScheme = i; }
    void SetPoiFocusIndex(int i) { m_nPoiFocus = i; }
    int32_t GetLocCityCode() const { return m_nLocCity; }
    // 1 while a request's answer (or failure) is on its way and not yet told; the engine's own
    // requests on the search client wait then, or the user's answer would come stale.
    int AwaitsAnswer() const { return m_nAwaited != 0; }
    // The city of the position's reverse geocoding: code (-1 until an answer named it), name, state.
    void GetLocCityInfo(int& code, CVString& name, int& state) const
    {
        code = m_nLocCity;
        name = m_strLocCityName;
        state = m_nLocCityState;
    }
    // The control registered by the last Init (null after its UnInit), for the location source.
    static CSearchControl* GetInstance() { return m_pInstance.load(); }
    const CVString& GetLongLink() const { return m_strLongLink; }
    int32_t GetCarRouteCount() const { return m_nCarRouteCount; }
    EN_APP_RESULT_TYPE GetPendingKind() const { return m_ePending; }
    // A result Java handed over (a place it knows) announced like an answer of that kind.
    void SetPendingKind(EN_APP_RESULT_TYPE kind) { m_ePending = kind; }
    uint32_t GetSearchId() const { return m_nSearchId; }

    // Layer data (loader thread): 12 search results, 14 background points, 15 bus line, 16 the
    // focused place (the route and favourite layers below). 1 when the dataset was filled (perhaps with no element), 0 when the data is
    // missing. The references are copied under the lock and the elements built outside it.
    int GetPoiVectorData(tagDataset& data, uint32_t& word);
    int GetPoiBkgVectorData(tagDataset& data, uint32_t& word);
    int GetBusLineVectorData(tagDataset& data, uint32_t& word);
    int GetFocusRGCVectorData(tagDataset& data, uint32_t& word);
    int GetFavoPoiVectorData(tag_PoiInfo& place, int nodeKind, tagDataset& data);
    int SetBusLineListMBR(tagMBR& bound);
    // 13 the favourites; the history focus (a place of the POI history, 0 for none or another kind).
    int GetFavsPoiVectorData(tagDataset& data, uint32_t& word);
    int GetFocusFavsPoiVectorData(tagDataset& data, int index);
    // Route layers: 10 the route of the route kind word (0 car, 1 walking, 3 bus), 11 the car
    // route by traffic. Layer 11 posts UI 65298 (2) when no car route came since its last load
    // (word = the car route counter then) and (1) when the traffic answer is of another route.
    int GetRouteVectorData(tagDataset& data, uint32_t& word);
    int GetItsRouteVectorData(tagDataset& data, uint32_t& word);
    int GetCarRouteVectorData(tagDataset& data);
    int GetFootRouteVectorData(tagDataset& data);
    int GetBusRouteVectorData(tagDataset& data, unsigned scheme, unsigned transfer);
    int GetItsCarRouteVectorData(tagDataset& data);
    // Route focus layers draw nothing of their own.
    int GetCarRouteFocusVectorData(tagDataset&, uint32_t&) { return 1; }
    int GetFootRouteFocusVectorData(tagDataset&, uint32_t&) { return 1; }
    int GetBusRouteFocusVectorData(tagDataset&, uint32_t&) { return 1; }
    // The callbacks registered with the layers: the control set at Init, 0 when there is none.
    static int GetPoiVectorDataCallBack(tagDataset& data, uint32_t& word);
    static int GetPoiBkgVectorDataCallBack(tagDataset& data, uint32_t& word);
    static int GetBusLineVectorDataCallBack(tagDataset& data, uint32_t& word);
    static int GetFocusRGCVectorDataCallBack(tagDataset& data, uint32_t& word);
    static int GetFavsPoiVectorDataCallBack(tagDataset& data, uint32_t& word);
    static int GetRouteVectorDataCallBack(tagDataset& data, uint32_t& word);
    static int GetItsRouteVectorDataCallBack(tagDataset& data, uint32_t& word);
    // The bound of a kind's layer data in map units (11, 12, 21 places, 14 the bus route of the
    // current scheme, 18 the bus line, 20 the car route, 31 the walking route); 1 when its
    // builder succeeded, 0 otherwise and for other kinds.
    int GetSearchResultBound(EN_APP_RESULT_TYPE kind, CVRect& out);

    void PostMessageToEngine(unsigned int msg, unsigned int w, int32_t l);
    void PostMessageToUI(unsigned int msg, unsigned int w, int32_t l);

    CSearchEngine& Engine() { return m_engine; }
    CVMutex& Lock() { return m_lock; }

private:
    // Numbers a request and hands it to the engine under the request lock, so the loader's
    // background request never slips between the two; nothing is posted under it. A request that
    // neither went out nor came from a cache (an empty keyword, no URL) takes back its number and
    // pending kind: the answer of the request before it is still the one awaited, and m_bAsked
    // tells the operation to answer 0.
    template <class F>
    CAppDataRef Request(EN_APP_RESULT_TYPE pending, F call)
    {
        CVMutexHold req(m_engine.RequestLock());
        const uint32_t sent = m_engine.RequestsSent();
        const EN_APP_RESULT_TYPE before = m_ePending;
        uint32_t id = ++m_nSearchId;
        m_ePending = pending;
        CAppDataRef rec = call(id);
        m_bAsked = !rec.IsEmpty() || m_engine.RequestsSent() != sent;
        if (!m_bAsked) {
            // Nothing went out: the request before stays the one awaited.
            --m_nSearchId;
            m_ePending = before;
        } else {
            // Answered from a cache, nothing is on the wire; otherwise the answer is awaited.
            m_nAwaited = rec.IsEmpty() && m_engine.SearchClient().IsBusy(nullptr) ? id : 0;
        }
        return rec;
    }
    // A request whose answer comes only from the service; the engine's result (1 when sent).
    template <class F>
    int SentRequest(EN_APP_RESULT_TYPE pending, F call);
    // The car route with a path and the last car route (and the car route counter) copied under
    // the lock; 1 when both are kept.
    int CarRoutes(CAppDataRef& withPath, CAppDataRef& last, int32_t* counter = nullptr);
    // A slot of a kept kind, or null for a kind not kept by a plain slot.
    CAppDataRef* Slot(int kind);
    // Keeps a POI list answered from a cache and announces it.
    void AnnounceCachedList(const CAppDataRef& rec, EN_APP_RESULT_TYPE kind, int uiKind, int storeKind);
    CAppDataRef NarrowedCopy(const tag_PoiRst& src);

    CAppDataRef m_currentCity;
    CAppDataRef m_fullList;
    CAppDataRef m_shownList;
    CVMutex m_lock;
    CAppDataRef m_nearbyList;
    CAppDataRef m_its;        // 505
    CAppDataRef m_city;       // 2
    CAppDataRef m_cityList;   // 7
    CAppDataRef m_busRoute;   // 14
    CAppDataRef m_carRoute;   // 20 with a path
    CAppDataRef m_lastCar;    // 20
    CAppDataRef m_footRoute;  // 31
    CAppDataRef m_detail;     // 6
    CAppDataRef m_busLine;    // 18
    CAppDataRef m_routeAddr;  // 23
    CAppDataRef m_especial;   // 26
    CAppDataRef m_shortUrl;   // 500
    CAppDataRef m_poiBkg;     // 510
    CAppDataRef m_suggest;    // 506
    CAppDataRef m_rgc;        // 44
    CAppDataRef m_links;      // 513
    CAppDataRef m_rgcPlace;   // 33
    int32_t m_nCarRouteCount;
    CVString m_strLongLink;
    CSearchEngine m_engine;
    // Written under the engine's request lock (the loader's background request too), read anywhere.
    std::atomic<uint32_t> m_nSearchId;
    int m_bAsked = 0;  // the last Request went out or was answered from a cache
    uint32_t m_nCityId;
    std::atomic<EN_APP_RESULT_TYPE> m_ePending;
    // The id of the request whose answer (or failure) the control has not handled yet, 0 when
    // none. The loader's background request waits while it is set: it would take the one search
    // client and a newer id, so the awaited answer, or its failure, would arrive stale and be
    // dropped, and the user would never hear of the search. Set under the request lock.
    std::atomic<uint32_t> m_nAwaited;
    EN_APP_RESULT_TYPE m_eCityPending;
    int32_t m_nLocCity;
    // Set on the Java thread, read by the loader's builders.
    std::atomic<int> m_nRouteKind;
    std::atomic<int> m_nBusScheme;
    std::atomic<int> m_nPoiFocus;
    int m_nPageNaviTag;
    CVString m_strLocCityName;
    int32_t m_nLocCityState;
    CServiceMapView* m_pMapView;
    CUserFavMan* m_pFavourites;
    CPOIHisMan* m_pPoiHistory;
    static std::atomic<CSearchControl*> m_pInstance;
};

#endif
