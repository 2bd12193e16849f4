// CZVTempTileStore: what the three temporary tile stores (vector map, satellite, traffic shapes)
// keep alike: the folder of their blob files and the folder an earlier start used, the holder of
// the configuration records, the conversion buffer and the data set's object cache they are given
// at Init, the opening of their file-backed store there, and its size and clean commands.
//
// No lock of its own: Attach and Detach run where the store's Init and Release run (the derived
// store takes its request lock around Detach where the socket thread reads the holder); the store
// itself is opened, measured and cleaned under the lock the caller names.
#ifndef MAPDATA_CZVTEMPTILESTORE_H
#define MAPDATA_CZVTEMPTILESTORE_H

#include "CGridDataCache.h"
#include "CVFile.h"
#include "CVMutex.h"
#include "CVString.h"
#include "CZVDBBuffer.h"
#include "ZVTempStore.h"

class CZVDEDataCfg;

template <class CACHE>
class CZVTempTileStore {
protected:
    // The store's index and data file names, without the ".tmp".
    CZVTempTileStore(const char* indexName, const char* dataName)
        : m_pCfg(nullptr), m_pCache(nullptr), m_pBuffer(nullptr), m_pIndexName(indexName), m_pDataName(dataName)
    {
    }
    ~CZVTempTileStore() {}

    // What Init needs: a folder, the holder, the buffer and the cache.
    static int Usable(const CVString& folder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer, CACHE* cache)
    {
        return !folder.IsEmpty() && cfg && buffer && cache;
    }
    // Takes them and creates the folder when it is missing.
    void Attach(const CVString& folder, const CVString& previousFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer,
                CACHE* cache)
    {
        m_strFolder = folder;
        m_strPrevFolder = previousFolder;
        m_pCfg = cfg;
        m_pBuffer = buffer;
        m_pCache = cache;
        const unsigned short* f = folder;
        if (!CVFile::IsDirectoryExit(f))
            CVFile::CreateDirectory(f);
    }
    void Detach()
    {
        m_strFolder.Empty();
        m_strPrevFolder.Empty();
        m_pCfg = nullptr;
        m_pCache = nullptr;
        m_pBuffer = nullptr;
    }

    // The store's files in the folder, under its lock.
    void OpenStore(CVMutex& lock, CGridDataCache& store, int memoryEntries, int fileEntries, int byteLimit)
    {
        lock.Lock();
        store.InitGridDataCache(ZVTempStorePath(m_strFolder, m_pIndexName), ZVTempStorePath(m_strFolder, m_pDataName),
                                memoryEntries, fileEntries, byteLimit);
        lock.Unlock();
    }
    int StoreSize(CGridDataCache& store) { return ZVTempStoreSize(store); }
    int CleanStore(CVMutex& lock, CGridDataCache& store)
    {
        return ZVTempStoreClean(lock, store, m_pCache, m_strFolder, m_strPrevFolder, m_pIndexName, m_pDataName);
    }

    CVString m_strFolder;
    CVString m_strPrevFolder;
    CZVDEDataCfg* m_pCfg;
    CACHE* m_pCache;
    CZVDBBuffer* m_pBuffer;

private:
    const char* m_pIndexName;
    const char* m_pDataName;
};

#endif
