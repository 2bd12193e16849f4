/*
 * Serves byte blobs from a fixed memory pool with an optional block file behind it. A map finds a
 * pool entry by key and a chain through the same entries ranks them by use, so a change has to
 * keep map, chain and entry in step. A read tries memory, then the file, moves a blob found there
 * up into memory and hands out a copy. An add fills memory and, on request, the file. Nothing is
 * stored or read before a successful Init, and public methods call one another with the recursive
 * lock held.
 */
#include "CGridDataCache.h"

#include <stdio.h>
#include <string.h>

#include "CVMem.h"

CVString FormatGridDataLocalPath(int a, int b, int c)
{
    // Three ints of up to 11 characters, three separators and the closing zero need at most 37
    // bytes. As a key the text must also stay within 32 units; 1, 2, 3 gives "/1_2_3".
    char text[48];
    snprintf(text, sizeof(text), "/%d_%d_%d", a, b, c);
    return CVString(text);
}

CGridDataCache::CGridDataCache() : m_mapKeys(10), m_pPool(nullptr), m_nCount(0), m_pFile(nullptr), m_bReady(0), m_bDurable(0)
{
    m_lock.Create();
}

CGridDataCache::~CGridDataCache()
{
    UnInitGridDataCache();
}

// The key map points into this pool, so the caller empties the map first and holds the lock.
void CGridDataCache::FreePool()
{
    if (m_pPool) {
        for (int i = 0; i < m_nCount; ++i)
            CVMem::Deallocate(m_pPool[i].pData);
        CVMem::Deallocate(m_pPool);
    }
    m_pPool = nullptr;
    m_nCount = 0;
    m_chain.Clear();
}

int CGridDataCache::InitGridDataCache(const CVString& indexPath, const CVString& dataPath, int memEntries,
                                      int fileEntries, int byteLimit)
{
    if (memEntries < 1)
        return 0;
    m_lock.Lock();
    if (m_pPool)
        UnInitGridDataCache();
    m_pPool = (tagMemIndex*)CVMem::Allocate((size_t)memEntries * sizeof(tagMemIndex));
    if (!m_pPool) {
        m_lock.Unlock();
        return 0;
    }
    // Slots never used must show a null pData, since freeing and cleaning walk the whole pool, not
    // just the loaded part.
    memset((void*)m_pPool, 0, (size_t)memEntries * sizeof(tagMemIndex));
    m_nCount = memEntries;
    m_mapKeys.InitHashTable((unsigned)memEntries);
    m_mapKeys.RemoveAll();
    if (fileEntries > 0 && byteLimit > 0) {
        m_pFile = VNew<CGridDataFileCache>();
        if (m_pFile) {
            // Has to precede the file level's Init, which reads the flag to decide whether
            // unusable files are set aside and how the index is written.
            m_pFile->SetDurable(m_bDurable);
            m_pFile->InitGridDataCache(indexPath, dataPath, fileEntries, byteLimit);
        }
    }
    m_chain.LinkInOrder(m_pPool, m_nCount);
    m_bReady = 1;
    m_lock.Unlock();
    return 1;
}

void CGridDataCache::UnInitGridDataCache()
{
    m_lock.Lock();
    m_mapKeys.RemoveAll();
    FreePool();
    if (m_pFile) {
        // This is where the file level writes its index if anything changed, so skipping it would
        // lose the session's non-durable additions.
        m_pFile->UnInitGridDataCache();
        VDelete(m_pFile);
        m_pFile = nullptr;
    }
    m_bReady = 0;
    m_lock.Unlock();
}

tagMemIndex* CGridDataCache::AskForGridMemData(const CVString& key)
{
    void* found = nullptr;
    if (!MemIndexKeyUsable(key) || !m_mapKeys.Lookup(key, found))
        return nullptr;
    tagMemIndex* e = (tagMemIndex*)found;
    if (!e->pData)
        return nullptr;
    // A hit counts as use and postpones reuse: with two entries, adding A and B, reading A, then
    // adding C drops B.
    m_chain.MakeNewest(e);
    return e;
}

int CGridDataCache::AddGridMemData(const CVString& key, tagMemIndex* entry)
{
    void* found = nullptr;
    if (!m_pPool || !m_chain.pOldest || !entry)
        return 0;
    if (m_mapKeys.Lookup(key, found))
        return 1;
    // The pool never grows; a new key always takes the oldest slot, whether that is empty or still
    // loaded.
    tagMemIndex* e = m_chain.pOldest;
    if (e->HasKey()) {
        CVMem::Deallocate(e->pData);
        e->pData = nullptr;
        // The map entry is removed while szKey still holds the old text; after SetKey the old key
        // could no longer be found and would point at another blob.
        m_mapKeys.RemoveKey(e->szKey);
    }
    if (!e->SetKey(key)) {
        e->ClearKey();
        return 0;
    }
    m_chain.MakeNewest(e);
    e->nFirstBlock = entry->nFirstBlock;
    e->pData = entry->pData;
    e->nLength = entry->nLength;
    // Nulling the caller's pointer marks the handover; KeepInMemory relies on it to tell a stored
    // buffer from one it must free.
    entry->pData = nullptr;
    m_mapKeys.SetAt(e->szKey, e);
    return 1;
}

tagMemIndex* CGridDataCache::KeepInMemory(const CVString& key, unsigned char* data, int length)
{
    tagMemIndex entry;
    memset((void*)&entry, 0, sizeof(entry));
    entry.pData = data;
    entry.nLength = length;
    AddGridMemData(key, &entry);
    if (data && !entry.pData)
        return m_chain.pNewest;  // taken: the entry just made newest holds it
    CVMem::Deallocate(entry.pData);  // still set when the level did not take it
    return nullptr;
}

int CGridDataCache::AddToGridDataCache(const CVString& key, const unsigned char* data, int length, int writeThrough)
{
    if (!MemIndexKeyUsable(key) || length < 0 || (length > 0 && !data))
        return 0;
    m_lock.Lock();
    if (!m_bReady) {
        m_lock.Unlock();
        return 0;
    }
    // A blob of 0 bytes still gets a one-byte buffer, because a null pData means "no data" to the
    // look-up and "not taken" to KeepInMemory.
    unsigned char* copy = (unsigned char*)CVMem::Allocate(length > 0 ? (size_t)length : 1);
    if (!copy) {
        m_lock.Unlock();
        return 0;
    }
    if (length > 0)
        memcpy(copy, data, (size_t)length);
    if (m_bDurable && writeThrough && m_pFile) {
        tagMemIndex entry;
        memset((void*)&entry, 0, sizeof(entry));
        // The cast drops const only to fit the struct; the file level copies from the caller's
        // buffer during the call and does not keep it.
        entry.pData = (unsigned char*)data;
        entry.nLength = length;
        int stored = m_pFile->AddGridMemData(key, &entry);
        void* found = nullptr;
        if (stored && m_mapKeys.Lookup(key, found)) {
            tagMemIndex* e = (tagMemIndex*)found;
            // Swapped in place, since AddGridMemData leaves a present key's blob as it is.
            CVMem::Deallocate(e->pData);
            e->pData = copy;
            e->nLength = length;
            m_chain.MakeNewest(e);
        } else if (stored) {
            KeepInMemory(key, copy, length);
        } else {
            // The file refused the blob, so any older one in memory stays and both levels still
            // agree.
            CVMem::Deallocate(copy);
        }
        m_lock.Unlock();
        return stored;
    }
    // On this path a key already in memory keeps its old blob and the new copy is freed, yet the
    // memory level counts as success.
    KeepInMemory(key, copy, length);
    int result = 1;
    if (writeThrough && m_pFile) {
        tagMemIndex entry;
        memset((void*)&entry, 0, sizeof(entry));
        entry.pData = (unsigned char*)data;
        entry.nLength = length;
        result = m_pFile->AddGridMemData(key, &entry);
    }
    m_lock.Unlock();
    return result;
}

unsigned char* CGridDataCache::AskForGridDataCache(const CVString& key, int& length)
{
    if (key.IsEmpty())
        return nullptr;
    length = 0;
    m_lock.Lock();
    unsigned char* out = nullptr;
    if (m_bReady && MemIndexKeyUsable(key)) {
        tagMemIndex* e = AskForGridMemData(key);
        if (!e && m_pFile) {
            tagMemIndex* f = m_pFile->AskForGridMemData(key);
            if (f && f->pData) {
                unsigned char* data = f->pData;
                int n = f->nLength;
                // Takes the buffer over from the file entry, so that only one level owns it. The
                // file level loses nothing, as it reads the blob from disk again at each request.
                f->pData = nullptr;
                e = KeepInMemory(key, data, n);
                if (!e)
                    e = AskForGridMemData(key);
            }
        }
        if (e && e->nLength > 0) {
            out = (unsigned char*)CVMem::Allocate((size_t)e->nLength);
            if (out) {
                memcpy(out, e->pData, (size_t)e->nLength);
                length = e->nLength;
            }
        }
    }
    m_lock.Unlock();
    return out;
}

// Does not touch the order of use. A stored blob of 0 bytes counts as existing although reading it
// gives null.
int CGridDataCache::IsExistGridDataCache(const CVString& key)
{
    m_lock.Lock();
    void* found = nullptr;
    int r = 0;
    if (MemIndexKeyUsable(key))
        r = m_mapKeys.Lookup(key, found) || (m_pFile && m_pFile->IsExistGridDataCache(key)) ? 1 : 0;
    m_lock.Unlock();
    return r;
}

void CGridDataCache::RemoveAtGridData(const CVString& key, int alsoFile)
{
    if (key.IsEmpty())
        return;
    m_lock.Lock();
    void* found = nullptr;
    if (MemIndexKeyUsable(key) && m_mapKeys.Lookup(key, found)) {
        tagMemIndex* e = (tagMemIndex*)found;
        CVMem::Deallocate(e->pData);
        e->pData = nullptr;
        e->nLength = 0;
        m_mapKeys.RemoveKey(e->szKey);
        e->ClearKey();
        // Adds look only at the oldest slot, so the emptied one goes there and is filled before a
        // loaded entry is dropped.
        m_chain.MakeOldest(e);
    }
    // Without alsoFile a copy in the file remains, and the next read brings it back into memory.
    if (alsoFile && m_pFile)
        m_pFile->RemoveAtGridData(key);
    m_lock.Unlock();
}

int CGridDataCache::CleanGridData()
{
    m_lock.Lock();
    int r = 1;
    if (m_pPool) {
        m_mapKeys.RemoveAll();
        for (int i = 0; i < m_nCount; ++i)
            CVMem::Deallocate(m_pPool[i].pData);
        // Wipes the chain links along with keys and data, hence the freeing before it and the
        // relinking after it.
        memset((void*)m_pPool, 0, (size_t)m_nCount * sizeof(tagMemIndex));
        m_chain.LinkInOrder(m_pPool, m_nCount);
        if (m_pFile)
            r = m_pFile->CleanGridData();
    }
    m_lock.Unlock();
    return r;
}

int CGridDataCache::GetGridSize()
{
    m_lock.Lock();
    int r = m_pFile ? m_pFile->GetGridSize() : 0;
    m_lock.Unlock();
    return r;
}

// Measures the index file, not the blobs, whose data file GetGridSize measures.
int CGridDataCache::GetCacheSize()
{
    CGridDataFileCache* file = m_pFile;
    return file ? file->GetCacheSize() : 0;
}

size_t CGridDataCache::GetReadBufferSize()
{
    m_lock.Lock();
    size_t r = m_pFile ? m_pFile->GetReadBufferSize() : 0;
    m_lock.Unlock();
    return r;
}

int CGridDataCache::GetGridKeyCount()
{
    m_lock.Lock();
    int r = m_pFile ? m_pFile->GetGridKeyCount() : 0;
    m_lock.Unlock();
    return r;
}

int CGridDataCache::GetGridKey(CVArray<CVString, CVString&>& keys)
{
    m_lock.Lock();
    // Adds nothing and gives 0 if the array already has items, so pass an empty one to get the
    // file's keys.
    int r = m_pFile ? m_pFile->GetGridKey(keys) : 0;
    if (m_mapKeys.GetCount() > 0) {
        int left = m_mapKeys.GetCount();
        for (tagMemIndex* e = m_chain.pNewest; e && left > 0; e = e->pOlder) {
            if (!e->HasKey())
                continue;
            --left;
            CVString k(e->szKey);
            // Only keys the file lacks are appended: file keys B, A and memory keys C, B list as
            // B, A, C, newest first within each level.
            if (!m_pFile || !m_pFile->IsExistGridDataCache(k))
                keys.Add(k);
        }
        r = 1;
    }
    m_lock.Unlock();
    return r;
}

int CGridDataCache::AddToGridDataCache(CVArray<tagGirdCatchData, tagGirdCatchData&>& items, int writeThrough)
{
    // Held across the loop, so other threads see the batch as one step; the single-item calls lock
    // again inside it.
    m_lock.Lock();
    int r = m_bReady ? 1 : 0;
    for (int i = 0; m_bReady && i < items.GetSize(); ++i) {
        tagGirdCatchData& it = items[i];
        CVString key = FormatGridDataLocalPath(it.a, it.b, it.c);
        int one = AddToGridDataCache(key, it.pData, it.nLength, writeThrough);
        if (writeThrough && m_pFile)
            r = one;
    }
    m_lock.Unlock();
    return r;
}

// Overwrites each item's pData without freeing what it held. A missing item gets null and 0 while
// the result stays 1, so check the items one by one.
int CGridDataCache::AskForGridDataCache(CVArray<tagGirdCatchData, tagGirdCatchData&>& items)
{
    m_lock.Lock();
    int r = m_bReady ? 1 : 0;
    for (int i = 0; i < items.GetSize(); ++i) {
        tagGirdCatchData& it = items[i];
        int n = 0;
        it.pData = m_bReady ? AskForGridDataCache(FormatGridDataLocalPath(it.a, it.b, it.c), n) : nullptr;
        it.nLength = it.pData ? n : 0;
    }
    m_lock.Unlock();
    return r;
}

// Uses just the three numbers; the item's own pData stays with the caller.
void CGridDataCache::RemoveAtGridData(tagGirdCatchData& item, int alsoFile)
{
    RemoveAtGridData(FormatGridDataLocalPath(item.a, item.b, item.c), alsoFile);
}
