// CPopupLayer: the popups over the map (types 19, 20 and 21); it takes hit tests in screen points.
// Threads and locks as for every layer (CBaseLayer): loads on the loader thread, draws on the GL
// thread. Its content arrives with a later change; until then it loads and draws nothing and
// answers no hit test.
#ifndef RENDER_CPOPUPLAYER_H
#define RENDER_CPOPUPLAYER_H

#include "CBaseLayer.h"
#include "CGeoElement.h"
#include "MapCoreCallBacks.h"

class CPopupLayer : public CBaseLayer {
public:
    int Draw(CMapStatus&) override { return 0; }
    int Req(CMapStatus&) override { return 0; }
    void SetFocus(unsigned long, int, CLayerObjID*) override {}
    int GetNearlyObjID(CLayerObjID&, CVPoint&, unsigned long) override { return 0; }
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>&, CVPoint&, unsigned long) override { return 0; }
    void ClearLayer() override {}

    void SetDataCallBackFunc(PFN_POPUPCALLBACK callback)
    {
        if (callback)
            m_pfnDataCallBack = callback;
    }
    void SetLocationCallBackFunc(PFN_LOCATIONCALLBACK callback)
    {
        if (callback)
            m_pfnLocationCallBack = callback;
    }

    PFN_POPUPCALLBACK m_pfnDataCallBack = nullptr;
    PFN_LOCATIONCALLBACK m_pfnLocationCallBack = nullptr;
    uint32_t m_nDataID = 0;
};

#endif
