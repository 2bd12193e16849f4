/*
 * Thins a polyline by dropping points that lie close to the chord between kept neighbours. The
 * public entry points forward to two templates: one lays out result, stack and flags in the
 * scratch buffer, the other clears flags range by range. Both rest on one point-to-segment
 * distance, which works in 64-bit integers and switches to long double for very large differences.
 * Flags must be set before the split, because it only clears them.
 */
#include "CZVMTDouglas.h"

#include <string.h>

#include "CZVDBBuffer.h"

namespace {

const int64_t kMax64 = INT64_MAX;

// The squared perpendicular distance c * c / len in double, truncated.
int64_t SquareOver(double c, double len)
{
    double d = c * c / len;
    // The bound lies just under 2^63 (about 9.22e18), so the cast never sees a value that int64_t
    // cannot hold.
    return d >= 9.2e18 ? kMax64 : (int64_t)d;
}

// Differences of 2^31 and more (coordinates far outside the world square): long double throughout.
int64_t WideProjDis2(int64_t abx, int64_t aby, int64_t apx, int64_t apy, int64_t bpx, int64_t bpy)
{
    typedef long double LD;
    auto clamp = [](LD v) { return v >= (LD)kMax64 ? kMax64 : (int64_t)v; };
    const LD len = (LD)abx * abx + (LD)aby * aby;
    const LD toA = (LD)apx * apx + (LD)apy * apy;
    if (len == 0)
        return clamp(toA);
    const LD t = ((LD)apx * abx + (LD)apy * aby) / len;
    if (t > 1 || t < 0) {
        const LD toB = (LD)bpx * bpx + (LD)bpy * bpy;
        return clamp(toA < toB ? toA : toB);
    }
    const LD cross = (LD)aby * apx - (LD)abx * apy;
    // Dividing before the second multiplication keeps the intermediate value smaller than cross *
    // cross would be.
    return clamp(cross / len * cross);
}

// Works through index ranges, each packed as first in the high 16 bits and last in the low 16. The
// farthest inner point splits a range in two, and it lies strictly between the ends, so both parts
// are shorter and the loop ends.
template <class T>
int Split(const T* pts, int is2D, unsigned char* flags, int first, int last, int tolerance, uint32_t* stack)
{
    const int step = is2D ? 2 : 3;
    int top = 0;
    int any = 0;
    stack[top++] = ((uint32_t)first << 16) | (uint32_t)last;
    while (top > 0) {
        uint32_t range = stack[--top];
        int f = (int)(range >> 16), l = (int)(range & 0xFFFF);
        if (l - f < 2)
            continue;
        any = 1;
        int64_t ax = pts[f * step], ay = pts[f * step + 1];
        int64_t bx = pts[l * step], by = pts[l * step + 1];
        // Below any distance, so the first inner point is always taken; on a tie the earlier point
        // stays.
        int64_t best = -1;
        int index = f;
        for (int i = f + 1; i < l; ++i) {
            int64_t d = CZVMTDouglas::ProjDis2(pts[i * step], pts[i * step + 1], ax, ay, bx, by);
            if (d > best) {
                best = d;
                index = i;
            }
        }
        // Strictly below: for (0,0), (5,3), (10,0) the squared distance is 900 / 100 = 9, so
        // tolerance 10 drops the middle point and tolerance 9 keeps it. The end flags are left
        // alone, as neighbouring ranges share them.
        if (best < tolerance) {
            memset(flags + f + 1, 0, (size_t)(l - f - 1));
            continue;
        }
        // The ranges on the stack never overlap inside, so there are fewer of them than points.
        stack[top++] = ((uint32_t)index << 16) | (uint32_t)l;
        // Pushed last, so the left part is examined first.
        stack[top++] = ((uint32_t)f << 16) | (uint32_t)index;
    }
    return any;
}

template <class T>
int Simplify(T* points, uint32_t& lengthBytes, uint16_t& count, int tolerance, CZVDBBuffer* scratch)
{
    if (!points || !scratch || lengthBytes == 0 || count < 3 || tolerance < 1)
        return 0;
    int is2D;
    // The byte length alone tells the layout: three 16-bit points take 12 bytes in 2-D and 18 in
    // 3-D.
    if (lengthBytes == (uint32_t)count * 2 * sizeof(T))
        is2D = 1;
    else if (lengthBytes == (uint32_t)count * 3 * sizeof(T))
        is2D = 0;
    else
        return 0;
    const size_t pointBytes = (is2D ? 2 : 3) * sizeof(T);
    // Result points, then the stack (4 bytes a point, aligned), then one keep flag a point.
    size_t stackAt = ((size_t)lengthBytes + 3) & ~(size_t)3;
    // Five 3-D points of 16 bits take 30 bytes, so the stack starts at 32, the flags at 52, and 57
    // bytes are needed.
    size_t flagsAt = stackAt + (size_t)count * 4;
    char* work = scratch->Allocate(flagsAt + count);
    if (!work)
        return 0;
    uint32_t* stack = (uint32_t*)(work + stackAt);
    unsigned char* flags = (unsigned char*)(work + flagsAt);
    memset(flags, 1, count);
    Split(points, is2D, flags, 0, count - 1, tolerance, stack);
    char* out = work;
    const char* in = (const char*)points;
    uint16_t kept = 0;
    for (uint16_t i = 0; i < count; ++i) {
        if (!flags[i])
            continue;
        memcpy(out + (size_t)kept * pointBytes, in + (size_t)i * pointBytes, pointBytes);
        ++kept;
    }
    // Copied back only once the result is complete; at least the two end points are in it.
    memcpy(points, out, (size_t)kept * pointBytes);
    count = kept;
    lengthBytes = (uint32_t)(kept * pointBytes);
    return 1;
}

}  // namespace

int64_t CZVMTDouglas::ProjDis2(int64_t px, int64_t py, int64_t ax, int64_t ay, int64_t bx, int64_t by)
{
    const int64_t abx = bx - ax, aby = by - ay, apx = px - ax, apy = py - ay;
    const int64_t lim = 1LL << 31;
    auto small = [&](int64_t v) { return v > -lim && v < lim; };
    // Each square is below 2^62 under this limit, so a sum of two stays below 2^63.
    if (!(small(abx) && small(aby) && small(apx) && small(apy) && small(px - bx) && small(py - by)))
        return WideProjDis2(abx, aby, apx, apy, px - bx, py - by);
    // Every difference is below 2^31: squares, dot and cross products are exact in 64 bits; the
    // square of the cross product would not be, so it is taken in double with one division.
    const int64_t len = abx * abx + aby * aby;
    const int64_t toA = apx * apx + apy * apy;
    // The ends coincide, as in a closed contour whose last point repeats the first; the distance
    // to that point is used, and the division by len is avoided.
    if (len == 0)
        return toA;
    const double t = (double)(apx * abx + apy * aby) / (double)len;
    // The foot of the perpendicular falls outside the segment, so the nearer end counts: for a
    // (0,0), b (10,0), p (13,4), t is 1.3 and the result 9 + 16 = 25.
    if (t > 1.0 || t < 0.0) {
        const int64_t bpx = px - bx, bpy = py - by;
        const int64_t toB = bpx * bpx + bpy * bpy;
        return toA < toB ? toA : toB;
    }
    return SquareOver((double)(aby * apx - abx * apy), (double)len);
}

double CZVMTDouglas::GetOGProjDis2(const _VPoint& p, const _VPoint& a, const _VPoint& b)
{
    return (double)ProjDis2(p.x, p.y, a.x, a.y, b.x, b.y);
}

int CZVMTDouglas::DouglasPeucker(int16_t* points, uint32_t& lengthBytes, uint16_t& count, int tolerance,
                                 CZVDBBuffer* scratch)
{
    return Simplify(points, lengthBytes, count, tolerance, scratch);
}

int CZVMTDouglas::DouglasPeucker(int32_t* points, uint32_t& lengthBytes, uint16_t& count, int tolerance,
                                 CZVDBBuffer* scratch)
{
    return Simplify(points, lengthBytes, count, tolerance, scratch);
}

int CZVMTDouglas::Douglas(const int16_t* points, int is2D, unsigned char* flags, int first, int last, int tolerance,
                          uint32_t* stack)
{
    // Indexes above 0xFFFF would not fit the 16-bit halves of a stack word.
    if (!points || !flags || !stack || first < 0 || last > 0xFFFF || last <= first)
        return 0;
    return Split(points, is2D, flags, first, last, tolerance, stack);
}

int CZVMTDouglas::Douglas(const int32_t* points, int is2D, unsigned char* flags, int first, int last, int tolerance,
                          uint32_t* stack)
{
    if (!points || !flags || !stack || first < 0 || last > 0xFFFF || last <= first)
        return 0;
    return Split(points, is2D, flags, first, last, tolerance, stack);
}
