// CCompassLayer: the compass icon shown at a fixed screen position while the map is turned or
// tilted (type 18). The icon lies in the map plane, so it turns and tilts with the map; once the
// map is north-up and flat again it fades out and the layer hides itself. It decides its own
// visibility and loads its one parameter record once, at the first loader cycle.
//
// Threads and locks: Req runs on the loader thread under the data lock (waiting); Draw on the GL
// thread switches buffers with the try-lock and alone writes the front buffer's fade fields and
// the shown and fade flags; hit tests wait for the data lock on the caller's thread. A hit reports
// distance 0, so that the map view, which keeps the smallest distance, compares a defined value.
#ifndef RENDER_CCOMPASSLAYER_H
#define RENDER_CCOMPASSLAYER_H

#include "CBaseLayer.h"
#include "CCompassData.h"
#include "CDataControl.h"
#include "CLayerDataCallBack.h"

class CCompassLayer : public CBaseLayer, public CLayerDataCallBack<PFN_COMPASSCALLBACK> {
public:
    CCompassLayer();
    ~CCompassLayer() override;

    int Draw(CMapStatus& status) override;
    int Req(CMapStatus& status) override;
    void SetFocus(unsigned long, int, CLayerObjID*) override {}
    int GetNearlyObjID(CLayerObjID& result, CVPoint& point, unsigned long radius) override;
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>& results, CVPoint& point, unsigned long radius) override;
    void ClearLayer() override;

    void DrawCompassParam(tagCompassDrawParam& param, CMapStatus& status);

    CCompassData m_data[2];
    CDataControl m_dataControl;
    int32_t m_bFade;  // GL thread only: 1 while a fade-out runs
};

#endif
