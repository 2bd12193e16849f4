/*
 * Builds the URL of each search, answers it from a cache or sends it, and turns the received bytes
 * into counted records. A request holds m_reqLock while it sets m_ePending, builds m_strUrl and
 * looks it up; the answer handlers hold the same lock while they read. Answers are cached under
 * m_strUrl and completed from the keyword, page and city of the last request sent, so an answer
 * belongs to the request before it. City updates use a client, URL and buffer of their own.
 * Background tiles pass through CalPOIBkgQurry, CalPOIBkgURLArr, GetPoiBkgDataFromCache and
 * GetPoiBkgDataFromNet in that order, each using what the one before left in the members.
 */
#include "CSearchEngine.h"

#include <math.h>
#include <string.h>

#include "CCommonEngine.h"
#include "CHisCacheEngine.h"
#include "CJsonObjParser.h"
#include "CServiceMapView.h"
#include "CSysConfigMan.h"
#include "CUrlTranslater.h"
#include "CVCMMap.h"
#include "CVMainGlobalMan.h"
#include "RouteParser.h"
#include "ServiceAddress.h"
#include "VNumeric.h"

// Optional hook through which StoreRouteAnswer stores raw route answers. While it is null, route
// records get no cacheKey from it.
PFN_ADD_FAV_PATH_CACHE CSearchEngine::m_pfnAddFavPathCache = nullptr;

namespace {

// Null while there is no global manager or it has no translater; each request checks this before
// building, and then sends nothing.
CUrlTranslater* Urls()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g ? g->m_pUrlTranslater : nullptr;
}

// A new record of type T read from the answer tree by one of the parser's readers; null with
// status 3 when it does not read (the half-filled record is freed, nothing is kept of it).
template <class T, class Reader>
T* ReadNew(CJsonRouteParser& parser, cJSON* root, int& status, int (Reader::*read)(cJSON*, T&))
{
    // A null record skips the reader and ends like an unreadable answer, with null and status 3.
    T* record = VNew<T>();
    // Reader is deduced apart from the parser's type, because readers declared in CJsonObjParser
    // are called on the CJsonRouteParser too.
    if (record && (parser.*read)(root, *record))
        return record;
    VDelete(record);
    status = 3;
    return nullptr;
}

// The same record handed out through a new reference of the kind; empty when it does not read.
template <class T, class Reader>
CAppDataRef ReadRef(CJsonRouteParser& parser, cJSON* root, int& status, EN_APP_RESULT_TYPE kind,
                    int (Reader::*read)(cJSON*, T&))
{
    // The destroy function is chosen by T here, so whoever drops the last reference frees the
    // record as the type it was created with.
    T* record = ReadNew(parser, root, status, read);
    return record ? CAppDataRef::Adopt(record, kind, &DestroyRecord<T>) : CAppDataRef();
}

// Frees the parsed tree when the answer handler is done with it.
struct TreeHolder {
    // Null when the text did not parse. Holding it in an object covers the many early returns of
    // the answer handlers.
    cJSON* root;
    explicit TreeHolder(cJSON* r) : root(r) {}
    ~TreeHolder() { if (root) cJSON_Delete(root); }
};

}  // namespace

// Each buffer is one byte longer than the size later registered with its client. An answer that
// fills the buffer completely still has room for the closing zero.
CSearchEngine::CSearchEngine()
    : m_ePending(APP_RESULT_NONE), m_eCityPending(APP_RESULT_CENTER_CITY), m_nPage(0), m_cRequestKind(REQ_ONEBOX),
      m_pRecv(new char[RECV_BUFFER + 1]()), m_nRecvLen(0), m_pCityRecv(new char[CITY_RECV_BUFFER + 1]()),
      m_nCityRecvLen(0), m_nBkgCols(0), m_nBkgRows(0), m_tileState(10), m_pLocCity(nullptr), m_pMapView(nullptr), m_pHisCache(nullptr)
{
    memset(m_areaRect, 0, sizeof m_areaRect);
}

// The clients hold pointers to the receive buffers and length counters, so both are shut down
// before the buffers are deleted.
CSearchEngine::~CSearchEngine()
{
    m_client.UnInit();
    m_cityClient.UnInit();
    UnInit();
    delete[] m_pRecv;
    delete[] m_pCityRecv;
}

int CSearchEngine::Init(CCommonEngine* queue)
{
    // Created before the clients are set up, since every request on the search client and the
    // reading of its answer depend on it.
    m_reqLock.Create();
    m_client.Init(3, 20480, 1);
    m_client.SetRequestType(E_HTTP_REQ_SEARCH);
    m_client.SetUseGzip(1);
    m_client.SetTimeOut(10000);
    // Registered with RECV_BUFFER, not the allocated size, which keeps the spare byte out of the
    // client's reach.
    m_client.RegsiterBuffer(m_pRecv, &m_nRecvLen, RECV_BUFFER);
    // With a client and buffer of its own, a city update can run beside a search without
    // overwriting its answer.
    m_cityClient.Init(1, 20480, 1);
    m_cityClient.SetRequestType(E_HTTP_REQ_CURCITY);
    m_cityClient.SetUseGzip(1);
    m_cityClient.RegsiterBuffer(m_pCityRecv, &m_nCityRecvLen, CITY_RECV_BUFFER);
    if (queue) {
        queue->AddMutexClient(&m_client);
        queue->AddMutexClient(&m_cityClient);
    }
    m_poiCache.SetCacheSize(5);
    m_nearbyCache.SetCacheSize(5);
    m_routeCache.SetCacheSize(5);
    m_detailCache.SetCacheSize(5);
    m_suggestCache.SetCacheSize(50);
    // The stored city serves as the current one until an answer of kind 2, 4 or 28 or a city
    // update replaces it. When the configuration has none, m_currentCity stays as it was.
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pSysConfigMan) {
        int code = 0, bus = 0, subway = 0, traffic = 0;
        // Zeroed and one byte longer than the limit of 100 passed below, so the name ends with a
        // zero even at full length.
        char name[101] = {0};
        if (g->m_pSysConfigMan->GetCurrentCityInfo(code, bus, subway, traffic, name, 100)) {
            m_currentCity.code = code;
            m_currentCity.busFlag = bus;
            m_currentCity.subwayFlag = subway;
            m_currentCity.trafficFlag = traffic;
            memcpy(m_currentCity.name, name, sizeof m_currentCity.name - 1);
        }
    }
    return 1;
}

// Empties every cache and drops the last reverse geocoding. A record that someone else still holds
// by a counted reference lives on. The clients are not stopped here; the destructor does that
// first.
int CSearchEngine::UnInit()
{
    m_poiCache.Clear();
    m_detailCache.Clear();
    m_routeCache.Clear();
    m_suggestCache.Clear();
    m_nearbyCache.Clear();
    m_rgc.Release();
    m_bkgCache.RemoveAllCache();
    return 1;
}

// The common way of GET requests that look in no cache. It gives 1 when the client accepted the
// request and 0 when no URL could be built or the client refused.
template <class Build>
int CSearchEngine::SendGet(uint32_t& id, EN_APP_RESULT_TYPE pending, Build build, int netStatus)
{
    // CSearchControl::Request already holds the engine's request lock when it calls in, so the
    // same thread takes it a second time here and the mutex has to allow that.
    CVMutexHold hold(m_reqLock);
    m_ePending = pending;
    CUrlTranslater* urls = Urls();
    if (!urls || !build(*urls, m_strUrl))
        return 0;
    return Get(m_strUrl, id, netStatus) ? 1 : 0;
}

int CSearchEngine::Get(CVString& url, uint32_t& id, int netStatus)
{
    // Counted before sending and whatever the client answers. CSearchControl::Request compares the
    // count before and after a call to learn whether something went out, so requests on the search
    // client must pass through Get or Post.
    ++m_nRequestsSent;
    return m_client.RequestGet(url, id, netStatus);
}

int CSearchEngine::Post(CVString& url, uint32_t id)
{
    // Counted as in Get. The form fields must be in the client before this call, as nothing is
    // added here.
    ++m_nRequestsSent;
    return m_client.RequestPost(url, id);
}

CAppDataRef CSearchEngine::FromCache(CAppDataCache& cache, EN_APP_RESULT_TYPE& kind)
{
    // The key is m_strUrl, so the URL must be built first. A miss gives an empty reference and
    // leaves kind alone; a hit sets it to the stored kind. A one-box search once answered by a bus
    // route, for example, comes back as kind 14 and not as a place list.
    CAppDataRef ref;
    EN_APP_RESULT_TYPE found = kind;
    if (cache.FindCacheElem(m_strUrl, ref, found))
        kind = found;
    return ref;
}

void CSearchEngine::SetRequestCity(int city)
{
    // This city fills in answers that name none. With current city 10, a request for 0 or 10 takes
    // over the whole current city with name and flags, while one for 20 knows only the code and
    // leaves the rest at its defaults.
    if (city != 0 && city != m_currentCity.code) {
        m_requestCity = tag_CityQueryRst();
        m_requestCity.code = city;
    } else {
        m_requestCity = m_currentCity;
    }
}

// ---- requests ----

CAppDataRef CSearchEngine::ReverseGeocodingSearch(uint32_t& id, _VPoint point, EN_APP_RESULT_TYPE& kind)
{
    // Only the last answer is remembered, and only exactly equal coordinates match it; a point one
    // unit away is asked again. On a match nothing is sent, and the caller sees that from the
    // filled reference.
    if (!m_rgc.IsEmpty()) {
        tag_PoiRst* kept = m_rgc.As<tag_PoiRst>();
        if (kept->pointX == point.x && kept->pointY == point.y) {
            kind = APP_RESULT_RGC;
            return m_rgc;
        }
    }
    SendGet(id, APP_RESULT_RGC, [&](CUrlTranslater& u, CVString& url) { return u.ReverseGeocodingSearch(url, point); });
    return CAppDataRef();
}

int CSearchEngine::RecommandLinkSearch(uint32_t& id)
{
    SendGet(id, (EN_APP_RESULT_TYPE)513, [](CUrlTranslater& u, CVString& url) { return u.RecommandLinkSearch(url); });
    // The result is 0 even when the request was sent. Whether it went out shows only in the
    // request counter; GetBusLineDetail works the same way.
    return 0;
}

CAppDataRef CSearchEngine::SuggestionSearch(uint32_t& id, CVString& keyword, int type, int city,
                                            EN_APP_RESULT_TYPE& kind)
{
    CVMutexHold hold(m_reqLock);
    m_ePending = APP_RESULT_SUGGEST;
    CUrlTranslater* urls = Urls();
    if (!urls || !urls->SuggestionSearch(m_strUrl, keyword, type, city))
        return CAppDataRef();
    // The lookup follows the build because the URL, with keyword, type and city worked into it, is
    // the cache key.
    CAppDataRef cached = FromCache(m_suggestCache, kind);
    if (cached.IsEmpty())
        Get(m_strUrl, id, 1);
    return cached;
}

int CSearchEngine::GetBusLineDetail(uint32_t& id, int city, CVString& uid)
{
    SendGet(id, APP_RESULT_BUS_LINE_DETAIL,
            [&](CUrlTranslater& u, CVString& url) { return u.GetBusLineDetail(url, city, uid); });
    return 0;
}

CAppDataRef CSearchEngine::GetPOIDetail(uint32_t& id, CVString& uid, EN_APP_RESULT_TYPE& kind)
{
    CVMutexHold hold(m_reqLock);
    m_ePending = APP_RESULT_POI_DETAIL;
    CUrlTranslater* urls = Urls();
    if (!urls || !urls->GetPOIDetail(m_strUrl, uid))
        return CAppDataRef();
    CAppDataRef cached = FromCache(m_detailCache, kind);
    // A miss returns the same empty reference as a URL that could not be built; the request
    // counter tells the two apart.
    if (cached.IsEmpty())
        Get(m_strUrl, id, 1);
    return cached;
}

int CSearchEngine::GetPoiRGCByShortUrl(uint32_t& id, CVString& shareId)
{
    // Checked before the lock and before m_ePending is set, so an empty id leaves the state of the
    // running request untouched.
    if (shareId.IsEmpty())
        return 0;
    CVMutexHold hold(m_reqLock);
    m_ePending = (EN_APP_RESULT_TYPE)33;
    CUrlTranslater* urls = Urls();
    // Without a URL nothing was asked for, so the caller must not wait for an answer.
    if (!urls || !urls->GetPoiRGCUrl(m_strUrl))
        return 0;
    // The client keeps its form fields between requests, so those of an earlier POST are cleared
    // before new ones are added.
    m_client.ClearPostParam();
    m_client.AddPostParam(CVString("act"), CVString("read_share"));
    m_client.AddPostParam(CVString("shareId"), shareId);
    Post(m_strUrl, id);
    return 1;
}

int CSearchEngine::GetLongUrl(uint32_t& id, CVString& shortLink)
{
    CVMutexHold hold(m_reqLock);
    m_ePending = (EN_APP_RESULT_TYPE)508;
    // The link comes from outside; only the short-link service's own links are followed.
    CVString origin = GetServiceAddress(SVC_SHORT_LINK) + CVString("/");
    // The slash at the end of origin belongs to the comparison. Without it, an address whose host
    // merely starts with the same characters would match as well.
    if (shortLink.GetLength() < origin.GetLength() || shortLink.Left(origin.GetLength()).Compare(origin) != 0)
        return 0;
    m_strUrl = shortLink;
    m_client.ClearPostParam();
    Post(m_strUrl, id);
    return 1;
}

// Runs under the request lock its callers hold. It gives 0 when the builder failed or the client
// refused the request.
int CSearchEngine::SendShare(uint32_t& id, CVString& url, CVString& field, CVString& page, int built)
{
    if (!built)
        return 0;
    // The builders work in a local url that is taken over only here, so a share link that cannot
    // be built leaves m_strUrl, the cache key of the previous request, as it was.
    m_strUrl = url;
    m_client.ClearPostParam();
    // The builder names the one field ("url") and gives the long page as its value.
    m_client.AddPostParam(field, page);
    return Post(m_strUrl, id) ? 1 : 0;
}

int CSearchEngine::GetCarRouteSharUrl(uint32_t& id, int city, int startCity, int endCity, _VDPoint& start,
                                      _VDPoint& end, CVString& startName, CVString& endName)
{
    CVMutexHold hold(m_reqLock);
    m_ePending = APP_RESULT_SHORT_URL;
    CUrlTranslater* urls = Urls();
    CVString url, field, page;
    // Without a translater the && stops before the builder is called, built is 0 and SendShare
    // sends nothing.
    int built = urls && urls->GetCarRouteSharUrl(url, field, page, city, startCity, endCity, start, end, startName,
                                                 endName);
    return SendShare(id, url, field, page, built);
}

int CSearchEngine::GetBusRouteSharUrl(uint32_t& id, int city, _VDPoint& start, _VDPoint& end, CVString& startName,
                                      CVString& endName, int planNo)
{
    CVMutexHold hold(m_reqLock);
    m_ePending = APP_RESULT_SHORT_URL;
    CUrlTranslater* urls = Urls();
    CVString url, field, page;
    int built = urls && urls->GetBusRouteSharUrl(url, field, page, city, start, end, startName, endName, planNo);
    return SendShare(id, url, field, page, built);
}

int CSearchEngine::GetPoiDeShareUrl(uint32_t& id, CVString& uid)
{
    CVMutexHold hold(m_reqLock);
    m_ePending = APP_RESULT_SHORT_URL;
    CUrlTranslater* urls = Urls();
    CVString url, field, page;
    int built = urls && urls->GetPoiDeShareUrl(url, field, page, uid);
    return SendShare(id, url, field, page, built);
}

int CSearchEngine::GetMapShareUrl(uint32_t& id, _VDPoint& centre, int level)
{
    CVMutexHold hold(m_reqLock);
    m_ePending = APP_RESULT_SHORT_URL;
    CUrlTranslater* urls = Urls();
    CVString url, field, page;
    int built = urls && urls->GetMapShareUrl(url, field, page, centre, level);
    return SendShare(id, url, field, page, built);
}

int CSearchEngine::GetPoiRGCShareUrl(uint32_t& id, _VDPoint& point, CVString& name, CVString& address)
{
    // This share link is a plain GET and not a form, and its builder takes whole coordinates:
    // 1234.9 goes out as 1234.
    int x = VTruncToInt32(point.x), y = VTruncToInt32(point.y);
    return SendGet(id, APP_RESULT_SHORT_URL,
                   [&](CUrlTranslater& u, CVString& url) { return u.GetPoiRGCShareUrl(x, y, name, address, url); });
}

// Works beside a search without disturbing it: it has its own URL, pending kind and client, takes
// no request lock and does not raise the count of sent requests.
int CSearchEngine::UpdateCurrentCity(uint32_t& id, _VDPoint& corner1, _VDPoint& corner2, int level)
{
    m_eCityPending = APP_RESULT_CENTER_CITY;
    CUrlTranslater* urls = Urls();
    if (!urls || !urls->UpdateCurrentCity(m_strCityUrl, corner1, corner2, level))
        return 0;
    return m_cityClient.RequestGet(m_strCityUrl, id, 1) ? 1 : 0;
}

// The macro returns from the enclosing method when no URL can be built or a cache has the answer,
// trying the caches in the order given. Code after it therefore runs only once the request was
// passed to the client, and still under hold, which lasts to the end of the method. That is why
// keyword, page and city are stored after it: they describe the answer to come. A REQKIND of -1
// leaves m_cRequestKind as it is. The enclosing method must have id and kind.
#define ME_CACHED_REQUEST(PENDING, REQKIND, BUILD, ...)                                   \
    CVMutexHold hold(m_reqLock);                                                          \
    m_ePending = PENDING;                                                                 \
    CUrlTranslater* urls = Urls();                                                        \
    if (!urls || !(BUILD))                                                                \
        return CAppDataRef();                                                             \
    for (CAppDataCache* cache : {__VA_ARGS__}) {                                          \
        CAppDataRef cached = FromCache(*cache, kind);                                     \
        if (!cached.IsEmpty())                                                            \
            return cached;                                                                \
    }                                                                                     \
    if (REQKIND >= 0)                                                                     \
        m_cRequestKind = (unsigned char)REQKIND;                                          \
    Get(m_strUrl, id, 1);

CAppDataRef CSearchEngine::RoutePlanByFoot(uint32_t& id, int city, int startCity, int endCity, tag_RPNode& start,
                                           tag_RPNode& end, EN_APP_RESULT_TYPE& kind)
{
    // Foot, car and bus routes share one cache, told apart by their URLs. The request kind is
    // needed later, when the service answers with addresses to choose from (case 23) and the
    // record must say which route was wanted.
    ME_CACHED_REQUEST(APP_RESULT_FOOT_ROUTE, REQ_FOOT,
                      urls->RoutePlanByFoot(m_strUrl, city, startCity, endCity, start, end), &m_routeCache)
    SetRequestCity(city);
    return CAppDataRef();
}

CAppDataRef CSearchEngine::RoutePlanByCar(uint32_t& id, int city, int startCity, int endCity, tag_RPNode& start,
                                          tag_RPNode& end, EN_PLAN_KIND plan, int routeTraffic, int tick,
                                          EN_APP_RESULT_TYPE& kind)
{
    ME_CACHED_REQUEST(APP_RESULT_CAR_ROUTE, REQ_CAR,
                      urls->RoutePlanByCar(m_strUrl, city, startCity, endCity, start, end, plan, routeTraffic, tick),
                      &m_routeCache)
    SetRequestCity(city);
    return CAppDataRef();
}

CAppDataRef CSearchEngine::RoutePlanByBus(uint32_t& id, tag_RPNode& start, tag_RPNode& end, EN_PLAN_KIND plan,
                                          int city, EN_APP_RESULT_TYPE& kind)
{
    ME_CACHED_REQUEST(APP_RESULT_BUS_ROUTE, REQ_BUS, urls->RoutePlanByBus(m_strUrl, start, end, plan, city),
                      &m_routeCache)
    SetRequestCity(city);
    return CAppDataRef();
}

CAppDataRef CSearchEngine::OneSearch(uint32_t& id, CVString& keyword, CVMapStringToString& extra, int city, int page,
                                     int pageSize, EN_APP_RESULT_TYPE& kind)
{
    // The service may answer a one-box search with a route, which is then cached in m_routeCache
    // under this URL. Looking only in m_poiCache would send such a search again each time.
    ME_CACHED_REQUEST(APP_RESULT_POI_LIST, REQ_ONEBOX,
                      urls->OneSearch(m_strUrl, keyword, extra, city, page, pageSize), &m_poiCache, &m_routeCache)
    m_strKeyword = keyword;
    m_nPage = page;
    SetRequestCity(city);
    return CAppDataRef();
}

CAppDataRef CSearchEngine::NearbyCenterSearch(uint32_t& id, CVString& keyword, CVMapStringToString& extra, int city,
                                              int page, int pageSize, EN_APP_RESULT_TYPE& kind)
{
    // The URL is built just as in OneSearch, so both can have the same key. The separate cache
    // keeps a nearby list from being handed out as the main result and the other way round.
    ME_CACHED_REQUEST((EN_APP_RESULT_TYPE)22, REQ_ONEBOX,
                      urls->OneSearch(m_strUrl, keyword, extra, city, page, pageSize), &m_nearbyCache)
    m_strKeyword = keyword;
    m_nPage = page;
    SetRequestCity(city);
    return CAppDataRef();
}

CAppDataRef CSearchEngine::ForceSearchPOI(uint32_t& id, CVString& keyword, CVMapStringToString& extra, int city,
                                          int page, int pageSize, EN_APP_RESULT_TYPE& kind)
{
    ME_CACHED_REQUEST(APP_RESULT_POI_LIST, -1, urls->ForceSearchPOI(m_strUrl, keyword, extra, city, page, pageSize),
                      &m_poiCache)
    m_strKeyword = keyword;
    m_nPage = page;
    SetRequestCity(city);
    return CAppDataRef();
}

CAppDataRef CSearchEngine::CircumSearchPOI(uint32_t& id, CVString& keyword, int radius, CVString& centre, int city,
                                           int page, int pageSize, EN_APP_RESULT_TYPE& kind)
{
    // A list found in m_poiCache comes back as APP_RESULT_POI_LIST, the kind PoiList stores it
    // under, whereas a fresh answer reports kind 12. The same holds for the area search and its
    // kind 21.
    ME_CACHED_REQUEST(APP_RESULT_CIRCUM_SEARCH, -1,
                      urls->CircumSearchPOI(m_strUrl, keyword, radius, centre, city, page, pageSize), &m_poiCache)
    m_strKeyword = keyword;
    m_nPage = page;
    SetRequestCity(city);
    return CAppDataRef();
}

CAppDataRef CSearchEngine::AreaSearchPOI(uint32_t& id, CVString& keyword, CVMapStringToString& extra,
                                         _VDPoint& corner1, _VDPoint& corner2, int city, int page, int pageSize,
                                         EN_APP_RESULT_TYPE& kind)
{
    ME_CACHED_REQUEST(APP_RESULT_AREA_SEARCH, -1,
                      urls->AreaSearchPOI(m_strUrl, keyword, extra, corner1, corner2, city, page, pageSize),
                      &m_poiCache)
    m_strKeyword = keyword;
    m_nPage = page;
    SetRequestCity(city);
    // Kept for PoiList, which adds the centre and the corners to the answer. The centre is in
    // hundredths of the corners' unit, the rectangle in whole units: corners (100, 200) and (301,
    // 400) give the centre (20050, 30000) and the rectangle 100, 200, 301, 400.
    m_areaCentre = tag_PoiInfo();
    _VPoint mid{VTruncToInt32((corner1.x + corner2.x) / 2 * 100), VTruncToInt32((corner1.y + corner2.y) / 2 * 100)};
    m_areaCentre.geo = CComplexPt(mid);
    m_areaCentre.spareType = 2;
    m_areaCentre.detailFlag = 0;
    SetGbkField(CVString((const unsigned short*)u"地图上点选的点"), m_areaCentre.name, (int)sizeof m_areaCentre.name);
    m_areaRect[0] = VTruncToInt32(corner1.x);
    m_areaRect[1] = VTruncToInt32(corner1.y);
    m_areaRect[2] = VTruncToInt32(corner2.x);
    m_areaRect[3] = VTruncToInt32(corner2.y);
    return CAppDataRef();
}

#undef ME_CACHED_REQUEST

// Each type has its own client, so cancelling a search leaves a city update running. Any other
// type cancels nothing, and the result is 1 all the same.
int CSearchEngine::CancelRequest(EN_HTTP_REQ_TYPE type)
{
    if (type == E_HTTP_REQ_SEARCH)
        m_client.CancelRequest(nullptr);
    else if (type == E_HTTP_REQ_CURCITY)
        m_cityClient.CancelRequest(nullptr);
    return 1;
}

// ---- answers ----

int CSearchEngine::SetReceivedData(const char* data, int n)
{
    // Takes 0 to RECV_BUFFER bytes; data may be null only when n is 0. A refused call leaves the
    // former answer in the buffer.
    if (n < 0 || n > RECV_BUFFER || (n > 0 && !data))
        return 0;
    memcpy(m_pRecv, data, (size_t)n);
    m_pRecv[n] = 0;
    m_nRecvLen = (unsigned)n;
    return 1;
}

// Converts the received UTF-8 text into a new counted buffer that the caller must release with
// VFreeCounted. Null comes with status 102.
char* CSearchEngine::Text(int& size, int& status)
{
    size = 0;
    char* gbk = Utf8ToAnsic(m_pRecv, (int)m_nRecvLen, size);
    if (!gbk)
        status = 102;
    return gbk;
}

CAppDataRef CSearchEngine::Cache(CAppDataCache& cache, void* record, EN_APP_RESULT_TYPE kind,
                                 const CVString& answerKey)
{
    CAppDataRef ref;
    // Ownership of the record passes on here either way: to the cache when it accepts it,
    // otherwise to the returned reference alone. The caller must not free it afterwards.
    if (cache.AddCacheElem(m_strUrl, record, kind, APPDataDestructCallBack, answerKey)) {
        EN_APP_RESULT_TYPE found = kind;
        cache.FindCacheElem(m_strUrl, ref, found);
    } else {
        ref = CAppDataRef::Adopt(record, kind, APPDataDestructCallBack);
    }
    return ref;
}

int CSearchEngine::StoreRouteAnswer(CVString& key)
{
    if (!m_pfnAddFavPathCache)
        return 0;
    // Hands over the bytes as received, before any conversion, with the URL. The key that comes
    // back is kept in the route record and passed to its cache entry.
    return m_pfnAddFavPathCache(m_strUrl, m_pRecv, (int)m_nRecvLen, key);
}

CAppDataRef CSearchEngine::PoiList(void* tree, EN_APP_RESULT_TYPE answerKind, EN_APP_RESULT_TYPE& kind, int& status,
                                   EN_APP_RESULT_TYPE pending)
{
    cJSON* root = (cJSON*)tree;
    CJsonObjParser parser;
    tag_PoiRst* rst = VNew<tag_PoiRst>();
    // The reader follows the type the answer names, not the kind that was asked for.
    int ok = answerKind == 12   ? parser.ParseCircumSearchRst(root, *rst)
             : answerKind == 21 ? parser.ParseAreaSearchRst(root, *rst)
                                : parser.ParsePoiListRst(root, *rst);
    if (!ok) {
        VDelete(rst);
        status = 3;
        return CAppDataRef();
    }
    // The picked area is known only from the request, so its centre and corners are added here for
    // the users of the list.
    if (answerKind == 21) {
        rst->centerPois.Add(m_areaCentre);
        for (int i = 0; i < 4; ++i)
            rst->areaBound[i] = m_areaRect[i];
    }
    SetGbkField(m_strKeyword, rst->keyword, (int)sizeof rst->keyword);
    rst->page = m_nPage;
    if (rst->currentCity.code == 0)
        rst->currentCity = m_requestCity;
    // An empty list counts as no result (11) unless the answer is marked as an address search. It
    // is still returned, and cached like a full one.
    status = (rst->pois.GetSize() == 0 && !rst->addrSearchFlag) ? 11 : 0;
    kind = answerKind;
    // The full list reports kind 505 and enters no cache, though its reference carries the
    // ordinary list kind.
    if ((int)pending == 505) {
        kind = (EN_APP_RESULT_TYPE)505;
        return CAppDataRef::Adopt(rst, APP_RESULT_POI_LIST, APPDataDestructCallBack);
    }
    // Stored under 22, while kind still reports the type of the answer.
    if ((int)pending == 22)
        return Cache(m_nearbyCache, rst, (EN_APP_RESULT_TYPE)22, CVString());
    return Cache(m_poiCache, rst, APP_RESULT_POI_LIST, CVString());
}

CAppDataRef CSearchEngine::ProcAppSearchResData(uint32_t, EN_APP_RESULT_TYPE& kind, int& status,
                                                EN_APP_RESULT_TYPE pending)
{
    // No request (the loader's background one included) is issued while the answer is read.
    CVMutexHold hold(m_reqLock);
    // With nothing received, kind and status stay as the caller set them.
    if (m_nRecvLen == 0)
        return CAppDataRef();
    int size = 0;
    char* gbk = Text(size, status);
    if (!gbk)
        return CAppDataRef();
    // cJSON copies the strings it reads, so the converted text can be freed right after parsing,
    // even when that failed.
    TreeHolder tree(cJSON_Parse(gbk));
    VFreeCounted(gbk);
    if (!tree.root) {
        kind = m_ePending;
        status = 3;
        return CAppDataRef();
    }
    CJsonRouteParser parser;
    // Preset to the kind asked for; the type named in the answer decides from here on, since one
    // request can be answered in several ways.
    EN_APP_RESULT_TYPE answer = m_ePending;
    parser.GetResultType(tree.root, answer);
    int err = 0;
    parser.GetErrNo(tree.root, err);
    kind = answer;
    status = 0;
    int a = (int)answer;
    // Requests for the full list accept only types 11 and 2, those for the nearby list also 7 and
    // 26. Anything else ends as no result: a route answering a 505 request is reported as 505 with
    // status 11, whereas for 22 the kind of the answer is kept.
    if ((int)pending == 505) {
        if (a != 11 && a != 2) {
            kind = pending;
            status = 11;
            return CAppDataRef();
        }
    } else if ((int)pending == 22) {
        if (a != 11 && a != 2 && a != 7 && a != 26) {
            status = 11;
            return CAppDataRef();
        }
    }
    cJSON* root = tree.root;
    CAppDataRef ref;
    switch (a) {
    case 2: case 4: {
        ref = a == 2 ? ReadRef(parser, root, status, answer, &CJsonObjParser::ParseCityQueryRst)
                     : ReadRef(parser, root, status, answer, &CJsonObjParser::ParseCenterCityRst);
        // Copied only when the answer was read, so a broken one keeps the former city.
        // SetRequestCity uses it for later requests.
        if (!ref.IsEmpty())
            m_currentCity = *ref.As<tag_CityQueryRst>();
        return ref;
    }
    case 6: {
        tag_PoiDeInfo* de = ReadNew(parser, root, status, &CJsonObjParser::ParsePoiDeInfo);
        return de ? Cache(m_detailCache, de, answer, CVString()) : CAppDataRef();
    }
    case 7: {
        ref = ReadRef(parser, root, status, answer, &CJsonObjParser::ParseCityList);
        tag_CityListRst* list = ref.As<tag_CityListRst>();
        // An answer without a city takes that of the request; the place lists and routes do the
        // same.
        if (list && list->currentCity.code == 0)
            list->currentCity = m_requestCity;
        return ref;
    }
    case 11: case 12: case 21:
        return PoiList(root, answer, kind, status, pending);
    case 14: {
        // Checked before reading, as a refusal brings no record. Error 1 becomes status 14, every
        // other error 11.
        if (err != 0) {
            status = err == 1 ? 14 : 11;
            return CAppDataRef();
        }
        tag_BusRouteRst* bus = ReadNew(parser, root, status, &CJsonRouteParser::ParseBusRouteRst);
        if (!bus)
            return CAppDataRef();
        if (bus->currentCity.code == 0)
            bus->currentCity = m_requestCity;
        // No scheme means no result. The record is handed out but not cached, so the same request
        // asks the service again.
        if (bus->schemes.GetSize() == 0) {
            status = 11;
            return CAppDataRef::Adopt(bus, answer, APPDataDestructCallBack);
        }
        CVString key;
        // The key must be in the record before it enters the cache, so that later hits carry it as
        // well.
        if (StoreRouteAnswer(key))
            bus->cacheKey = key;
        return Cache(m_routeCache, bus, answer, key);
    }
    case 18:
        return ReadRef(parser, root, status, answer, &CJsonRouteParser::ParseBusLineDeInfo);
    case 20: case 31: {
        // As for the bus, but here error 4 is the one that becomes status 14.
        if (err != 0) {
            status = err == 4 ? 14 : 11;
            return CAppDataRef();
        }
        tag_CarRouteRst* route = a == 20 ? ReadNew(parser, root, status, &CJsonRouteParser::ParseCarRouteRst)
                                         : ReadNew(parser, root, status, &CJsonRouteParser::ParseFootRouteRst);
        if (!route)
            return CAppDataRef();
        if (route->currentCity.code == 0)
            route->currentCity = m_requestCity;
        // Only a route with neither a total nor a path is no result. With a total of 3 and no
        // path, a car route goes out uncached with status 0, while a walking route is cached.
        if (route->total <= 0 && !route->HavePath()) {
            status = 11;
            return CAppDataRef::Adopt(route, answer, APPDataDestructCallBack);
        }
        // A car route without a path is handed out but not cached: it is no answer to repeat.
        if (a == 20 && !route->HavePath())
            return CAppDataRef::Adopt(route, answer, APPDataDestructCallBack);
        CVString key;
        if (StoreRouteAnswer(key))
            route->cacheKey = key;
        return Cache(m_routeCache, route, answer, key);
    }
    case 23: {
        ref = ReadRef(parser, root, status, answer, &CJsonRouteParser::ParseRouteAddrRst);
        tag_RouteAddrRst* ra = ref.As<tag_RouteAddrRst>();
        if (!ra)
            return ref;
        // A request for one means of travel keeps its kind. For a one-box search it is derived: 1
        // when neither end offers cities to choose from and both have the same city code,
        // otherwise 0. Start and end in city 5 without such choices give 1; cities 5 and 6 give 0.
        unsigned char routeKind = m_cRequestKind;
        if (m_cRequestKind == REQ_ONEBOX)
            routeKind = (!ra->info.startCitiesFlag && !ra->info.endCitiesFlag &&
                         ra->info.startCityCode == ra->info.endCityCode) ? 1 : 0;
        ra->info.planKind = (EN_PLAN_KIND)routeKind;
        if (ra->currentCity.code == 0)
            ra->currentCity = m_requestCity;
        // Here kind and record differ: the caller is told of a bus route with status 13, but the
        // reference still holds the address record.
        if (m_cRequestKind == REQ_ONEBOX && ra->info.navFlag && routeKind == 1) {
            status = 13;
            kind = APP_RESULT_BUS_ROUTE;
        }
        return ref;
    }
    case 26:
        return ReadRef(parser, root, status, answer, &CJsonObjParser::ParseEspecialQueryRst);
    // Reported as APP_RESULT_ESPECIAL, so receivers never see 28. The city is read into a local
    // first and becomes the current one only if the whole answer was read.
    case 28: {
        tag_EspecailQueryRst* sq = NewRecord<tag_EspecailQueryRst>(ref, APP_RESULT_ESPECIAL);
        tag_CityQueryRst city;
        kind = APP_RESULT_ESPECIAL;
        if (!parser.ParseDistrictRst(root, *sq, city)) {
            status = 3;
            return CAppDataRef();
        }
        m_currentCity = city;
        return ref;
    }
    case 44: {
        tag_PoiRst* rgc = ReadNew(parser, root, status, &CJsonObjParser::ParseRGCRst);
        if (!rgc)
            return CAppDataRef();
        // Replaces the one remembered place that ReverseGeocodingSearch compares with. The plain
        // pointer stays valid below because m_rgc now holds the record.
        m_rgc = CAppDataRef::Adopt(rgc, answer, APPDataDestructCallBack);
        // Emptied first, so without a history cache the record gets an empty key and not that of
        // the place before.
        m_strRgcKey.Empty();
        if (m_pHisCache)
            m_pHisCache->AddCache(m_strUrl, (const unsigned char*)m_pRecv, (int)m_nRecvLen, m_strRgcKey);
        rgc->cacheKey = m_strRgcKey;
        // Happens once: -1 means that the city of the position is not known yet. The first answer
        // tells the map view and stores the code, and later answers with another city change
        // neither.
        if (m_pLocCity && *m_pLocCity == -1) {
            if (m_pMapView)
                m_pMapView->OnCommand(102, (unsigned int)rgc->currentCity.code, 0);
            *m_pLocCity = rgc->currentCity.code;
        }
        return m_rgc;
    }
    case 500:
        return ReadRef(parser, root, status, answer, &CJsonObjParser::ParseShortUrl);
    case 506: {
        tag_SuggestionResult* sug = ReadNew(parser, root, status, &CJsonObjParser::ParseSuggestRst);
        return sug ? Cache(m_suggestCache, sug, answer, CVString()) : CAppDataRef();
    }
    case 510: {
        ref = ReadRef(parser, root, status, answer, &CJsonObjParser::ParsePoiBkgDataRst);
        tag_PoiBkgDataRst* bkg = ref.As<tag_PoiBkgDataRst>();
        if (bkg) {
            m_bkgCache.AddPoiBkgDataToCache(bkg->keyword, bkg->tiles);
            // No place in any tile is no result: announced as new data it would reload the layer,
            // whose tiles are still missing, and so ask the same again without end.
            int places = 0;
            for (int t = 0; t < bkg->tiles.GetSize(); ++t)
                places += bkg->tiles[t].pois.GetSize();
            if (places == 0)
                status = 11;
        }
        return ref;
    }
    // An unknown type is reported under the kind asked for, so the caller can still end the
    // request it is waiting for, with no result.
    default:
        kind = m_ePending;
        status = 11;
        return CAppDataRef();
    }
}

typedef CVArray<tag_RecommandLinkInfo, tag_RecommandLinkInfo&> CRecommandLinks;

// Reads answers whose type is not looked up: the caller fixes both kind and reader. An empty
// buffer leaves status unchanged, failed conversion gives 102, an unreadable answer 3.
template <class T, class Parse>
CAppDataRef CSearchEngine::ParseNew(int& status, EN_APP_RESULT_TYPE kind, Parse parse)
{
    // No request (the loader's background one included) is issued while the answer is read.
    CVMutexHold hold(m_reqLock);
    if (m_nRecvLen == 0)
        return CAppDataRef();
    int size = 0;
    char* gbk = Text(size, status);
    if (!gbk)
        return CAppDataRef();
    TreeHolder tree(cJSON_Parse(gbk));
    VFreeCounted(gbk);
    CAppDataRef ref;
    // The reference owns the record from the start, so the failure return below frees it without
    // further steps.
    T* record = NewRecord<T>(ref, kind);
    CJsonObjParser parser;
    if (!tree.root || !parse(parser, tree.root, *record)) {
        status = 3;
        return CAppDataRef();
    }
    status = 0;
    return ref;
}

CAppDataRef CSearchEngine::ProcPoiRGCData(int& status)
{
    return ParseNew<tag_PoiInfo>(status, (EN_APP_RESULT_TYPE)33, [](CJsonObjParser& p, cJSON* root, tag_PoiInfo& r) {
        return p.ParsePoiRGCInfo(root, r);
    });
}

CAppDataRef CSearchEngine::ProcCommandLinkData(int& status)
{
    return ParseNew<CRecommandLinks>(status, (EN_APP_RESULT_TYPE)513,
                                     [](CJsonObjParser& p, cJSON* root, CRecommandLinks& r) {
                                         return p.ParseRecommandLinkResult(root, r);
                                     });
}

CAppDataRef CSearchEngine::ProcCityUpdateResData(int& status)
{
    int size = 0;
    // The city client has its own buffer, so the request lock is not needed to read it. Unlike the
    // search handlers, this one treats an empty answer as failed conversion, status 102.
    char* gbk = m_nCityRecvLen ? Utf8ToAnsic(m_pCityRecv, (int)m_nCityRecvLen, size) : nullptr;
    if (!gbk) {
        status = 102;
        return CAppDataRef();
    }
    TreeHolder tree(cJSON_Parse(gbk));
    VFreeCounted(gbk);
    if (!tree.root) {
        status = 3;
        return CAppDataRef();
    }
    CJsonObjParser parser;
    EN_APP_RESULT_TYPE answer = APP_RESULT_NONE;
    parser.GetResultType(tree.root, answer);
    // An answer of another type is dropped with status as the caller left it, and the current city
    // stays.
    if (answer != APP_RESULT_CENTER_CITY)
        return CAppDataRef();
    CAppDataRef ref;
    tag_CityQueryRst* city = NewRecord<tag_CityQueryRst>(ref, answer);
    if (!parser.ParseCenterCityRst(tree.root, *city)) {
        status = 3;
        return CAppDataRef();
    }
    m_currentCity = *city;
    status = 0;
    return ref;
}

// ---- background places ----

int CSearchEngine::BkgTileSize(int level)
{
    // The edge of a tile in map units, doubled with each level further out: 256 at level 18, 512
    // at 17, 2048 at 15. The result is held between 1 and the largest int, so dividing by it is
    // always possible.
    double t = pow(2.0, 18 - level) * 256.0;
    return t >= 2147483647.0 ? 2147483647 : (t < 1.0 ? 1 : (int)t);
}

int CSearchEngine::BkgTileOf(double v, int tileSize)
{
    // Cutting off decimals alone would put -100 and 100 both into tile 0. The step down for
    // negative values gives -1 and 0, and 300 gives 1, with tiles of 256.
    int q = VTruncToInt32(v / tileSize);
    return v < 0 ? q - 1 : q;
}

namespace {

struct ViewBox {
    int level;
    double w, h, cx, cy;
};

// Takes the smallest upright box around the four corners, so a rotated map still has its whole
// view covered. The level loses its decimals: 16.7 counts as 16.
ViewBox BoxOf(const CMapStatus& st)
{
    ViewBox b;
    b.level = (int)st.fLevel;
    double x0 = st.ptBound[0].x, x1 = x0, y0 = st.ptBound[0].y, y1 = y0;
    for (int i = 1; i < 4; ++i) {
        x0 = st.ptBound[i].x < x0 ? st.ptBound[i].x : x0;
        x1 = st.ptBound[i].x > x1 ? st.ptBound[i].x : x1;
        y0 = st.ptBound[i].y < y0 ? st.ptBound[i].y : y0;
        y1 = st.ptBound[i].y > y1 ? st.ptBound[i].y : y1;
    }
    b.w = x1 - x0;
    b.h = y1 - y0;
    b.cx = st.ptCenter.x;
    b.cy = st.ptCenter.y;
    return b;
}

// Column 3 and row -2 give "3_-2". The level is not part of the key; the tiles carry it themselves
// in key1.
CVString TileKey(int column, int row)
{
    CVString key;
    key.Format((const unsigned short*)u"%d_%d", column, row);
    return key;
}

}  // namespace

// Rebuilds the tile states for the current view. It has to run before CalPOIBkgURLArr, which lists
// only tiles found in m_tileState.
int CSearchEngine::CalPOIBkgQurry(CMapStatus& status)
{
    ViewBox b = BoxOf(status);
    int t = BkgTileSize(b.level);
    double scale = pow(2.0, 18 - b.level);
    // The 2 makes room for tiles cut by the edges. At level 17 a width of 1000 gives 1000 / 2 /
    // 256 + 2 = 3.95, so 3 columns; centred on 1000 it reaches from 500 to 1500 and touches tiles
    // 0, 1 and 2.
    m_nBkgCols = VTruncToInt32(b.w / scale / 256 + 2);
    m_nBkgRows = VTruncToInt32(b.h / scale / 256 + 2);
    // A view too large for the state map lists nothing anyway (see CalPOIBkgURLArr).
    if ((int64_t)m_nBkgCols * m_nBkgRows > 10000)
        m_nBkgCols = m_nBkgRows = 0;
    int first = BkgTileOf(b.cx - b.w / 2, t);
    int top = VTruncToInt32((b.cy + b.h / 2) / t);
    // The states are copied first because the map is then rebuilt with the tiles of this view
    // alone: those that stay in view take their state along, the others are forgotten.
    CVMapStringToPtr old(10);
    void* pos = m_tileState.GetStartPosition();
    while (pos) {
        CVString key;
        void* value = nullptr;
        m_tileState.GetNextAssoc(pos, key, value);
        old.SetAt(key, value);
    }
    m_tileState.RemoveAll();
    for (int c = first; c < first + m_nBkgCols; ++c) {
        for (int r = top; r > top - m_nBkgRows; --r) {
            CVString key = TileKey(c, r);
            void* value = nullptr;
            // A tile new to the view starts at 0. State 2, set when a tile was listed, returns to
            // 0 so that the next CalPOIBkgURLArr lists it again.
            intptr_t state = old.Lookup(key, value) ? (intptr_t)value : 0;
            m_tileState.SetAt(key, (void*)(state == 2 ? 0 : state));
        }
    }
    return 1;
}

int CSearchEngine::CalPOIBkgURLArr(CMapStatus& status)
{
    ViewBox b = BoxOf(status);
    int t = BkgTileSize(b.level);
    m_viewTiles.RemoveAll();
    // More than 100 tiles empties the map. The column loop then does not start and the list stays
    // empty, so a view too far out asks for no background places.
    if (m_tileState.GetCount() > 100)
        m_tileState.RemoveAll();
    int c0 = BkgTileOf(b.cx - b.w / 2, t), c1 = BkgTileOf(b.cx + b.w / 2, t);
    int r0 = BkgTileOf(b.cy - b.h / 2, t), r1 = BkgTileOf(b.cy + b.h / 2, t);
    for (int c = c0; c <= c1 && m_tileState.GetCount() > 0; ++c) {
        for (int r = r0; r <= r1; ++r) {
            CVString key = TileKey(c, r);
            void* value = nullptr;
            // Only tiles in state 0 are listed, and each is marked 2 at once. A second call
            // without CalPOIBkgQurry in between therefore gives an empty list.
            if (m_tileState.Lookup(key, value) && (intptr_t)value == 0) {
                tag_PoiBkgDataElem tile;
                tile.key1 = b.level;
                tile.key2 = c;
                tile.key3 = r;
                m_viewTiles.Add(tile);
                m_tileState.SetAt(key, (void*)(intptr_t)2);
            }
        }
    }
    return 1;
}

int CSearchEngine::GetPoiBkgDataFromCache(CVString& keyword, int& missing)
{
    // Works on the tiles CalPOIBkgURLArr listed. What remains in m_missingTiles is what
    // GetPoiBkgDataFromNet asks for next.
    m_bkgCache.GetPoiBkgData(keyword, m_viewTiles, m_missingTiles);
    missing = m_missingTiles.GetSize();
    return 1;
}

int CSearchEngine::GetPoiBkgDataFromNet(uint32_t& id, int city, CVString& keyword)
{
    CVMutexHold hold(m_reqLock);
    // Tested before m_ePending is written: a running search keeps the client and also the kind
    // that its answer is matched with.
    if (m_missingTiles.GetSize() == 0 || m_client.IsBusy(nullptr))
        return 0;
    m_ePending = APP_RESULT_POI_BKG;
    CVArray<CVString, CVString&> keys;
    // One request names at most 6 tiles. Of 8 missing ones, the last two are left for a later
    // round.
    for (int i = 0; i < m_missingTiles.GetSize() && i < 6; ++i) {
        CVString key = TileKey(m_missingTiles[i].key2, m_missingTiles[i].key3);
        keys.Add(key);
    }
    tagMBR bound = {0, 0, 0, 0};
    if (m_pMapView)
        bound = m_pMapView->GetViewBound();
    CUrlTranslater* urls = Urls();
    if (!urls || !urls->GetPoiBkgDataUrl(m_strUrl, city, keyword, m_missingTiles[0].key1, keys, 10, bound))
        return 0;
    // Raised only when the URL is ready, so a failed attempt does not make the id of an earlier
    // request out of date.
    ++id;
    return Get(m_strUrl, id, 0) ? 1 : 0;
}

// Gives out the engine's own array, not a copy; the next CalPOIBkgURLArr refills it. The result is
// 1 when no tile is missing, and tiles may be null if only that is of interest.
int CSearchEngine::GetBKGData(CPoiBkgTiles** tiles)
{
    if (tiles)
        *tiles = &m_viewTiles;
    return m_missingTiles.GetSize() == 0 ? 1 : 0;
}
