/*
 * Sends version checks through its own HTTP client, with the constructor's flag choosing both
 * request type and URL.
 */
#include "CUpdateCheck.h"

#include "CUrlTranslater.h"

CUpdateCheck::CUpdateCheck(const char* name, int navModule)
    : CStandInService(name), m_bNavModule(navModule), m_nReqId(0)
{
    m_http.SetRequestType(navModule ? (EN_HTTP_REQ_TYPE)17 : (EN_HTTP_REQ_TYPE)6);
}

int CUpdateCheck::NewVersionCheck()
{
    Note("NewVersionCheck");
    CUrlTranslater* urls = CUrlTranslater::GetUrlTransMan();
    if (!urls)
        return 0;
    CVString url;
    int built = m_bNavModule ? urls->GetNavModuleVersionCheckUrl(url, 1) : urls->GetVersionCheckUrl(url);
    if (!built)
        return 0;
    // Raised only once a URL is built, so a failed build uses up no number and the first request
    // carries 1.
    ++m_nReqId;
    return m_http.RequestGet(url, m_nReqId, 0);
}

void CUpdateCheck::Cancel()
{
    Note("Cancel");
    m_http.CancelRequest(nullptr);
}
