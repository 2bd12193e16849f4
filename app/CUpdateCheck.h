// CUpdateCheck (stand-in): the update checks of the application (request type 6) and of the
// navigation module (request type 17). The real checkers (answer parsing, package download,
// outcome messages) replace it; this one asks the version service for real, so that the
// connection-ready cycle can be followed in the service's request log, and enters its calls in
// the call journal.
//
// Java thread; the HTTP client's own threads and locks are its business.
#ifndef APP_CUPDATECHECK_H
#define APP_CUPDATECHECK_H

#include <stdint.h>

#include "CHttpClient.h"
#include "CStandInService.h"

class CUpdateCheck : public CStandInService {
public:
    // navModule: the navigation-module check (type 17), else the application check (type 6).
    CUpdateCheck(const char* name, int navModule);

    // The client is set up by the application manager's start (3 sockets, 20480-byte blocks,
    // relay form 1).
    CHttpClient& GetHttpClient() { return m_http; }
    // Asks the version service; 1 when the request was stored.
    int NewVersionCheck();
    void Cancel();

private:
    int m_bNavModule;  // first member
    CHttpClient m_http;
    uint32_t m_nReqId;
};

class CVersionUpdate : public CUpdateCheck {
public:
    CVersionUpdate() : CUpdateCheck("CVersionUpdate", 0) {}
};

class CNavVersionUpdate : public CUpdateCheck {
public:
    CNavVersionUpdate() : CUpdateCheck("CNavVersionUpdate", 1) {}
};

#endif
