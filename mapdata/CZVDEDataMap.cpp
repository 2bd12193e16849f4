/*
 * Turns views into vector tiles and builds what is drawn from them. GetIDSet and GetIDTab deal in
 * ids: which tiles a view needs, which to request, and which coarser ones can stand in. BuildTiles
 * makes one new entity per tile for backgrounds or roads, while BuildLabels merges the labels of
 * all tiles into at most two entities. These builders and GetIDTab start by dropping the previous
 * answer, under the data set's lock.
 */
#include "CZVDEDataMap.h"

#include <stdint.h>

#include <algorithm>

#include "CZVMTAutoLock.h"
#include "CZVMTClipper.h"

CZVDEDataMap::~CZVDEDataMap()
{
    Release();
}

int CZVDEDataMap::Init(const CVString& cfgFolder, const CVString& vmpFolder, const CVString& tmpFolder,
                       const CVString& otherTmpFolder, CZVDEDataCfg* cfg, CZVDBBuffer* buffer, int indexCapacity,
                       int entityCapacity, int memEntries, int fileEntries, int byteLimit)
{
    // All five counts are checked here, so a negative one is refused before the old content is
    // released.
    if (!Attach(cfgFolder, vmpFolder, tmpFolder, cfg, buffer,
                {indexCapacity, entityCapacity, memEntries, fileEntries, byteLimit}))
        return 0;
    return m_dataset.Init(cfgFolder, vmpFolder, tmpFolder, otherTmpFolder, cfg, buffer, indexCapacity,
                          entityCapacity, memEntries, fileEntries, byteLimit);
}

void CZVDEDataMap::Release()
{
    CZVMTAutoLock hold(&m_dataset.GetLock());
    Detach();
    m_merger.Release();
    m_dataset.Release();
}

// Expects the data set's lock held. The set goes first because its entity refers to road-name
// labels that the merger owns; the other order would leave it pointing at freed labels for a
// moment.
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
    if (!ViewIds(level, quad, bound, ids, CZVMDID_Query, CZVMTCallBack_Compare_ID))
        return 0;
    if (!request)
        return 1;
    CZVDBID* missing[MAX_IDS];
    int n = 0;
    for (int i = ids.GetSize() - 1; i >= 0 && n < MAX_IDS; --i) {
        CZVDBEntiy* e = m_dataset.QueryEntiy(&ids[i], request);
        // Either state flag counts as an answer, even with no layers, so such a tile is not
        // requested again. Only an entity with both flags zero and no layers falls through.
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
    // Stricter than the test in GetIDSet: state B is enough, but state A without B rules a tile
    // out even if it has layers. With neither flag set, the tile needs at least one layer.
    Fallbacks(level, bound, missing, fallback, CZVMDID_Query, CZVMTCallBack_Compare_ID, [this](CZVDBID* id) {
        CZVDBEntiy* e = m_dataset.QueryEntiy(id, 1);
        return e && (e->m_ulStateB || (!e->m_ulStateA && e->GetSize() > 0));
    });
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
        // A tile with only state B and no layers passes for roads but is skipped for backgrounds.
        if (!e || !(e->m_ulStateA || e->GetSize() > 0 || (part == PART_ROADS && e->m_ulStateB)))
            continue;
        if (id->m_cReqLevel == id->m_cViewLevel)
            m_dataset.QueryLable(id);
        // Until m_set.Add takes it, this entity belongs to the loop, so each early exit has to
        // delete it. A tile that fails here is left out and the others go on.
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
            // An empty image layer goes in ahead of the roads, so a roads tile gets it even when
            // GetRoads yields nothing.
            CZVDBGeoLayer images;
            images.SetType(ZVDB_GEO_IMAGE);
            tile->Add(images);
            e->GetRoads(layers);
        } else {
            e->GetBacks(layers);
        }
        for (int k = 0; k < layers.GetSize(); ++k)
            tile->Add(*layers[k]);
        // Thinning waits until the tile has all its layers.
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
    // The buffer is checked up front because it is dereferenced for the merger below.
    if (!ids || count <= 0 || !m_pBuffer)
        return 0;
    CZVMTAutoLock hold(&m_dataset.GetLock());
    ReleaseAnswers();
    CZVDBEntiy* merged = nullptr;
    int tables = 0;
    int missing = 0;
    for (int i = 0; i < count; ++i) {
        CZVDBID* id = &ids[i];
        m_set.SetLevel((unsigned short)(uint8_t)id->m_cViewLevel);
        m_set.MixBound(id->m_rcBound);
        CZVDBEntiy* e = m_dataset.QueryLable(id);
        // State A with no content means a known empty tile, so it is not counted as missing.
        if (!e || (!e->m_ulStateA && e->GetSize() == 0)) {
            ++missing;
            continue;
        }
        CZVDBGeoObjSet** sets = nullptr;
        int n = points ? e->GetLabel(ZVDB_GEO_MPOINTLABLE, sets) : 0;
        if (n > 0 && sets) {
            // Created at the first tile that has point labels and given that tile's id. If
            // creation fails, the next such tile tries again.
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
            // The single layer added above is at index 0; the size test covers an Add that left
            // the entity empty.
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
        // The road names of all tiles share one entity, which carries the id of the last tile in
        // the list.
        if (!names || !names->SetID(ids[count - 1])) {
            VDelete(names);
            // The merged point labels are not in the set yet, so nothing else would free them on
            // this exit.
            VDelete(merged);
            return 0;
        }
        if (m_merger.GetMArcLable(names, *m_pBuffer))
            m_set.Add(names);
        else
            VDelete(names);
    }
    if (merged) {
        // Thinning and ranking run once, after the loop, so that they see the point labels of all
        // tiles together and not tile by tile.
        merged->Rare(m_pBuffer);
        if (merged->GetSize() > 0)
            merged->GetData()[0]->SRank();
        m_set.Add(merged);
    }
    // The call succeeds even with an empty set; this count lets the caller tell tiles without
    // labels from tiles not held. With four tiles, one of them not held, it is 1.
    m_set.m_nMissing = missing;
    set = &m_set;
    return 1;
}

int CZVDEDataMap::GetLable(CZVDBID* ids, int count, CZVDBEntiySet*& set)
{
    return BuildLabels(ids, count, 1, 1, set);
}

int CZVDEDataMap::GetLBPoi(CZVDBID* ids, int count, CZVDBEntiySet*& set)
{
    // With lines off the merger is never fed, so the set holds at most the merged point labels.
    return BuildLabels(ids, count, 1, 0, set);
}

int CZVDEDataMap::GetLBArc(CZVDBID* ids, int count, CZVDBEntiySet*& set)
{
    // With points off no merged entity is made, so the set holds at most the road names.
    return BuildLabels(ids, count, 0, 1, set);
}
