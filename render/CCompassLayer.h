// CCompassLayer: the compass shown while the map is turned or tilted (type 18).
// Threads and locks as for every layer (CBaseLayer): loads on the loader thread, draws on the GL
// thread. Its content arrives with a later change; until then it loads and draws nothing and
// answers no hit test.
#ifndef RENDER_CCOMPASSLAYER_H
#define RENDER_CCOMPASSLAYER_H

#include "CBaseLayer.h"
#include "CGeoElement.h"
#include "MapCoreCallBacks.h"

class CCompassLayer : public CBaseLayer {
public:
    int Draw(CMapStatus&) override { return 0; }
    int Req(CMapStatus&) override { return 0; }
    void SetFocus(unsigned long, int, CLayerObjID*) override {}
    int GetNearlyObjID(CLayerObjID&, CVPoint&, unsigned long) override { return 0; }
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>&, CVPoint&, unsigned long) override { return 0; }
    void ClearLayer() override {}

    void SetDataCallBackFunc(PFN_COMPASSCALLBACK callback)
    {
        if (callback)
            m_pfnDataCallBack = callback;
    }

    PFN_COMPASSCALLBACK m_pfnDataCallBack = nullptr;
    uint32_t m_nDataID = 0;
};

#endif
