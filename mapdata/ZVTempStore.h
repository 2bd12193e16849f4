// What the three temporary tile stores (vector map, satellite, traffic shapes) share: the paths of
// their blob files, the size they report, the clean command, and taking an answer's bytes out of the
// HTTP client into a bounded receive buffer. No state; the callers hold the locks they name.
#ifndef MAPDATA_ZVTEMPSTORE_H
#define MAPDATA_ZVTEMPSTORE_H

#include "CGridDataCache.h"
#include "CHttpClient.h"
#include "CVFile.h"
#include "CVMutex.h"
#include "CVString.h"
#include "CZVDBBuffer.h"

// folder + name + ".tmp".
inline CVString ZVTempStorePath(const CVString& folder, const char* name)
{
    CVString p(folder);
    p += name;
    p += ".tmp";
    return p;
}

// The store's byte size less the 2048 bytes of its heads, when it has them.
inline int ZVTempStoreSize(CGridDataCache& store)
{
    int size = store.GetGridSize();
    return size >= 2048 ? size - 2048 : size;
}

// Empties the store (memory and files) under its lock and the object cache, and deletes the store's
// files in the previous folder when that is another one; 1.
template <class Cache>
int ZVTempStoreClean(CVMutex& storeLock, CGridDataCache& store, Cache* cache, const CVString& folder,
                     const CVString& previousFolder, const char* indexName, const char* dataName)
{
    storeLock.Lock();
    store.CleanGridData();
    storeLock.Unlock();
    if (cache)
        cache->Release();
    if (!previousFolder.IsEmpty() && previousFolder.Compare((const unsigned short*)folder) != 0) {
        CVFile::Remove(ZVTempStorePath(previousFolder, indexName));
        CVFile::Remove(ZVTempStorePath(previousFolder, dataName));
    }
    return 1;
}

// Appends the bytes the client holds to the buffer (room for extra more is kept behind them). 1 when
// appended; 0 when they would pass limit (they are read and dropped) or cannot be read.
inline int ZVReceiveAnswer(CHttpClient& http, CZVDBBuffer& buffer, int64_t limit, size_t extra)
{
    int n = http.GetValidDataSize();
    if (n <= 0)
        return 1;
    if ((int64_t)buffer.GetUsed() + n + (int64_t)extra > limit) {
        unsigned char sink[4096];
        while (n > 0) {
            int r = http.ReadData(sink, n < (int)sizeof(sink) ? n : (int)sizeof(sink));
            if (r <= 0)
                break;
            n -= r;
        }
        return 0;
    }
    char* at = buffer.GetBytes((size_t)n + extra, 1024);
    int r = at ? http.ReadData((unsigned char*)at, n) : -1;
    if (r < 0)
        return 0;
    buffer.AddUsed((size_t)r);
    return 1;
}

#endif
