// CPopupLayer: the popups over the map (types 19, 20 and 21); it takes hit tests in screen points.
// The own-position popup also follows a position through its location callback.
#ifndef RENDER_CPOPUPLAYER_H
#define RENDER_CPOPUPLAYER_H

#include "CShellLayer.h"

class CPopupLayer : public CShellLayer, public CLayerDataCallBack<PFN_POPUPCALLBACK> {
public:
    void SetLocationCallBackFunc(PFN_LOCATIONCALLBACK callback)
    {
        if (callback)
            m_pfnLocationCallBack = callback;
    }

    PFN_LOCATIONCALLBACK m_pfnLocationCallBack = nullptr;
};

#endif
