// CZVIDDataTMP: the traffic tile stores. Shapes change rarely and live in a blob cache with files
// (ITTempidx.tmp / ITTempdat.tmp in the store folder); states change by the minute and live in a
// memory-only blob cache of 200 entries. It reads the service's answers as they arrive, stamps each
// complete record with its arrival time (bytes 10-13) and stores it, builds the drawable entity of a
// tile (one line layer whose pieces' styles include their states) and builds the tile request
// mission. The traffic data set owns it with the HTTP client, the request lock and the tile cache.
// The folders, and the shape store's opening, size and clean, are CZVTempTileStore's.
//
// Threads and locks: Query on the loader thread waits for each store lock; RstParse on the socket
// thread (under the data set's request lock) only tries each store lock once, so a busy store drops
// that record and the tile is asked for again later. Lock order: request lock, store lock, the blob
// cache's own lock. OnCommand (Java caller's thread) takes the store locks; the data set holds its
// data-set lock around the clean so that no loader query reads the tile cache meanwhile.
//
// Behaviour kept safe where a plain reading would not:
//  - a record is stored only when it reads: a shape record must read as a shape (and its states, if
//    it brings some, as states of that shape), a state-only record must hold M values;
//  - 65289/21 is posted when any add of the pass succeeded (not only the last one);
//  - records beyond the tiles asked for (or beyond 100) belong to no tile and are not stored.
#ifndef MAPDATA_CZVIDDATATMP_H
#define MAPDATA_CZVIDDATATMP_H

#include <stdint.h>

#include <atomic>

#include "CGridDataCache.h"
#include "CVMutex.h"
#include "CVString.h"
#include "CZVDBBuffer.h"
#include "CZVDBEntiy.h"
#include "CZVDBMission.h"
#include "CZVIDBinaryPackage.h"
#include "CZVObjectCache.h"
#include "CZVTempTileStore.h"

class CZVDEDataCfg;

class CZVIDDataTMP : private CZVTempTileStore<CZVIDCache> {
public:
    enum { STATE_ENTRIES = 200, DEFAULT_INTERVAL = 300 };

    CZVIDDataTMP();
    virtual ~CZVIDDataTMP();
    CZVIDDataTMP(const CZVIDDataTMP&) = delete;
    CZVIDDataTMP& operator=(const CZVIDDataTMP&) = delete;

    int Init(const CVString& folder, const CVString& previousFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer,
             CZVIDCache* cache, int memoryEntries, int fileEntries, int byteLimit);
    void Release();

    // The request mission of the tiles (walked from the last, null ones skipped, at most 100); the
    // tiles used go to collected in request order. 0 when none could be used.
    int GetMission(CZVDBID** tiles, int count, CVArray<CZVDBID, CZVDBID&>& collected, CZVDBMission& mission);
    // Socket thread, under the request lock: stores what the answer received so far completes. 1 when
    // a record was stored (65289/21 has then been posted), else 0.
    int RstParse(unsigned char* data, unsigned int length, int& error);
    // A new entity (counted block of one; the caller owns it) or null when no shape is stored. An
    // entity without geo layers means: shape held, no current state.
    CZVDBEntiy* Query(const CZVDBID* tile);
    int OnCommand(int action);
    int OnTemporyGetSize();
    int OnTemporyClean();
    int OnITSIntervalGet() { return (int)m_ulInterval.load(); }

    // The package of the current request; the data set resets it under its request lock.
    CZVIDBinaryPackage& GetPackage() { return m_package; }
    CGridDataCache& GetShapeStore() { return m_shapeStore; }
    CGridDataCache& GetStateStore() { return m_stateStore; }
    CVMutex& GetShapeLock() { return m_shapeLock; }
    CVMutex& GetStateLock() { return m_stateLock; }

protected:
    virtual void PostNewData();

private:
    int StoreRecord(CVMutex& lock, CGridDataCache& store, const CVString& key, const unsigned char* record,
                    uint32_t length, uint32_t now, int files);

    std::atomic<uint32_t> m_ulInterval;
    CVMutex m_stateLock;
    CGridDataCache m_stateStore;
    CVMutex m_shapeLock;
    CGridDataCache m_shapeStore;
    CZVIDBinaryPackage m_package;
};

#endif
