// tagLocationDrawParam: one position marker as the location services hand it to a position layer;
// CLocationData: one buffer of a position layer's double buffer, holding its markers. Plain data
// under the owning layer's data lock; copies are deep.
#ifndef RENDER_CLOCATIONDATA_H
#define RENDER_CLOCATIONDATA_H

#include <stdint.h>

#include "CBaseLayerData.h"
#include "CVArray.h"
#include "CVRect.h"
#include "CVString.h"
#include "MapCoreCallBacks.h"

struct tagLocationDrawParam {
    tagLocationDrawParam()
        : x(0), y(0), z(0), fHeading(-1), fAccuracy(0), nNormalStyle(0), nAltStyle(0), nArrowStyle(0),
          nAltArrowStyle(0), nBlinkPeriod(0), nBlinkStart(0), nFillClr(0), nOutlineClr(0)
    {
    }

    int32_t x;
    int32_t y;
    int32_t z;
    float fHeading;   // degrees clockwise from north; -1 for none
    float fAccuracy;  // circle radius in map units; 0 for none
    CVString strLabel;
    CVString strNormalIcon;
    int32_t nNormalStyle;
    CVString strAltIcon;
    int32_t nAltStyle;
    CVString strArrowIcon;
    int32_t nArrowStyle;
    CVString strAltArrowIcon;
    int32_t nAltArrowStyle;
    uint32_t nBlinkPeriod;  // ms a half cycle; 0 for none
    uint32_t nBlinkStart;   // tick
    uint32_t nFillClr;      // a line style id in, its colour word once filled
    uint32_t nOutlineClr;
    CVArray<_VPointF3, _VPointF3> arrCircle;   // disc triangles, relative to the position
    CVArray<_VPointF3, _VPointF3> arrOutline;  // closed outline, relative to the position
};

class CLocationData : public CBaseLayerData {
public:
    CLocationData() {}
    ~CLocationData() override { m_arrMarkers.SetSize(0); }

    void Release() override { m_arrMarkers.SetSize(0); }
    CLocationParamArray& GetData() { return m_arrMarkers; }

    CLocationParamArray m_arrMarkers;
};

#endif
