/*
 * Sends the app's searches to the search engine, keeps the answers by kind and builds map layer
 * data from them. A request either gets a record at once or is answered later through MsgProc;
 * both ways the record goes through TransDataAndSave before the engine and the UI are told by
 * message. Kept references are swapped under m_lock, and the layer builders work on counted copies
 * outside it, so an answer may replace a record while a layer is being built. Init has to run
 * first, since the static layer callbacks find the control through m_pInstance and return 0
 * without it.
 */
#include "CSearchControl.h"

#include <string.h>

#include "CPOIHisMan.h"
#include "CRouteLayerData.h"
#include "CServiceMapView.h"
#include "CUserFavMan.h"
#include "LayerElementUtil.h"
#include "CSysConfigMan.h"
#include "CVCMMap.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "VNumeric.h"

namespace {

// Kinds whose failures are not told to the user: the current city, suggestions and background
// places. MsgProc asks this before it reports an error.
int Silent(int kind)
{
    return kind == 4 || kind == 506 || kind == 510;
}

// A missing record counts like a list without places, so callers need no check of their own.
int PlaceCount(const CAppDataRef& ref)
{
    tag_PoiRst* rst = ref.As<tag_PoiRst>();
    return rst ? rst->pois.GetSize() : 0;
}

}  // namespace

CSearchControl::CSearchControl()
    : m_nCarRouteCount(0), m_nSearchId(0), m_nCityId(0), m_ePending(APP_RESULT_NONE), m_nAwaited(0),
      m_eCityPending(APP_RESULT_CENTER_CITY), m_nLocCity(-1), m_nRouteKind(0), m_nBusScheme(0), m_nPoiFocus(0),
      m_nPageNaviTag(0), m_nLocCityState(0), m_pMapView(nullptr),
      m_pFavourites(nullptr), m_pPoiHistory(nullptr)
{
    m_lock.Create((const unsigned short*)u"CSearchControl");
    // Passes the address, not the value, so the engine works on the control's own word, which
    // starts at -1.
    m_engine.SetLocCityWord(&m_nLocCity);
}

// Atomic because the layer callbacks load it on the loader thread while Init, UnInit or the
// destructor may change it.
std::atomic<CSearchControl*> CSearchControl::m_pInstance(nullptr);

CSearchControl::~CSearchControl()
{
    // The pointer is cleared only if it still names this control: if A and then B were
    // initialised, destroying A leaves B in place. The exchange writes to its first argument on
    // failure, hence the local copy.
    CSearchControl* self = this;
    m_pInstance.compare_exchange_strong(self, nullptr);
    CResultKeeper::Unregister(this);
}

int CSearchControl::Init(CServiceMapView* view, CCommonEngine* queue, CHisCacheEngine* history,
                         CUserFavMan* favourites, CPOIHisMan* poiHistory)
{
    m_pMapView = view;
    m_pFavourites = favourites;
    m_pPoiHistory = poiHistory;
    m_engine.SetMapView(view);
    m_engine.SetHisCache(history);
    m_engine.Init(queue);
    CResultKeeper::Register(this);
    // Published last, so a layer callback cannot reach a control whose view, history or engine is
    // not set up yet.
    m_pInstance = this;
    return 1;
}

int CSearchControl::UnInit()
{
    // Withdrawn before the engine is shut down, so a callback that starts from here on gets 0
    // instead of a control that is closing.
    CSearchControl* self = this;
    m_pInstance.compare_exchange_strong(self, nullptr);
    CResultKeeper::Unregister(this);
    m_nAwaited = 0;
    return m_engine.UnInit();
}

// Without a main window the message is dropped and the caller is not told; the record saved before
// it stays kept and can still be read.
void CSearchControl::PostMessageToEngine(unsigned int msg, unsigned int w, int32_t l)
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_ENGINE, msg, w, l);
}

// For message 2000, w carries the result kind and l a status, where 0 means success.
void CSearchControl::PostMessageToUI(unsigned int msg, unsigned int w, int32_t l)
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_UI, msg, w, l);
}

// ---- requests ----

int CSearchControl::ReverseGeocodingSearch(void*, _VPoint point)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    CAppDataRef rec = Request(APP_RESULT_RGC, [&](uint32_t& id) {
        return m_engine.ReverseGeocodingSearch(id, point, kind);
    });
    // A record here means the answer was already at hand, so it is kept and announced at once. An
    // empty one leaves the work to MsgProc when the service answers. The record is saved under the
    // kind the engine reported, but the UI hears of it only if that is the kind asked for.
    if (!rec.IsEmpty()) {
        TransDataAndSave(rec, kind);
        if (kind == APP_RESULT_RGC)
            PostMessageToUI(2000, 44, 0);
    }
    return m_bAsked;
}

int CSearchControl::SuggestionSearch(void*, CVString& keyword, int type, int city)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    CAppDataRef rec = Request(APP_RESULT_SUGGEST, [&](uint32_t& id) {
        return m_engine.SuggestionSearch(id, keyword, type, city, kind);
    });
    if (!rec.IsEmpty()) {
        TransDataAndSave(rec, kind);
        if (kind == APP_RESULT_SUGGEST)
            PostMessageToUI(2000, 506, 0);
    }
    return m_bAsked;
}

int CSearchControl::GetPOIDetail(void*, CVString& uid)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    CAppDataRef rec = Request(APP_RESULT_POI_DETAIL, [&](uint32_t& id) {
        return m_engine.GetPOIDetail(id, uid, kind);
    });
    // Announced under whatever kind the engine reported, without comparing it to the kind asked
    // for.
    if (!rec.IsEmpty()) {
        TransDataAndSave(rec, kind);
        PostMessageToUI(2000, kind, 0);
    }
    return m_bAsked;
}

int CSearchControl::GetBusLineDetail(void*, int city, CVString& uid)
{
    // The empty record returned by the lambda means there is nothing to show yet: a bus line's
    // answer comes through MsgProc.
    Request(APP_RESULT_BUS_LINE_DETAIL, [&](uint32_t& id) {
        m_engine.GetBusLineDetail(id, city, uid);
        return CAppDataRef();
    });
    return m_bAsked;
}

// Common end of the route requests. It contains the return, so nothing may follow it in the
// function. The record is saved before the messages go out, because their receivers read the kept
// result.
#define ME_ROUTE_ANSWER(rec, kind)            \
    if (!rec.IsEmpty()) {                     \
        TransDataAndSave(rec, kind);          \
        PostMessageToEngine(2000, kind, 0);   \
        PostMessageToUI(2000, kind, 0);       \
    }                                         \
    return m_bAsked;

int CSearchControl::RoutePlanByFoot(void*, int city, int startCity, int endCity, tag_RPNode& start, tag_RPNode& end)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    CAppDataRef rec = Request(APP_RESULT_FOOT_ROUTE, [&](uint32_t& id) {
        return m_engine.RoutePlanByFoot(id, city, startCity, endCity, start, end, kind);
    });
    ME_ROUTE_ANSWER(rec, kind)
}

int CSearchControl::RoutePlanByCar(void*, int city, int startCity, int endCity, tag_RPNode& start, tag_RPNode& end,
                                   EN_PLAN_KIND plan, int routeTraffic, int tick)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    CAppDataRef rec = Request(APP_RESULT_CAR_ROUTE, [&](uint32_t& id) {
        return m_engine.RoutePlanByCar(id, city, startCity, endCity, start, end, plan, routeTraffic, tick, kind);
    });
    ME_ROUTE_ANSWER(rec, kind)
}

int CSearchControl::RoutePlanByBus(void*, tag_RPNode& start, tag_RPNode& end, EN_PLAN_KIND plan, int city)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    CAppDataRef rec = Request(APP_RESULT_BUS_ROUTE, [&](uint32_t& id) {
        return m_engine.RoutePlanByBus(id, start, end, plan, city, kind);
    });
    ME_ROUTE_ANSWER(rec, kind)
}

#undef ME_ROUTE_ANSWER

// Common end of the place searches when the answer was already at hand. The three kinds may
// differ: kind is what the engine found and decides the empty check, storeKind picks where the
// record is kept, and uiKind is what the user interface is told.
void CSearchControl::AnnounceCachedList(const CAppDataRef& rec, EN_APP_RESULT_TYPE kind, int uiKind, int storeKind)
{
    if (rec.IsEmpty())
        return;
    TransDataAndSave(rec, (EN_APP_RESULT_TYPE)storeKind);
    int k = (int)kind;
    int listKind = k == 11 || k == 12 || k == 21 || k == 22;
    // A list without places is reported to the UI with status 11, and the engine is not told.
    // Other kinds, such as a city list, are not counted and are announced as they are.
    if (listKind && PlaceCount(rec) == 0) {
        PostMessageToUI(2000, (unsigned)uiKind, 11);
        return;
    }
    PostMessageToEngine(2000, kind, 0);
    PostMessageToUI(2000, (unsigned)uiKind, 0);
}

int CSearchControl::OneSearch(void*, CVString& keyword, CVMapStringToString& extra, int city, int page, int pageSize)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    CAppDataRef rec = Request(APP_RESULT_POI_LIST, [&](uint32_t& id) {
        return m_engine.OneSearch(id, keyword, extra, city, page, pageSize, kind);
    });
    AnnounceCachedList(rec, kind, kind, kind);
    return m_bAsked;
}

int CSearchControl::ForceSearchPOI(void*, CVString& keyword, CVMapStringToString& extra, int city, int page,
                                   int pageSize)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    CAppDataRef rec = Request(APP_RESULT_POI_LIST, [&](uint32_t& id) {
        return m_engine.ForceSearchPOI(id, keyword, extra, city, page, pageSize, kind);
    });
    AnnounceCachedList(rec, kind, kind, kind);
    return m_bAsked;
}

int CSearchControl::NearbyCenterSearch(void*, CVString& keyword, CVMapStringToString& extra, int city, int page,
                                       int pageSize)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    // Waiting under 22 lets MsgProc turn a plain list answer into a nearby one, which is kept in
    // m_nearbyList and leaves the shown list alone.
    CAppDataRef rec = Request((EN_APP_RESULT_TYPE)22, [&](uint32_t& id) {
        return m_engine.NearbyCenterSearch(id, keyword, extra, city, page, pageSize, kind);
    });
    AnnounceCachedList(rec, kind, kind, kind);
    return m_bAsked;
}

int CSearchControl::CircumSearchPOI(void*, CVString& keyword, int radius, CVString& centre, int city, int page,
                                    int pageSize)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    CAppDataRef rec = Request(APP_RESULT_CIRCUM_SEARCH, [&](uint32_t& id) {
        return m_engine.CircumSearchPOI(id, keyword, radius, centre, city, page, pageSize, kind);
    });
    // The list cache keeps nearby answers under the list kind; announced, a repeat is the same
    // nearby search as the answer that came from the service.
    if (kind == APP_RESULT_POI_LIST)
        kind = APP_RESULT_CIRCUM_SEARCH;
    AnnounceCachedList(rec, kind, kind, kind);
    return m_bAsked;
}

int CSearchControl::AreaSearchPOI(void*, CVString& keyword, CVMapStringToString& extra, _VDPoint& corner1,
                                  _VDPoint& corner2, int city, int page, int pageSize)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    CAppDataRef rec = Request(APP_RESULT_AREA_SEARCH, [&](uint32_t& id) {
        return m_engine.AreaSearchPOI(id, keyword, extra, corner1, corner2, city, page, pageSize, kind);
    });
    // The UI is told the area kind even when the engine reported the plain list kind, while the
    // record is stored under the reported one; both of these end up in the shown list.
    AnnounceCachedList(rec, kind, APP_RESULT_AREA_SEARCH, kind);
    return m_bAsked;
}

int CSearchControl::ITSRoadSearch(void*, CVString& road, int city)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    CVMapStringToString none;
    // An ordinary place search for the first page with 3 entries, but waiting under 505. A list
    // found at once is kept in the slot of that kind, so the places shown on the map are not
    // replaced.
    CAppDataRef rec = Request((EN_APP_RESULT_TYPE)505, [&](uint32_t& id) {
        return m_engine.OneSearch(id, road, none, city, 0, 3, kind);
    });
    if (!rec.IsEmpty() && kind == APP_RESULT_POI_LIST) {
        TransDataAndSave(rec, (EN_APP_RESULT_TYPE)505);
        PostMessageToUI(2000, 505, PlaceCount(rec) == 0 ? 11 : 0);
    }
    return m_bAsked;
}

int CSearchControl::RecommandLinkSearch(void*)
{
    // No record is handed back here; MsgProc recognises the pending kind 513 and has
    // ProcCommandLinkData read the answer.
    Request((EN_APP_RESULT_TYPE)513, [&](uint32_t& id) {
        m_engine.RecommandLinkSearch(id);
        return CAppDataRef();
    });
    return m_bAsked;
}

// For requests that have no record to give at once. The engine's own result is carried out of the
// lambda in sent, which stays 0 if the call is not run, and is returned in place of m_bAsked.
template <class F>
int CSearchControl::SentRequest(EN_APP_RESULT_TYPE pending, F call)
{
    int sent = 0;
    Request(pending, [&](uint32_t& id) {
        sent = call(id);
        return CAppDataRef();
    });
    return sent;
}

int CSearchControl::GetPoiRGCByShortUrl(void*, CVString& shareId)
{
    return SentRequest((EN_APP_RESULT_TYPE)33,
                       [&](uint32_t& id) { return m_engine.GetPoiRGCByShortUrl(id, shareId); });
}

int CSearchControl::GetLongUrl(void*, CVString& link)
{
    // The answer to this one is a redirect: under the pending kind 508 MsgProc keeps the target
    // address instead of following it.
    return SentRequest((EN_APP_RESULT_TYPE)508, [&](uint32_t& id) { return m_engine.GetLongUrl(id, link); });
}

int CSearchControl::GetCarRouteSharUrl(void*, int city, int startCity, int endCity, _VDPoint& start, _VDPoint& end,
                                       CVString& startName, CVString& endName)
{
    // The share links of routes, places and the map wait under the same kind, so the kind
    // announced with the answer does not tell which of them was asked for.
    return SentRequest(APP_RESULT_SHORT_URL, [&](uint32_t& id) {
        return m_engine.GetCarRouteSharUrl(id, city, startCity, endCity, start, end, startName, endName);
    });
}

int CSearchControl::GetBusRouteSharUrl(void*, int city, _VDPoint& start, _VDPoint& end, CVString& startName,
                                       CVString& endName, int planNo)
{
    return SentRequest(APP_RESULT_SHORT_URL, [&](uint32_t& id) {
        return m_engine.GetBusRouteSharUrl(id, city, start, end, startName, endName, planNo);
    });
}

int CSearchControl::GetPoiRGCShareUrl(void*, _VDPoint& point, CVString& name, CVString& address)
{
    return SentRequest(APP_RESULT_SHORT_URL,
                       [&](uint32_t& id) { return m_engine.GetPoiRGCShareUrl(id, point, name, address); });
}

int CSearchControl::GetPoiDeShareUrl(void*, CVString& uid)
{
    return SentRequest(APP_RESULT_SHORT_URL, [&](uint32_t& id) { return m_engine.GetPoiDeShareUrl(id, uid); });
}

int CSearchControl::GetMapShareUrl(void*, _VDPoint& centre, int level)
{
    return SentRequest(APP_RESULT_SHORT_URL,
                       [&](uint32_t& id) { return m_engine.GetMapShareUrl(id, centre, level); });
}

int CSearchControl::GetPoiBkgDataFromNet(CVString& keyword)
{
    // Read before the request lock is taken, because GetCurrentCityInfo takes m_lock and the two
    // locks are then not nested here.
    tag_CityQueryRst city;
    GetCurrentCityInfo(city);
    CVMutexHold req(m_engine.RequestLock());
    if (m_nAwaited)
        return 0;  // the user's request keeps the client until its answer is handled
    // The engine works on a copy of the id. Raising m_nSearchId without a request sent would make
    // MsgProc drop the answer of the search still pending as too old.
    uint32_t id = m_nSearchId;
    EN_APP_RESULT_TYPE before = m_ePending;
    // Set before the call, so that an answer that comes quickly already finds its kind.
    m_ePending = APP_RESULT_POI_BKG;
    int sent = m_engine.GetPoiBkgDataFromNet(id, city.code, keyword);
    if (sent)
        m_nSearchId = id;
    else
        m_ePending = before;  // nothing asked for: the pending search still waits for its answer
    return sent;
}

int CSearchControl::UpdateCurrentCity(_VDPoint& corner1, _VDPoint& corner2, int level)
{
    // City updates have their own counter, pending kind and client, so moving the map does not
    // disturb a user's search. Raising the counter first makes answers to earlier updates count as
    // old in MsgUpdateCityProc.
    ++m_nCityId;
    m_eCityPending = APP_RESULT_CENTER_CITY;
    return m_engine.UpdateCurrentCity(m_nCityId, corner1, corner2, level);
}

// ---- answers ----

int CSearchControl::MsgProc(unsigned int msg, unsigned int, uint32_t lParam)
{
    // lParam is the id of the request. With 7 as the current id, a message for 6 belongs to a
    // search the user has replaced and is dropped.
    if (lParam < m_nSearchId)
        return -1;
    // Read once: a new request may change m_ePending while this message is handled, and every
    // decision below must rest on the same kind.
    EN_APP_RESULT_TYPE pendingKind = m_ePending;
    int pending = (int)pendingKind;
    // The request's end: once it is told (below), the client is free for the background request
    // again, and not before, as that request would clear the answer still being read. A redirect
    // is followed with the same id, and the end comes later (but for a long link).
    bool ends = msg == HTTP_NOTIFY_COMPLETE || msg == HTTP_NOTIFY_NET_FAIL || msg == 1005 ||
                msg == HTTP_NOTIFY_SERVER_ERROR || msg == HTTP_NOTIFY_NO_MEMORY || msg == HTTP_NOTIFY_RECV_ERROR ||
                (msg == HTTP_NOTIFY_REDIRECT && pending == 508);
    switch (msg) {
    case HTTP_NOTIFY_COMPLETE: {
        int status = 0;
        // ProcAppSearchResData may replace this by the kind it really found; for 33 and 513 it
        // stays the pending one.
        EN_APP_RESULT_TYPE kind = pendingKind;
        CAppDataRef rec;
        if (pending == 33)
            rec = m_engine.ProcPoiRGCData(status);
        else if (pending == 513)
            rec = m_engine.ProcCommandLinkData(status);
        else
            rec = m_engine.ProcAppSearchResData(lParam, kind, status, pendingKind);
        if (rec.IsEmpty() && status == 0)
            status = 3;  // an empty body: nothing to show
        if (!rec.IsEmpty()) {
            // The service answers a nearby search with a plain list; the kind is restored here so
            // the record goes to m_nearbyList and not to the shown list.
            if (pending == 22 && kind == APP_RESULT_POI_LIST)
                kind = (EN_APP_RESULT_TYPE)22;
            // With status 13 the record is not kept, so the earlier result stays; the status
            // itself is still reported below.
            if (status != 13)
                TransDataAndSave(rec, kind);
        }
        int k = (int)kind;
        if (status == 0) {
            // The engine is told about routes, bus lines, place lists and background places; the
            // remaining kinds go to the UI alone.
            if (k == 20 || k == 31 || k == 14 || k == 21 || k == 11 || k == 12 || k == 510 || k == 18)
                PostMessageToEngine(2000, kind, 0);
            // Background places have a message number of their own, so the UI does not take them
            // for the result of a user's search.
            if (k == 510)
                PostMessageToUI(511, 0, 0);
            else
                PostMessageToUI(2000, kind, 0);
        } else if (!Silent(k)) {
            // The status goes out as the last argument, for instance 3 for an empty body.
            PostMessageToUI(2000, kind, status);
        }
        break;
    }
    case HTTP_NOTIFY_NET_FAIL:
    case 1005:
    case HTTP_NOTIFY_SERVER_ERROR:
        // Reported with kind 0 and status 2, whatever was asked for, unlike the two cases below,
        // which name the pending kind.
        if (!Silent(pending))
            PostMessageToUI(2000, 0, 2);
        break;
    case HTTP_NOTIFY_NO_MEMORY:
        if (!Silent(pending))
            PostMessageToUI(2000, (unsigned)pending, 101);
        break;
    case HTTP_NOTIFY_RECV_ERROR:
        // An answer too large for the receive buffer is unreadable, and the user is told so.
        if (!Silent(pending))
            PostMessageToUI(2000, (unsigned)pending, 3);
        break;
    case HTTP_NOTIFY_REDIRECT:
        if (pending == 508) {
            CVString target;
            // The target of the redirect is itself the result here. An empty one is stored but not
            // announced.
            m_engine.SearchClient().GetLastReq(1, target);
            m_strLongLink = target;
            if (!target.IsEmpty())
                PostMessageToUI(2000, 508, 0);
        } else {
            // Repeated under the same id, so its answer passes the test at the top and the request
            // still counts as awaited.
            m_engine.SearchClient().RepeatLastReq(1, nullptr);
        }
        break;
    default:
        break;
    }
    // If another request was started while this answer was handled, m_nSearchId has moved on and
    // the mark belongs to that request, so it must stay.
    if (ends && lParam == m_nSearchId)
        m_nAwaited = 0;
    return 0;
}

int CSearchControl::MsgUpdateCityProc(unsigned int msg, unsigned int, uint32_t lParam)
{
    // The same rule as in MsgProc, on the city counter. Failures have no branch here: the last
    // known city stays and the user is not told.
    if (lParam < m_nCityId)
        return -1;
    if (msg == HTTP_NOTIFY_COMPLETE) {
        int status = 0;
        CAppDataRef rec = m_engine.ProcCityUpdateResData(status);
        if (status == 0 && !rec.IsEmpty())
            TransDataAndSave(rec, APP_RESULT_CENTER_CITY);
    } else if (msg == HTTP_NOTIFY_REDIRECT) {
        m_engine.CityClient().RepeatLastReq(1, nullptr);
    }
    return 0;
}

// ---- kept results ----

CAppDataRef CSearchControl::NarrowedCopy(const tag_PoiRst& src)
{
    // Works on a copy, because m_fullList keeps the complete record and ShowHiddenPOI brings the
    // left-out places back from it.
    CAppDataRef ref;
    tag_PoiRst* copy = NewRecord<tag_PoiRst>(ref, APP_RESULT_POI_LIST);
    *copy = src;
    // On the first page, with m_nPageNaviTag at 0, the places with accFlag 1 push out the others:
    // 3 flagged among 10 leaves 3. With none flagged all 10 stay, so narrowing cannot empty a
    // list.
    if (src.page == 0 && m_nPageNaviTag == 0) {
        CVArray<tag_PoiInfo, tag_PoiInfo&> exact;
        for (int i = 0; i < copy->pois.GetSize(); ++i) {
            if (copy->pois[i].accFlag == 1)
                exact.Add(copy->pois[i]);
        }
        if (exact.GetSize() > 0)
            copy->pois.Copy(exact);
    }
    return ref;
}

// Returns a pointer into the control, so the caller must hold m_lock for as long as it uses it.
// Place lists and car routes are missing here because they are kept in more than one member and
// handled by the callers. A kind without a slot gives null, and its record is not kept.
CAppDataRef* CSearchControl::Slot(int kind)
{
    switch (kind) {
    case 4: return &m_currentCity;
    case 2: return &m_city;
    case 6: return &m_detail;
    case 7: return &m_cityList;
    case 14: return &m_busRoute;
    case 18: return &m_busLine;
    case 23: return &m_routeAddr;
    case 26: return &m_especial;
    case 31: return &m_footRoute;
    case 33: return &m_rgcPlace;
    case 44: return &m_rgc;
    case 500: return &m_shortUrl;
    case 505: return &m_its;
    case 506: return &m_suggest;
    case 510: return &m_poiBkg;
    case 513: return &m_links;
    default: return nullptr;
    }
}

// Takes in answers found at once as well as those from the service. It returns 1 in every case,
// also when the record is empty or its kind has no slot.
int CSearchControl::TransDataAndSave(const CAppDataRef& record, EN_APP_RESULT_TYPE kind)
{
    if (record.IsEmpty())
        return 1;
    int k = (int)kind;
    if (k == 22 || k == 11 || k == 12 || k == 21) {
        tag_PoiRst* rst = record.As<tag_PoiRst>();
        CAppDataRef shown;
        // An answer with no places, no suggested texts and no matched address does not replace the
        // list on display, although m_fullList takes it. The address flag does not count for a
        // nearby search.
        int show = rst->pois.GetSize() > 0 || rst->pinyinSuggest.texts.GetSize() > 0 ||
                   (k != 22 && rst->addrSearchFlag);
        if (show) {
            // A nearby list is copied whole; other lists go through NarrowedCopy. Both copies are
            // made before the lock is taken, which keeps the time under it short.
            if (k == 22) {
                tag_PoiRst* copy = NewRecord<tag_PoiRst>(shown, (EN_APP_RESULT_TYPE)22);
                *copy = *rst;
            } else {
                shown = NarrowedCopy(*rst);
            }
        }
        CAppDataRef oldShown;  // released after the lock, so no destructor runs under it
        {
            CVMutexHold hold(m_lock);
            m_fullList = record;
            if (show) {
                CAppDataRef& target = k == 22 ? m_nearbyList : m_shownList;
                oldShown = target;
                target = shown;
            }
        }
        return 1;
    }
    // Every slot is swapped under the lock, and the reference it held is dropped after it, so a
    // reader on the loader thread never copies a reference that is being released.
    CAppDataRef old1, old2;
    if (k == 20) {
        // m_lastCar takes every car answer, m_carRoute just those with a path. An answer that
        // brings traffic alone thus refreshes the colours and leaves the drawn route in place. The
        // counter tells GetItsRouteVectorData that something new has come.
        int path = record.As<tag_CarRouteRst>()->HavePath();
        // Declared after old1 and old2 and so destroyed before them: the lock is already open when
        // they let go of the replaced records. The order of these declarations matters.
        CVMutexHold hold(m_lock);
        old1 = m_lastCar;
        m_lastCar = record;
        ++m_nCarRouteCount;
        if (path) {
            old2 = m_carRoute;
            m_carRoute = record;
        }
        return 1;
    }
    CVMutexHold hold(m_lock);
    CAppDataRef* slot = Slot(k);
    if (slot) {
        old1 = *slot;
        *slot = record;
    }
    return 1;
}

// The reference is copied under the lock, so the caller's record stays alive even if a new answer
// replaces it a moment later.
CAppDataRef CSearchControl::GetSearchResultRef(EN_APP_RESULT_TYPE kind)
{
    int k = (int)kind;
    if (k == 11 || k == 12 || k == 21 || k == 22) {
        CVMutexHold hold(m_lock);
        return k == 22 ? m_nearbyList : m_shownList;
    }
    CVMutexHold hold(m_lock);
    // The last car route with a path, which need not be the last car answer; CarRoutes gives both.
    if (k == 20)
        return m_carRoute;
    CAppDataRef* slot = Slot(k);
    return slot ? *slot : CAppDataRef();
}

// Gives a bare pointer that holds no reference: it is good only while the control keeps that very
// record. Code on another thread, or code that keeps the result across a new answer, needs
// GetSearchResultRef.
void* CSearchControl::GetSearchResult(EN_APP_RESULT_TYPE kind)
{
    int k = (int)kind;
    if (k == 11 || k == 12 || k == 21 || k == 22) {
        CVMutexHold hold(m_lock);
        return (k == 22 ? m_nearbyList : m_shownList).Get();
    }
    return GetSearchResultRef(kind).Get();  // the control keeps its own reference
}

// Puts the complete list back on display after NarrowedCopy has cut it down. The shown list gets
// its own copy, so m_fullList remains a separate record. The messages go out even if there was no
// full list to restore.
int CSearchControl::ShowHiddenPOI(EN_APP_RESULT_TYPE kind)
{
    CAppDataRef old;
    {
        CVMutexHold hold(m_lock);
        if (!m_fullList.IsEmpty()) {
            CAppDataRef copy;
            *NewRecord<tag_PoiRst>(copy, APP_RESULT_POI_LIST) = *m_fullList.As<tag_PoiRst>();
            old = m_shownList;
            m_shownList = copy;
        }
    }
    PostMessageToEngine(2000, kind, 0);
    PostMessageToUI(2000, kind, 0);
    return 1;
}

int CSearchControl::GetCurrentCityInfo(tag_CityQueryRst& out)
{
    // The city from the last answer goes first; the settings are asked only while there is none.
    CAppDataRef city = GetSearchResultRef(APP_RESULT_CENTER_CITY);
    if (!city.IsEmpty()) {
        out = *city.As<tag_CityQueryRst>();
        return 1;
    }
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pSysConfigMan) {
        int code = 0, bus = 0, subway = 0, traffic = 0;
        // One zeroed byte more than the 100 passed on, so the name still ends in a zero when it
        // fills the whole length.
        char name[101] = {0};
        g->m_pSysConfigMan->GetCurrentCityInfo(code, bus, subway, traffic, name, 100);
        out.code = code;
        out.busFlag = bus;
        out.subwayFlag = subway;
        out.trafficFlag = traffic;
        // Cleared first and filled up to one byte less than its size, which leaves the closing
        // zero in place.
        memset(out.name, 0, sizeof out.name);
        memcpy(out.name, name, sizeof out.name - 1);
        return 1;
    }
    return 0;  // neither an answer nor the settings know the city: the caller sends nothing on it
}

int CSearchControl::GetCurrentCityITS()
{
    // Unlike GetCurrentCityInfo this does not turn to the settings: until the service has named a
    // city, the result is 0.
    CAppDataRef city = GetSearchResultRef(APP_RESULT_CENTER_CITY);
    return city.IsEmpty() ? 0 : city.As<tag_CityQueryRst>()->trafficFlag;
}

int CSearchControl::CarRoutes(CAppDataRef& withPath, CAppDataRef& last, int32_t* counter)
{
    // Both routes and the counter are read under one lock, so they belong to the same moment. Two
    // separate reads could mix the route from before an answer with the traffic from after it.
    CVMutexHold hold(m_lock);
    withPath = m_carRoute;
    last = m_lastCar;
    if (counter)
        *counter = m_nCarRouteCount;
    return !withPath.IsEmpty() && !last.IsEmpty();
}

int CSearchControl::IsHasItsCarRoute()
{
    CAppDataRef withPath, last;
    if (!CarRoutes(withPath, last))
        return 0;
    // The same two conditions under which BuildItsCar uses traffic colours instead of the plain
    // route.
    return !withPath.As<tag_CarRouteRst>()->route.trafficDigest.IsEmpty() &&
           last.As<tag_CarRouteRst>()->route.trafficFlag;
}

int CSearchControl::SetRouteIndex(int index)
{
    if (!m_pMapView)
        return 0;
    m_pMapView->SetFocus(10, index, 1, 0);
    m_pMapView->SetFocus(11, index, 1, 0);
    return 1;
}

// ---- layer data ----

namespace {

// One element of a place whose two icon styles are the same.
void AddElement(tagDataset& data, const char* uid, int index, int style, int kind, int icon, const CVString& name,
                const CComplexPt& geo, int marker = 0)
{
    AddLayerElement(data, uid, index, style, kind, icon, icon, name, geo, marker);
}

// Smallest rectangle around the points added: (5,7) and (3,9) give 3,7 to 5,9. The flag tells the
// first point from the zeros the fields start with, which would otherwise pull the origin into
// every bound.
struct Bound {
    bool set = false;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    void Add(const CComplexPt& geo)
    {
        // Shapes other than points, and empty ones, do not count towards the bound.
        if (geo.GetType() != VECTOR_TYPE_POINT || geo.GetPartSize() == 0)
            return;
        Add(geo.GetPartPt(0, 0));
    }
    void Add(_VPoint p)
    {
        if (!set) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            set = true;
            return;
        }
        x0 = p.x < x0 ? p.x : x0;
        x1 = p.x > x1 ? p.x : x1;
        y0 = p.y < y0 ? p.y : y0;
        y1 = p.y > y1 ? p.y : y1;
    }
};

}  // namespace

int CSearchControl::SetBusLineListMBR(tagMBR& bound)
{
    CAppDataRef shown = GetSearchResultRef(APP_RESULT_POI_LIST);
    tag_PoiRst* rst = shown.As<tag_PoiRst>();
    if (!rst || rst->pois.GetSize() == 0)
        return 0;
    Bound b;
    // Takes the first point of any shape, lines included, where Bound::Add would pass over them.
    // If no place has a point, the caller's bound is left as it was.
    for (int i = 0; i < rst->pois.GetSize(); ++i)
        if (rst->pois[i].geo.GetPartSize() > 0)
            b.Add(rst->pois[i].geo.GetPartPt(0, 0));
    if (!b.set)
        return 0;
    bound.xmin = b.x0;
    bound.ymin = b.y0;
    bound.xmax = b.x1;
    bound.ymax = b.y1;
    return 1;
}

int CSearchControl::GetPoiVectorData(tagDataset& data, uint32_t&)
{
    CAppDataRef shown = GetSearchResultRef(APP_RESULT_POI_LIST);
    tag_PoiRst* rst = shown.As<tag_PoiRst>();
    // Cleared first, so a layer without anything to show has an empty bound. A missing list still
    // counts as success and gives an empty layer.
    data.rcBound = CVRect(0, 0, 0, 0);
    if (!rst)
        return 1;
    Bound b;
    bool listed = false;
    // An address search draws the matched address alone, and its bound is that one point, with no
    // width or height.
    if (rst->addrSearchFlag) {
        AddElement(data, "", 0, 13, 1, 23, LayerText(rst->addrMatch.name), rst->addrMatch.geo);
        if (rst->addrMatch.geo.GetType() == VECTOR_TYPE_POINT && rst->addrMatch.geo.GetPartSize() > 0) {
            _VPoint p = rst->addrMatch.geo.GetPartPt(0, 0);
            data.rcBound = CVRect(p.x, p.y, p.x, p.y);
        }
    } else {
        int drawn = 0;
        for (int i = 0; i < rst->pois.GetSize(); ++i) {
            tag_PoiInfo& p = rst->pois[i];
            if (p.mappedType == 2 || p.mappedType == 4)
                continue;
            // The icon number counts the places drawn, while the index stays the position in the
            // list. If the second of three places is skipped, the others get icons 1 and 2 but
            // indices 0 and 2, so a tap still finds the right place.
            ++drawn;
            int marker = p.mappedType == 1 ? 9 : (p.mappedType == 3 ? 10 : 3);
            AddElement(data, p.uid, i, 3, 1, drawn, LayerText(p.name), p.geo, marker);
            b.Add(p.geo);
        }
        listed = drawn > 0;
        if (listed) {
            int n = rst->pois.GetSize();
            for (int k = 0; k < rst->centerPois.GetSize(); ++k) {
                tag_PoiInfo& p = rst->centerPois[k];
                // Numbered on from the end of the list, so after 10 places the first centre gets
                // index 10 and no index is used twice.
                AddElement(data, p.uid, n + k, 5, 1, 12, LayerText(p.name), p.geo);
                b.Add(p.geo);
            }
            if (b.set && rst->centerPois.GetSize() > 0 && rst->centerPois[0].geo.GetPartSize() > 0) {
                // Centred on the picked point, so zooming to the results keeps it in the middle.
                _VPoint c = rst->centerPois[0].geo.GetPartPt(0, 0);
                // The side nearer to the point is moved out to match the other: from 100 to 300
                // with the point at 150, the left side becomes 0; with the point at 250, the right
                // side becomes 400. The comparison is done in 64 bits because the sums may not fit
                // in 32.
                if ((int64_t)c.x * 2 < (int64_t)b.x0 + b.x1)
                    b.x0 = 2 * c.x - b.x1;
                else
                    b.x1 = 2 * c.x - b.x0;
                if ((int64_t)c.y * 2 < (int64_t)b.y0 + b.y1)
                    b.y0 = 2 * c.y - b.y1;
                else
                    b.y1 = 2 * c.y - b.y0;
            }
            if (b.set)
                data.rcBound = CVRect(b.x0, b.y0, b.x1, b.y1);
            return 1;
        }
    }
    // Reached by an address search, or when every place was of a kind that is not drawn. The
    // places of the list then still set the bound if they have points; otherwise the value from
    // above stays.
    tagMBR mbr = {data.rcBound.left, data.rcBound.top, data.rcBound.right, data.rcBound.bottom};
    if (SetBusLineListMBR(mbr))
        data.rcBound = CVRect(mbr.xmin, mbr.ymin, mbr.xmax, mbr.ymax);
    return 1;
}

int CSearchControl::GetPoiBkgVectorData(tagDataset& data, uint32_t&)
{
    CAppDataRef shown = GetSearchResultRef(APP_RESULT_POI_LIST);
    tag_PoiRst* rst = shown.As<tag_PoiRst>();
    if (!rst || !rst->keyword[0] || !m_pMapView)
        return 1;
    // The keyword is copied so that the list record can be released before the tile work below,
    // which may also send a request.
    CVString keyword(rst->keyword);
    shown.Release();
    CMapStatus st = m_pMapView->GetMapStatus();
    // The level is cut to a whole number, so 2.9 counts as 2 and draws no background places.
    if ((int)st.fLevel < 3)
        return 1;
    // Both calculations work from the current map status and come before the cache is read. Tiles
    // that are at hand are drawn now, and the network is asked only when some are missing; MsgProc
    // tells the engine when they arrive.
    m_engine.CalPOIBkgQurry(st);
    m_engine.CalPOIBkgURLArr(st);
    int missing = 0;
    m_engine.GetPoiBkgDataFromCache(keyword, missing);
    if (missing > 0)
        GetPoiBkgDataFromNet(keyword);
    CPoiBkgTiles* tiles = nullptr;
    m_engine.GetBKGData(&tiles);
    for (int t = 0; tiles && t < tiles->GetSize(); ++t) {
        tag_PoiBkgDataElem& tile = (*tiles)[t];
        for (int i = 0; i < tile.pois.GetSize(); ++i) {
            tag_PoiBkgBaseData& p = tile.pois[i];
            // The layer uses units a hundred times finer than the tiles: 12345 becomes 1234500.
            // The product is formed in double and then cut to 32 bits.
            _VPoint pt{VTruncToInt32((double)p.x * 100), VTruncToInt32((double)p.y * 100)};
            AddElement(data, p.uid, 0, 4, 1, 25, LayerText(p.name), CComplexPt(pt));
        }
    }
    return 1;
}

int CSearchControl::GetBusLineVectorData(tagDataset& data, uint32_t&)
{
    CAppDataRef ref = GetSearchResultRef(APP_RESULT_BUS_LINE_DETAIL);
    tag_BusLineDetailRst* rst = ref.As<tag_BusLineDetailRst>();
    if (!rst || rst->lines.GetSize() == 0)
        return 0;
    // Only the first line of the answer is drawn, its stations before its shape. The bound comes
    // from the line's shape and not from the stations.
    tag_BusLineDetail& line = rst->lines[0];
    for (int s = 0; s < line.stations.GetSize(); ++s)
        AddElement(data, line.stations[s].uid, s, 9, 1, 14, LayerText(line.stations[s].name), line.stations[s].geo);
    AddElement(data, "", 0, 0, 2, 61, CVString(), line.geo);
    tagMBR m = line.geo.GetMBR();
    data.rcBound = CVRect(m.xmin, m.ymin, m.xmax, m.ymax);
    return 1;
}

int CSearchControl::GetFocusRGCVectorData(tagDataset& data, uint32_t&)
{
    // What is drawn follows the kind of the latest request, not what happens to be kept. It is
    // read once, so the branches below agree on it.
    int pending = (int)m_ePending.load();
    int index = m_nPoiFocus;
    if (pending == 44) {
        CAppDataRef ref = GetSearchResultRef(APP_RESULT_RGC);
        tag_PoiRst* rst = ref.As<tag_PoiRst>();
        // The focus index may be left from a longer list, so one outside this list draws nothing.
        if (!rst || index < 0 || index >= rst->pois.GetSize())
            return 0;
        tag_PoiInfo& p = rst->pois[index];
        AddElement(data, p.uid, index, 14, 1, 24, LayerText(p.name), p.geo);
        return 1;
    }
    if (pending == 33 || pending == 6) {
        CAppDataRef ref = GetSearchResultRef((EN_APP_RESULT_TYPE)pending);
        // The detail record is read through the type of its first part, so the place has to stay
        // at its start. Kind 33 is a plain place, drawn with another style and without its id.
        tag_PoiInfo* p = ref.As<tag_PoiInfo>();  // a detail begins with its place
        if (!p)
            return 0;
        AddElement(data, pending == 6 ? p->uid : "", index, pending == 6 ? 16 : 15, 1, 24, LayerText(p->name), p->geo);
        return 1;
    }
    return 1;
}

int CSearchControl::GetFavoPoiVectorData(tag_PoiInfo& place, int, tagDataset& data)
{
    AddElement(data, place.uid, 0, 0, 1, 22, LayerText(place.name), place.geo);
    return 1;
}

int CSearchControl::GetFavsPoiVectorData(tagDataset& data, uint32_t&)
{
    // The favourites replace what the dataset held, whereas the place and route builders add to
    // it.
    data.arrElements.RemoveAll();
    if (!m_pFavourites)
        return 0;
    CPOIFavMan::ItemList favs;
    m_pFavourites->GetFavPoiGenInfo(favs);
    for (int j = 0; j < favs.GetSize(); ++j) {
        tagFavPoiInfo& f = favs[j];
        AddElement(data, "", j, 6, 1, 22, FavText::Get(f.name, tagFavPoiInfo::NAME_UNITS),
                   LayerPoint(f.geoptx, f.geopty));
    }
    return 1;
}

int CSearchControl::GetFocusFavsPoiVectorData(tagDataset& data, int index)
{
    data.arrElements.RemoveAll();
    if (!m_pPoiHistory)
        return 0;
    // Copied under the history's slot lock: this runs on the loader thread, and the Java caller's
    // thread may reload or change the history meanwhile.
    bool found = false;
    tagCPOIInfo rec;
    m_pPoiHistory->ReadSlots([&](const tagCPOIInfo* slots, int count) {
        // The index comes from the Java side: one outside the history draws nothing.
        if (!slots || index < 0 || index >= count || index >= CPOIHisMan::MAX_RECORDS)
            return;
        rec.kind = slots[index].kind;
        memcpy(rec.name, slots[index].name, sizeof rec.name);
        rec.x = slots[index].x;
        rec.y = slots[index].y;
        found = true;
    });
    if (!found)
        return 0;
    // Records of other kinds have no style here and are not drawn.
    int style = rec.kind == tagCPOIInfo::KIND_DETAIL ? 6 : rec.kind == tagCPOIInfo::KIND_RGC ? 7 : 0;
    if (!style)
        return 0;
    char id[Attribute::ID_SIZE] = {0};
    int units = 0;
    // The count stops at the size of the field, as a name that fills it has no closing zero. The
    // converted name serves as the element's id, and the last byte of id is held back for its
    // zero.
    while (units < tagCPOIInfo::NAME_UNITS && rec.name[units])
        ++units;
    VUtil_WideCharToMultiByte(0, rec.name, units, id, Attribute::ID_SIZE - 1, nullptr, nullptr);
    AddElement(data, id, 0, style, 1, 22, FavText::Get(rec.name, tagCPOIInfo::NAME_UNITS), LayerPoint(rec.x, rec.y));
    return 1;
}

int CSearchControl::GetCarRouteVectorData(tagDataset& data)
{
    // The local reference keeps the record alive until the build is done, even if a new route is
    // saved meanwhile. The walking and bus builders below do the same.
    CAppDataRef ref = GetSearchResultRef(APP_RESULT_CAR_ROUTE);
    tag_CarRouteRst* rst = ref.As<tag_CarRouteRst>();
    return rst ? CRouteLayerData::BuildCar(*rst, data) : 0;
}

int CSearchControl::GetFootRouteVectorData(tagDataset& data)
{
    CAppDataRef ref = GetSearchResultRef(APP_RESULT_FOOT_ROUTE);
    tag_CarRouteRst* rst = ref.As<tag_CarRouteRst>();
    return rst ? CRouteLayerData::BuildFoot(*rst, data) : 0;
}

int CSearchControl::GetBusRouteVectorData(tagDataset& data, unsigned scheme, unsigned transfer)
{
    CAppDataRef ref = GetSearchResultRef(APP_RESULT_BUS_ROUTE);
    tag_BusRouteRst* rst = ref.As<tag_BusRouteRst>();
    return rst ? CRouteLayerData::BuildBus(*rst, scheme, transfer, data) : 0;
}

int CSearchControl::GetItsCarRouteVectorData(tagDataset& data)
{
    CAppDataRef withPath, last;
    if (!CarRoutes(withPath, last))
        return 0;
    return CRouteLayerData::BuildItsCar(*withPath.As<tag_CarRouteRst>(), *last.As<tag_CarRouteRst>(), data);
}

int CSearchControl::GetRouteVectorData(tagDataset& data, uint32_t&)
{
    // Route kinds 0, 1 and 3 are car, walking and bus; others draw nothing. A bus route is drawn
    // with the chosen scheme and its first transfer list.
    switch (m_nRouteKind) {
    case 0: return GetCarRouteVectorData(data);
    case 1: return GetFootRouteVectorData(data);
    case 3: return GetBusRouteVectorData(data, (unsigned)m_nBusScheme, 0);
    default: return 0;
    }
}

int CSearchControl::GetItsRouteVectorData(tagDataset& data, uint32_t& word)
{
    CAppDataRef withPath, last;
    int32_t counter = 0;
    if (!CarRoutes(withPath, last, &counter))
        return 0;
    // word holds the counter of the answer this layer handled last. If both are, say, 4, no car
    // answer has come since, so nothing is built and the UI gets code 2.
    if ((uint32_t)counter == word) {
        PostMessageToUI(65298, 2, 0);
        return 0;
    }
    // Noted before the checks below, so an answer that is turned down there is not examined again
    // on the next call.
    word = (uint32_t)counter;
    if (m_nRouteKind != 0)
        return 0;
    const CVString& digest = last.As<tag_CarRouteRst>()->route.trafficDigest;
    // Traffic is matched to the route by step position, so it fits only if both answers carry the
    // same digest. If they differ, the UI gets code 1 and no colours are drawn.
    if (withPath.As<tag_CarRouteRst>()->route.trafficDigest.Compare((const unsigned short*)digest) != 0) {
        PostMessageToUI(65298, 1, 0);
        return 0;
    }
    return CRouteLayerData::BuildItsCar(*withPath.As<tag_CarRouteRst>(), *last.As<tag_CarRouteRst>(), data);
}

// Static entry points for the layers, one for each builder named below. The instance is loaded
// once, so the pointer tested is the one used; after UnInit the result is 0.
#define ME_LAYER_CALLBACK(NAME)                                      \
    int CSearchControl::NAME##CallBack(tagDataset& data, uint32_t& word) \
    {                                                                \
        CSearchControl* self = m_pInstance.load();                   \
        return self ? self->NAME(data, word) : 0;                    \
    }
ME_LAYER_CALLBACK(GetPoiVectorData)
ME_LAYER_CALLBACK(GetPoiBkgVectorData)
ME_LAYER_CALLBACK(GetBusLineVectorData)
ME_LAYER_CALLBACK(GetFocusRGCVectorData)
ME_LAYER_CALLBACK(GetFavsPoiVectorData)
ME_LAYER_CALLBACK(GetRouteVectorData)
ME_LAYER_CALLBACK(GetItsRouteVectorData)
#undef ME_LAYER_CALLBACK

int CSearchControl::GetSearchResultBound(EN_APP_RESULT_TYPE kind, CVRect& out)
{
    // Runs the builder of the kind into a local dataset and keeps nothing of it but the bound.
    // Kinds without a branch here return 0 and leave out unchanged.
    tagDataset data;
    uint32_t word = 0;
    int k = (int)kind;
    int ok = 0;
    if (k == 11 || k == 12 || k == 21)
        ok = GetPoiVectorData(data, word);
    else if (k == 18)
        ok = GetBusLineVectorData(data, word);
    else if (k == 14)
        ok = GetBusRouteVectorData(data, (unsigned)m_nBusScheme, 0);
    else if (k == 20)
        ok = GetCarRouteVectorData(data);
    else if (k == 31)
        ok = GetFootRouteVectorData(data);
    if (!ok)
        return 0;
    // Back from layer units to map units by whole-number division: 1250 becomes 12, and -150
    // becomes -1.
    out = CVRect(data.rcBound.left / 100, data.rcBound.top / 100, data.rcBound.right / 100,
                 data.rcBound.bottom / 100);
    return 1;
}
