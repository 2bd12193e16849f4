/*
 * Answers tile queries from the entity cache first and the temporary store second, and passes
 * requests, notifications and commands on to the store. Init sizes the cache before the store
 * receives its address, and Release closes the store before emptying the cache. Query and
 * IsExisted take no lock themselves, so the caller must already hold the one from GetLock.
 */
#include "CZVDDDataset.h"

#include "CZVMTAutoLock.h"

CZVDDDataset::CZVDDDataset()
{
    m_lock.Create();
}

CZVDDDataset::~CZVDDDataset()
{
    Release();
}

int CZVDDDataset::Init(const CVString& tmpFolder, const CVString& previousTmpFolder, CZVDEDataCfg* cfg,
                       CZVDBBuffer* buffer, int cacheCapacity, int memoryEntries, int fileEntries, int byteLimit)
{
    Release();
    {
        CZVMTAutoLock hold(&m_lock);
        m_cache.Init(cacheCapacity);
    }
    return m_tmp.Init(tmpFolder, previousTmpFolder, cfg, buffer, &m_cache, memoryEntries, fileEntries, byteLimit);
}

void CZVDDDataset::Release()
{
    m_tmp.Release();
    CZVMTAutoLock hold(&m_lock);
    m_cache.Release();
}

CZVDBEntiy* CZVDDDataset::Query(const CZVDBID* tile)
{
    if (!tile)
        return nullptr;
    CZVDBEntiy* e = (CZVDBEntiy*)m_cache.Query(*tile);
    if (e)
        return e;
    e = m_tmp.Query(tile);
    if (!e)
        return nullptr;
    // A successful Push hands the entity to the cache; after a failed one it is still owned here
    // and must be deleted.
    if (!m_cache.Push(*tile, e)) {
        VDelete(e);
        return nullptr;
    }
    m_cache.Query(*tile);  // evicts beyond the capacity, keeping this one
    return e;
}

int CZVDDDataset::IsExisted(const CZVDBID* tile)
{
    if (!tile)
        return 0;
    // Compares the keys directly, since a cache Query can evict entries and a mere check should
    // not.
    for (int i = 0; i < m_cache.m_aElements.GetSize(); ++i)
        if (m_cache.m_aElements[i].m_key == *tile)
            return 1;
    return m_tmp.IsExisted(tile);
}

int CZVDDDataset::Request(CZVDBID** tiles, int count)
{
    return m_tmp.Request(tiles, count);
}

int CZVDDDataset::MsgProc(int type, unsigned int code, unsigned int wParam, uint32_t lParam)
{
    if (type != E_HTTP_REQ_SATELLITE)
        return -1;
    return m_tmp.MsgProc(code, wParam, lParam);
}

int CZVDDDataset::OnCommand(int action, void* in, void** out)
{
    if (action == 501) {
        // The clean empties the entity cache, which a loader query may be reading.
        CZVMTAutoLock hold(&m_lock);
        return m_tmp.OnCommand(action, in, out);
    }
    // The size command 500 works on the store alone, so it need not wait for a loader query.
    return m_tmp.OnCommand(action, in, out);
}
