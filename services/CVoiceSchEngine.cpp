/*
 * Sends voice data segment by segment over a small set of HTTP clients and collects the recognised
 * texts. VoiceSearch copies a segment into the cache and queues it; PostVoiceData sends the front
 * of the queue on a free client under a new id. MsgProc frees the client, has ParseVoiceRst read
 * the answer, then either posts the next segment or ends the search and tells the UI window. Queue
 * entries point into the cache, so the queue is emptied whenever the cache is reset or released.
 */
#include "CVoiceSchEngine.h"

#include <string.h>

#include <vector>

#include "CSearchControl.h"
#include "CUrlTranslater.h"
#include "CVCMMap.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CVWnd.h"
#include "ServiceAddress.h"

int CVoiceDataCache::Init()
{
    UnInit();
    m_pBuffer = new unsigned char[BUFFER_BYTES]();
    m_nUsed = 0;
    return 1;
}

// Hands out consecutive pieces of one buffer. Pieces are not freed singly; Init and UnInit
// invalidate all of them at once.
unsigned char* CVoiceDataCache::GetVoiceMem(int n)
{
    if (!m_pBuffer)
        Init();
    // Comparing with the remaining space avoids overflow in a sum. The test is strict: with 10
    // bytes left, 9 are granted and 10 refused.
    if (n < 0 || n >= BUFFER_BYTES - m_nUsed)
        return nullptr;
    unsigned char* p = m_pBuffer + m_nUsed;
    m_nUsed += n;
    return p;
}

void CVoiceDataCache::UnInit()
{
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_nUsed = 0;
}

CVoiceSchEngine::CVoiceSchEngine() : m_pSearch(nullptr)
{
    for (int i = 0; i < CLIENTS; ++i) {
        // Distinct starting ids let a lookup by id match a single client. The highest is CLIENTS -
        // 1, so the first post gets id CLIENTS.
        m_ids[i] = (uint32_t)i;
        m_inFlight[i] = false;
    }
}

CVoiceSchEngine::~CVoiceSchEngine()
{
    for (int i = 0; i < CLIENTS; ++i)
        m_clients[i].UnInit();
}

int CVoiceSchEngine::Init()
{
    for (int i = 0; i < CLIENTS; ++i) {
        m_clients[i].Init(1, 20480, 1);
        m_clients[i].SetRequestType(E_HTTP_REQ_VOICE);
        m_clients[i].SetUseGzip(0);
    }
    return 1;
}

int CVoiceSchEngine::VoiceSearch(tag_VoiceRequestData& segment)
{
    // Index 1 or -1 starts over. The queue goes first, because its entries point into the buffer
    // that Init replaces.
    if (segment.nIndex == -1 || segment.nIndex == 1) {
        m_queue.RemoveAll();
        m_cache.Init();
    }
    if (segment.nLen < 0 || (segment.nLen > 0 && !segment.pData))
        return 0;
    // The queue needs its own copy, since the segment may wait for a free client after the
    // caller's buffer has changed.
    unsigned char* copy = m_cache.GetVoiceMem(segment.nLen);
    if (!copy)
        return 0;
    if (segment.nLen > 0)
        memcpy(copy, segment.pData, (size_t)segment.nLen);
    tag_VoiceRequestData queued = {copy, segment.nLen, segment.nIndex};
    m_queue.Add(queued);
    // This posts the front of the queue, which may be an older segment. A 0 here can also mean
    // that the new segment is queued and waiting.
    return PostVoiceData();
}

int CVoiceSchEngine::PostVoiceData()
{
    if (m_queue.GetSize() == 0)
        return 0;
    int free = -1;
    // IsBusy alone is not enough: the flag stays set until MsgProc handles the end of the request,
    // so an unread answer is not replaced by a new request.
    for (int i = 0; i < CLIENTS && free < 0; ++i)
        if (!m_inFlight[i] && !m_clients[i].IsBusy(nullptr))
            free = i;
    if (free < 0)
        return 0;
    CUrlTranslater* urls = GetGlobalMan() ? GetGlobalMan()->m_pUrlTranslater : nullptr;
    if (!urls)
        return 0;
    uint32_t top = m_ids[0];
    for (int i = 1; i < CLIENTS; ++i)
        top = m_ids[i] > top ? m_ids[i] : top;
    // One above the highest id in use: with 3, 4 and 2 the next is 5.
    uint32_t id = top + 1;
    // A reference into the queue, so the entry may be removed only after its last use.
    tag_VoiceRequestData& seg = m_queue[0];
    CVString token, channel;
    urls->GetVoiceSchKey(m_strGlobalKey, token, channel);
    int city = 0;
    if (m_pSearch) {
        tag_CityQueryRst current;
        m_pSearch->GetCurrentCityInfo(current);
        city = current.code;
    }
    CVString idx, prop;
    idx.Format((const unsigned short*)u"%d", seg.nIndex);
    prop.Format((const unsigned short*)u"%d", city);
    CHttpClient& c = m_clients[free];
    c.ClearPostParam();
    c.ClearPostData();
    c.AddPostParam(CVString("identity"), m_strIdentity);
    c.AddPostParam(CVString("idx"), idx);
    c.AddPostParam(CVString("product"), CVString("32"));
    c.AddPostParam(CVString("global_key"), m_strGlobalKey);
    c.AddPostParam(CVString("encode"), CVString("utf-8"));
    c.AddPostParam(CVString("prop"), prop);
    c.AddPostParam(CVString("return_type"), CVString("json"));
    c.AddPostParam(CVString("channel"), channel);
    c.AddPostParam(CVString("tk"), token);
    c.AddPostBinData(CVString("content"), seg.pData, seg.nLen);
    CVString suffix;
    urls->GetPhoneInfoUrl(suffix, 1);
    m_strUrl = GetServiceAddress(SVC_VOICE);
    m_strUrl += "/echo.fcgi?";
    m_strUrl += suffix;
    // A failed post leaves the segment at the front and the client free, so the next call tries it
    // again.
    if (!c.RequestPost(m_strUrl, id))
        return 0;
    m_ids[free] = id;
    m_inFlight[free] = true;
    m_queue.RemoveAt(0);
    return 1;
}

void CVoiceSchEngine::CancelRequest()
{
    // The ids stay, so numbering goes on rising across cancelled searches.
    for (int i = 0; i < CLIENTS; ++i) {
        m_clients[i].CancelRequest(nullptr);
        m_inFlight[i] = false;
    }
}

void CVoiceSchEngine::StopVoiceSearch()
{
    // The candidates are kept on purpose of order here: MsgProc stops the search first and the UI
    // reads them afterwards through GetVoiceSearchResult.
    CancelRequest();
    m_queue.RemoveAll();
    m_cache.UnInit();
}

int CVoiceSchEngine::GetVoiceSearchResult(tag_VoiceSearchResult& out)
{
    // Appends to what out already holds, and reports 1 even without candidates.
    for (int i = 0; i < m_candidates.GetSize(); ++i)
        out.texts.Add(m_candidates[i]);
    return 1;
}

int CVoiceSchEngine::GetErrNo(cJSON* root, int& out)
{
    // A missing "err_no" leaves 0, which ParseVoiceRst, ignoring the return value, takes as no
    // error.
    out = 0;
    cJSON* result = root ? cJSON_GetObjectItem(root, "result") : nullptr;
    cJSON* err = (result && result->type == cJSON_Object) ? cJSON_GetObjectItem(result, "err_no") : nullptr;
    if (!err || err->type != cJSON_Number)
        return 0;
    out = err->valueint;
    return 1;
}

// Returns 1 with status 0 for a usable answer. Otherwise status is 102 for a failed conversion, 3
// for malformed JSON or content, or the service's own error number; it stays as the caller set it
// when there is no data.
int CVoiceSchEngine::ParseVoiceRst(uint32_t id, EN_VOICE_RESULT_TYPE& state, int& status)
{
    int which = -1;
    for (int i = 0; i < CLIENTS && which < 0; ++i)
        if (m_ids[i] == id)
            which = i;
    if (which < 0)
        return 0;
    CHttpClient& c = m_clients[which];
    int n = c.GetValidDataSize();
    if (n <= 0)
        return 0;
    std::vector<unsigned char> bytes((size_t)n + 1, 0);
    n = c.ReadData(bytes.data(), n);
    if (n <= 0)
        return 0;
    int size = 0;
    char* gbk = Utf8ToAnsic((const char*)bytes.data(), n, size);
    if (!gbk) {
        status = 102;
        return 0;
    }
    cJSON* root = cJSON_Parse(gbk);
    VFreeCounted(gbk);
    if (!root) {
        status = 3;
        return 0;
    }
    int ok = 0;
    int err = 0;
    GetErrNo(root, err);
    cJSON* content = cJSON_GetObjectItem(root, "content");
    if (err != 0) {
        status = err;
    } else if (!content) {
        // An answer without "content" only acknowledges the segment, so the search continues.
        status = 0;
        state = VOICE_RESULT_MORE;
        ok = 1;
    } else if (content->type != cJSON_Object) {
        status = 3;
    } else {
        cJSON* items = cJSON_GetObjectItem(content, "item");
        if (items && items->type == cJSON_Array) {
            // Replaced only by a final answer; errors and acknowledgements leave the earlier
            // candidates in place.
            m_candidates.RemoveAll();
            for (cJSON* e = items->child; e; e = e->next) {
                if (e->type != cJSON_String || !e->valuestring)
                    continue;
                CVString text(e->valuestring);
                m_candidates.Add(text);
            }
            status = 0;
            state = VOICE_RESULT_FINAL;
            ok = 1;
        }
    }
    cJSON_Delete(root);
    return ok;
}

int CVoiceSchEngine::MsgProc(unsigned int msg, unsigned int, uint32_t lParam)
{
    // With ids 6, 4 and 5, an answer to 3 is refused, being older than every client's current
    // request.
    if (lParam < m_ids[0] && lParam < m_ids[1] && lParam < m_ids[2])
        return -1;
    CVWnd* wnd = GetGlobalMan() ? GetGlobalMan()->m_pVWnd : nullptr;
    const bool ends = msg == HTTP_NOTIFY_COMPLETE || (msg >= HTTP_NOTIFY_NET_FAIL && msg <= HTTP_NOTIFY_NO_MEMORY);
    for (int i = 0; i < CLIENTS && ends; ++i)
        if (m_ids[i] == lParam)
            m_inFlight[i] = false;  // its answer is read below: the client may take the next segment
    if (msg == HTTP_NOTIFY_COMPLETE) {
        EN_VOICE_RESULT_TYPE state = VOICE_RESULT_NONE;
        int status = -1;
        // The UI message's last value tells the outcome: 0 for candidates ready, 3 for an unusable
        // answer, 2 for a failed request.
        if (ParseVoiceRst(lParam, state, status) && status == 0) {
            if (state == VOICE_RESULT_MORE) {
                PostVoiceData();
            } else {
                StopVoiceSearch();
                if (wnd)
                    wnd->PostMessage(EMSGTYPE_UI, 2000, 512, 0);
            }
        } else if (wnd) {
            wnd->PostMessage(EMSGTYPE_UI, 2000, 512, 3);
        }
    } else if (msg >= HTTP_NOTIFY_NET_FAIL && msg <= HTTP_NOTIFY_NO_MEMORY) {
        if (wnd)
            wnd->PostMessage(EMSGTYPE_UI, 2000, 512, 2);
    }
    return 0;
}
