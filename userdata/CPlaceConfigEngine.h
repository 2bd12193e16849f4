// CPlaceConfigEngine: installs a downloaded "PlaceField.dat" and tells its reader. The place-field
// reader above registers a reload hook; after an install the engine posts UI message 520 and calls
// the hook (nothing while none is registered).
//
// A download is installed only when it parses as JSON, through "UpdateTmp.dat" renamed over the
// target, so a bad or interrupted download leaves the previous file whole.
//
// Threads: the Java caller's thread only; the hook is called on it, with no lock held.
#ifndef USERDATA_CPLACECONFIGENGINE_H
#define USERDATA_CPLACECONFIGENGINE_H

#include "CVString.h"

typedef void (*PFN_PLACEFIELD_RELOAD)(void* owner);

class CPlaceConfigEngine {
public:
    enum { MSG_PLACEFIELD_INSTALLED = 520 };

    int LoadData(const CVString& folder)
    {
        m_strFolder = folder;
        return 1;
    }
    int LoadData(const char* data, int length);
    int SetUpdatedFlag(int value);
    int Release() { return 1; }

    // The place-field reader's hook; null unregisters.
    static void SetReloadHook(PFN_PLACEFIELD_RELOAD hook, void* owner);

private:
    CVString m_strFolder;
};

#endif
