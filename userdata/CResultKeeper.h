// CResultKeeper: the one way the user-data layer reaches the search control above it. A history
// replay (a POI or route record's OnSearch) hands the parsed answer to whoever registered as keeper,
// which keeps it as the current result of its kind; the replay then posts message 2000 itself.
//
// The search control registers itself at its Init and unregisters at its release; while none is
// registered, Keep gives 0 and nothing is kept. The record travels as a counted reference, so the
// keeper holds it for as long as it shows it, whatever the answer cache later evicts.
//
// Threads: registration and every call run on the Java caller's thread; no lock.
#ifndef USERDATA_CRESULTKEEPER_H
#define USERDATA_CRESULTKEEPER_H

#include "CAppDataCache.h"

class CResultKeeper {
public:
    virtual ~CResultKeeper() {}
    // Keeps the record as the current result of the kind; non-zero when kept.
    virtual int KeepResult(EN_APP_RESULT_TYPE kind, const CAppDataRef& record) = 0;

    static void Register(CResultKeeper* keeper);
    // Clears the registration only when it is still this keeper.
    static void Unregister(CResultKeeper* keeper);
    static CResultKeeper* Registered();
    // KeepResult on the registered keeper; 0 when there is none.
    static int Keep(EN_APP_RESULT_TYPE kind, const CAppDataRef& record);
};

#endif
