// tagQuadrangle: the visible area handed to the data engine's queries: the four corners of the map
// view in Mercator metres, in the order the map view computes them ((left, bottom), (left, top),
// (right, top), (right, bottom) of an unrotated view). Every query reduces it to its bounding
// rectangle (top is the larger y: y grows northward). A plain value.
#ifndef MAPDATA_TAGQUADRANGLE_H
#define MAPDATA_TAGQUADRANGLE_H

#include "CVRect.h"

struct tagQuadrangle {
    _VPoint pt[4];
};

// The bounding rectangle (left = smallest x, top = largest y, right = largest x, bottom = smallest
// y); 0 for a null quadrangle or an empty rectangle.
inline int ZVQuadBound(const tagQuadrangle* q, CVRect& r)
{
    if (!q)
        return 0;
    int l = q->pt[0].x, rr = q->pt[0].x, t = q->pt[0].y, b = q->pt[0].y;
    for (int i = 1; i < 4; ++i) {
        if (q->pt[i].x < l)
            l = q->pt[i].x;
        if (q->pt[i].x > rr)
            rr = q->pt[i].x;
        if (q->pt[i].y > t)
            t = q->pt[i].y;
        if (q->pt[i].y < b)
            b = q->pt[i].y;
    }
    r = CVRect(l, t, rr, b);
    return l != rr && t != b;
}

#endif
