// What the tile layers (the vector and satellite grid layer, the traffic layer) share of their
// built tiles: making the tile of one decoded entity, and the pool of built tiles kept for reuse,
// most recently used first.
//
// Threads: loader thread only (and ClearLayer under the map view's three locks), as the layers'
// pools and reference counts. A tile's count is the number of buffers holding it; the pool's own
// entry is not counted, and a tile a buffer still holds is never trimmed.
#ifndef RENDER_GRIDTILEPOOL_H
#define RENDER_GRIDTILEPOOL_H

#include <stdint.h>

#include "CBaseLayer.h"
#include "CTileQuery.h"
#include "CVMem.h"
#include "CZVDBEntiy.h"
#include "GridDrawLayerMan.h"

typedef CVArray<GridDrawLayerMan*, GridDrawLayerMan*> GridTileList;

namespace gridpool {

// The tile of one entity: a draw object a geo layer, each given its kind and owner and then
// build(obj, layer, key, level) with the key's request level; null for an entity with neither
// layers nor the empty mark. layers is the caller's scratch list.
template <class Build>
GridDrawLayerMan* MakeTile(CZVDBEntiy* entity, CBaseLayer* owner, CZVDBGeoLayerList& layers, Build build)
{
    if (!entity)
        return nullptr;
    CZVDBID& key = entity->GetID();
    layers.SetSize(0);
    entity->GetBacks(layers);
    if (layers.GetSize() == 0 && entity->m_ulStateA == 0)
        return nullptr;
    GridDrawLayerMan* tile = VNew<GridDrawLayerMan>();
    if (!tile)
        return nullptr;
    tile->m_ulEmpty = entity->m_ulStateA;
    tile->m_id = key;
    const unsigned int level = (unsigned int)(int)key.m_cReqLevel;
    for (int i = 0; i < layers.GetSize(); ++i) {
        CZVDBGeoLayer* layer = layers[i];
        GridDrawObj* obj = layer ? VNew<GridDrawObj>() : nullptr;
        if (!obj)
            continue;
        tile->m_arObjs.Add(obj);
        obj->m_cKind = (int8_t)layer->GetType();
        obj->m_pOwner = owner;
        build(obj, layer, key, level);
    }
    return tile;
}

// For every entry of ids with a pooled tile of an equal key: raises the tile's count, moves it to
// the front of the pool and calls attach(tile, index), which removes entry index from ids.
template <class Attach>
void Take(GridTileList& pool, CZVDBIDList& ids, Attach attach)
{
    for (int i = 0; i < ids.GetSize();) {
        int found = -1;
        for (int p = 0; p < pool.GetSize() && found < 0; ++p)
            if (pool[p] && pool[p]->m_id == ids[i])
                found = p;
        if (found < 0) {
            ++i;
            continue;
        }
        GridDrawLayerMan* tile = pool[found];
        tile->IncreaseRef();
        attach(tile, i);
        if (found > 0) {
            pool.RemoveAt(found);
            pool.InsertAt(0, tile);
        }
    }
}

// Puts a new tile (held by one buffer) at the front, then destroys unheld tiles from the tail
// while the pool is over capacity, stopping at the first tail tile a buffer still holds.
void Add(GridTileList& pool, uint32_t capacity, GridDrawLayerMan* tile);
// Destroys every pooled tile.
void Clear(GridTileList& pool);

}  // namespace gridpool

#endif
