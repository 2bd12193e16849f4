// CZVDDDataTMP: the satellite tile store. It asks the satellite service (through the relay) for
// missing tiles, at most 100 in one URL, nearest first; receives the answer on the socket thread as a
// satellite package; keeps each tile's JPEG in the temporary store (a blob cache in DMTempidx.tmp /
// DMTempdat.tmp) under its satellite cache key; tells the application that new tiles arrived (engine
// message 65289, wParam 31); and decodes stored tiles into image entities for the loader thread.
// Where the city directory has no imagery at a level, a tile shows the satellite style's default
// image; a record of length 0 (the service has no imagery for the tile) stores that image's JPEG.
//
// The request line (outstanding tiles, repeats, the bounded answer, short packages) is
// CZVTileRequester's; the folders, and the store's opening, size and clean, CZVTempTileStore's;
// this store builds the URL, keeps the records and posts.
//
// Threads and locks, in this order: the data set's lock (held by the callers of Query, Request and
// the clean command), the request lock (see CZVTileRequester), the store lock (the blob cache and
// the store's copy of the default JPEG), the blob cache's own lock. The loader thread waits for
// them; the socket thread, and 1100 on the Java caller's thread, only try the request and the store
// lock once: a busy request lock leaves the answer in the HTTP client until its next notification,
// a busy store lock drops that record (asked for again later).
//
// Behaviour kept safe where a plain reading would not:
//  - the package is cut to the tiles asked for and to 100, and a body counts only when it lies inside
//    the package's body area (see CZVBinaryPackage);
//  - JPEGs over 1024 pixels a side are refused from their frame header, before any pixel buffer is
//    allocated; a stored tile that does not decode is removed and asked for again;
//  - 65289/31 is posted when any add of the pass succeeded;
//  - the default JPEG that the socket thread stores is the store's own copy, taken under the store
//    lock when the loader thread first loads the style's image, so no thread reads the style's image
//    while it is being loaded.
#ifndef MAPDATA_CZVDDDATATMP_H
#define MAPDATA_CZVDDDATATMP_H

#include <stdint.h>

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

class CZVDDDataTMP : public CZVTileRequester<CZVDDBinaryPackage>, private CZVTempTileStore<CZVDDCache> {
public:
    enum { MAX_SIDE = 1024 };
    enum { STATE_UNITS = 9 };

    CZVDDDataTMP();
    ~CZVDDDataTMP() override;
    CZVDDDataTMP(const CZVDDDataTMP&) = delete;
    CZVDDDataTMP& operator=(const CZVDDDataTMP&) = delete;

    int Init(const CVString& folder, const CVString& previousFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer,
             CZVDDCache* cache, int memoryEntries, int fileEntries, int byteLimit);
    void Release();

    // A new entity (counted block of one; the caller owns it) or null.
    CZVDBEntiy* Query(const CZVDBID* tile);
    int IsExisted(const CZVDBID* tile);
    // 1 when a request was sent.
    int Request(CZVDBID** tiles, int count);
    // Socket thread (and 1100 on the Java caller's thread); always -1.
    int MsgProc(unsigned int code, unsigned int wParam, uint32_t lParam);
    int RstProc(unsigned int code, unsigned int wParam, uint32_t requestId);
    int OnCommand(int action, void* in, void** out);
    int OnTemporyGetSize();
    int OnTemporyClean();

    // Width and height from a JPEG's frame header; 0 when there is none.
    static int JpegSize(const unsigned char* data, int length, int& width, int& height);
    // An image entity of the key from a JPEG (three layers: 9 with the image, two empty 4); null when
    // the JPEG is refused or does not decode.
    static CZVDBEntiy* MakeEntity(const CZVDBID& key, const unsigned char* jpeg, int length);

    CGridDataCache& GetStore() { return m_store; }
    CVMutex& GetStoreLock() { return m_storeLock; }

protected:
    void PostNewData() override;

private:
    int BuildRequest(CZVDBID* const* tiles, int count, int skipDelivered, CVString& url,
                     CVArray<CZVDBID*, CZVDBID*&>& chosen) override;
    int StoreAnswered(const CZVDBID& tile, int32_t length, const char* body) override;
    int StoreRecord(const CVString& key, const unsigned char* body, int32_t length);
    // Loads the style's default image once (loader thread) and keeps the store's copy.
    const unsigned char* DefaultImage(int& length);

    CVMutex m_storeLock;
    CGridDataCache m_store;
    unsigned char* m_pDefault;  // the store's copy of the default JPEG (under the store lock)
    int m_nDefault;
};

#endif
