// CGridData: one buffer of a grid layer: the ids of the view still missing, the coarser fallback
// ids proposed for them, and the built tiles (view level and fallback) to draw.
//
// Filled on the loader thread under the layer's data lock (CDataControl), drawn on the GL thread
// while it is the front buffer, which the loader never touches. Tiles are referenced, not owned:
// the layer's pool owns them; Release gives the references back and frees nothing.
#ifndef RENDER_CGRIDDATA_H
#define RENDER_CGRIDDATA_H

#include <stdint.h>

#include "CBaseLayerData.h"
#include "CTileQuery.h"
#include "GridDrawLayerMan.h"
#include "GridTilePool.h"

class CGridLayer;

class CGridData : public CBaseLayerData {
public:
    CGridData() : m_nLayerCount(0) {}
    ~CGridData() override;

    void Release() override;

    // Builds a tile from every entity of the set and hands each to the owner's pool and to the
    // tiles (fallback 0) or the fallback tiles.
    void AddData(CZVDBEntiySet* set, int type, int fallback);
    // Appends the tile to a list, raises the layer count and removes entry index of the matching
    // id list. A null tile does nothing.
    void AttachData(GridDrawLayerMan* tile, int index, int fallback);
    GridTileList& GetData() { return m_arTiles; }

    CTileQuery m_query;
    CZVDBIDList m_arMissing;
    CZVDBIDList m_arFallbackIds;
    int32_t m_nLayerCount;
    GridTileList m_arTiles;
    GridTileList m_arFallbackTiles;
};

#endif
