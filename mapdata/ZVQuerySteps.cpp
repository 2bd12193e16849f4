#include "ZVQuerySteps.h"

#include <stdint.h>

#include <algorithm>

#include "CVMem.h"
#include "CZVMTClipper.h"
#include "ZVIDGrids.h"

namespace {

// True when a line through the quadrangle's edges proves the tile apart from it: the tile and the
// quadrangle project onto an edge's normal without overlap (closed sets, so a touching tile is not
// apart). Such a tile cannot pass the sampling test either, so it is skipped before that test.
bool ApartFromQuad(const CVRect& r, const CVPoint* q)
{
    const int64_t rx[4] = {r.left, r.left, r.right, r.right}, ry[4] = {r.bottom, r.top, r.top, r.bottom};
    for (int e = 0; e < 4; ++e) {
        const CVPoint& a = q[e];
        const CVPoint& b = q[(e + 1) & 3];
        int64_t nx = -((int64_t)b.y - a.y), ny = (int64_t)b.x - a.x;
        if (nx == 0 && ny == 0)
            continue;
        int64_t qmin = INT64_MAX, qmax = INT64_MIN, rmin = INT64_MAX, rmax = INT64_MIN;
        for (int k = 0; k < 4; ++k) {
            int64_t p = nx * q[k].x + ny * q[k].y;
            qmin = p < qmin ? p : qmin;
            qmax = p > qmax ? p : qmax;
            int64_t t = nx * rx[k] + ny * ry[k];
            rmin = t < rmin ? t : rmin;
            rmax = t > rmax ? t : rmax;
        }
        if (rmax < qmin || qmax < rmin)
            return true;
    }
    return false;
}

}  // namespace

int ZVKeepViewTiles(const tagQuadrangle* quad, const CVRect& bound, CVArray<CZVDBID, CZVDBID&>& ids,
                    PFN_ZVCompareID compare, int max)
{
    if (!quad)
        return 0;
    CVPoint corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = CVPoint(quad->pt[i].x, quad->pt[i].y);
    int kept = 0;
    for (int i = 0; i < ids.GetSize(); ++i) {
        if (!ApartFromQuad(ids[i].m_rcBound, corners) &&
            CZVMTClipper::IsBoundIntersect(&ids[i].m_rcBound, corners, 4)) {
            if (kept != i)
                ids[kept] = ids[i];
            ++kept;
        }
    }
    ids.SetSize(kept, -1);
    if (kept == 0)
        return 0;
    // Nearest first by the tile-key comparison; std::sort moves the keys by assignment, which is
    // several times cheaper than the byte-copying quicksort on the loader thread's hottest path.
    CVPoint centre = ZVRectCentre(bound);
    std::sort(ids.GetData(), ids.GetData() + ids.GetSize(), [&centre, compare](const CZVDBID& a, const CZVDBID& b) {
        return compare(&a, &b, &centre) < 0;
    });
    if (ids.GetSize() > max)
        ids.SetSize(max, -1);
    return ids.GetSize();
}

int ZVKeepEntity(CZVDBEntiySet& set, CZVDBEntiy* entity, int more)
{
    if (!entity)
        return 0;
    if (!more)
        return set.Attach(entity);
    CZVDBEntiy* copy = VNew<CZVDBEntiy>(*entity);
    return copy ? set.Add(copy) : 0;
}
