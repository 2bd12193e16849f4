// CLayerDataCallBack: the data callback of a layer whose content a part above the renderer
// supplies, and the data id word the layer hands that callback. The callback is set while the map
// view configures the layer, before the loader reads it; the word is read and written by the
// callback on the loader thread under the layer's data lock.
#ifndef RENDER_CLAYERDATACALLBACK_H
#define RENDER_CLAYERDATACALLBACK_H

#include <stdint.h>

#include "MapCoreCallBacks.h"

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
