// CTrafficData: one buffer of the traffic layer: the traffic tiles of the view still to be loaded
// and the built tiles to draw, with the largest number of draw objects any of them holds.
//
// Filled on the loader thread under the layer's data lock, drawn on the GL thread while it is the
// front buffer. Tiles are referenced, not owned: the layer's pool owns them; Release gives the
// references back and frees nothing.
#ifndef RENDER_CTRAFFICDATA_H
#define RENDER_CTRAFFICDATA_H

#include <stdint.h>

#include "CBaseLayerData.h"
#include "CTileQuery.h"
#include "GridDrawLayerMan.h"
#include "GridTilePool.h"

class CTrafficData : public CBaseLayerData {
public:
    CTrafficData() : m_nObjCount(0) {}
    ~CTrafficData() override { Release(); }

    void Release() override;
    // Builds a tile of traffic ribbons from every entity of the set, into the owner's pool and
    // the drawable tiles.
    void AddData(CZVDBEntiySet* set);
    // Appends a pooled tile, raises the object count and removes pending entry index.
    void AttachData(GridDrawLayerMan* tile, int index);
    GridTileList* GetData() { return &m_arTiles; }

    CTileQuery m_query;
    CZVDBIDList m_arPending;
    int32_t m_nObjCount;
    GridTileList m_arTiles;
};

#endif
