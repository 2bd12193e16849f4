/*
 * Manages the lifetime of the process-wide record: start-up allocates it, publishes it and
 * initialises its base, and shut-down undoes this in reverse. The window and the application
 * manager are released first, while the base's pools still exist, then the base parts, and the
 * record's own memory last.
 */
#include "CVMainGlobalMan.h"

#include "CVMem.h"
#include "CVWnd.h"

#include <stdlib.h>
#include <string.h>
#include <new>

CVMainGlobalMan* g_pGlobalMan = nullptr;

CVMainGlobalMan::CVMainGlobalMan()
    : m_pDataEngine(nullptr), m_pSocketMan(nullptr), m_pUrlTranslater(nullptr), m_pSysConfigMan(nullptr),
      m_pSysInfo(nullptr), m_pDNSCache(nullptr), m_pMapResMan(nullptr), m_pAppMan(nullptr), m_nNewVersionKnown(0),
      m_nVersionParsed(0), m_pfnNetMsgProc(nullptr), m_pfnReleaseWnd(nullptr), m_pfnReleaseAppMan(nullptr)
{
}

CVMainGlobalMan::~CVMainGlobalMan() {}

CVMainGlobalMan* GetGlobalMan() { return g_pGlobalMan; }

int InitGlobalData()
{
    void* p = malloc(sizeof(CVMainGlobalMan));
    if (!p)
        return 0;
    VMemZero(p, sizeof(CVMainGlobalMan));
    CVMainGlobalMan* g = ::new (p) CVMainGlobalMan;
    g_pGlobalMan = g;
    g->InitCVGlobalMan(nullptr, 16777216);
    g->m_nScreenBitDepth = 32;
    return 1;
}

int UnInitGlobalData()
{
    CVMainGlobalMan* g = g_pGlobalMan;
    // Without a record there is nothing to release, so a repeated shut-down also returns 1.
    if (!g)
        return 1;
    if (g->m_pVWnd) {
        // The start-up makes the window as a counted block of one CVWnd; a creator that made it
        // otherwise says how to release it.
        if (g->m_pfnReleaseWnd)
            g->m_pfnReleaseWnd(g->m_pVWnd);
        else
            VDelete(g->m_pVWnd);
        g->m_pVWnd = nullptr;
    }
    if (g->m_pAppMan) {
        if (g->m_pfnReleaseAppMan)
            g->m_pfnReleaseAppMan(g->m_pAppMan);
        g->m_pAppMan = nullptr;
    }
    g->UnInitCVGlobalMan();
    // The record came from malloc and placement new, so its destructor is called by hand before
    // free.
    g->~CVMainGlobalMan();
    free(g);
    g_pGlobalMan = nullptr;
    // The base's own pointer would dangle otherwise.
    if (CVGlobalMan::m_pGlobalMan == g)
        CVGlobalMan::m_pGlobalMan = nullptr;
    return 1;
}
