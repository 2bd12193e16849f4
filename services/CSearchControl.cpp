#include "CSearchControl.h"

#include <string.h>

#include "CServiceMapView.h"
#include "CSysConfigMan.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"

namespace {

int Silent(int kind)
{
    return kind == 4 || kind == 506 || kind == 510;
}

int PlaceCount(const CAppDataRef& ref)
{
    tag_PoiRst* rst = ref.As<tag_PoiRst>();
    return rst ? rst->pois.GetSize() : 0;
}

}  // namespace

CSearchControl::CSearchControl()
    : m_nCarRouteCount(0), m_nSearchId(0), m_nCityId(0), m_ePending(APP_RESULT_NONE),
      m_eCityPending(APP_RESULT_CENTER_CITY), m_nLocCity(-1), m_nRouteKind(0), m_nBusScheme(0), m_nPoiFocus(0),
      m_nPageNaviTag(0), m_nLocCityState(0), m_pMapView(nullptr)
{
    m_lock.Create((const unsigned short*)u"CSearchControl");
    m_engine.SetLocCityWord(&m_nLocCity);
}

CSearchControl::~CSearchControl()
{
    CResultKeeper::Unregister(this);
}

int CSearchControl::Init(CServiceMapView* view, CCommonEngine* queue, CHisCacheEngine* history)
{
    m_pMapView = view;
    m_engine.SetMapView(view);
    m_engine.SetHisCache(history);
    m_engine.Init(queue);
    CResultKeeper::Register(this);
    return 1;
}

int CSearchControl::UnInit()
{
    CResultKeeper::Unregister(this);
    return m_engine.UnInit();
}

void CSearchControl::PostMessageToEngine(unsigned int msg, unsigned int w, int32_t l)
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_ENGINE, msg, w, l);
}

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
    if (!rec.IsEmpty()) {
        TransDataAndSave(rec, kind);
        if (kind == APP_RESULT_RGC)
            PostMessageToUI(2000, 44, 0);
    }
    return 1;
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
    return 1;
}

int CSearchControl::GetPOIDetail(void*, CVString& uid)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    CAppDataRef rec = Request(APP_RESULT_POI_DETAIL, [&](uint32_t& id) {
        return m_engine.GetPOIDetail(id, uid, kind);
    });
    if (!rec.IsEmpty()) {
        TransDataAndSave(rec, kind);
        PostMessageToUI(2000, kind, 0);
    }
    return 1;
}

int CSearchControl::GetBusLineDetail(void*, int city, CVString& uid)
{
    Request(APP_RESULT_BUS_LINE_DETAIL, [&](uint32_t& id) {
        m_engine.GetBusLineDetail(id, city, uid);
        return CAppDataRef();
    });
    return 1;
}

#define ME_ROUTE_ANSWER(rec, kind)            \
    if (!rec.IsEmpty()) {                     \
        TransDataAndSave(rec, kind);          \
        PostMessageToEngine(2000, kind, 0);   \
        PostMessageToUI(2000, kind, 0);       \
    }                                         \
    return 1;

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

void CSearchControl::AnnounceCachedList(const CAppDataRef& rec, EN_APP_RESULT_TYPE kind, int uiKind, int storeKind)
{
    if (rec.IsEmpty())
        return;
    TransDataAndSave(rec, (EN_APP_RESULT_TYPE)storeKind);
    int k = (int)kind;
    int listKind = k == 11 || k == 12 || k == 21 || k == 22;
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
    return 1;
}

int CSearchControl::ForceSearchPOI(void*, CVString& keyword, CVMapStringToString& extra, int city, int page,
                                   int pageSize)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    CAppDataRef rec = Request(APP_RESULT_POI_LIST, [&](uint32_t& id) {
        return m_engine.ForceSearchPOI(id, keyword, extra, city, page, pageSize, kind);
    });
    AnnounceCachedList(rec, kind, kind, kind);
    return 1;
}

int CSearchControl::NearbyCenterSearch(void*, CVString& keyword, CVMapStringToString& extra, int city, int page,
                                       int pageSize)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    CAppDataRef rec = Request((EN_APP_RESULT_TYPE)22, [&](uint32_t& id) {
        return m_engine.NearbyCenterSearch(id, keyword, extra, city, page, pageSize, kind);
    });
    AnnounceCachedList(rec, kind, kind, kind);
    return 1;
}

int CSearchControl::CircumSearchPOI(void*, CVString& keyword, int radius, CVString& centre, int city, int page,
                                    int pageSize)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    CAppDataRef rec = Request(APP_RESULT_CIRCUM_SEARCH, [&](uint32_t& id) {
        return m_engine.CircumSearchPOI(id, keyword, radius, centre, city, page, pageSize, kind);
    });
    AnnounceCachedList(rec, kind, kind, kind);
    return 1;
}

int CSearchControl::AreaSearchPOI(void*, CVString& keyword, CVMapStringToString& extra, _VDPoint& corner1,
                                  _VDPoint& corner2, int city, int page, int pageSize)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    CAppDataRef rec = Request(APP_RESULT_AREA_SEARCH, [&](uint32_t& id) {
        return m_engine.AreaSearchPOI(id, keyword, extra, corner1, corner2, city, page, pageSize, kind);
    });
    AnnounceCachedList(rec, kind, APP_RESULT_AREA_SEARCH, kind);
    return 1;
}

int CSearchControl::ITSRoadSearch(void*, CVString& road, int city)
{
    EN_APP_RESULT_TYPE kind = APP_RESULT_NONE;
    CVMapStringToString none;
    CAppDataRef rec = Request((EN_APP_RESULT_TYPE)505, [&](uint32_t& id) {
        return m_engine.OneSearch(id, road, none, city, 0, 3, kind);
    });
    if (!rec.IsEmpty() && kind == APP_RESULT_POI_LIST) {
        TransDataAndSave(rec, (EN_APP_RESULT_TYPE)505);
        PostMessageToUI(2000, 505, PlaceCount(rec) == 0 ? 11 : 0);
    }
    return 1;
}

int CSearchControl::RecommandLinkSearch(void*)
{
    Request((EN_APP_RESULT_TYPE)513, [&](uint32_t& id) {
        m_engine.RecommandLinkSearch(id);
        return CAppDataRef();
    });
    return 1;
}

int CSearchControl::GetPoiRGCByShortUrl(void*, CVString& shareId)
{
    int sent = 0;
    Request((EN_APP_RESULT_TYPE)33, [&](uint32_t& id) {
        sent = m_engine.GetPoiRGCByShortUrl(id, shareId);
        return CAppDataRef();
    });
    return sent;
}

int CSearchControl::GetLongUrl(void*, CVString& link)
{
    int sent = 0;
    Request((EN_APP_RESULT_TYPE)508, [&](uint32_t& id) {
        sent = m_engine.GetLongUrl(id, link);
        return CAppDataRef();
    });
    return sent;
}

int CSearchControl::GetPoiBkgDataFromNet(CVString& keyword)
{
    tag_CityQueryRst city;
    GetCurrentCityInfo(city);
    CVMutexHold req(m_engine.RequestLock());
    uint32_t id = m_nSearchId;
    EN_APP_RESULT_TYPE before = m_ePending;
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
    ++m_nCityId;
    m_eCityPending = APP_RESULT_CENTER_CITY;
    return m_engine.UpdateCurrentCity(m_nCityId, corner1, corner2, level);
}

// ---- answers ----

int CSearchControl::MsgProc(unsigned int msg, unsigned int, uint32_t lParam)
{
    if (lParam < m_nSearchId)
        return -1;
    EN_APP_RESULT_TYPE pendingKind = m_ePending;
    int pending = (int)pendingKind;
    switch (msg) {
    case HTTP_NOTIFY_COMPLETE: {
        int status = 0;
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
            if (pending == 22 && kind == APP_RESULT_POI_LIST)
                kind = (EN_APP_RESULT_TYPE)22;
            if (status != 13)
                TransDataAndSave(rec, kind);
        }
        int k = (int)kind;
        if (status == 0) {
            if (k == 20 || k == 31 || k == 14 || k == 21 || k == 11 || k == 12 || k == 510 || k == 18)
                PostMessageToEngine(2000, kind, 0);
            if (k == 510)
                PostMessageToUI(511, 0, 0);
            else
                PostMessageToUI(2000, kind, 0);
        } else if (!Silent(k)) {
            PostMessageToUI(2000, kind, status);
        }
        break;
    }
    case HTTP_NOTIFY_NET_FAIL:
    case 1005:
    case HTTP_NOTIFY_SERVER_ERROR:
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
            m_engine.SearchClient().GetLastReq(1, target);
            m_strLongLink = target;
            if (!target.IsEmpty())
                PostMessageToUI(2000, 508, 0);
        } else {
            m_engine.SearchClient().RepeatLastReq(1, nullptr);
        }
        break;
    default:
        break;
    }
    return 0;
}

int CSearchControl::MsgUpdateCityProc(unsigned int msg, unsigned int, uint32_t lParam)
{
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
    CAppDataRef ref;
    tag_PoiRst* copy = NewRecord<tag_PoiRst>(ref, APP_RESULT_POI_LIST);
    *copy = src;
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

int CSearchControl::TransDataAndSave(const CAppDataRef& record, EN_APP_RESULT_TYPE kind)
{
    if (record.IsEmpty())
        return 1;
    int k = (int)kind;
    if (k == 22 || k == 11 || k == 12 || k == 21) {
        tag_PoiRst* rst = record.As<tag_PoiRst>();
        CAppDataRef shown;
        int show = rst->pois.GetSize() > 0 || rst->pinyinSuggest.texts.GetSize() > 0 ||
                   (k != 22 && rst->addrSearchFlag);
        if (show) {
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
        int path = record.As<tag_CarRouteRst>()->HavePath();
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

CAppDataRef CSearchControl::GetSearchResultRef(EN_APP_RESULT_TYPE kind)
{
    int k = (int)kind;
    if (k == 11 || k == 12 || k == 21 || k == 22) {
        CVMutexHold hold(m_lock);
        return k == 22 ? m_nearbyList : m_shownList;
    }
    CVMutexHold hold(m_lock);
    if (k == 20)
        return m_carRoute;
    CAppDataRef* slot = Slot(k);
    return slot ? *slot : CAppDataRef();
}

void* CSearchControl::GetSearchResult(EN_APP_RESULT_TYPE kind)
{
    int k = (int)kind;
    if (k == 11 || k == 12 || k == 21 || k == 22) {
        CVMutexHold hold(m_lock);
        return (k == 22 ? m_nearbyList : m_shownList).Get();
    }
    return GetSearchResultRef(kind).Get();  // the control keeps its own reference
}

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
    CAppDataRef city = GetSearchResultRef(APP_RESULT_CENTER_CITY);
    if (!city.IsEmpty()) {
        out = *city.As<tag_CityQueryRst>();
        return 1;
    }
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pSysConfigMan) {
        int code = 0, bus = 0, subway = 0, traffic = 0;
        char name[101] = {0};
        g->m_pSysConfigMan->GetCurrentCityInfo(code, bus, subway, traffic, name, 100);
        out.code = code;
        out.busFlag = bus;
        out.subwayFlag = subway;
        out.trafficFlag = traffic;
        memset(out.name, 0, sizeof out.name);
        memcpy(out.name, name, sizeof out.name - 1);
    }
    return 1;
}

int CSearchControl::GetCurrentCityITS()
{
    CAppDataRef city = GetSearchResultRef(APP_RESULT_CENTER_CITY);
    return city.IsEmpty() ? 0 : city.As<tag_CityQueryRst>()->trafficFlag;
}

int CSearchControl::IsHasItsCarRoute()
{
    CAppDataRef withPath, last;
    {
        CVMutexHold hold(m_lock);
        withPath = m_carRoute;
        last = m_lastCar;
    }
    if (withPath.IsEmpty() || last.IsEmpty())
        return 0;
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
