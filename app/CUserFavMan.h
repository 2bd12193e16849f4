// CUserFavMan (stand-in): favourites with cloud synchronisation, as far as the application core
// uses them: the two favourites stores (POI and route, keyed blob caches in the module folder that
// the application manager opens and closes) and the stored plan index of a favourite bus route.
// The real facade replaces the rest.
//
// Java thread; the caches lock themselves.
#ifndef APP_CUSERFAVMAN_H
#define APP_CUSERFAVMAN_H

#include <vector>

#include "CGridDataCache.h"
#include "CStandInService.h"

class CUserFavMan : public CStandInService {
public:
    // The POI favourites store keeps 400 entries, the route store 100.
    enum { POI_FILE_ENTRIES = 400, PATH_FILE_ENTRIES = 100 };

    CUserFavMan() : CStandInService("CUserFavMan") {}

    CGridDataCache& PoiCache() { return m_favPoiCache; }
    CGridDataCache& PathCache() { return m_favPathCache; }
    // The bus plan index stored with the favourite route of that index; -1 when there is none.
    int GetFavPathGenInfo(int index);
    void AddFavPath(int planIndex) { m_planOfPath.push_back(planIndex); }

private:
    CGridDataCache m_favPoiCache;
    CGridDataCache m_favPathCache;
    std::vector<int> m_planOfPath;
};

#endif
