// CShellLayer: a layer that loads and draws nothing and answers no hit test: the base of the
// built-in layers whose content arrives with later changes, so that the map view lists, shows,
// hides, clears and retypes them like any other. CLayerDataCallBack: the data callback and the data
// id word that such a layer hands its callback. Threads and locks as for every layer (CBaseLayer);
// the callback is set while the map view configures the layer, before the loader reads it.
#ifndef RENDER_CSHELLLAYER_H
#define RENDER_CSHELLLAYER_H

#include <stdint.h>

#include "CBaseLayer.h"
#include "CGeoElement.h"
#include "MapCoreCallBacks.h"

class CShellLayer : public CBaseLayer {
public:
    int Draw(CMapStatus&) override { return 0; }
    int Req(CMapStatus&) override { return 0; }
    void SetFocus(unsigned long, int, CLayerObjID*) override {}
    int GetNearlyObjID(CLayerObjID&, CVPoint&, unsigned long) override { return 0; }
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>&, CVPoint&, unsigned long) override { return 0; }
    void ClearLayer() override {}
};

template <class PFN>
class CLayerDataCallBack {
public:
    // A null callback leaves the stored one.
    void SetDataCallBackFunc(PFN callback)
    {
        if (callback)
            m_pfnDataCallBack = callback;
    }

    PFN m_pfnDataCallBack = nullptr;
    uint32_t m_nDataID = 0;  // handed to every call, kept between calls
};

#endif
