// CMapUtil: conversions between map points and screen points for the current map view, through
// the GL wrapper's saved matrices (the last bound update), relative to the centre of the target
// status. Class-wide, any thread: each conversion takes one consistent copy of the wrapper's view
// state and one copy of the status.
#ifndef RENDER_CMAPUTIL_H
#define RENDER_CMAPUTIL_H

#include "CVRect.h"

class CMapUtil {
public:
    // 0 when the point cannot be projected.
    static int GeoPointToScrpt(CVPoint geo, CVPoint& scr);
    // 0 when the screen point does not meet the map plane; geo then holds what the wrapper left.
    static int ScrPtToGeoPoint(CVPoint scr, CVPoint& geo);
};

#endif
