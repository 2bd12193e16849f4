// CLocationLayer: position markers: the own position (type 7) or the positions friends share
// (type 8). The markers come from a data callback of the location services into a double buffer
// of CLocationData; each is drawn as a filled and outlined accuracy circle with its icon on top
// (an arrow turned by the heading when one is known, blinking between two icons when asked).
//
// Threads and locks: Req and the callback run on the loader thread under the data lock
// (waiting); the hit tests and ClearLayer run on the caller's thread and wait for the same lock;
// Draw runs on the GL thread and only tries it (through the data control), so a frame never
// waits for a load. The blink start of a shown marker is written by the GL thread alone.
#ifndef RENDER_CLOCATIONLAYER_H
#define RENDER_CLOCATIONLAYER_H

#include "CBaseLayer.h"
#include "CDataControl.h"
#include "CGeoElement.h"
#include "CLayerDataCallBack.h"
#include "CLocationData.h"

class CLocationLayer : public CBaseLayer, public CLayerDataCallBack<PFN_LOCATIONCALLBACK> {
public:
    typedef int (*PFN_VALIDLOCATION)(CLocationParamArray& markers, CMapStatus& status);

    CLocationLayer();
    ~CLocationLayer() override;

    // Nonzero only when new markers were installed and one of them is on the screen.
    int Req(CMapStatus& status) override;
    // The swap-pending flag of the data control; 0 when hidden.
    int Draw(CMapStatus& status) override;
    void SetFocus(unsigned long, int, CLayerObjID*) override {}
    // The first marker within the radius (not the nearest); map units.
    int GetNearlyObjID(CLayerObjID& result, CVPoint& point, unsigned long radius) override;
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>& results, CVPoint& point, unsigned long radius) override;
    // Releases both buffers.
    void ClearLayer() override;

    // Whether a marker of the array lies on the screen; without one, Req counts any marker.
    void SetValidLocationFunc(PFN_VALIDLOCATION check) { m_pfnIsValid = check; }

    void DrawAreaLocationParam(tagLocationDrawParam& marker, CMapStatus& status);
    void DrawPointLocationParam(tagLocationDrawParam& marker, CMapStatus& status);

    CGeoElement3D m_focus;  // the layer has no focus
    CLocationData m_data[2];
    CDataControl m_dataControl;

private:
    void FillHit(CLayerObjID& hit, const tagLocationDrawParam& marker, uint32_t distance);
    // Under the data lock: onHit(marker, distance) for the shown markers within the radius, in
    // order, until it answers false; 0 when the layer answers no hit test.
    template <class F>
    int WalkHits(CVPoint& point, unsigned long radius, F onHit);

    PFN_VALIDLOCATION m_pfnIsValid = nullptr;
};

#endif
