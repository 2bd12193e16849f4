// CZVMDDataset: where the vector map data set finds a decoded tile: the entity cache in memory, the
// offline city packages, then the online temporary store; it also keeps a cache of the tiles' label
// copies and hands requests for missing tiles to the online store.
//
// The offline city packages (CZVMDDataVMP) are the step between the entity cache and the online
// store; they serve the offline package commands (100-102, 108, 200-215) and request type 13.
//
// Threads and locks: the data-set lock serialises the loader thread's queries (which read the entity
// and label caches and hand out pointers into them) with the clean command of the Java caller's
// thread (which empties the entity cache). It comes first in the engine's lock order: data-set lock,
// then the online store's request lock, its store lock and its blob cache's lock. The socket thread
// never takes it: MsgProc goes straight to the store, which only tries its own locks.
#ifndef MAPDATA_CZVMDDATASET_H
#define MAPDATA_CZVMDDATASET_H

#include "CVMutex.h"
#include "CVString.h"
#include "CZVDBEntiy.h"
#include "CZVMDDataTMP.h"
#include "CZVMDDataVMP.h"
#include "CZVObjectCache.h"

class CZVDEDataCfg;
class CZVDBBuffer;

class CZVMDDataset {
public:
    enum { LABEL_CACHE_CAPACITY = 100 };

    CZVMDDataset();
    virtual ~CZVMDDataset();
    CZVMDDataset(const CZVMDDataset&) = delete;
    CZVMDDataset& operator=(const CZVMDDataset&) = delete;

    int Init(const CVString& cfgFolder, const CVString& vmpFolder, const CVString& tmpFolder,
             const CVString& otherTmpFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer, int indexCapacity,
             int entityCapacity, int memEntries, int fileEntries, int byteLimit);
    void Release();

    // Under the data-set lock (the caller holds it). Owned by the caches.
    CZVDBEntiy* QueryEntiy(const CZVDBID* id, int request);
    CZVDBEntiy* QueryLable(const CZVDBID* id);
    int Request(CZVDBID** ids, int count);

    int MsgProc(int type, unsigned int code, unsigned int wParam, uint32_t lParam);
    // Java caller's thread; takes the data-set lock where the command touches the caches.
    int OnCommand(int action, void* in, void** out);

    // The entity cache's key of a tile: only record kind, class digit, row and the four indices.
    static CZVDBID CacheKey(const CZVDBID& id);

    CVMutex& GetLock() { return m_lock; }
    CZVMDDataTMP& GetTMP() { return m_tmp; }
    CZVMDDataVMP& GetVMP() { return m_vmp; }
    CZVMDCache& GetCache() { return m_cache; }

private:
    CZVMDDataTMP m_tmp;
    CZVMDDataVMP m_vmp;
    CZVMDCache m_cache;
    CZVMDCache m_labels;
    CVMutex m_lock;
};

#endif
