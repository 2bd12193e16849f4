// CZVMTClipper: the view tests of the tile queries: an even-odd point-in-polygon test and a sampling
// test of whether a tile rectangle overlaps the view quadrangle. Crossings are computed in double,
// so no coordinate difference can overflow. No state, no locks.
#ifndef MAPDATA_CZVMTCLIPPER_H
#define MAPDATA_CZVMTCLIPPER_H

#include "CVRect.h"

class CZVMTClipper {
public:
    CZVMTClipper() {}
    virtual ~CZVMTClipper() {}

    // 1 inside (odd number of crossings to the right of p), 0 outside, for null pointers or count < 1.
    // Lower edge ends count, upper ones do not, so a point on the right-hand edge of a square is
    // outside and one on the left-hand edge inside.
    static int IsPointInPolygon(const CVPoint* p, const CVPoint* polygon, int count);
    // 1 when a corner of bound lies in the polygon, a polygon vertex lies in bound (edges included) or
    // one of 25 sample points of bound lies in the polygon; else 0 (also for null pointers).
    static int IsBoundIntersect(const CVRect* bound, const CVPoint* polygon, int count);
};

#endif
