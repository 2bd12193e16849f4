/*
 * Runs one download at a time for two kinds of traffic data and serves the loader from what has
 * arrived. Queries read stored tiles and event lists, and the label query itself queues requests
 * for lists that are missing or old. Request() sends the queue's head under a new id, MsgProc
 * hands the answer to RstProc, which picks the parser by mission type, and completion starts the
 * next mission. The request lock guards the mission, id, sending flag and receive buffer that
 * these steps share, and is released around each send.
 */
#include "CZVIDDataset.h"

#include <stdio.h>

#include "CVWnd.h"
#include "CZVDBGeoLayer.h"
#include "CZVDBGeoObjSet.h"
#include "CZVDEDataCfg.h"
#include "MapDataWords.h"
#include "ZVTempStore.h"

CZVIDDataset::CZVIDDataset()
    : m_pCfg(nullptr), m_pBuffer(nullptr), m_ulRequestId(0), m_bRepeated(0), m_bSending(0)
{
    m_requestLock.Create();
    m_lock.Create();
}

CZVIDDataset::~CZVIDDataset()
{
    Release();
}

int CZVIDDataset::Init(const CVString&, const CVString& vmpFolder, const CVString& tmpFolder,
                       const CVString& previousTmpFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer, int labelCapacity,
                       int tileCapacity, int memoryEntries, int fileEntries, int byteLimit)
{
    if (!cfg || !buffer)
        return 0;
    // Runs only after the argument check, so a refused call leaves a working data set alone.
    Release();
    m_pCfg = cfg;
    m_pBuffer = buffer;
    m_lock.Lock();
    m_labels.Init(labelCapacity);
    m_tiles.Init(tileCapacity);
    m_lock.Unlock();
    if (!m_evt.Init(vmpFolder, cfg, buffer, CZVIDDataEVT::MAX_LISTS, &m_labels) ||
        !m_tmp.Init(tmpFolder, previousTmpFolder, cfg, buffer, &m_tiles, memoryEntries, fileEntries, byteLimit))
        return 0;
    ZVInitStoreClient(m_http, 1, E_HTTP_REQ_TRAFFIC, 0);
    m_requestLock.Lock();
    m_ulRequestId = 0;
    m_mission.Release();
    m_bRepeated = 0;
    m_receive.Allocate(1024);
    m_requestLock.Unlock();
    return 1;
}

void CZVIDDataset::Release()
{
    // The client goes first, because its notifications lead to RstProc, which uses the mission,
    // package and stores released below.
    m_http.UnInit();
    m_queue.Release();
    m_requestLock.Lock();
    m_mission.Release();
    m_tmp.GetPackage().Release();
    m_requestLock.Unlock();
    m_evt.Release();
    m_tmp.Release();
    m_lock.Lock();
    m_labels.Release();
    m_tiles.Release();
    m_lock.Unlock();
    m_pCfg = nullptr;
    m_pBuffer = nullptr;
}

uint32_t CZVIDDataset::GetRequestId()
{
    // Without the request lock: a reader must never make the socket thread's try of it fail,
    // which would drop the answer it brings.
    return m_ulRequestId.load();
}

CZVDBEntiy* CZVIDDataset::QueryBacks(const CZVDBID* tile)
{
    if (!tile)
        return nullptr;
    // Always from the store: states change by the minute, so a cached entity would show old ones.
    CZVDBEntiy* e = m_tmp.Query(tile);
    if (!e)
        return nullptr;
    // Filed under the entity's own id, not the caller's tile: Query has put the tags and version
    // of the stored data into it.
    if (!m_tiles.Push(e->m_id, e)) {
        VDelete(e);
        return nullptr;
    }
    return e;
}

CZVDBEntiy* CZVIDDataset::QueryLable(const CZVDBID* key)
{
    if (!key || !m_pCfg)
        return nullptr;
    CZVDCDirectoryRecordPtrArray cities;
    if (!m_pCfg->m_directory.Query(ZVDB_KIND_TRAFFIC, (unsigned short)(uint8_t)key->m_cReqLevel, &key->m_rcBound,
                                   cities))
        return nullptr;
    uint32_t now = ZVGetTimeSecs(), interval = (uint32_t)m_evt.OnEVTIntervalGet();
    const CVRect& b = key->m_rcBound;
    CZVDBGeoObjSet set;
    set.Init(ZVDB_GEO_MEVENTLABLE);
    for (int i = 0; i < cities.GetSize(); ++i) {
        // Bit 2 admits a city to the event lists, while Request tests bit 1 for the statistics
        // suffix; a value of 3 passes both.
        if (!(cities[i]->m_nITS & 2))
            continue;
        int city = cities[i]->m_nId;
        CZVIDDataEVT::ElementPtr list = m_evt.Query(city);
        if (!list) {
            RequestEvents(city, CVString());
            continue;
        }
        // A list being written is passed over for this query, and so is its refresh check.
        if (!list->GetLock().Lock(0))
            continue;
        // Time and receipt are copied under the list lock, as they are used after it is let go.
        uint32_t received = list->m_ulReceived;
        char time[16];
        snprintf(time, sizeof(time), "%u", list->m_ulEventTime);
        for (int k = 0; k < list->GetCount(); ++k) {
            CZVDBGeoMEventLable* label = list->GetLabel(k);
            // All four edges count as inside; top is the larger y.
            if (label->m_lX >= b.left && label->m_lX <= b.right && label->m_lY >= b.bottom && label->m_lY <= b.top)
                set.Add(label);
        }
        list->GetLock().Unlock();
        // An old list still shows its labels while a newer one is asked for. With interval 300 and
        // receipt at 1000, the request goes out from 1300 on.
        if ((int64_t)now - (int64_t)interval >= (int64_t)received)
            RequestEvents(city, CVString(time));
    }
    if (set.GetData().GetSize() == 0)
        return nullptr;
    CZVDBGeoLayer layer;
    layer.SetType(ZVDB_GEO_MEVENTLABLE);
    CZVDBEntiy* e = VNew<CZVDBEntiy>();
    if (!e || !layer.Add(set) || !e->Add(layer)) {
        VDelete(e);
        return nullptr;
    }
    e->m_id = *key;
    if (!m_labels.Push(e->m_id, e)) {
        VDelete(e);
        return nullptr;
    }
    return e;
}

// Returns 1 once the mission is queued, even if nothing could be sent; it then waits for a later
// Request().
int CZVIDDataset::RequestEvents(int cityId, const CVString& eventTime)
{
    CZVDBMission mission;
    if (!m_evt.GetMission(cityId, eventTime, mission) || !m_queue.AddTail(mission))
        return 0;
    Request();
    return 1;
}

int CZVIDDataset::Request(CZVDBID** tiles, int count)
{
    CZVDBMission mission;
    CVArray<CZVDBID, CZVDBID&> collected;
    // Built before the queue is emptied, so a call without usable tiles leaves pending event
    // requests in place.
    if (!m_tmp.GetMission(tiles, count, collected, mission))
        return 0;
    m_queue.Release();
    m_requestLock.Lock();
    // Raising the id and resetting the package in one hold of the lock keeps a late answer from
    // being matched to the new tiles. If request 7 is under way, the id becomes 8 here and RstProc
    // drops 7; the send below then uses 9 or higher.
    ++m_ulRequestId;
    m_tmp.GetPackage().SetRequest(collected.GetData(), collected.GetSize());
    m_requestLock.Unlock();
    if (g_bItsSwitchToShow.load() && m_pCfg) {
        const CZVDBID& first = collected[0];
        CZVDCDirectoryRecordPtrArray cities;
        if (m_pCfg->m_directory.Query(ZVDB_KIND_TRAFFIC, (unsigned short)(uint8_t)first.m_cReqLevel,
                                      &first.m_rcBound, cities)) {
            for (int i = 0; i < cities.GetSize(); ++i) {
                if (cities[i]->m_nITS & 1) {
                    char stat[48];
                    snprintf(stat, sizeof(stat), "&stat=%d&c=%d", 1, cities[i]->m_nId);
                    mission.m_strUrl += stat;
                    // Cleared only when a city matched, so without a match the suffix waits for a
                    // later tile request.
                    g_bItsSwitchToShow = 0;
                    break;
                }
            }
        }
    }
    m_queue.AddHead(mission);
    Request();
    return 1;
}

int CZVIDDataset::Request()
{
    if (!m_requestLock.Lock(0))
        return 0;
    CZVDBMission next;
    // One sender at a time: the loader and the socket thread both start missions, and the lock is
    // let go before the send.
    if (m_bSending) {
        // The flag has three states: 0 idle, 1 sending, 2 sending with another start asked for.
        // However many starts come in meanwhile, they add up to one further try.
        m_bSending = 2;  // the sender tries again once it is done
        m_requestLock.Unlock();
        return 0;
    }
    // The busy test comes first, so the queue is not touched while the client cannot send.
    if (m_http.IsBusy(nullptr) || !m_queue.GetHead(next) || !next.IsValid()) {
        m_requestLock.Unlock();
        return 0;
    }
    uint32_t id = ++m_ulRequestId;
    m_bRepeated = 0;
    m_bSending = 1;
    // Kept after the send: RstProc takes the parser from its type, and Repeated takes the address
    // to send again.
    m_mission = next;
    m_receive.Allocate(1024);
    m_requestLock.Unlock();
    m_http.SetUseGzip(next.m_eType == EZVDB_MISSION_ITSEVENT ? 1 : 0);
    m_http.SetNeedReceicedMSG(0);
    int sent = m_http.RequestGet(next.m_strUrl, id, 1);
    // Waits here instead of trying once: if the flag stayed set, every later start would be turned
    // away.
    m_requestLock.Lock();
    int again = m_bSending == 2;
    m_bSending = 0;
    m_requestLock.Unlock();
    // An answer that came in while this one was sent asked for the next mission meanwhile.
    if (again)
        Request();
    return sent;
}

// Sends the current mission again, at most once; the mark is cleared when Request() starts
// another.
int CZVIDDataset::Repeated()
{
    if (!m_requestLock.Lock(0))
        return 0;
    int go = !m_bSending && !m_http.IsBusy(nullptr) && m_mission.IsValid() && !m_bRepeated;
    CVString url;
    // The id is not raised, so the repeated answer is accepted as the current one.
    uint32_t id = m_ulRequestId;
    if (go) {
        m_bRepeated = 1;
        m_bSending = 1;
        url = m_mission.m_strUrl;
        m_receive.Allocate(1024);
    }
    m_requestLock.Unlock();
    if (!go)
        return 0;
    int sent = m_http.RequestGet(url, id, 1);
    m_requestLock.Lock();
    int again = m_bSending == 2;
    m_bSending = 0;
    m_requestLock.Unlock();
    if (again)
        Request();
    return sent;
}

int CZVIDDataset::RstProc(unsigned int, unsigned int, uint32_t requestId)
{
    // Posts made while the request lock is held reach the application after it is let go.
    CVPostLater later;
    if (!m_requestLock.Lock(0))
        return -1;
    // Equal ids pass, so progress, completion and a repeat of the same request are all let in.
    if (requestId < m_ulRequestId) {
        m_requestLock.Unlock();
        return -1;
    }
    // Room for the terminator that an event answer gets.
    if (!ZVReceiveAnswer(m_http, m_receive, MAX_ANSWER_BYTES, 1)) {
        m_mission.Release();
        m_requestLock.Unlock();
        return -1;
    }
    int error = 0;
    if (m_mission.m_eType == EZVDB_MISSION_ITSEVENT) {
        // Event answers are parsed as text and need a zero byte behind them; tile answers are read
        // by length alone and get none.
        char* text = m_receive.GetBytes(1, 1024);
        if (text) {
            *text = 0;
            m_evt.RstParse(m_mission.m_strName, m_receive.GetData(), (unsigned int)m_receive.GetUsed(), error);
        }
    } else if (m_mission.m_eType == EZVDB_MISSION_ITSBACK) {
        m_tmp.RstParse((unsigned char*)m_receive.GetData(), (unsigned int)m_receive.GetUsed(), error);
    }
    m_requestLock.Unlock();
    return 0;
}

int CZVIDDataset::MsgProc(int type, unsigned int code, unsigned int wParam, uint32_t lParam)
{
    if (type != E_HTTP_REQ_TRAFFIC)
        return -1;
    switch (code) {
    case HTTP_NOTIFY_PROGRESS:
        RstProc(code, wParam, lParam);
        break;
    case HTTP_NOTIFY_COMPLETE:
        RstProc(code, wParam, lParam);
        // Must follow RstProc: Request() replaces the mission, raises the id and resets the
        // receive buffer, so the finished answer would be lost if it ran first.
        Request();
        break;
    case HTTP_NOTIFY_NET_FAIL:
    case 1005:
    case HTTP_NOTIFY_SERVER_ERROR:
    case HTTP_NOTIFY_CONTENT_CHANGED:
        // A failed mission is not sent again from here; the queue simply moves on.
        Request();
        break;
    case 1100:
    case HTTP_NOTIFY_REDIRECT:
        Repeated();
        break;
    default:
        break;
    }
    return -1;
}

int CZVIDDataset::OnCommand(int action, void* in, void** out)
{
    switch (action) {
    case 401: {
        // The clean empties the tile cache, whose entity a loader query may be reading.
        m_lock.Lock();
        int r = m_tmp.OnTemporyClean();
        m_lock.Unlock();
        return r;
    }
    case 400:
    case 403:
        // These leave the tile cache alone, so they do without the data-set lock that the clean
        // needs.
        return m_tmp.OnCommand(action);
    case 402:
    case 404:
        return m_evt.OnCommand(action, in, out);
    default:
        return 0;
    }
}
