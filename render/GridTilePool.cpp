/*
 * Keeps the pool in order of use, trimming from the tail.
 */
#include "GridTilePool.h"

namespace gridpool {

void Add(GridTileList& pool, uint32_t capacity, GridDrawLayerMan* tile)
{
    if (!tile)
        return;
    tile->IncreaseRef();
    pool.InsertAt(0, tile);
    while ((uint32_t)pool.GetSize() > capacity) {
        GridDrawLayerMan* last = pool[pool.GetSize() - 1];
        if (!last || last->m_nRef != 0)
            break;
        VDelete(last);
        pool.RemoveAt(pool.GetSize() - 1);
    }
}

// Reference counts are not looked at, so no buffer may still use a pooled tile.
void Clear(GridTileList& pool)
{
    for (int i = 0; i < pool.GetSize(); ++i)
        VDelete(pool[i]);
    pool.SetSize(0);
}

}  // namespace gridpool
