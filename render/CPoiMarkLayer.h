// CPoiMarkLayer: the place and road labels over the vector map or the satellite map (types 4 and 5).
#ifndef RENDER_CPOIMARKLAYER_H
#define RENDER_CPOIMARKLAYER_H

#include "CShellLayer.h"

class CPoiMarkLayer : public CShellLayer {
public:
    // The base operation, and the map style of the labels: 0 for type 4, else 2.
    void SetLayerType(ELAYERTYPE type, ELAYEROBJALIGNMENT alignment)
    {
        CBaseLayer::SetLayerType(type, alignment);
        m_nMapStyle = type == LAYER_LABEL ? 0 : 2;
    }

    uint32_t m_nMapStyle = 0;
};

#endif
