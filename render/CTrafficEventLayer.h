// CTrafficEventLayer: the traffic events of the view (type 6) as icons standing upright on the
// map, which hit tests find so that the application can open an event's details. Each reload asks
// the data engine for the event labels of the whole view (query type 16) and rebuilds the back
// buffer; an empty answer swaps in an empty buffer, so vanished events disappear.
//
// Threads and locks: Req runs on the loader thread and the hit tests on the caller's thread, both
// waiting for the data lock; Draw runs on the GL thread and only tries it (through the data
// control). Textures are created only on the GL thread; the loader only registers names.
#ifndef RENDER_CTRAFFICEVENTLAYER_H
#define RENDER_CTRAFFICEVENTLAYER_H

#include <stdint.h>

#include "CBaseLayer.h"
#include "CDataControl.h"
#include "CTrafficEventData.h"

class CTrafficEventLayer : public CBaseLayer {
public:
    enum { QUERY_TYPE = 16, LABEL_KIND = 256 };

    CTrafficEventLayer();
    ~CTrafficEventLayer() override;

    int Draw(CMapStatus& status) override;
    int Req(CMapStatus& status) override;
    void SetFocus(unsigned long, int, CLayerObjID*) override {}
    // The nearest event within the distance (map units); of equal ones the later.
    int GetNearlyObjID(CLayerObjID& result, CVPoint& point, unsigned long maxDistance) override;
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>& results, CVPoint& point, unsigned long maxDistance) override;
    // Releases both buffers.
    void ClearLayer() override;

    void DrawLable(CDataset3D& events, CMapStatus& status);

    CTrafficEventData m_data[2];
    CDataControl m_dataControl;

private:
    void FillHit(CLayerObjID& hit, const CGeoElement3D& e, uint32_t distance, uint32_t noIcon);
    // Under the data lock: onHit(element, distance) for the shown events within the distance, in
    // order; 0 when the layer answers no hit test.
    template <class F>
    int WalkHits(CVPoint& point, unsigned long maxDistance, F onHit);
};

#endif
