// CZVDDDataset: where the satellite data set finds a decoded tile: the one-entity object cache, then
// the temporary store (whose found entity is pushed into the cache).
//
// Threads and locks: the data-set lock serialises the loader thread's queries (which hand out the
// cache's entity) with the clean command of the Java caller's thread (which empties the cache). It
// comes first in the lock order: data-set lock, request lock, store lock, blob cache lock. The socket
// thread never takes it.
#ifndef MAPDATA_CZVDDDATASET_H
#define MAPDATA_CZVDDDATASET_H

#include "CVMutex.h"
#include "CVString.h"
#include "CZVDBEntiy.h"
#include "CZVDDDataTMP.h"
#include "CZVObjectCache.h"

class CZVDEDataCfg;
class CZVDBBuffer;

class CZVDDDataset {
public:
    CZVDDDataset();
    virtual ~CZVDDDataset();
    CZVDDDataset(const CZVDDDataset&) = delete;
    CZVDDDataset& operator=(const CZVDDDataset&) = delete;

    int Init(const CVString& tmpFolder, const CVString& previousTmpFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer,
             int cacheCapacity, int memoryEntries, int fileEntries, int byteLimit);
    void Release();

    // Under the data-set lock. Owned by the cache.
    CZVDBEntiy* Query(const CZVDBID* tile);
    int IsExisted(const CZVDBID* tile);
    int Request(CZVDBID** tiles, int count);
    int MsgProc(int type, unsigned int code, unsigned int wParam, uint32_t lParam);
    int OnCommand(int action, void* in, void** out);

    CVMutex& GetLock() { return m_lock; }
    CZVDDDataTMP& GetTMP() { return m_tmp; }
    CZVDDCache& GetCache() { return m_cache; }

private:
    CZVDDDataTMP m_tmp;
    CZVDDCache m_cache;
    CVMutex m_lock;
};

#endif
