// CZVMDDataTMP: the online half of the vector map data set. It asks the map service for missing
// tiles (at most 100 in one URL, nearest first), receives the answer on the socket thread as a tile
// package, keeps every tile record in the temporary store (a blob cache in DTTempidx.tmp and
// DTTempdat.tmp), tells the application that new map data arrived (engine message 65289, wParam 11)
// and decodes stored records into tile entities when the loader thread asks.
//
// Tile record (stored as received): 0: data version | 4: 1000 | 8: raw length | 12: packed length
// (0: the entity follows raw, else the length of its zlib stream) | 16: the entity. A record of one
// zero byte marks an empty tile.
//
// The request line (outstanding tiles, repeats, the bounded answer, short packages) is
// CZVTileRequester's; the folders, and the store's opening, size and clean, CZVTempTileStore's;
// this store builds the URL, keeps the records and posts.
//
// Threads and locks, always taken in this order: the data set's lock (held by the caller of Query,
// Request and the clean command), the request lock (see CZVTileRequester), the store lock (the blob
// cache), the blob cache's own lock. The loader thread waits for them; the socket thread only tries
// the request and the store lock once, so it never blocks the loader: an answer that meets a busy
// request lock stays in the HTTP client until its next notification, a record that meets a busy
// store lock is dropped and asked for again by a later view. Message 1100 that arrives on the Java
// caller's thread tries the request lock once as well. Nothing is posted to the Java side while a
// lock is held.
//
// Behaviour kept safe where a plain reading would not:
//  - a package is cut to the tiles asked for and to 100 records (see CZVBinaryPackage);
//  - a body is stored only when it is a whole record: 16 header bytes, the mark 1000, a raw length
//    of 1 to 16 MiB, a packed length below the raw one, and the raw or packed bytes inside the body;
//    a stored record that fails these or its decoding is deleted when it is first read;
//  - 65289/11 is posted when any record of the pass was stored (not only the last one);
//  - a repeat after 1008, 1100 or 1120 starts the answer again (see CZVTileRequester).
#ifndef MAPDATA_CZVMDDATATMP_H
#define MAPDATA_CZVMDDATATMP_H

#include <stdint.h>

#include <atomic>

#include "CGridDataCache.h"
#include "CVMutex.h"
#include "CVString.h"
#include "CZVBinaryPackage.h"
#include "CZVDBBuffer.h"
#include "CZVDBEntiy.h"
#include "CZVObjectCache.h"
#include "CZVTempTileStore.h"
#include "CZVTileRequester.h"

class CZVDEDataCfg;

class CZVMDDataTMP : public CZVTileRequester<CZVMDBinaryPackage>, private CZVTempTileStore<CZVMDCache> {
public:
    enum { MAX_RAW_LENGTH = 16 * 1024 * 1024, RECORD_MARK = 1000 };
    enum { STATE_TILES = 7 };

    CZVMDDataTMP();
    ~CZVMDDataTMP() override;
    CZVMDDataTMP(const CZVMDDataTMP&) = delete;
    CZVMDDataTMP& operator=(const CZVMDDataTMP&) = delete;

    int Init(const CVString& folder, const CVString& otherFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer,
             CZVMDCache* cache, int memEntries, int fileEntries, int byteLimit);
    void Release();

    // A new entity (counted block of one; the caller owns it) or null.
    CZVDBEntiy* Query(const CZVDBID* key, int request);
    // 1 when a request was sent.
    int Request(CZVDBID** ids, int count);
    // Socket thread (and 1100 on the Java caller's thread); always -1.
    int MsgProc(unsigned int code, unsigned int wParam, uint32_t lParam);
    int OnCommand(int action, void* in, void** out);
    int OnTemporySetUpdate(int on);
    int OnTemporyGetSize();
    int OnTemporyClean();

    // Whether a record is a whole tile record (or the one-byte empty mark).
    static int IsWholeRecord(const unsigned char* record, int length);

    CGridDataCache& GetStore() { return m_store; }
    // The store lock, for callers that must keep the order above (and for tests that make it busy).
    CVMutex& GetStoreLock() { return m_storeLock; }

protected:
    void PostNewData() override;

private:
    int BuildRequest(CZVDBID* const* ids, int count, int skipLoaded, CVString& url,
                     CVArray<CZVDBID*, CZVDBID*&>& chosen) override;
    int StoreAnswered(const CZVDBID& tile, int32_t length, const char* body) override;
    int StoreRecord(const CVString& key, int32_t length, const char* body);
    void RemoveRecord(const CVString& key);

    std::atomic<int> m_bUpdate;
    CVMutex m_storeLock;
    CGridDataCache m_store;
};

#endif
