/*
 * Holds one registered keeper, which it does not own, and forwards results to it.
 */
#include "CResultKeeper.h"

namespace {
CResultKeeper* g_pKeeper = nullptr;
}

void CResultKeeper::Register(CResultKeeper* keeper) { g_pKeeper = keeper; }

void CResultKeeper::Unregister(CResultKeeper* keeper)
{
    // A late release of an old keeper must not clear its successor's registration.
    if (g_pKeeper == keeper)
        g_pKeeper = nullptr;
}

CResultKeeper* CResultKeeper::Registered() { return g_pKeeper; }

int CResultKeeper::Keep(EN_APP_RESULT_TYPE kind, const CAppDataRef& record)
{
    return g_pKeeper ? g_pKeeper->KeepResult(kind, record) : 0;
}
