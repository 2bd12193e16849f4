// CLocationLayer: the own position (type 7) or the positions friends share (type 8), as markers
// from a data callback kept in a double buffer of CLocationData.
// Threads and locks as for every layer (CBaseLayer): loads on the loader thread, draws on the GL
// thread; the buffers live under the data control's lock. Drawing and hit tests arrive with a later
// change; until then it draws nothing and answers no hit test.
#ifndef RENDER_CLOCATIONLAYER_H
#define RENDER_CLOCATIONLAYER_H

#include "CBaseLayer.h"
#include "CDataControl.h"
#include "CGeoElement.h"
#include "CLocationData.h"
#include "MapCoreCallBacks.h"

class CLocationLayer : public CBaseLayer {
public:
    CLocationLayer();

    int Draw(CMapStatus&) override { return 0; }
    int Req(CMapStatus&) override { return 0; }
    void SetFocus(unsigned long, int, CLayerObjID*) override {}
    int GetNearlyObjID(CLayerObjID&, CVPoint&, unsigned long) override { return 0; }
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>&, CVPoint&, unsigned long) override { return 0; }
    // Releases both buffers.
    void ClearLayer() override;

    void SetDataCallBackFunc(PFN_LOCATIONCALLBACK callback)
    {
        if (callback)
            m_pfnDataCallBack = callback;
    }

    PFN_LOCATIONCALLBACK m_pfnDataCallBack = nullptr;
    CGeoElement3D m_focus;
    CLocationData m_data[2];
    uint32_t m_nDataID = 0;
    CDataControl m_dataControl;
};

#endif
