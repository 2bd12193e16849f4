// Geometry utilities over points, point arrays and shapes: Douglas-Peucker simplification with a
// tolerance that follows the map level, the nearest-point-on-segment distance it uses, great-circle
// distances on the sphere, and clipping of points and polylines to a rectangle (Liang-Barsky).
//
// Point coordinates are those of the shapes (hundredths of a map unit); simplification tolerances
// are in whole map units. Squared distances are computed in doubles from exact 64-bit coordinate
// differences, so map coordinates never overflow. Doubles become integer coordinates by truncation
// toward zero, clamped to the 32-bit range first.
#ifndef VI_UTIL_GEOUTIL_H
#define VI_UTIL_GEOUTIL_H

#include "CComplexPt.h"
#include "CVArray.h"
#include "CVRect.h"

// What _distance2 fills: the squared distance, the query point and the nearest point of the segment.
struct MinDistResult {
    double dist2;
    _VPoint pt;
    _VPoint nearest;
};

// Formula selector of level_to_precision; any other value selects the fixed tolerance of 100.
enum SmoothMethod {
    SMOOTH_LOG_SQUARE = 0,  // 2.6 v^2 + 100, v = ln(2.6^level)
    SMOOTH_LOG_LINEAR = 1,  // 65 v + 100
    SMOOTH_POWER = 2,       // 4 x 2^level
};

// Simplifies every part of src into a new part of out (parts of fewer than two points vanish);
// out's type and MBR are not touched. Returns out's part count; 0 when src or out is null or level
// is outside 1..20.
int smooth_dp(const CComplexPt* src, int level, CComplexPt* out);
// One polyline with the tolerance level_to_precision(18 - level, SMOOTH_POWER).
int smooth_dp(const CVArray<_VPoint, _VPoint>& src, CVArray<_VPoint, _VPoint>& out, int level);
// Keeps the points of src (hundredths) that lie at least tolerance (map units) off the simplified
// line; returns the number kept, -1 (out untouched) when src has fewer than 2 points or no memory.
int douglas_peucker(const CVArray<_VPoint, _VPoint>& src, CVArray<_VPoint, _VPoint>& out, double tolerance);
// The simplification step over src[first..last], whose keep flags must be 1 on entry: clears the
// flags of the dropped points. Runs without recursion and without allocating, so any point count
// is safe; returns 0.
int _douglas_peucker(const CVArray<_VPoint, _VPoint>& src, int* keep, int first, int last, double tolerance);
// Ranks every point of src for the simplification of every level at once: ranks[i] is the squared
// tolerance (hundredths) up to which smooth_dp keeps point i; the ends rank infinite, points that no
// level up to 20 keeps rank -1. Costs one simplification at level 20; returns the point count, -1 when
// src is empty or there is no memory.
int dp_ranks(const CVArray<_VPoint, _VPoint>& src, CVArray<double, double>& ranks);
// The points of src that smooth_dp(src, out, level) keeps, picked by their ranks from dp_ranks in one
// pass; the same result and the same return for levels 1 to 20 (-1 otherwise, out untouched).
int smooth_dp_ranked(const CVArray<_VPoint, _VPoint>& src, const double* ranks, CVArray<_VPoint, _VPoint>& out,
                     int level);
// Squared distance from p to segment ab, also stored in r with p and the nearest point.
double _distance2(const _VPoint& p, const _VPoint& a, const _VPoint& b, MinDistResult& r);
double level_to_precision(int level, SmoothMethod method);

// Angles through the single-precision pi widened to double (3.1415927410125732).
double toRadians(double degrees);
double toDegrees(double radians);
// v becomes lo unless v > lo, then hi unless v < hi.
double getRange(double v, double lo, double hi);
// Wraps v into lo..hi by whole periods (hi - lo).
double getLoop(double v, double lo, double hi);
// Great-circle distance in metres on the sphere of radius 6370996.81 m; longitudes x, latitudes y
// in radians.
double getDistance(double x1, double x2, double y1, double y2);
// Distance in metres between two (longitude, latitude) points in degrees; longitudes wrapped into
// -180..180, latitudes clamped into -74..74.
double getDistanceByLL(_VDPoint a, _VDPoint b);

// Clip code: -1 outside, 0 unchanged, 1 start clipped, 10 end clipped, 11 both clipped. Points on
// the rectangle's edge count as inside. Null outputs are allowed.
int liang_barsky(const _VPoint& p0, const _VPoint& p1, const tagMBR& r, _VPoint* out0, _VPoint* out1);
// 1 gives (1, 0), 10 gives (0, 1), 11 gives (1, 1), anything else (0, 0).
void _get_status_(int code, int& startClipped, int& endClipped);
// Keeps the points strictly inside r (edges are outside); returns out's part count, -1 for null.
int point_clip(const CComplexPt* src, const tagMBR& r, CComplexPt* out);
// The runs of one polyline inside r, one after the other in out; returns out's point count; -1 for
// null arguments or fewer than 2 points, -2 on an inconsistent clip.
int line_clip(const CVArray<_VPoint, _VPoint>* src, const tagMBR& r, CVArray<_VPoint, _VPoint>* out);
// Every part clipped into a new part of out; returns out's part count; -1 for null, -2 when a part
// fails (parts already added stay).
int line_clip(const CComplexPt* src, const tagMBR& r, CComplexPt* out);

#endif
