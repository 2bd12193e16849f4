/*
 * Answers a view with the traffic tiles that hold data and keeps them fresh by age. GetIDSet
 * reuses its last answer until the refresh interval has passed; after that it looks up each tile,
 * requests the missing and stale ones, and returns those with a version. GetBacks and GetLBEvt
 * then fill the one shared set from such ids.
 */
#include "CZVDEDataITS.h"

#include "CZVDEDataCfg.h"
#include "CZVMTAutoLock.h"
#include "MapDataWords.h"

CZVDEDataITS::~CZVDEDataITS()
{
    Release();
}

int CZVDEDataITS::Init(const CVString& cfgFolder, const CVString& vmpFolder, const CVString& tmpFolder,
                       const CVString& previousTmpFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer, int labelCapacity,
                       int tileCapacity, int memoryEntries, int fileEntries, int byteLimit)
{
    if (!Attach(cfgFolder, vmpFolder, tmpFolder, cfg, buffer, {labelCapacity, tileCapacity}))
        return 0;
    return m_dataset.Init(cfgFolder, vmpFolder, tmpFolder, previousTmpFolder, cfg, buffer, labelCapacity,
                          tileCapacity, memoryEntries, fileEntries, byteLimit);
}

void CZVDEDataITS::Release()
{
    {
        CZVMTAutoLock hold(&m_dataset.GetLock());
        Detach();
        m_ulLastTime = 0;
    }
    m_dataset.Release();
}

int CZVDEDataITS::GetIDSet(unsigned short level, tagQuadrangle* quad, CVArray<CZVDBID, CZVDBID&>& ids, int request)
{
    CVRect bound;
    if (!ZVQuadBound(quad, bound) || bound.IsRectEmpty() || ids.GetSize() != 0)
        return 0;
    CZVMTAutoLock hold(&m_dataset.GetLock());
    uint32_t now = ZVGetTimeSecs();
    int64_t interval = m_dataset.GetTMP().OnITSIntervalGet();
    // With an interval of 60 and a last time of 1000, the answer is reused at 1059 (999 < 1000)
    // and rebuilt at 1060. Until then a newly arrived tile does not join an unchanged view. An
    // empty answer is never reused, so the next call looks again.
    if (level == m_usLastLevel && bound == m_rcLastBound && (int64_t)now - interval < (int64_t)m_ulLastTime &&
        m_aLastIds.GetSize() > 0) {
        ids.Copy(m_aLastIds);
        return 1;
    }
    m_usLastLevel = level;
    m_rcLastBound = bound;
    m_ulLastTime = now;
    m_aLastIds.SetSize(0, 16);
    if (!m_pCfg || !m_pCfg->m_directory.IsHasITS(level, &bound))
        return 0;
    CVArray<CZVDBID, CZVDBID&> tiles;
    if (!CZVIDID_Query(level, &bound, tiles, 0) || tiles.GetSize() == 0)
        return 0;
    if (!ZVKeepViewTiles(quad, bound, tiles, CZVITCallBack_Compare_ID, MAX_IDS))
        return 0;
    // Plain grid ids, without versions. They are not remembered, so a later call with request set
    // cannot mistake them for a checked answer.
    if (!request) {
        ids.Copy(tiles);
        return ids.GetSize() > 0;
    }
    // Each tile adds at most one pointer to ask, so its size must not fall below the limit given
    // to ZVKeepViewTiles. The pointers lead into tiles, which must not be resized before Request.
    CZVDBID* ask[MAX_IDS];
    int asked = 0;
    int show[MAX_IDS];
    int shown = 0;
    for (int i = tiles.GetSize() - 1; i >= 0; --i) {
        CZVDBID& t = tiles[i];
        CZVDBEntiy* e = m_dataset.QueryBacks(&t);
        if (!e) {
            t.m_ulVersion = now;
            ask[asked++] = &t;
            continue;
        }
        // The id takes over what the held entity says about itself; GetBacks later writes the id
        // back into the entity.
        t.m_ulVersion = e->m_id.m_ulVersion;
        t.m_ulTrafficA = e->m_id.m_ulTrafficA;
        t.m_ulTrafficB = e->m_id.m_ulTrafficB;
        // A stale tile is requested and still shown. With now 1000 and an interval of 60, version
        // 940 is asked for again and 941 is not.
        if ((int64_t)now - interval >= (int64_t)t.m_ulVersion)
            ask[asked++] = &t;
        if (t.m_ulVersion != 0 && shown < MAX_IDS)
            show[shown++] = i;
    }
    if (asked > 0)
        m_dataset.Request(ask, asked);
    // Shown nearest first, as the other data sets hand out their tiles.
    for (int k = shown - 1; k >= 0; --k)
        ids.Add(tiles[show[k]]);
    m_aLastIds.Copy(ids);
    return 1;
}

int CZVDEDataITS::GetIDTab(unsigned short, tagQuadrangle* quad, CVArray<CZVDBID, CZVDBID&>& missing,
                           CVArray<CZVDBID, CZVDBID&>& fallback)
{
    CVRect bound;
    // Traffic has no coarser fallback: any missing tile ends the call with 0, leaving fallback and
    // the shared set untouched.
    if (!ZVQuadBound(quad, bound) || bound.IsRectEmpty() || missing.GetSize() > 0)
        return 0;
    CZVMTAutoLock hold(&m_dataset.GetLock());
    m_set.Release();
    fallback.SetSize(0, 100);
    return 1;
}

int CZVDEDataITS::GetBacks(CZVDBID* ids, int count, CZVDBEntiySet*& set)
{
    CZVMTAutoLock hold(&m_dataset.GetLock());
    m_set.Release();
    if (!ids || count <= 0)
        return 0;
    CollectEntities(ids, count, [this](CZVDBID& id) -> CZVDBEntiy* {
        CZVDBEntiy* e = m_dataset.QueryBacks(&id);
        if (!e || e->GetSize() == 0)
            return nullptr;
        // Id and thinning must be done before the entity is returned, because CollectEntities puts
        // it into the set right afterwards.
        e->m_id = id;
        e->Rare(m_pBuffer);
        return e;
    });
    if (m_set.GetData().GetSize() == 0)
        return 0;
    set = &m_set;
    return 1;
}

int CZVDEDataITS::GetLBEvt(CZVDBID* ids, int count, CZVDBEntiySet*& set)
{
    if (!ids || count <= 0)
        return 0;
    CZVMTAutoLock hold(&m_dataset.GetLock());
    m_set.Release();
    CollectEntities(ids, count, [this](CZVDBID& id) { return m_dataset.QueryLable(&id); });
    // Returns 1 even when no tile had labels, unlike GetBacks, so the caller has to look into the
    // set.
    set = &m_set;
    return 1;
}
