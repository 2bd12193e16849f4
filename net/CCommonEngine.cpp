/*
 * Fetches queued files one at a time and passes each finished one to a registered callback. A
 * timer tick makes CommonTaskProc start the head task under a fresh request id; the client's
 * notices then reach MsgProc, which removes the task after a 2xx answer and otherwise leaves it
 * for a later tick. m_bRunning and m_nReqId tie the notices to the download in progress. Init has
 * to run first, since it creates the connection and sets the timer.
 */
#include "CCommonEngine.h"

#include <string.h>

#include "CUrlTranslater.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CVWnd.h"

CCommonEngine::CCommonEngine()
    : m_cCurType(E_COMMON_RESULT_NONE), m_nCurReplyKind(-1), m_nReqId(0), m_bRunning(0), m_pfnLoader(nullptr),
      m_pLoaderOwner(nullptr)
{
}

CCommonEngine::~CCommonEngine() {}

int CCommonEngine::Init()
{
    CHttpClient::Init(1, 20480, 1);
    SetRequestType(E_HTTP_REQ_CONFIG);
    SetUseGzip(1);
    SetTimeOut(10000);
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->SetTimer(TIMER_ID, TIMER_PERIOD);
    return 1;
}

void CCommonEngine::SetConfigLoader(PFN_CONFIG_LOADER loader, void* owner)
{
    m_pfnLoader = loader;
    m_pLoaderOwner = owner;
}

int CCommonEngine::AddMutexClient(CHttpClient* client)
{
    if (!client)
        return 0;
    m_aMutexClients.Add(client);
    return 1;
}

int CCommonEngine::IsMutexClientBusy()
{
    for (int i = 0; i < m_aMutexClients.GetSize(); ++i)
        if (m_aMutexClients[i]->IsBusy(nullptr))
            return 1;
    return 0;
}

int CCommonEngine::AddCommonTask(tag_CommonTask& task)
{
    m_aTasks.Add(task);
    return 1;
}

int CCommonEngine::AddConfigureFileTask(CVString& fileName, int replyKind)
{
    CUrlTranslater* urls = CUrlTranslater::GetUrlTransMan();
    if (!urls)
        return 0;
    tag_CommonTask task;
    task.type = E_COMMON_RESULT_CONFIG_FILE;
    task.replyKind = replyKind;
    urls->ConfigureFileSearch(task.url, fileName);
    AddCommonTask(task);
    return 0;
}

int CCommonEngine::AddConfigureVerTask(uint32_t&, CVString&)
{
    CVString name("VerDatset.dat");
    return AddConfigureFileTask(name, REPLY_VERSION_LIST);
}

int CCommonEngine::CommonTaskProc()
{
    if (m_aTasks.GetSize() == 0 || IsBusy(nullptr) || IsMutexClientBusy())
        return 0;
    const tag_CommonTask& head = m_aTasks[0];
    m_cCurType = head.type;
    m_strCurUrl = head.url;
    m_nCurReplyKind = head.replyKind;
    // Each attempt gets its own id, so a late notice from an earlier attempt at the same task no
    // longer matches.
    ++m_nReqId;
    uint32_t id = m_nReqId;
    CVString url(m_strCurUrl);
    // The client may refuse at once, for example while the network is down; the task then stays at
    // the head and a later tick tries again.
    if (!RequestGet(url, id, 1)) {
        m_bRunning = 0;
        return 0;
    }
    m_bRunning = 1;
    return 1;
}

int CCommonEngine::MsgProc(unsigned int message, unsigned int wParam, int32_t lParam)
{
    uint32_t id = (uint32_t)lParam;
    switch (message) {
    case 8:
        if (wParam == TIMER_ID)
            CommonTaskProc();
        break;
    case HTTP_NOTIFY_COMPLETE: {
        // Only the answer to the download in progress completes its task; a progress notice or the
        // notice of an older request changes nothing.
        if (!m_bRunning || id != m_nReqId || m_aTasks.GetSize() == 0)
            break;
        m_bRunning = 0;
        int status = GetResStatus();
        if (status < 200 || status > 299)
            break;  // an error page is no file: the task stays for a later tick
        int handled = 0;
        EN_COMMON_RESULT_TYPE type = E_COMMON_RESULT_NONE;
        // The handled flag is not looked at afterwards: a 2xx answer with an empty body, or one
        // that has no loader, also ends its task.
        ProcCommonSearchResData(id, handled, type);
        // The loader may have queued further tasks behind it; the head is still this one.
        if (m_aTasks.GetSize() > 0)
            m_aTasks.RemoveAt(0);
        break;
    }
    case HTTP_NOTIFY_REDIRECT:
        // The repeated request keeps the id it had, so m_bRunning and m_nReqId stay right for the
        // redirected download.
        if (m_bRunning && id == m_nReqId)
            RepeatLastReq(1);
        break;
    case HTTP_NOTIFY_NET_FAIL:
    case HTTP_NOTIFY_SERVER_ERROR:
    case HTTP_NOTIFY_NO_MEMORY:
    case HTTP_NOTIFY_NO_RANGE:
    case HTTP_NOTIFY_CONTENT_CHANGED:
        if (id == m_nReqId)
            m_bRunning = 0;
        break;
    default:  // 1002 progress, 102 receive error (the request goes on or ends without 1003)
        break;
    }
    return 0;
}

int CCommonEngine::ProcCommonSearchResData(uint32_t id, int& handled, EN_COMMON_RESULT_TYPE& type)
{
    handled = 0;
    if (id != m_nReqId)
        return 0;
    int n = GetValidDataSize();
    if (n <= 0)
        return 0;
    char* data = (char*)CVMem::Allocate((size_t)n + 1);
    if (!data)
        return 0;
    int got = ReadData((unsigned char*)data, n);
    if (got > 0) {
        data[got] = 0;
        type = (EN_COMMON_RESULT_TYPE)m_cCurType;
        if (type == E_COMMON_RESULT_CONFIG_FILE && m_pfnLoader &&
            (m_nCurReplyKind == REPLY_VERSION_LIST || m_nCurReplyKind == REPLY_REQUIRE ||
             m_nCurReplyKind == REPLY_PLACE_FIELD)) {
            // The buffer is freed right after this call, so a loader has to store or copy what it
            // needs before it returns.
            m_pfnLoader(m_pLoaderOwner, m_nCurReplyKind, data, got);
            handled = 1;
        }
    }
    CVMem::Deallocate(data);
    return 0;
}

void CCommonEngine::CancelRequest(EN_HTTP_REQ_TYPE)
{
    CHttpClient::CancelRequest(nullptr);
    // The queue keeps its head task, which the next idle tick starts again under a new id.
    m_bRunning = 0;
}
