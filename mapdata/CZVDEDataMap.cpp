#include "CZVDEDataMap.h"

#include <stdint.h>

#include <algorithm>

#include "CZVMTAutoLock.h"
#include "CZVMTClipper.h"
#include "CZVMTQSorter.h"
#include "ZVIDGrids.h"
#include "ZVQuerySteps.h"

CZVDEDataMap::CZVDEDataMap() : m_pCfg(nullptr), m_usLastLevel(0), m_pBuffer(nullptr)
{
    m_aLastIds.SetSize(0, 16);
}

CZVDEDataMap::~CZVDEDataMap()
{
    Release();
}

int CZVDEDataMap::Init(const CVString& cfgFolder, const CVString& vmpFolder, const CVString& tmpFolder,
                       const CVString& otherTmpFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer, int indexCapacity,
                       int entityCapacity, int memEntries, int fileEntries, int byteLimit)
{
    if (cfgFolder.IsEmpty() || vmpFolder.IsEmpty() || tmpFolder.IsEmpty() || !cfg || !buffer || indexCapacity < 0 ||
        entityCapacity < 0 || memEntries < 0 || fileEntries < 0 || byteLimit < 0)
        return 0;
    Release();
    m_pCfg = cfg;
    m_pBuffer = buffer;
    return m_dataset.Init(cfgFolder, vmpFolder, tmpFolder, otherTmpFolder, cfg, buffer, indexCapacity,
                          entityCapacity, memEntries, fileEntries, byteLimit);
}

void CZVDEDataMap::Release()
{
    CZVMTAutoLock hold(&m_dataset.GetLock());
    m_pCfg = nullptr;
    m_usLastLevel = 0;
    m_rcLastBound.SetRectEmpty();
    m_aLastIds.SetSize(0, 16);
    ReleaseAnswers();
    m_pBuffer = nullptr;
    m_dataset.Release();
}

void CZVDEDataMap::ReleaseAnswers()
{
    m_set.Release();
    m_merger.Release();
}

int CZVDEDataMap::GetIDSet(unsigned short level, tagQuadrangle* quad, CVArray<CZVDBID, CZVDBID&>& ids, int request)
{
    CVRect bound;
    if (!ZVQuadBound(quad, bound) || ids.GetSize() != 0)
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
        if (!CZVMDID_Query(level, &bound, ids, 0) || ids.GetSize() == 0)
            return 0;
        if (!ZVKeepViewTiles(quad, bound, ids, CZVMTCallBack_Compare_ID, MAX_IDS))
            return 0;
        m_aLastIds.Copy(ids);
    }
    if (!request)
        return 1;
    CZVDBID* missing[MAX_IDS];
    int n = 0;
    for (int i = ids.GetSize() - 1; i >= 0 && n < MAX_IDS; --i) {
        CZVDBEntiy* e = m_dataset.QueryEntiy(&ids[i], request);
        if (e && (e->m_ulStateA || e->m_ulStateB || e->GetSize() > 0))
            continue;
        if (e)
            ids[i].m_ulVersion = e->m_id.m_ulVersion;  // a stale tile: ask with the version held
        missing[n++] = &ids[i];
    }
    if (n > 0)
        m_dataset.Request(missing, n);
    return 1;
}

int CZVDEDataMap::GetIDTab(unsigned short level, tagQuadrangle* quad, CVArray<CZVDBID, CZVDBID&>& missing,
                           CVArray<CZVDBID, CZVDBID&>& fallback)
{
    CVRect bound;
    if (!ZVQuadBound(quad, bound))
        return 0;
    CZVMTAutoLock hold(&m_dataset.GetLock());
    ReleaseAnswers();
    fallback.SetSize(0, 100);
    if (missing.GetSize() == 0)
        return 1;
    CVArray<CZVDBID, CZVDBID&> candidates;
    for (unsigned short up = 3; up >= 1; --up) {
        if (!CZVMDID_Query(level, &bound, candidates, up) || candidates.GetSize() == 0)
            continue;
        int found = 0;
        for (int i = candidates.GetSize() - 1; i >= 0; --i) {
            const CVRect& c = candidates[i].m_rcBound;
            int used = 0;
            for (int k = 0; k < missing.GetSize() && k < MAX_IDS && !used; ++k) {
                const CVRect& m = missing[k].m_rcBound;
                used = c.left < m.right && c.right > m.left && c.bottom < m.top && c.top > m.bottom;
            }
            if (!used)
                continue;
            CZVDBEntiy* e = m_dataset.QueryEntiy(&candidates[i], 1);
            if (e && (e->m_ulStateB || (!e->m_ulStateA && e->GetSize() > 0))) {
                fallback.InsertAt(0, candidates[i]);
                found = 1;
            }
            if (fallback.GetSize() >= MAX_FALLBACKS)
                break;
        }
        if (found)
            break;
    }
    if (fallback.GetSize() >= 2) {
        CVPoint centre = ZVRectCentre(bound);
        CZVMTQSorter::QSort(fallback.GetData(), (size_t)fallback.GetSize(), sizeof(CZVDBID), &centre,
                            CZVMTCallBack_Compare_ID);
    }
    return 1;
}

int CZVDEDataMap::BuildTiles(CZVDBID* ids, int count, int part, CZVDBEntiySet*& set)
{
    if (!ids || count <= 0)
        return 0;
    CZVMTAutoLock hold(&m_dataset.GetLock());
    ReleaseAnswers();
    for (int i = 0; i < count; ++i) {
        CZVDBID* id = &ids[i];
        m_set.SetLevel((unsigned short)(uint8_t)id->m_cViewLevel);
        m_set.MixBound(id->m_rcBound);
        CZVDBEntiy* e = m_dataset.QueryEntiy(id, 0);
        if (!e || !(e->m_ulStateA || e->GetSize() > 0 || (part == PART_ROADS && e->m_ulStateB)))
            continue;
        if (id->m_cReqLevel == id->m_cViewLevel)
            m_dataset.QueryLable(id);
        CZVDBEntiy* tile = VNew<CZVDBEntiy>();
        if (!tile)
            continue;
        tile->m_ulStateA = e->m_ulStateA;
        if (!tile->SetID(*id)) {
            VDelete(tile);
            continue;
        }
        CZVDBGeoLayerList layers;
        if (part == PART_ROADS) {
            CZVDBGeoLayer images;
            images.SetType(ZVDB_GEO_IMAGE);
            tile->Add(images);
            e->GetRoads(layers);
        } else {
            e->GetBacks(layers);
        }
        for (int k = 0; k < layers.GetSize(); ++k)
            tile->Add(*layers[k]);
        tile->Rare(m_pBuffer);
        m_set.Add(tile);
    }
    if (m_set.GetData().GetSize() == 0)
        return 0;
    set = &m_set;
    return 1;
}

int CZVDEDataMap::GetBacks(CZVDBID* ids, int count, CZVDBEntiySet*& set)
{
    return BuildTiles(ids, count, PART_BACKS, set);
}

int CZVDEDataMap::GetRoads(CZVDBID* ids, int count, CZVDBEntiySet*& set)
{
    return BuildTiles(ids, count, PART_ROADS, set);
}

int CZVDEDataMap::BuildLabels(CZVDBID* ids, int count, int points, int lines, CZVDBEntiySet*& set)
{
    if (!ids || count <= 0 || !m_pBuffer)
        return 0;
    CZVMTAutoLock hold(&m_dataset.GetLock());
    ReleaseAnswers();
    CZVDBEntiy* merged = nullptr;
    int tables = 0;
    for (int i = 0; i < count; ++i) {
        CZVDBID* id = &ids[i];
        m_set.SetLevel((unsigned short)(uint8_t)id->m_cViewLevel);
        m_set.MixBound(id->m_rcBound);
        CZVDBEntiy* e = m_dataset.QueryLable(id);
        if (!e || (!e->m_ulStateA && e->GetSize() == 0))
            continue;
        CZVDBGeoObjSet** sets = nullptr;
        int n = points ? e->GetLabel(ZVDB_GEO_MPOINTLABLE, sets) : 0;
        if (n > 0 && sets) {
            if (!merged) {
                merged = VNew<CZVDBEntiy>();
                if (merged && !merged->SetID(*id)) {
                    VDelete(merged);
                    merged = nullptr;
                }
                if (merged) {
                    CZVDBGeoLayer layer;
                    layer.SetType(ZVDB_GEO_MPOINTLABLE);
                    merged->Add(layer);
                }
            }
            if (merged && merged->GetSize() > 0) {
                CZVDBGeoLayer* target = merged->GetData()[0];
                for (int k = n - 1; k >= 0; --k)
                    if (sets[k])
                        target->AML(*sets[k]);
            }
        }
        CZVDBGeoLayer* roadNames = nullptr;
        if (lines && e->GetLabel(ZVDB_GEO_BARCLABLE, roadNames) && m_merger.AddBArcLable(id, roadNames, *m_pBuffer))
            tables = 1;
    }
    if (tables) {
        CZVDBEntiy* names = VNew<CZVDBEntiy>();
        if (!names || !names->SetID(ids[count - 1])) {
            VDelete(names);
            VDelete(merged);
            return 0;
        }
        if (m_merger.GetMArcLable(names, *m_pBuffer))
            m_set.Add(names);
        else
            VDelete(names);
    }
    if (merged) {
        merged->Rare(m_pBuffer);
        if (merged->GetSize() > 0)
            merged->GetData()[0]->SRank();
        m_set.Add(merged);
    }
    set = &m_set;
    return 1;
}

int CZVDEDataMap::GetLable(CZVDBID* ids, int count, CZVDBEntiySet*& set)
{
    return BuildLabels(ids, count, 1, 1, set);
}

int CZVDEDataMap::GetLBPoi(CZVDBID* ids, int count, CZVDBEntiySet*& set)
{
    return BuildLabels(ids, count, 1, 0, set);
}

int CZVDEDataMap::GetLBArc(CZVDBID* ids, int count, CZVDBEntiySet*& set)
{
    return BuildLabels(ids, count, 0, 1, set);
}

int CZVDEDataMap::MsgProc(int type, unsigned int code, unsigned int wParam, uint32_t lParam)
{
    return m_dataset.MsgProc(type, code, wParam, lParam);
}

int CZVDEDataMap::OnCommand(int action, void* in, void** out)
{
    return m_dataset.OnCommand(action, in, out);
}
