/*
 * Collects event counts and traffic per time slot in two tables and sends them one after the other
 * over a single HTTP client. A tick gathers new figures and starts with the counters; the answer
 * to that request, good or bad, starts the traffic log. m_cSendState records which table a
 * notification belongs to, so each send sets it and MsgProc reads it before clearing anything.
 */
#include "CLogEngine.h"

#include <string.h>

#include "CSysInfo.h"
#include "CUrlTranslater.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "ZVIDGrids.h"

CLogEngine::CLogEngine()
    : m_cStatus(E_LOG_STATUS_NONE), m_bCountersChanged(0), m_bSlotsChanged(0), m_nLastTotal(0), m_nReserved(1),
      m_nReqId(0), m_cSendState(SEND_IDLE)
{
    memset(m_aCounters, 0, sizeof(m_aCounters));
    memset(m_aSlots, 0, sizeof(m_aSlots));
}

CLogEngine::~CLogEngine() { UnInit(); }

int CLogEngine::Init()
{
    m_client.Init(1, 20480, 1);
    m_client.SetRequestType(E_HTTP_REQ_USAGELOG);
    m_client.SetUseGzip(1);
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->SetTimer(TIMER_ID, TIMER_PERIOD);
    return 1;
}

int CLogEngine::UnInit()
{
    m_client.CancelRequest(nullptr);
    m_client.UnInit();
    return 1;
}

void CLogEngine::AddUserLogObj(int event) { AddUserLogObj(event, 1); }

void CLogEngine::AddUserLogObj(int event, uint32_t n)
{
    if (event < 0 || event >= EVENT_COUNT)
        return;
    // Even n = 0 sets the changed mark, so the three calls in Tick make the usage log due on every
    // tick.
    m_aCounters[event] += n;
    m_bCountersChanged = 1;
}

void CLogEngine::SetUserLogObjStatus(int event, uint32_t value)
{
    if (event < 0 || event >= EVENT_COUNT)
        return;
    m_aCounters[event] = value;
    m_bCountersChanged = 1;
}

// 13:47 gives 13 x 6 + 4 = 82, and 23:59 gives the last slot, 143. Callers check the upper bound
// before indexing.
int CLogEngine::SlotOf(const tagCVTime& time) { return (int)time.nHour * 6 + (int)time.nMinute / 10; }

void CLogEngine::SetFlaxLogData(const tagCVTime& time, uint32_t value)
{
    int slot = SlotOf(time);
    if (slot >= SLOT_COUNT)
        return;
    m_aSlots[slot] = value;
    m_bSlotsChanged = 1;
}

int CLogEngine::UpLoadLog(uint32_t* values, int count, int kind)
{
    CVMainGlobalMan* g = GetGlobalMan();
    CUrlTranslater* urls = g ? g->m_pUrlTranslater : nullptr;
    CVString url;
    if (!urls || !urls->GetLogUrl(url, values, count, kind, nullptr))
        return 0;
    int r = m_client.RequestGet(url, m_nReqId, 0);
    // Counts up whatever the GET returned, which keeps GetLastRequestId at the id just used.
    ++m_nReqId;
    return r;
}

int CLogEngine::SendUserLogData()
{
    if (!m_bCountersChanged || !UpLoadLog(m_aCounters, EVENT_COUNT, 0))
        return 0;
    m_cSendState = SEND_USAGE;
    return 1;
}

int CLogEngine::SendFlaxLogData()
{
    if (!m_bSlotsChanged)
        return 0;
    // The changed mark is also set by storing a zero, so the table itself is searched; one with
    // only zeros is not sent.
    int any = 0;
    for (uint32_t v : m_aSlots)
        any |= v != 0;
    if (!any || !UpLoadLog(m_aSlots, SLOT_COUNT, 1))
        return 0;
    m_cSendState = SEND_TRAFFIC;
    return 1;
}

void CLogEngine::ResetUserLogData()
{
    m_cStatus = E_LOG_STATUS_NONE;
    memset(m_aCounters, 0, sizeof(m_aCounters));
    m_bCountersChanged = 0;
}

void CLogEngine::ResetFlaxLog()
{
    memset(m_aSlots, 0, sizeof(m_aSlots));
    m_bSlotsChanged = 0;
}

void CLogEngine::Tick()
{
    int hasPackage = 0;
    uint32_t offline = 0, online = 0, cache = 0;
    CZVMTStatistics_info_log(hasPackage, offline, online, cache);
    AddUserLogObj(EVENT_OFFLINE_REQUESTS, offline);
    AddUserLogObj(EVENT_ONLINE_REQUESTS, online);
    AddUserLogObj(EVENT_CACHE_REQUESTS, cache);

    CVMainGlobalMan* g = GetGlobalMan();
    if (CSysInfo* info = g ? g->m_pSysInfo : nullptr) {
        // The counters of this run: the stored totals carry earlier runs, which are no slot's traffic.
        uint32_t total = info->m_nRecvSinceStart.load(std::memory_order_relaxed) +
                         info->m_nSentSinceStart.load(std::memory_order_relaxed);
        // The unsigned difference stays right when the total wraps: from 4294967290 to 10 the
        // growth is 16. At the first tick m_nLastTotal is 0, so all traffic since the start
        // counts.
        uint32_t growth = total - m_nLastTotal;
        m_nLastTotal = total;
        tagCVTime now;
        VTime_GetCurrentTime(&now);
        int slot = SlotOf(now);
        if (slot < SLOT_COUNT)
            SetFlaxLogData(now, m_aSlots[slot] + growth);
    }
    // The traffic log goes out directly only when no usage request could be made; otherwise it
    // waits for that answer.
    if (!SendUserLogData())
        SendFlaxLogData();
}

// A completed request confirms its data only with a 2xx answer.
int CLogEngine::Answered()
{
    int status = m_client.GetResStatus();
    return status >= 200 && status < 300;
}

int CLogEngine::MsgProc(unsigned int message, unsigned int wParam, int32_t lParam)
{
    (void)lParam;
    switch (message) {
    case 8:
        if (wParam == TIMER_ID)
            Tick();
        break;
    case HTTP_NOTIFY_COMPLETE:
        if (m_cSendState == SEND_USAGE) {
            if (Answered())
                ResetUserLogData();
            // The traffic log follows whatever the status was; after a 404 the counters simply
            // stay for a later tick.
            SendFlaxLogData();
        } else if (m_cSendState == SEND_TRAFFIC) {
            if (Answered())
                ResetFlaxLog();
            m_cSendState = SEND_IDLE;
        }
        break;
    case HTTP_NOTIFY_NET_FAIL:
    case 1005:
    case HTTP_NOTIFY_SERVER_ERROR:
        // A failed usage log still lets the traffic log go. A failed traffic log is not repeated
        // here and keeps its slots for a later send.
        if (m_cSendState == SEND_USAGE)
            SendFlaxLogData();
        break;
    case HTTP_NOTIFY_REDIRECT:
        // The send state is left alone, so the answer to the repeated request is credited to the
        // same table.
        m_client.RepeatLastReq(1);
        break;
    default:
        break;
    }
    return 0;
}
