// CGridDataCache: byte blocks (blobs) under short text keys, in two levels. The memory level is a
// fixed pool of entries in recency order (the least recently used entry is reused first); the
// optional file level (CGridDataFileCache) keeps every blob in a block file with an index file.
// The temporary tile stores, the answer and history cache and the favourites use it.
//
// Contract the users rely on: a returned blob is a new copy that the caller frees with
// CVMem::Deallocate; adding never replaces a key at either level (remove it first); the key
// listing comes newest first; the key count counts the file level's keys.
//
// Durable mode (SetDurable(1) before Init, for the favourite stores): the file level keeps every
// completed write-through change across a kill (see CGridDataFileCache); a write-through add under
// a present key replaces the blob at both levels, the file level first, so the memory level never
// holds what the file refused; reads do not reorder the listing, which stays in write order.
//
// Threads and locks: one recursive lock, waited for by every public operation except
// GetCacheSize; the file level's own lock is only ever taken inside it. The tile stores call in
// with their store lock held (store lock, then this lock, then the file level's).
//
// Behaviour kept safe where a plain reading would not: keys must be 1 to 32 units (longer ones are
// refused, never cut to another key); a clean frees the data of every memory entry, not only of
// the newest run of loaded ones; a removed entry forgets its key. A blob of 0 bytes is kept but
// reads as missing, as the file level's blobs of 0 bytes do.
#ifndef MAPDATA_CGRIDDATACACHE_H
#define MAPDATA_CGRIDDATACACHE_H

#include "CGridDataFileCache.h"
#include "CVArray.h"
#include "CVMap.h"
#include "CVMutex.h"
#include "CVString.h"
#include "tagMemIndex.h"

// One item of the batch forms: the key "/a_b_c", the blob and its length.
struct tagGirdCatchData {
    int a;
    int b;
    int c;
    unsigned char* pData;
    int nLength;
};

// The batch key of an item: "/%d_%d_%d".
CVString FormatGridDataLocalPath(int a, int b, int c);

class CGridDataCache {
public:
    CGridDataCache();
    virtual ~CGridDataCache();
    CGridDataCache(const CGridDataCache&) = delete;
    CGridDataCache& operator=(const CGridDataCache&) = delete;

    // 1, or 0 when memEntries is below 1 or the pool cannot be allocated. The file level exists
    // when fileEntries and byteLimit are both above 0 (also when its files cannot be opened).
    int InitGridDataCache(const CVString& indexPath, const CVString& dataPath, int memEntries, int fileEntries,
                          int byteLimit);
    void UnInitGridDataCache();
    void SetDurable(int on) { m_bDurable = on ? 1 : 0; }

    // 1 on success; 0 when not ready, for an unusable key or when the file level fails to store it
    // (the memory level then keeps the blob).
    int AddToGridDataCache(const CVString& key, const unsigned char* data, int length, int writeThrough);
    // A new copy, or null with length 0; an empty key gives null and leaves length as it was.
    unsigned char* AskForGridDataCache(const CVString& key, int& length);
    int IsExistGridDataCache(const CVString& key);
    void RemoveAtGridData(const CVString& key, int alsoFile);
    int CleanGridData();
    int GetGridSize();
    int GetCacheSize();
    int GetGridKeyCount();
    int GetGridKey(CVArray<CVString, CVString&>& keys);
    // The file level's read-ahead bytes (0 without one); for tests and checks.
    size_t GetReadBufferSize();

    int AddToGridDataCache(CVArray<tagGirdCatchData, tagGirdCatchData&>& items, int writeThrough);
    int AskForGridDataCache(CVArray<tagGirdCatchData, tagGirdCatchData&>& items);
    void RemoveAtGridData(tagGirdCatchData& item, int alsoFile);

    // The memory level; called under the lock.
    tagMemIndex* AskForGridMemData(const CVString& key);
    // Takes over entry->pData when it stores the entry (returns 1); returns 1 without taking it
    // when the key is already there, 0 when the pool is missing.
    int AddGridMemData(const CVString& key, tagMemIndex* entry);

private:
    // Puts a blob buffer into the memory level, freeing it when the level does not take it; the
    // entry that took it, or null.
    tagMemIndex* KeepInMemory(const CVString& key, unsigned char* data, int length);
    void FreePool();

    CVMapStringToPtr m_mapKeys;
    tagMemIndex* m_pPool;
    int m_nCount;
    tagMemIndexChain m_chain;
    CGridDataFileCache* m_pFile;
    CVMutex m_lock;
    int m_bReady;
    int m_bDurable;
};

#endif
