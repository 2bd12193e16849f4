// CGridLayer: the vector or satellite map tiles (types 1 and 2).
#ifndef RENDER_CGRIDLAYER_H
#define RENDER_CGRIDLAYER_H

#include "CShellLayer.h"

class CGridLayer : public CShellLayer {
public:
    // The base operation, and the data engine's query type: 1 for the vector map, else 257.
    void SetLayerType(ELAYERTYPE type, ELAYEROBJALIGNMENT alignment)
    {
        CBaseLayer::SetLayerType(type, alignment);
        m_nQueryType = type == LAYER_MAP ? 1 : 257;
    }

    uint32_t m_nQueryType = 1;
};

#endif
