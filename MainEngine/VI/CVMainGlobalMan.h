// CVMainGlobalMan: the process's one global record, reached through GetGlobalMan().
//
// The base (CVGlobalMan) holds the platform layer's parts; the slots below point at the shared
// services, which are members of the application manager and are set by its initialisation (the
// window slot by the start-up when the window is made). Each slot is null until then, and every reader
// must allow for a null record or a null slot. The platform layer only names the slot types.
//
// UnInitGlobalData releases the window (a counted block of one CVWnd, destroyed with VDelete unless
// its creator stored a release function) and the application manager, which this layer knows only by
// name and therefore releases through the function its creator stores beside it.
#ifndef VI_CVMAINGLOBALMAN_H
#define VI_CVMAINGLOBALMAN_H

#include <stdint.h>

#include "CVGlobalMan.h"

class CZVDEDataEngine;
class CVSocketMan;
class CUrlTranslater;
class CSysConfigMan;
class CSysInfo;
class CDNSCache;
class CMapResMan;
class CAppMan;

class CVMainGlobalMan : public CVGlobalMan {
public:
    CVMainGlobalMan();
    virtual ~CVMainGlobalMan();

    CZVDEDataEngine* m_pDataEngine;
    CVSocketMan* m_pSocketMan;
    CUrlTranslater* m_pUrlTranslater;
    CSysConfigMan* m_pSysConfigMan;
    CSysInfo* m_pSysInfo;
    CDNSCache* m_pDNSCache;
    CMapResMan* m_pMapResMan;
    CAppMan* m_pAppMan;
    int m_nNewVersionKnown;  // 1 once an update check reported a newer version
    int m_nVersionParsed;    // 1 once a version answer was parsed

    // The application core's network message procedure, set by it beside m_pAppMan: the data
    // engine hands every HTTP notification of its clients to it on the socket thread (message =
    // code, wParam = request type, lParam = request id). Null until the application core sets it;
    // the data engine then answers 0.
    int32_t (*m_pfnNetMsgProc)(CAppMan* app, CVWnd* wnd, unsigned int code, unsigned int wParam, uint32_t lParam);

    // Set by whoever stores the application manager (or a window not made by VNew) here;
    // UnInitGlobalData calls them.
    void (*m_pfnReleaseWnd)(CVWnd* wnd);
    void (*m_pfnReleaseAppMan)(CAppMan* app);
};

// The global record, or null before InitGlobalData.
extern CVMainGlobalMan* g_pGlobalMan;

CVMainGlobalMan* GetGlobalMan();
// Allocates (malloc, zero-filled), constructs and registers the global record, runs
// InitCVGlobalMan(null, 16777216) and sets the screen bit depth to 32; 1 (0 when out of memory).
int InitGlobalData();
// Releases the window and the application manager, runs UnInitCVGlobalMan, destroys and frees the
// record and clears g_pGlobalMan; 1.
int UnInitGlobalData();

#endif
