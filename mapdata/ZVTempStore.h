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

// The HTTP client of a tile store: blocks of 20480 bytes, no relay form, keep-alive, 10 s time-out,
// 6 read failures, no gzip, notifications to the data engine's callback.
void ZVInitStoreClient(CHttpClient& http, int sockets, EN_HTTP_REQ_TYPE type, int progress);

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

// Appends the bytes an answer holds to the buffer (room for extra more is kept behind them): size()
// gives how many are waiting, read(out, n) takes them. 1 when appended; 0 when they would pass
// limit (they are read and dropped) or cannot be read.
template <class SIZE, class READ>
int ZVReceiveAnswerFrom(SIZE size, READ read, CZVDBBuffer& buffer, int64_t limit, size_t extra)
{
    int n = size();
    if (n <= 0)
        return 1;
    if ((int64_t)buffer.GetUsed() + n + (int64_t)extra > limit) {
        unsigned char sink[4096];
        while (n > 0) {
            int r = read(sink, n < (int)sizeof(sink) ? n : (int)sizeof(sink));
            if (r <= 0)
                break;
            n -= r;
        }
        return 0;
    }
    char* at = buffer.GetBytes((size_t)n + extra, 1024);
    int r = at ? read((unsigned char*)at, n) : -1;
    if (r < 0)
        return 0;
    buffer.AddUsed((size_t)r);
    return 1;
}

// The same from the bytes the client holds.
inline int ZVReceiveAnswer(CHttpClient& http, CZVDBBuffer& buffer, int64_t limit, size_t extra)
{
    return ZVReceiveAnswerFrom([&http] { return http.GetValidDataSize(); },
                               [&http](unsigned char* out, int n) { return http.ReadData(out, n); }, buffer, limit,
                               extra);
}

#endif
