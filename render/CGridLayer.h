// CGridLayer: the vector or satellite map tiles (types 1 and 2).
// Threads and locks as for every layer (CBaseLayer): loads on the loader thread, draws on the GL
// thread. Its content arrives with a later change; until then it loads and draws nothing and
// answers no hit test.
#ifndef RENDER_CGRIDLAYER_H
#define RENDER_CGRIDLAYER_H

#include "CBaseLayer.h"
#include "CGeoElement.h"

class CGridLayer : public CBaseLayer {
public:
    int Draw(CMapStatus&) override { return 0; }
    int Req(CMapStatus&) override { return 0; }
    void SetFocus(unsigned long, int, CLayerObjID*) override {}
    int GetNearlyObjID(CLayerObjID&, CVPoint&, unsigned long) override { return 0; }
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>&, CVPoint&, unsigned long) override { return 0; }
    void ClearLayer() override {}

    // The base operation, and the data engine's query type: 1 for the vector map, else 257.
    void SetLayerType(ELAYERTYPE type, ELAYEROBJALIGNMENT alignment)
    {
        CBaseLayer::SetLayerType(type, alignment);
        m_nQueryType = type == LAYER_MAP ? 1 : 257;
    }

    uint32_t m_nQueryType = 1;
};

#endif
