/*
 * Fills and empties one tile buffer. Tiles come from the pool through AttachData, which also
 * strikes their id from the matching list, or are built from a query answer by AddData, which
 * leaves the id lists to its caller. Both raise m_nLayerCount to the largest count seen, which
 * bounds the drawing sweeps, and Release resets everything so that the buffer can be filled again.
 */
#include "CGridData.h"

#include "CGridLayer.h"
#include "CVMem.h"

CGridData::~CGridData()
{
    Release();
}

void CGridData::Release()
{
    m_nLayerCount = 0;
    for (int i = 0; i < m_arFallbackTiles.GetSize(); ++i)
        if (m_arFallbackTiles[i])
            m_arFallbackTiles[i]->DecreaseRef();
    m_arFallbackTiles.SetSize(0);
    m_arFallbackIds.SetSize(0);
    for (int i = 0; i < m_arTiles.GetSize(); ++i)
        if (m_arTiles[i])
            m_arTiles[i]->DecreaseRef();
    m_arTiles.SetSize(0);
    m_arMissing.SetSize(0);
}

// Takes no reference itself. Release gives one back per entry, so the tile must arrive with a
// reference counted for this list.
void CGridData::AttachData(GridDrawLayerMan* tile, int index, int fallback)
{
    if (!tile)
        return;
    (fallback ? m_arFallbackTiles : m_arTiles).Add(tile);
    if (tile->m_arObjs.GetSize() > m_nLayerCount)
        m_nLayerCount = tile->m_arObjs.GetSize();
    CZVDBIDList& ids = fallback ? m_arFallbackIds : m_arMissing;
    // An index outside the list leaves the ids as they are.
    if (index >= 0 && index < ids.GetSize())
        ids.RemoveAt(index);
}

void CGridData::AddData(CZVDBEntiySet* set, int type, int fallback)
{
    CGridLayer* owner = static_cast<CGridLayer*>(m_pOwner);
    // Without the owner's pool nobody would own the tiles.
    if (!set || set->GetData().GetSize() == 0 || !owner)
        return;
    const EMAPSTYLE variant = type == 257 ? MAPSTYLE_SATELLITE : MAPSTYLE_VECTOR;
    CZVDBEntiyList& entities = set->GetData();
    CZVDBGeoLayerList layers;
    for (int e = 0; e < entities.GetSize(); ++e) {
        GridDrawLayerMan* tile = gridpool::MakeTile(
            entities[e], owner, layers, [variant](GridDrawObj* obj, CZVDBGeoLayer* layer, CZVDBID& key, unsigned level) {
                switch (layer->GetType()) {
                // A road gets both forms: the simple lines are drawn in the halo pass, the ribbon
                // in both passes.
                case ZVDB_GEO_BARC:
                    obj->CalculateGridSimpleLine(&key, layer, level, variant);
                    obj->CalculateGridLine(&key, layer, level, variant);
                    break;
                case ZVDB_GEO_BREGION2D:
                    obj->CalculateGridSurface(&key, layer, level, variant);
                    break;
                case ZVDB_GEO_BREGION3D:
                    obj->CalculateGridHouse(layer, level, variant);
                    break;
                case ZVDB_GEO_IMAGE:
                    obj->CalculateGridImage(&key, layer, level);
                    break;
                default:
                    break;
                }
            });
        if (!tile)
            continue;
        if (layers.GetSize() > m_nLayerCount)
            m_nLayerCount = layers.GetSize();
        owner->AddGridDataToPool(tile);
        (fallback ? m_arFallbackTiles : m_arTiles).Add(tile);
    }
}
