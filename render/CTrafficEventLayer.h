// CTrafficEventLayer: the traffic events (type 6).
// Threads and locks as for every layer (CBaseLayer): loads on the loader thread, draws on the GL
// thread. Its content arrives with a later change; until then it loads and draws nothing and
// answers no hit test.
#ifndef RENDER_CTRAFFICEVENTLAYER_H
#define RENDER_CTRAFFICEVENTLAYER_H

#include "CBaseLayer.h"
#include "CGeoElement.h"

class CTrafficEventLayer : public CBaseLayer {
public:
    int Draw(CMapStatus&) override { return 0; }
    int Req(CMapStatus&) override { return 0; }
    void SetFocus(unsigned long, int, CLayerObjID*) override {}
    int GetNearlyObjID(CLayerObjID&, CVPoint&, unsigned long) override { return 0; }
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>&, CVPoint&, unsigned long) override { return 0; }
    void ClearLayer() override {}
};

#endif
