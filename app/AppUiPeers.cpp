/*
 * Keeps the one peers record for the whole process and posts UI messages, dropping them without a
 * window.
 */
#include "AppUiPeers.h"

#include "CVMainGlobalMan.h"
#include "CVWnd.h"

tagAppUiPeers& AppUiPeers()
{
    static tagAppUiPeers peers;
    return peers;
}

void PostUIMessage(unsigned int message, unsigned int wParam, int32_t lParam)
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_UI, message, wParam, lParam);
}
