#include "GeoUtil.h"

#include <float.h>
#include <math.h>
#include <stdint.h>

#include "CVMem.h"
#include "VNumeric.h"

namespace {


// The segment a-b, prepared once for many distance queries. Differences of 32-bit coordinates are
// exact in doubles; only the products round.
struct Segment {
    double ax, ay, bx, by;
    double abx, aby;  // a - b
    double len2;
    bool degenerate;

    Segment(const _VPoint& a, const _VPoint& b)
        : ax(a.x), ay(a.y), bx(b.x), by(b.y), abx(ax - bx), aby(ay - by), len2(abx * abx + aby * aby),
          degenerate(fabs(len2) < 1e-5)
    {
    }

    // Squared distance from (px, py) to the segment; t receives the projection parameter along
    // a to b when the foot of the perpendicular is the nearest point, else -1 (a) or 2 (b).
    inline double Dist2(double px, double py, double& t) const
    {
        double apx = ax - px, apy = ay - py;
        if (degenerate) {
            t = -1;
            return apx * apx + apy * apy;
        }
        double u = (apx * abx + apy * aby) / len2;
        if (u > 1 || u < 0) {
            double bpx = bx - px, bpy = by - py;
            double da = apx * apx + apy * apy;
            double db = bpx * bpx + bpy * bpy;
            if (da < db) {
                t = -1;
                return da;
            }
            t = 2;
            return db;
        }
        t = u;
        // (a - p) x (b - a)
        double cross = apx * (-aby) - apy * (-abx);
        return cross * cross / len2;
    }
};

// The interior point of pts[anchor..top] farthest from the segment anchor-top (the first of equals)
// and its squared distance; -1 when there is no interior point. Shared by the simplification and
// the ranking, which must agree on every split.
inline int Farthest(const _VPoint* pts, int anchor, int top, double& bestDist)
{
    int best = -1;
    bestDist = -1.0;
    if (anchor + 1 < top) {
        Segment seg(pts[anchor], pts[top]);
        for (int k = anchor + 1; k < top; ++k) {
            double t;
            double d = seg.Dist2(pts[k].x, pts[k].y, t);
            if (d > bestDist) {
                bestDist = d;
                best = k;
            }
        }
    }
    return best;
}

// The squared tolerance in hundredths that a simplification for the level compares with.
double LevelThreshold(int level)
{
    double scaled = level_to_precision(18 - level, SMOOTH_POWER) * 100;
    return scaled * scaled;
}

const double kSinglePrecisionPi = 3.1415927410125732;
const double kEarthRadius = 6370996.81;

}  // namespace

double _distance2(const _VPoint& p, const _VPoint& a, const _VPoint& b, MinDistResult& r)
{
    r.pt = p;
    Segment s(a, b);
    double t;
    double d = s.Dist2(p.x, p.y, t);
    if (t < 0)
        r.nearest = a;
    else if (t > 1)
        r.nearest = b;
    else
        r.nearest = _VPoint{VTruncToInt32(s.ax - t * s.abx), VTruncToInt32(s.ay - t * s.aby)};
    r.dist2 = d;
    return d;
}

double level_to_precision(int level, SmoothMethod method)
{
    double v = log(pow(2.6, level));
    switch (method) {
    case SMOOTH_LOG_SQUARE:
        return 2.6 * v * v + 100;
    case SMOOTH_LOG_LINEAR:
        return 65 * v + 100;
    case SMOOTH_POWER:
        return 4 * pow(2.0, level);
    default:
        return 100;
    }
}

int _douglas_peucker(const CVArray<_VPoint, _VPoint>& src, int* keep, int first, int last, double tolerance)
{
    if (!keep || first < 0 || last >= src.GetSize() || first + 1 >= last)
        return 0;
    const _VPoint* pts = src.GetData();
    double scaled = tolerance * 100;  // points in hundredths, tolerance in map units
    double threshold = scaled * scaled;

    // Depth-first over the segments, left to right, without recursion. The pending right ends form
    // a stack of strictly decreasing indexes, all of which will be kept; the stack is threaded
    // through their own keep flags (-1 marks the bottom, -2 - i links to index i below) and every
    // flag is set back to 1 when its entry is popped. So no memory is needed and any depth is safe.
    int anchor = first;
    int top = last;
    keep[top] = -1;
    while (top >= 0) {
        double bestDist;
        int best = Farthest(pts, anchor, top, bestDist);
        if (best >= 0 && threshold <= bestDist) {
            keep[best] = -2 - top;  // push: split at best, handle (anchor, best) first
            top = best;
            continue;
        }
        for (int k = anchor + 1; k < top; ++k)
            keep[k] = 0;
        int link = keep[top];
        keep[top] = 1;  // pop
        anchor = top;
        top = link == -1 ? -1 : -2 - link;
    }
    return 0;
}

int douglas_peucker(const CVArray<_VPoint, _VPoint>& src, CVArray<_VPoint, _VPoint>& out, double tolerance)
{
    int n = src.GetSize();
    if (n < 2)
        return -1;
    int* keep = (int*)CVMem::Allocate((size_t)n * sizeof(int));
    if (!keep)
        return -1;
    for (int i = 0; i < n; ++i)
        keep[i] = 1;
    _douglas_peucker(src, keep, 0, n - 1, tolerance);
    int kept = 0;
    for (int i = 0; i < n; ++i)
        kept += keep[i];
    out.SetSize(kept, -1);
    if (out.GetSize() != kept) {
        CVMem::Deallocate(keep);
        return -1;
    }
    _VPoint* o = out.GetData();
    const _VPoint* s = src.GetData();
    for (int i = 0, j = 0; i < n; ++i) {
        if (keep[i])
            o[j++] = s[i];
    }
    CVMem::Deallocate(keep);
    return kept;
}

int smooth_dp(const CVArray<_VPoint, _VPoint>& src, CVArray<_VPoint, _VPoint>& out, int level)
{
    return douglas_peucker(src, out, level_to_precision(18 - level, SMOOTH_POWER));
}

int smooth_dp(const CComplexPt* src, int level, CComplexPt* out)
{
    if (!src || !out || level < 1 || level > 20)
        return 0;
    int parts = src->GetPartSize();  // fixed first: src may be out
    for (int i = 0; i < parts; ++i) {
        CVArray<_VPoint, _VPoint> simplified;
        smooth_dp(*src->GetPart(i), simplified, level);
        if (simplified.GetSize() > 0)
            out->AddPart(&simplified);
    }
    return out->GetPartSize();
}

int dp_ranks(const CVArray<_VPoint, _VPoint>& src, CVArray<double, double>& ranks)
{
    const int n = src.GetSize();
    ranks.SetSize(n, -1);
    if (ranks.GetSize() != n)
        return -1;
    if (n < 1)
        return -1;
    const _VPoint* pts = src.GetData();
    double* rank = ranks.GetData();
    for (int i = 1; i + 1 < n; ++i)
        rank[i] = -1.0;
    rank[0] = rank[n - 1] = HUGE_VAL;
    // The splits of the finest level, depth first. A range is split only where its own split and every
    // split above it reach the tolerance, and the splits below one lie no farther than it or than the
    // one above it, so a point's rank is the smallest distance on its path: the range (a, t) inherits
    // min(rank a, rank t), the rank of the split that made it.
    const double finest = LevelThreshold(20);
    CVArray<int, int> stack;
    stack.SetSize(0, 64);
    stack.Add(0);
    stack.Add(n - 1);
    while (stack.GetSize() > 0) {
        const int top = stack[stack.GetSize() - 1];
        const int anchor = stack[stack.GetSize() - 2];
        stack.SetSize(stack.GetSize() - 2);
        double bestDist;
        const int best = Farthest(pts, anchor, top, bestDist);
        if (best < 0 || !(finest <= bestDist))
            continue;
        const double above = rank[anchor] < rank[top] ? rank[anchor] : rank[top];
        rank[best] = bestDist < above ? bestDist : above;
        stack.Add(best);
        stack.Add(top);
        stack.Add(anchor);
        stack.Add(best);
    }
    return n;
}

int smooth_dp_ranked(const CVArray<_VPoint, _VPoint>& src, const double* ranks, CVArray<_VPoint, _VPoint>& out,
                     int level)
{
    const int n = src.GetSize();
    if (n < 2 || !ranks || level < 1 || level > 20)
        return -1;
    const double threshold = LevelThreshold(level);
    int kept = 0;
    for (int i = 0; i < n; ++i)
        kept += threshold <= ranks[i];
    out.SetSize(kept, -1);
    if (out.GetSize() != kept)
        return -1;
    _VPoint* o = out.GetData();
    const _VPoint* s = src.GetData();
    for (int i = 0, j = 0; i < n; ++i)
        if (threshold <= ranks[i])
            o[j++] = s[i];
    return kept;
}

double toRadians(double degrees)
{
    return degrees * kSinglePrecisionPi / 180;
}

double toDegrees(double radians)
{
    return radians * 180 / kSinglePrecisionPi;
}

double getRange(double v, double lo, double hi)
{
    if (!(v > lo))
        v = lo;
    if (!(v < hi))
        v = hi;
    return v;
}

double getLoop(double v, double lo, double hi)
{
    double period = hi - lo;
    if (!(period > 0) || !isfinite(v))
        return v;  // nothing to wrap by, or a value no number of periods brings into range
    // Whole periods at once: a far-out value costs no more than a near one.
    if (v > hi)
        v -= ceil((v - hi) / period) * period;
    if (v < lo)
        v += ceil((lo - v) / period) * period;
    while (v > hi)
        v -= period;
    while (v < lo)
        v += period;
    return v;
}

double getDistance(double x1, double x2, double y1, double y2)
{
    double c = sin(y1) * sin(y2) + cos(y1) * cos(y2) * cos(x2 - x1);
    if (1 - c < DBL_EPSILON)
        c = 1;
    else if (c + 1 < DBL_EPSILON)
        c = -1;
    return acos(c) * kEarthRadius;
}

double getDistanceByLL(_VDPoint a, _VDPoint b)
{
    a.x = getLoop(a.x, -180, 180);
    b.x = getLoop(b.x, -180, 180);
    a.y = getRange(a.y, -74, 74);
    b.y = getRange(b.y, -74, 74);
    return getDistance(toRadians(a.x), toRadians(b.x), toRadians(a.y), toRadians(b.y));
}

int liang_barsky(const _VPoint& p0, const _VPoint& p1, const tagMBR& r, _VPoint* out0, _VPoint* out1)
{
    _VPoint s0 = p0, s1 = p1;  // the outputs may alias the inputs
    if (out0)
        *out0 = s0;
    if (out1)
        *out1 = s1;
    double dx = (double)s1.x - s0.x;
    double dy = (double)s1.y - s0.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {(double)s0.x - r.xmin, (double)r.xmax - s0.x, (double)s0.y - r.ymin,
                         (double)r.ymax - s0.y};
    double u1 = 0, u2 = 1;
    for (int i = 0; i < 4; ++i) {
        if (fabs(p[i]) < 1e-5) {
            if (q[i] < 0)
                return -1;
        } else {
            double t = q[i] / p[i];
            if (p[i] < 0) {
                if (t > u1)
                    u1 = t;
            } else if (t < u2) {
                u2 = t;
            }
        }
        if (u1 > u2)
            return -1;
    }
    int code = 0;
    if (u2 < 1) {
        if (out1)
            *out1 = _VPoint{VTruncToInt32(s0.x + u2 * dx), VTruncToInt32(s0.y + u2 * dy)};
        code = 10;
    }
    if (u1 > 0) {
        if (out0)
            *out0 = _VPoint{VTruncToInt32(s0.x + u1 * dx), VTruncToInt32(s0.y + u1 * dy)};
        code += 1;
    }
    return code;
}

void _get_status_(int code, int& startClipped, int& endClipped)
{
    startClipped = (code == 1 || code == 11) ? 1 : 0;
    endClipped = (code == 10 || code == 11) ? 1 : 0;
}

int point_clip(const CComplexPt* src, const tagMBR& r, CComplexPt* out)
{
    if (!src || !out)
        return -1;
    if (src == out)
        return -1;  // the result would destroy its own input
    out->Clean();
    for (int i = 0; i < src->GetPartSize(); ++i) {
        const CVArray<_VPoint, _VPoint>* part = src->GetPart(i);
        CVArray<_VPoint, _VPoint> inside;
        for (int k = 0; k < part->GetSize(); ++k) {
            const _VPoint& p = (*part)[k];
            if (r.xmin < p.x && p.x < r.xmax && r.ymin < p.y && p.y < r.ymax)
                inside.SetAtGrow(inside.GetSize(), p);
        }
        if (inside.GetSize() > 0)
            out->AddPart(&inside);
    }
    return out->GetPartSize();
}

namespace {

// Appends one run: its first point, src[start + 1 .. lastIndex] and, when given, the clipped end.
void AppendRun(CVArray<_VPoint, _VPoint>* out, const _VPoint& runFirst, const _VPoint* src, int start,
               int lastIndex, const _VPoint* end)
{
    out->SetAtGrow(out->GetSize(), runFirst);
    if (lastIndex > start)
        out->Append(src + start + 1, (unsigned)(lastIndex - start));
    if (end)
        out->SetAtGrow(out->GetSize(), *end);
}

}  // namespace

int line_clip(const CVArray<_VPoint, _VPoint>* src, const tagMBR& r, CVArray<_VPoint, _VPoint>* out)
{
    if (!src || !out || src->GetSize() < 2 || src == out)
        return -1;
    out->RemoveAll();
    const _VPoint* pts = src->GetData();
    int n = src->GetSize();
    _VPoint runFirst = pts[0];
    int runStart = 0;
    int code = -1;
    for (int i = 0; i + 1 < n; ++i) {
        _VPoint c0, c1;
        code = liang_barsky(pts[i], pts[i + 1], r, &c0, &c1);
        if (code == -1) {
            runStart = i + 1;
            runFirst = pts[i + 1];
            continue;
        }
        int startClipped, endClipped;
        _get_status_(code, startClipped, endClipped);
        if (startClipped) {
            if (runStart != i)
                return -2;
            runFirst = c0;
        }
        if (endClipped) {
            AppendRun(out, runFirst, pts, runStart, i, &c1);
            if (i + 1 == n - 1)
                return out->GetSize();
            runStart = i + 1;
            runFirst = pts[i + 1];
        }
    }
    if (code != -1)
        AppendRun(out, runFirst, pts, runStart, n - 1, nullptr);
    return out->GetSize();
}

int line_clip(const CComplexPt* src, const tagMBR& r, CComplexPt* out)
{
    if (!src || !out || src == out)
        return -1;
    out->Clean();
    for (int i = 0; i < src->GetPartSize(); ++i) {
        CVArray<_VPoint, _VPoint> scratch;
        if (line_clip(src->GetPart(i), r, &scratch) < 0)
            return -2;
        if (scratch.GetSize() > 0)
            out->AddPart(&scratch);
    }
    return out->GetPartSize();
}
