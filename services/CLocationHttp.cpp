/*
 * Sends a batch of position texts as one form POST: the URL builder supplies the address and the
 * matching name and value lists, and the client, set up by Init, carries them.
 */
#include "CLocationHttp.h"

#include "CUrlTranslater.h"
#include "CVMainGlobalMan.h"

CLocationHttp::CLocationHttp() : m_pQueue(nullptr) {}

CLocationHttp::~CLocationHttp() { m_client.UnInit(); }

int CLocationHttp::Init(EN_HTTP_REQ_TYPE type, CCacheQueue* queue)
{
    m_pQueue = queue;
    m_client.Init(1, 20480, 1);
    m_client.SetRequestType(type);
    m_client.SetUseGzip(1);
    m_cache.SetCacheSize(20);
    return 1;
}

int CLocationHttp::UpLoadPos(CVArray<CVString, CVString&>& positions, int requestId)
{
    CVMainGlobalMan* g = GetGlobalMan();
    CUrlTranslater* urls = g ? g->m_pUrlTranslater : nullptr;
    if (!urls)
        return 0;
    CVArray<CVString, CVString&> names, values;
    if (!urls->GetLocUploadReqUrl(m_strUrl, names, values, positions))
        return 0;
    // The client is reused for each batch, so fields of the previous one must go before new ones
    // are added.
    m_client.ClearPostParam();
    for (int i = 0; i < names.GetSize(); ++i)
        m_client.AddPostParam(names[i], values[i]);
    return m_client.RequestPost(m_strUrl, (uint32_t)requestId);
}

void CLocationHttp::CancelRequest() { m_client.CancelRequest(nullptr); }
