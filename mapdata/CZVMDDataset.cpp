/*
 * Finds a map tile by id in three places in turn: the shared m_cache, the installed city packages
 * (m_vmp), then m_tmp, and caches what it finds. Label queries build on that with a labels-only
 * entity kept in m_labels. Init must succeed before any query; messages and commands are routed by
 * number to m_tmp or m_vmp.
 */
#include "CZVMDDataset.h"

#include "CZVMTAutoLock.h"
#include "ZVIDGrids.h"

CZVMDDataset::CZVMDDataset()
{
    m_lock.Create();
}

CZVMDDataset::~CZVMDDataset()
{
    Release();
}

int CZVMDDataset::Init(const CVString& cfgFolder, const CVString& vmpFolder, const CVString& tmpFolder,
                       const CVString& otherTmpFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer, int indexCapacity,
                       int entityCapacity, int memEntries, int fileEntries, int byteLimit)
{
    // Bad arguments are refused before Release, so they leave a running data set untouched;
    // capacities of 0 pass.
    if (cfgFolder.IsEmpty() || vmpFolder.IsEmpty() || tmpFolder.IsEmpty() || !cfg || !buffer || indexCapacity < 0 ||
        entityCapacity < 0 || memEntries < 0 || fileEntries < 0 || byteLimit < 0)
        return 0;
    Release();
    CZVMTAutoLock hold(&m_lock);
    if (!m_cache.Init(entityCapacity)) {
        // Takes m_lock again while hold still has it, so the lock must be recursive.
        Release();
        return 0;
    }
    m_labels.Init(LABEL_CACHE_CAPACITY);
    if (!m_tmp.Init(tmpFolder, otherTmpFolder, cfg, buffer, &m_cache, memEntries, fileEntries, byteLimit)) {
        Release();
        return 0;
    }
    if (!m_vmp.Init(vmpFolder, cfg, buffer, indexCapacity, &m_cache)) {
        Release();
        return 0;
    }
    return 1;
}

void CZVMDDataset::Release()
{
    // The package manager's requests end first: its answers go nowhere after this.
    m_vmp.Release();
    CZVMTAutoLock hold(&m_lock);
    m_tmp.Release();
    m_cache.Release();
}

// Request level and bound are left out, so ids that differ only in them, say levels 12 and 13,
// share one cached tile.
CZVDBID CZVMDDataset::CacheKey(const CZVDBID& id)
{
    CZVDBID key;
    key.Init();
    key.m_ucRecType = 4;
    key.m_cClass = id.m_cClass;
    key.m_cRow = id.m_cRow;
    key.m_nBlockSet = id.m_nBlockSet;
    key.m_nBlock = id.m_nBlock;
    key.m_nParcel = id.m_nParcel;
    key.m_nEntity = id.m_nEntity;
    return key;
}

CZVDBEntiy* CZVMDDataset::QueryEntiy(const CZVDBID* id, int request)
{
    if (!id)
        return nullptr;
    CZVDBID key = CacheKey(*id);
    CZVDBEntiy* e = (CZVDBEntiy*)m_cache.Requst(key);
    if (e) {
        // With request 0 a cached tile without state or content is dropped and looked up again,
        // since an earlier call with request set may have stored it from a presence-only look-up.
        if (request || e->m_ulStateA || e->GetSize() > 0)
            return e;
        m_cache.RemoveAt(key);
    }
    // A level of -1 becomes 0; cast directly it would turn into 65535.
    e = m_vmp.Query((unsigned short)(id->m_cReqLevel > 0 ? id->m_cReqLevel : 0), &id->m_rcBound, request);
    if (e) {
        g_ulOfflineReqNum.fetch_add(1, std::memory_order_relaxed);
        e->m_id = key;
        // Once pushed, the tile belongs to the cache and callers must not delete it; only a
        // refused one is deleted here.
        if (!m_cache.Push(key, e)) {
            VDelete(e);
            return nullptr;
        }
        return e;
    }
    e = m_tmp.Query(id, request);
    if (!e)
        return nullptr;
    g_ulOnCacheReqNum.fetch_add(1, std::memory_order_relaxed);
    if (!m_cache.Push(key, e)) {
        VDelete(e);
        return nullptr;
    }
    return e;
}

CZVDBEntiy* CZVMDDataset::QueryLable(const CZVDBID* id)
{
    if (!id)
        return nullptr;
    CZVDBID key = CacheKey(*id);
    CZVDBEntiy* hit = (CZVDBEntiy*)m_labels.Query(key);
    if (hit)
        return hit;
    CZVDBEntiy* tile = QueryEntiy(id, 0);
    if (!tile)
        return nullptr;
    CZVDBEntiy* copy = VNew<CZVDBEntiy>();
    if (!copy)
        return nullptr;
    copy->m_id = key;
    copy->m_ulStateA = tile->m_ulStateA;
    CZVDBGeoLayerList labels;
    tile->GetLabel(labels);
    // A tile without labels still gets its empty entity pushed, while a missing tile is not
    // remembered.
    for (int i = 0; i < labels.GetSize(); ++i)
        copy->Add(*labels[i]);
    if (!m_labels.Push(key, copy)) {
        VDelete(copy);
        return nullptr;
    }
    return copy;
}

int CZVMDDataset::Request(CZVDBID** ids, int count)
{
    return m_tmp.Request(ids, count);
}

int CZVMDDataset::MsgProc(int type, unsigned int code, unsigned int wParam, uint32_t lParam)
{
    if (type == 14)
        return m_tmp.MsgProc(code, wParam, lParam);
    if (type == 13)
        return m_vmp.MsgProc(code, wParam, lParam);
    return -1;
}

int CZVMDDataset::OnCommand(int action, void* in, void** out)
{
    if (action >= 300 && action <= 302) {
        // Only 302 holds m_lock, which keeps it out of the locked parts of Init and Release.
        if (action == 302) {
            CZVMTAutoLock hold(&m_lock);
            return m_tmp.OnCommand(action, in, out);
        }
        return m_tmp.OnCommand(action, in, out);
    }
    if ((action >= 100 && action <= 102) || action == 108 || (action >= 200 && action <= 215))
        return m_vmp.OnCommand(action, in, out);
    return 0;
}
