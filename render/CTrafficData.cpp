/*
 * Fills and empties one buffer of traffic tiles. AttachData takes a tile from the pool and strikes
 * its id off the pending list; AddData builds new tiles from an entity set and hands them to the
 * owner's pool. Both raise the object count that bounds the layer's draw loop.
 */
#include "CTrafficData.h"

#include "CTrafficLayer.h"
#include "CVMem.h"

void CTrafficData::Release()
{
    m_nObjCount = 0;
    for (int i = 0; i < m_arTiles.GetSize(); ++i)
        if (m_arTiles[i])
            m_arTiles[i]->DecreaseRef();
    // Emptied once the references are given back, so a second Release, such as the destructor's,
    // gives none back twice.
    m_arTiles.SetSize(0);
    m_arPending.SetSize(0);
}

void CTrafficData::AttachData(GridDrawLayerMan* tile, int index)
{
    if (!tile)
        return;
    m_arTiles.Add(tile);
    // The largest count wins: tiles with 3 and 5 objects give 5, and drawing skips the shorter
    // tile at indices 3 and 4.
    if (tile->m_arObjs.GetSize() > m_nObjCount)
        m_nObjCount = tile->m_arObjs.GetSize();
    if (index >= 0 && index < m_arPending.GetSize())
        m_arPending.RemoveAt(index);
}

void CTrafficData::AddData(CZVDBEntiySet* set)
{
    CTrafficLayer* owner = static_cast<CTrafficLayer*>(m_pOwner);
    // Without the owner's pool nobody would own the tiles.
    if (!set || !owner)
        return;
    CZVDBEntiyList& entities = set->GetData();
    CZVDBGeoLayerList layers;
    for (int e = 0; e < entities.GetSize(); ++e) {
        // Only lines are built, in the traffic style; other layers stay empty draw objects.
        GridDrawLayerMan* tile = gridpool::MakeTile(
            entities[e], owner, layers, [](GridDrawObj* obj, CZVDBGeoLayer* layer, CZVDBID& key, unsigned level) {
                if (layer->GetType() == ZVDB_GEO_BARC)
                    obj->CalculateGridLine(&key, layer, level, MAPSTYLE_TRAFFIC);
            });
        if (!tile)
            continue;
        if (layers.GetSize() > m_nObjCount)
            m_nObjCount = layers.GetSize();
        owner->AddGridDataToPool(tile);
        m_arTiles.Add(tile);
    }
}
