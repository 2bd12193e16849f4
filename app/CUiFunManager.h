// CUiFunManager: the one entry of the UI model. The JNI bridge's action handlers and result calls,
// and the UI window procedure, hand it eight-digit command codes (code / 1000000 names the system:
// 10 map, 11 search, 12 network, 13 location source, 14 history, 16 offline packages; the next two
// digits the part, the last four the operation) and it routes each to one of the six systems or to
// the data engine's offline-package commands.
//
// OnCommand(code, w, l): l is pointer-wide, because for some commands it carries the address of
// the caller's parameters (a search, a route search, a map point) or of the place that receives a
// command's output (offline packages); which ones do is the bridge's business, the router only
// hands l on. The result is pointer-wide too: the address of a result view for the result
// commands, else 1 or 0 (or a data-engine command's result). Every code outside the tables gives 0.
//
// Kept in g_pUiFunManager from InitInstance to the end of the process. Java thread only; no state
// of its own besides the systems.
#ifndef APP_CUIFUNMANAGER_H
#define APP_CUIFUNMANAGER_H

#include <stdint.h>

#include "CUiSysManager.h"

class CUiFunManager {
public:
    intptr_t OnCommand(long code, unsigned int w, intptr_t l);
    CUiSysManager* GetSysManager() { return &m_sys; }
    int Init() { return 1; }
    void Release() {}

private:
    intptr_t OnCmdMap(long code, unsigned int w, intptr_t l);
    intptr_t OnCmdSch(long code, unsigned int w, intptr_t l);
    intptr_t OnCmdPoi(long code, unsigned int w, intptr_t l);
    intptr_t OnCmdNav(long code, unsigned int w, intptr_t l);
    intptr_t OnCmdGBS(long code);
    intptr_t OnCmdOff(long code, unsigned int w, intptr_t l);
    // Selects a plan of the bus-plan list (when it exists) and gives the view of its steps.
    intptr_t SelectBusPlan(int index);

    CUiSysManager m_sys;
};

extern CUiFunManager* g_pUiFunManager;

#endif
