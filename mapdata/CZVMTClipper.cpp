/*
 * Tests whether a point or a rectangle touches a polygon, working only on its arguments. The
 * rectangle test runs its cheap exact checks first, then probes a grid of sample points, and
 * passes each corner and sample to the point test. The first hit ends the search.
 */
#include "CZVMTClipper.h"

#include <stdint.h>

int CZVMTClipper::IsPointInPolygon(const CVPoint* p, const CVPoint* polygon, int count)
{
    if (!p || !polygon || count < 1)
        return 0;
    int crossings = 0;
    for (int i = 0; i < count; ++i) {
        const CVPoint& a = polygon[i];
        const CVPoint& b = polygon[(i + 1) % count];
        if (a.y == b.y)
            continue;
        int32_t lo = a.y < b.y ? a.y : b.y;
        int32_t hi = a.y < b.y ? b.y : a.y;
        // Half-open in y, so a vertex shared by two rising edges counts once: with edges 0 to 10
        // and 10 to 20, a point at y 10 crosses only the second.
        if (p->y < lo || p->y >= hi)
            continue;
        double x = (double)a.x + ((double)p->y - a.y) * ((double)b.x - a.x) / ((double)b.y - a.y);
        if (x > (double)p->x)
            ++crossings;
    }
    return crossings & 1;
}

int CZVMTClipper::IsBoundIntersect(const CVRect* bound, const CVPoint* polygon, int count)
{
    if (!bound || !polygon)
        return 0;
    // Top is the larger y here, as the vertex test below relies on b <= y <= t.
    const int32_t l = bound->left, t = bound->top, r = bound->right, b = bound->bottom;
    const CVPoint corners[4] = {CVPoint(l, b), CVPoint(l, t), CVPoint(r, t), CVPoint(r, b)};
    for (const CVPoint& c : corners)
        if (IsPointInPolygon(&c, polygon, count))
            return 1;
    for (int i = 0; i < count; ++i)
        if (l <= polygon[i].x && polygon[i].x <= r && b <= polygon[i].y && polygon[i].y <= t)
            return 1;
    // Halves by arithmetic shift of the 64-bit differences, so wide rectangles cannot wrap.
    const int64_t hw = ((int64_t)r - l) >> 1, hh = ((int64_t)t - b) >> 1;
    const int64_t qw = hw / 2, qh = hh / 2;
    const int64_t ew = hw / 4, eh = hh / 4;
    const int64_t centres[5][2] = {
        {l + hw, b + hh}, {l + qw, b + qh}, {l + qw, t - qh}, {r - qw, t - qh}, {r - qw, b + qh},
    };
    // Eighths of the size around each centre: for a width of 80 the centres lie at x 20, 40 and
    // 60, the offsets are 10.
    const int64_t offsets[5][2] = {{0, 0}, {-ew, -eh}, {-ew, eh}, {ew, eh}, {ew, -eh}};
    for (const auto& c : centres) {
        for (const auto& o : offsets) {
            CVPoint s((int32_t)(c[0] + o[0]), (int32_t)(c[1] + o[1]));
            if (IsPointInPolygon(&s, polygon, count))
                return 1;
        }
    }
    return 0;
}
