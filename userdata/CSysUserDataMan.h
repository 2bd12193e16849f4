// CSysUserDataMan: the application manager's owner of the user's history and of the downloadable
// configuration files, and the loader that the configuration queue hands finished downloads to
// (90 the version list, 91 "CMRequire.dat", 92 "PlaceField.dat"). ECACHETYPE: the stores that
// CleanCache clears.
//
// Members, constructed in this order and destroyed in reverse: route history, POI history, keyword
// history, required words, version list, place-field installer. Init loads the keywords and the
// three configuration engines; the history managers are not loaded. Init registers the object so
// that a history record's replay finds the answer caches (Registered gives null before).
//
// Upward only through narrow calls: the map cache and satellite cache are deleted through two
// calls the map control sets (CleanCache 1 and 5 give 0 while they are unset); the place-field
// reader registers its reload hook with CPlaceConfigEngine; replays go to CResultKeeper.
//
// An install writes "UpdateTmp.dat" and renames it over the target, never removing the target
// first; only then is the new version recorded, so a failed install is fetched again with the next
// version list.
//
// Threads: the Java caller's thread only (Init, CleanCache, the queue's loader); no lock.
#ifndef USERDATA_CSYSUSERDATAMAN_H
#define USERDATA_CSYSUSERDATAMAN_H

#include "CCmRequireEngine.h"
#include "CKeyWordsHisMan.h"
#include "CPOIHisMan.h"
#include "CPlaceConfigEngine.h"
#include "CRoadPathHisMan.h"
#include "CVerDatsetEngine.h"

class CCommonEngine;

enum ECACHETYPE {
    ECACHETYPE_MAP = 1,
    ECACHETYPE_ROUTE_HISTORY = 2,
    ECACHETYPE_POI_HISTORY = 3,
    ECACHETYPE_KEYWORD_HISTORY = 4,
    ECACHETYPE_SATELLITE = 5
};

typedef int (*PFN_DEL_MAP_CACHE)(void* owner);
typedef int (*PFN_DEL_SATELLITE_CACHE)(void* owner, int all);

class CSysUserDataMan {
public:
    CSysUserDataMan();
    ~CSysUserDataMan();
    CSysUserDataMan(const CSysUserDataMan&) = delete;
    CSysUserDataMan& operator=(const CSysUserDataMan&) = delete;

    // With the module folder of the OS layer, or the given one.
    int Init();
    int Init(const CVString& folder);
    int CleanCache(int type);

    // Registers the loader with the queue and lets the version list queue downloads on it.
    void AttachConfigQueue(CCommonEngine* queue);
    void SetMapCacheCalls(PFN_DEL_MAP_CACHE delMap, PFN_DEL_SATELLITE_CACHE delSatellite, void* owner);

    // The loader of the configuration queue (owner is the CSysUserDataMan).
    static int ConfigLoader(void* owner, int replyKind, char* data, int size);
    static CSysUserDataMan* Registered();

    CRoadPathHisMan& GetRoadPathHisMan() { return m_roadPathHis; }
    CPOIHisMan& GetPOIHisMan() { return m_poiHis; }
    CKeyWordsHisMan& GetKeyWordsHisMan() { return m_keyWordsHis; }
    CCmRequireEngine& GetCmRequireEngine() { return m_cmRequire; }
    CVerDatsetEngine& GetVerDatsetEngine() { return m_verDatset; }
    CPlaceConfigEngine& GetPlaceConfigEngine() { return m_placeConfig; }

private:
    int Install(int replyKind, const char* data, int size);

    CRoadPathHisMan m_roadPathHis;
    CPOIHisMan m_poiHis;
    CKeyWordsHisMan m_keyWordsHis;
    CCmRequireEngine m_cmRequire;
    CVerDatsetEngine m_verDatset;
    CPlaceConfigEngine m_placeConfig;

    PFN_DEL_MAP_CACHE m_pfnDelMap;
    PFN_DEL_SATELLITE_CACHE m_pfnDelSatellite;
    void* m_pCacheOwner;
};

#endif
