// CMapStatus: the map view status, a plain value copied whole wherever it is handed over: level,
// rotation, overlook, the centre in Mercator metres, the map points under the four screen corners
// and the screen rectangle. No locking of its own: the map view keeps its class-wide copies under
// its status lock and hands out copies.
#ifndef RENDER_CMAPSTATUS_H
#define RENDER_CMAPSTATUS_H

#include "CVRect.h"

class CMapStatus {
public:
    CMapStatus();

    // The fields the map view compares to tell whether the quadrangle or a layer's load is
    // stale: centre x and y, level, overlook, rotation (exact float equality), screen and
    // corners; never the centre's z.
    bool SameView(const CMapStatus& other) const;

    float fLevel;      // 3..20; 2^(18 - level) metres a pixel
    float fRotation;   // degrees, not normalised
    float fOverlook;   // -45..0 degrees
    _VPoint3 ptCenter; // Mercator metres, x and y within +-20037508
    // Map points under the screen corners (left, bottom), (left, top), (right, top), (right, bottom).
    CVPoint ptBound[4];
    CVRect rcScreen;   // pixels, y downward
};

#endif
