// tagCompassDrawParam: where the compass stands on the screen, its icon and its fade state, as the
// UI overlay control hands it to the compass layer. CCompassData: one buffer of the compass
// layer's double buffer; it holds a reference to each icon in the layer's texture group from
// SetData until Release. No lock of its own: the layer's data lock covers it (the GL thread
// writes the fade fields of the front buffer alone).
#ifndef RENDER_CCOMPASSDATA_H
#define RENDER_CCOMPASSDATA_H

#include <stdint.h>

#include "CBaseLayerData.h"
#include "CVArray.h"
#include "CVRect.h"
#include "CVString.h"
#include "MapCoreCallBacks.h"

struct tagCompassDrawParam {
    tagCompassDrawParam() : nPointStyle(0), nFadeStart(0), nDelay(0), fAlpha(0) {}

    CVPoint ptPosition;      // screen pixels of the icon's centre
    CVString strFirstIcon;   // not used by the layer
    CVString strIcon;        // texture group name; the point style's icon name once loaded
    int32_t nPointStyle;
    CVSize szIcon;           // pixels, from the point style
    uint32_t nFadeStart;     // tick
    int32_t nDelay;          // not used by the layer
    float fAlpha;            // 0..1
};

class CCompassData : public CBaseLayerData {
public:
    ~CCompassData() override { Release(); }

    CCompassParamArray& GetData() { return m_arrParams; }
    void SetData(CCompassParamArray& params, CMapStatus& status);
    void Release() override;

    CCompassParamArray m_arrParams;
};

#endif
