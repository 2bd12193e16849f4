#include "CZVDEDataDOM.h"

#include "CVMem.h"
#include "CZVDEDataCfg.h"
#include "CZVMTAutoLock.h"
#include "CZVMTQSorter.h"
#include "ZVIDGrids.h"
#include "ZVQuerySteps.h"

CZVDEDataDOM::CZVDEDataDOM() : m_pCfg(nullptr), m_usLastLevel(0), m_pBuffer(nullptr)
{
    m_aLastIds.SetSize(0, 16);
}

CZVDEDataDOM::~CZVDEDataDOM()
{
    Release();
}

int CZVDEDataDOM::Init(const CVString& cfgFolder, const CVString& vmpFolder, const CVString& tmpFolder,
                       const CVString& previousTmpFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer, int unused,
                       int cacheCapacity, int memoryEntries, int fileEntries, int byteLimit)
{
    if (cfgFolder.IsEmpty() || vmpFolder.IsEmpty() || tmpFolder.IsEmpty() || !cfg || !buffer || unused < 0 ||
        cacheCapacity < 0)
        return 0;
    Release();
    m_pCfg = cfg;
    m_pBuffer = buffer;
    return m_dataset.Init(tmpFolder, previousTmpFolder, cfg, buffer, cacheCapacity, memoryEntries, fileEntries,
                          byteLimit);
}

void CZVDEDataDOM::Release()
{
    {
        CZVMTAutoLock hold(&m_dataset.GetLock());
        m_pCfg = nullptr;
        m_usLastLevel = 0;
        m_rcLastBound.SetRectEmpty();
        m_aLastIds.SetSize(0, 16);
        m_set.Release();
        m_pBuffer = nullptr;
    }
    m_dataset.Release();
}

int CZVDEDataDOM::GetIDSet(unsigned short level, tagQuadrangle* quad, CVArray<CZVDBID, CZVDBID&>& ids, int request)
{
    CVRect bound;
    if (!ZVQuadBound(quad, bound) || bound.IsRectEmpty() || ids.GetSize() != 0)
        return 0;
    CZVMTAutoLock hold(&m_dataset.GetLock());
    if (level == m_usLastLevel && bound == m_rcLastBound) {
        if (m_aLastIds.GetSize() == 0)
            return 0;
        ids.Copy(m_aLastIds);
    } else {
        m_usLastLevel = level;
        m_rcLastBound = bound;
        m_aLastIds.SetSize(0, 16);
        if (!CZVDDID_Query(level, &bound, ids, 0) || ids.GetSize() == 0)
            return 0;
        if (!ZVKeepViewTiles(quad, bound, ids, CZVDTCallBack_Compare_ID, MAX_IDS))
            return 0;
        m_aLastIds.Copy(ids);
    }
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
    CVArray<CZVDBID, CZVDBID&> candidates;
    for (unsigned short up = 3; up >= 1; --up) {
        if (!CZVDDID_Query(level, &bound, candidates, up) || candidates.GetSize() == 0)
            continue;
        int found = 0;
        for (int i = candidates.GetSize() - 1; i >= 0 && fallback.GetSize() < MAX_FALLBACKS; --i) {
            const CVRect& c = candidates[i].m_rcBound;
            int used = 0;
            for (int k = 0; k < missing.GetSize() && k < MAX_IDS && !used; ++k) {
                const CVRect& m = missing[k].m_rcBound;
                used = c.left < m.right && c.right > m.left && c.bottom < m.top && c.top > m.bottom;
            }
            if (used && m_dataset.IsExisted(&candidates[i])) {
                fallback.InsertAt(0, candidates[i]);
                found = 1;
            }
        }
        if (found)
            break;
    }
    if (fallback.GetSize() >= 2) {
        CVPoint centre = ZVRectCentre(bound);
        CZVMTQSorter::QSort(fallback.GetData(), (size_t)fallback.GetSize(), sizeof(CZVDBID), &centre,
                            CZVDTCallBack_Compare_ID);
    }
    return 1;
}

int CZVDEDataDOM::GetBacks(CZVDBID* ids, int count, CZVDBEntiySet*& set)
{
    CZVMTAutoLock hold(&m_dataset.GetLock());
    m_set.Release();
    if (!ids || count <= 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        m_set.SetLevel((unsigned short)(uint8_t)ids[i].m_cViewLevel);
        m_set.MixBound(ids[i].m_rcBound);
        CZVDBEntiy* e = m_dataset.Query(&ids[i]);
        ZVKeepEntity(m_set, e, i + 1 < count);
    }
    if (m_set.GetData().GetSize() == 0)
        return 0;
    set = &m_set;
    return 1;
}

int CZVDEDataDOM::MsgProc(int type, unsigned int code, unsigned int wParam, uint32_t lParam)
{
    return m_dataset.MsgProc(type, code, wParam, lParam);
}

int CZVDEDataDOM::OnCommand(int action, void* in, void** out)
{
    return m_dataset.OnCommand(action, in, out);
}
