#include "CZVDEDataDOM.h"

#include "CVMem.h"
#include "CZVDEDataCfg.h"
#include "CZVMTAutoLock.h"

CZVDEDataDOM::~CZVDEDataDOM()
{
    Release();
}

int CZVDEDataDOM::Init(const CVString& cfgFolder, const CVString& vmpFolder, const CVString& tmpFolder,
                       const CVString& previousTmpFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer, int unused,
                       int cacheCapacity, int memoryEntries, int fileEntries, int byteLimit)
{
    if (!Attach(cfgFolder, vmpFolder, tmpFolder, cfg, buffer, {unused, cacheCapacity}))
        return 0;
    return m_dataset.Init(tmpFolder, previousTmpFolder, cfg, buffer, cacheCapacity, memoryEntries, fileEntries,
                          byteLimit);
}

void CZVDEDataDOM::Release()
{
    {
        CZVMTAutoLock hold(&m_dataset.GetLock());
        Detach();
    }
    m_dataset.Release();
}

int CZVDEDataDOM::GetIDSet(unsigned short level, tagQuadrangle* quad, CVArray<CZVDBID, CZVDBID&>& ids, int request)
{
    CVRect bound;
    if (!ZVQuadBound(quad, bound) || bound.IsRectEmpty() || ids.GetSize() != 0)
        return 0;
    CZVMTAutoLock hold(&m_dataset.GetLock());
    // An unchanged view skips only the grid query. The check for missing tiles below still runs on
    // each call, so a tile that is still absent is passed to Request again.
    if (!ViewIds(level, quad, bound, ids, CZVDDID_Query, CZVDTCallBack_Compare_ID))
        return 0;
    if (request && m_pCfg && m_pCfg->m_directory.IsHasDOM(level, &bound)) {
        CZVDBID* missing[MAX_IDS];
        int n = 0;
        // Farthest first: the request walks from the end, so the URL lists the nearest first.
        for (int i = ids.GetSize() - 1; i >= 0 && n < MAX_IDS; --i)
            if (!m_dataset.IsExisted(&ids[i]))
                missing[n++] = &ids[i];
        if (n > 0)
            m_dataset.Request(missing, n);
    }
    return 1;
}

int CZVDEDataDOM::GetIDTab(unsigned short level, tagQuadrangle* quad, CVArray<CZVDBID, CZVDBID&>& missing,
                           CVArray<CZVDBID, CZVDBID&>& fallback)
{
    CVRect bound;
    if (!ZVQuadBound(quad, bound) || bound.IsRectEmpty())
        return 0;
    CZVMTAutoLock hold(&m_dataset.GetLock());
    m_set.Release();
    fallback.SetSize(0, 100);
    if (missing.GetSize() == 0)
        return 1;
    // Row offsets are tried as 3, 2, 1, and the first that yields a held, overlapping tile ends
    // the search, so the fallbacks all come from one offset.
    Fallbacks(level, bound, missing, fallback, CZVDDID_Query, CZVDTCallBack_Compare_ID,
              [this](CZVDBID* id) { return m_dataset.IsExisted(id); });
    return 1;
}

int CZVDEDataDOM::GetBacks(CZVDBID* ids, int count, CZVDBEntiySet*& set)
{
    CZVMTAutoLock hold(&m_dataset.GetLock());
    m_set.Release();
    if (!ids || count <= 0)
        return 0;
    // Level and bound are recorded for tiles without an entity too, so the set can describe an
    // area larger than its content.
    CollectEntities(ids, count, [this](CZVDBID& id) { return m_dataset.Query(&id); });
    if (m_set.GetData().GetSize() == 0)
        return 0;
    set = &m_set;
    return 1;
}
