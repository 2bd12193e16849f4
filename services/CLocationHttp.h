// CLocationHttp: the requester of the position uploader. It posts a batch of queued position texts
// to the location service's "/loc" as the form fields "cldc[0]", "cldc[1]", ... (each text with the
// device suffix, digested and Base64-encoded by the URL builder).
//
// The client's notifications arrive as engine messages on the owner's thread; no lock of its own.
#ifndef SERVICES_CLOCATIONHTTP_H
#define SERVICES_CLOCATIONHTTP_H

#include "CAppDataCache.h"
#include "CHttpClient.h"
#include "CVArray.h"
#include "CVString.h"

class CCacheQueue;

class CLocationHttp {
public:
    CLocationHttp();
    ~CLocationHttp();
    CLocationHttp(const CLocationHttp&) = delete;
    CLocationHttp& operator=(const CLocationHttp&) = delete;

    // One connection, 20480-byte blocks, relay form, the request type, gzip, 20 cached answers. 1.
    int Init(EN_HTTP_REQ_TYPE type, CCacheQueue* queue);
    // The POST call's result; 0 when no request could be built.
    int UpLoadPos(CVArray<CVString, CVString&>& positions, int requestId);
    void CancelRequest();
    CHttpClient& GetHttpClient() { return m_client; }

private:
    CHttpClient m_client;
    CVString m_strUrl;
    CVString m_strReserved;
    CAppDataCache m_cache;
    CVString m_strLast;
    CCacheQueue* m_pQueue;
};

#endif
