// CTrafficLayer: the real-time traffic of the view as coloured road ribbons (type 3), over the
// vector or satellite map. Traffic tiles come from the data engine (query type 16) and become the
// same drawable tiles as the vector map's, in the traffic map style; a pool keeps them for reuse
// and at most one new tile is built a loader cycle. Drawing sweeps each object index twice: all
// halos of all tiles, then all roads on top.
//
// Threads and locks: Req runs on the loader thread and waits for the data lock; Draw runs on the
// GL thread and only tries it (through the data control). The pool and the reference counts are
// touched only by Req and by ClearLayer, which the map view calls under its three locks; a tile
// stays in the pool while a buffer holds it. Traffic answers no hit test.
#ifndef RENDER_CTRAFFICLAYER_H
#define RENDER_CTRAFFICLAYER_H

#include <stdint.h>

#include "CBaseLayer.h"
#include "CDataControl.h"
#include "CTrafficData.h"

class CTrafficLayer : public CBaseLayer {
public:
    enum { QUERY_TYPE = 16, MIN_POOL = 40 };

    CTrafficLayer();
    ~CTrafficLayer() override;

    int Draw(CMapStatus& status) override;
    int Req(CMapStatus& status) override;
    void SetFocus(unsigned long, int, CLayerObjID*) override {}
    int GetNearlyObjID(CLayerObjID&, CVPoint&, unsigned long) override { return 0; }
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>&, CVPoint&, unsigned long) override { return 0; }
    // Releases both buffers and destroys every pooled tile.
    void ClearLayer() override;

    void GetGridDataFromPool(CTrafficData* data);
    void AddGridDataToPool(GridDrawLayerMan* tile);
    void DrawGridRoad(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status);
    void DrawGridRoadHalo(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status);

    CTrafficData m_data[2];
    CDataControl m_dataControl;
    uint32_t m_nPoolCapacity;
    GridTileList m_arPool;

private:
    // Walks the pending tiles from the front until one yields an entity, which is built; a tile
    // the query answered leaves the list. With keepUnanswered, a tile the query has nothing for
    // yet stays pending (a reload); else it leaves too (the follow-up cycles).
    void BuildOne(CTrafficData* back, bool keepUnanswered);
};

#endif
