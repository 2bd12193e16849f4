// CGridLayer: the map tiles themselves, vector map (layer type 1, query type 1) or satellite map
// with the roads over it (layer type 2, query type 257). On the loader thread Req asks the data
// engine which tiles cover the view, takes what it can from a pool of built tiles and builds at
// most one newly decoded tile a cycle (a fallback tile first); on the GL thread Draw paints the
// front tile set: background pattern for missing tiles, fallback tiles, then every layer index of
// the tiles, roads in two sweeps (borders, then fills) and buildings after a depth pass.
//
// A view asks the service for its tiles when it changes. A view at rest that still misses tiles
// after that (their answer failed, broke off or was damaged, or the store dropped a record) asks
// for them again, first kFirstAskWaitMs after the last ask or the last tile that came, then at
// doubling waits up to kLastAskWaitMs; a reload of the same view (new data) asks on the same
// waits. The map thus fills in by itself once the service answers again, and a failing or damaging
// service gets a few requests a minute from a map at rest, not one every loader cycle. The tile
// store sends nothing for tiles a running request still covers, so a slow answer is not asked for
// twice.
#ifndef RENDER_CGRIDLAYER_H
#define RENDER_CGRIDLAYER_H

#include <stdint.h>

#include "CBaseLayer.h"
#include "CDataControl.h"
#include "CGeoElement.h"
#include "CGridData.h"

class CGridLayer : public CBaseLayer {
public:
    CGridLayer();
    ~CGridLayer() override;

    int Draw(CMapStatus& status) override;
    int Req(CMapStatus& status) override;
    void SetFocus(unsigned long, int, CLayerObjID*) override {}
    int GetNearlyObjID(CLayerObjID&, CVPoint&, unsigned long) override { return 0; }
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>&, CVPoint&, unsigned long) override { return 0; }
    void ClearLayer() override;

    // The base operation, and the data engine's query type: 1 for the vector map, else 257.
    void SetLayerType(ELAYERTYPE type, ELAYEROBJALIGNMENT alignment);

    // Moves pooled tiles that match entries of the missing (fallback 0) or fallback id list into
    // the buffer, most recently used first in the pool afterwards.
    void GetGridDataFromPool(CGridData* data, int fallback);
    // Puts a new tile at the head of the pool, then evicts unheld tiles from the tail while the pool
    // is over capacity, stopping at the first tail tile a buffer still holds.
    void AddGridDataToPool(GridDrawLayerMan* tile);

    // Status level rounded half away from zero.
    static int RoundLevel(float level);

    // Drawing steps of one draw object of a tile.
    void DrawGridSurface(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status);
    void DrawGridSimpleRoad(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status);
    void DrawGridRoadHalo(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status);
    void DrawGridRoad(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status);
    void DrawGridHouseDeep(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status);
    void DrawGridHouse(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status);
    void DrawGridImage(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status);
    // Steps of a tile rectangle.
    void DrawGridBackGround(CZVDBID* key, CMapStatus& status);
    void DrawGridBackColor(CZVDBID* key, CMapStatus& status);

    uint32_t m_nQueryType;
    CGridData m_data[2];
    CDataControl m_dataControl;
    uint32_t m_nPoolCapacity;
    GridTileList m_arPool;

    enum { kFirstAskWaitMs = 2000, kLastAskWaitMs = 30000 };

private:
    // Loader thread only: the map kind and view whose tiles were last asked for, when its missing
    // tiles were last asked for, and the wait before they are asked for again.
    bool SameAsAsked(unsigned short level, const tagQuadrangle& quad) const;
    int AskAgain(uint32_t now) const;
    uint32_t NextWait() const;
    void AskedFor(uint32_t now, uint32_t wait);
    uint32_t m_nAskTick;
    uint32_t m_nAskWait;
    uint32_t m_nAskType;
    unsigned short m_nAskLevel;
    tagQuadrangle m_askQuad;

    // Req's walk over fallback ids, then missing ids: decodes the first that yields a set; 1 when
    // one did.
    int DecodeOne(CGridData* back, tagQuadrangle* quad, unsigned short level, bool raiseCapacity);
    // The road step of Draw; sets repeat when the index must be swept again.
    void DrawRoadStep(GridDrawLayerMan* tile, GridDrawObj* obj, CMapStatus& status, bool& repeat);
};

#endif
