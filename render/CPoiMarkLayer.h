// CPoiMarkLayer: the place and road labels over the vector map or the satellite map (types 4 and 5).
// Threads and locks as for every layer (CBaseLayer): loads on the loader thread, draws on the GL
// thread. Its content arrives with a later change; until then it loads and draws nothing and
// answers no hit test.
#ifndef RENDER_CPOIMARKLAYER_H
#define RENDER_CPOIMARKLAYER_H

#include "CBaseLayer.h"
#include "CGeoElement.h"

class CPoiMarkLayer : public CBaseLayer {
public:
    int Draw(CMapStatus&) override { return 0; }
    int Req(CMapStatus&) override { return 0; }
    void SetFocus(unsigned long, int, CLayerObjID*) override {}
    int GetNearlyObjID(CLayerObjID&, CVPoint&, unsigned long) override { return 0; }
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>&, CVPoint&, unsigned long) override { return 0; }
    void ClearLayer() override {}

    // The base operation, and the map style of the labels: 0 for type 4, else 2.
    void SetLayerType(ELAYERTYPE type, ELAYEROBJALIGNMENT alignment)
    {
        CBaseLayer::SetLayerType(type, alignment);
        m_nMapStyle = type == LAYER_LABEL ? 0 : 2;
    }

    uint32_t m_nMapStyle = 0;
};

#endif
