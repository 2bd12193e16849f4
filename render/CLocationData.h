// tagLocationDrawParam: one position marker as the location services hand it to a position layer;
// CLocationData: one buffer of a position layer's double buffer, holding its markers with the
// accuracy circles computed for them. Plain data under the owning layer's data lock; copies are
// deep.
//
// Threads: SetData and Release run on the loader thread under the owner's data lock; the GL thread
// draws the front buffer and writes only a front marker's blink start, which no other thread reads.
// Every icon name SetData registered in the owner's texture group is given back once by Release.
#ifndef RENDER_CLOCATIONDATA_H
#define RENDER_CLOCATIONDATA_H

#include <stdint.h>

#include "CBaseLayerData.h"
#include "CMapStatus.h"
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
    enum { MIN_SEGMENTS = 4, MAX_SEGMENTS = 50 };

    CLocationData() {}
    ~CLocationData() override;

    void Release() override;
    // Copies the markers, names and registers their icons, computes their circles and colours.
    void SetData(CLocationParamArray& markers, CMapStatus& status);
    CLocationParamArray& GetData() { return m_arrMarkers; }

    // The disc (a fan of n - 1 triangles around point 0) and the closed outline of radius r.
    static void MakeCircle(float r, CVArray<_VPointF3, _VPointF3>& fan, CVArray<_VPointF3, _VPointF3>& outline);

    CLocationParamArray m_arrMarkers;

private:
    // One flag a marker and icon: whether SetData registered that name, so Release gives back
    // exactly those (a name the callback gave and no style replaced was never registered).
    CVArray<uint8_t, uint8_t> m_arrRegistered;
};

#endif
