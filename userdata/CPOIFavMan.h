// CPOIFavMan: the user's favourite places, at most 200, in "favpoicache.Index"/"favpoicache.dat"
// of the user-data folder, with the data version, the pending list and the change states the
// cloud synchronisation needs (see CFavStore for the shared design and what it keeps safe).
//
// Threads: not locked; CUserFavMan holds "UserData_Mutex" around every call that reaches it.
#ifndef USERDATA_CPOIFAVMAN_H
#define USERDATA_CPOIFAVMAN_H

#include "CFavStore.h"
#include "tagFavPoiInfo.h"

class CPOIFavMan : public CFavStore<tagFavPoiInfo> {
public:
    enum { MAX_ITEMS = 200, FILE_ENTRIES = 400 };
    CPOIFavMan() : CFavStore<tagFavPoiInfo>(MAX_ITEMS) {}

    int InitPOIFav(const CVString& folder) { return Open(folder, "favpoicache.Index", "favpoicache.dat", FILE_ENTRIES); }
    int Delete(const CVArray<int, int>& positions, int unused = 0)
    {
        (void)unused;
        return CFavStore<tagFavPoiInfo>::Delete(positions);
    }
    int UpdateDetailInfo(tagFavPoiInfo& item) { return UpdateItem(item); }
    int GetFavPoiInfo(ItemList& list, int start, int count) { return GetInfo(list, start, count, 1); }
    int GetFavPoiGenInfo(ItemList& list) { return GetGenInfo(list); }
    int GetFavPoiNeedSyncInfo(ItemList& list, int max) { return GetNeedSyncInfo(list, max); }
    int IsFavPoiExit(const tagFavPoiInfo& item);
    int GetFavPoiDetailInfo(tagFavPoiInfo&) { return 1; }
};

#endif
