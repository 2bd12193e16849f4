/*
 * Matches the current position to a segment of the route, identified by step and point index.
 * GetRoadMatchPt scales the fix by 100, tries LocalTracking on the stored segment and its
 * successor, and falls back to GlobalSearch over the whole route. Both rate segments with Score,
 * which adds distance and heading difference, and the accepted link is stored for the next tick.
 * InitLinkData must come first; the steps array stays the caller's and has to live and remain
 * unchanged until ReleaseLinkData, because the step boxes are computed only once.
 */
#include "CRoadMatch.h"

#include <math.h>

#include "CAppLocation.h"
#include "CSearchControl.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "RouteAlertUtil.h"

namespace {

// Saturates instead of wrapping, so a search box near the edge of the 32-bit range does not turn
// inside out.
int32_t Clamp32(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// The squared distance from (px, py) to the segment a-b.
double SquaredDistance(double px, double py, const _VPoint& a, const _VPoint& b)
{
    double ax = a.x, ay = a.y;
    double vx = (double)b.x - ax, vy = (double)b.y - ay;
    double wx = px - ax, wy = py - ay;
    double len2 = vx * vx + vy * vy;
    double t = 0;
    // The parameter t is the projection of the point on the segment, held to 0..1 so that beyond
    // an end the distance is to that end. From (13, 4) to the segment (0, 0)-(10, 0), t is 1.3,
    // cut to 1, and the result is 9 + 16 = 25. A segment of zero length keeps t at 0 and measures
    // to a.
    if (len2 > 0) {
        t = (wx * vx + wy * vy) / len2;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
    }
    double dx = ax + t * vx - px, dy = ay + t * vy - py;
    return dx * dx + dy * dy;
}

// Reduces the value to -1, 0 or 1, so callers can multiply two results without overflow.
int Sign(__int128 v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

}  // namespace

CRoadMatch::CRoadMatch()
    : m_pSteps(nullptr), m_pLocation(nullptr), m_bMatched(0), m_nMissingFix(0)
{
}

CRoadMatch::~CRoadMatch() {}

int CRoadMatch::InitLinkData(CVArray<tag_LinkSteps, tag_LinkSteps&>* steps)
{
    m_pSteps = steps;
    BuildStepBounds();
    return 1;
}

// Clearing m_bMatched makes the next route start with a global search rather than with a link
// index of the old one.
int CRoadMatch::ReleaseLinkData()
{
    m_pSteps = nullptr;
    m_stepBounds.clear();
    m_stored = tagLinkIndex();
    m_bMatched = 0;
    m_nMissingFix = 0;
    return 1;
}

int CRoadMatch::AttachAppLocation(CAppLocation* location)
{
    m_pLocation = location;
    return 1;
}

// The distances are in the units of the location fix; Threshold multiplies them by 100 to match
// the scaled coordinates.
double CRoadMatch::GetMatchDisbyRoadType(int roadType)
{
    switch (roadType) {
    case 1:
    case 2:
        return 100;
    case 5:
    case 6:
        return 40;
    case 7:
        return 30;
    default:
        return 50;
    }
}

// ---- geometry ----

double CRoadMatch::CalPt2LineDis(const _VPoint& p, const _VPoint& a, const _VPoint& b)
{
    return sqrt(SquaredDistance(p.x, p.y, a, b));
}

// Gives a bearing in degrees, 0 towards growing y and clockwise from there, so 90 is towards
// growing x. Equal points have no bearing and give -1.
double CRoadMatch::CalAngle_PointToPoint(const _VPoint& a, const _VPoint& b)
{
    // Equal x values are settled here because the slope below would divide by zero.
    if (a.x == b.x) {
        if (b.y > a.y)
            return 0;
        if (b.y < a.y)
            return 180;
        return -1;
    }
    if (a.y == b.y)
        return b.x > a.x ? 90 : 270;
    double dx = (double)((int64_t)b.x - a.x), dy = (double)((int64_t)b.y - a.y);
    double angle = atan(dy / dx) * 180 / routealert::kPiF;
    // The arctangent covers only half the circle, so directions towards smaller x are turned by
    // 180. From (0, 0) to (-10, 10) it gives -45, then 135, and the bearing 90 - 135 = -45 becomes
    // 315.
    if (b.x < a.x)
        angle += 180;
    if (angle < 0)
        angle += 360;
    double bearing = 90 - angle;
    if (bearing < 0)
        bearing += 360;
    return bearing;
}

// The sign of the cross product tells the side of the line: for l1 (0, 0) and l2 (10, 0) the point
// (0, 1) gives 10, so 1. A point on the line gives 0.
int CRoadMatch::PointAtLineLeftRight(const _VPoint& p, const _VPoint& l1, const _VPoint& l2)
{
    // Differences of 32-bit coordinates need 33 bits and their products 66: 64 bits would overflow
    // for points far apart across the map.
    __int128 v = (__int128)((int64_t)p.x - l2.x) * ((int64_t)l1.y - l2.y) -
                 (__int128)((int64_t)p.y - l2.y) * ((int64_t)l1.x - l2.x);
    return Sign(v);
}

// The segments cross when the ends of each lie on different sides of the other. Touching counts,
// as a product is then 0. Collinear segments count as crossing even when they are apart;
// GlobalSearch filters those out with its side test before asking.
bool CRoadMatch::IsTwoLineIntersect(const _VPoint& a, const _VPoint& b, const _VPoint& c, const _VPoint& d)
{
    if (PointAtLineLeftRight(a, c, d) * PointAtLineLeftRight(b, c, d) > 0)
        return false;
    return PointAtLineLeftRight(c, a, b) * PointAtLineLeftRight(d, a, b) <= 0;
}

bool CRoadMatch::IsLineIntersectRect(const _VPoint& a, const _VPoint& b, const CVRect& rect)
{
    // Covers segments that lie wholly inside and so cross no edge.
    if (rect.PtInRect(a) || rect.PtInRect(b))
        return true;
    _VPoint lt = {rect.left, rect.top}, lb = {rect.left, rect.bottom};
    _VPoint rb = {rect.right, rect.bottom}, rt = {rect.right, rect.top};
    return IsTwoLineIntersect(a, b, lt, lb) || IsTwoLineIntersect(a, b, lb, rb) || IsTwoLineIntersect(a, b, rb, rt) ||
           IsTwoLineIntersect(a, b, lt, rt);
}

// Uses the same clamped projection as SquaredDistance but returns the point itself: (5, 7) on the
// segment (0, 0)-(10, 0) gives (5, 0).
_VPoint CRoadMatch::CalPtOnLine(const _VPoint& p, const _VPoint& a, const _VPoint& b)
{
    double vx = (double)b.x - a.x, vy = (double)b.y - a.y;
    double len2 = vx * vx + vy * vy;
    double t = 0;
    if (len2 > 0) {
        t = (((double)p.x - a.x) * vx + ((double)p.y - a.y) * vy) / len2;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
    }
    _VPoint out = {VTruncToInt32(a.x + t * vx), VTruncToInt32(a.y + t * vy)};
    return out;
}

int CRoadMatch::HeadingDifference(double direction, double bearing)
{
    // A negative direction means that no heading is known, so it adds nothing to the score.
    if (direction < 0)
        return 0;
    int diff = VTruncToInt32(fabs(direction - bearing));
    // Takes the shorter way round: 350 against 20 differs by 330, which becomes 30.
    return diff > 180 ? 360 - diff : diff;
}

// ---- matching ----

const CVPointArray* CRoadMatch::Polyline(int step) const
{
    if (!m_pSteps || step < 0 || step >= m_pSteps->GetSize())
        return nullptr;
    const CComplexPt& path = (*m_pSteps)[step].path;
    if (path.GetPartSize() <= 0)
        return nullptr;
    const CVPointArray* part = path.GetPart(0);
    // Only the first part of a path is used. The minimum of two points is what lets callers read
    // points 0 and 1 without a further check.
    return part && part->GetSize() >= 2 ? part : nullptr;
}

CRoadMatch::Scored CRoadMatch::Score(const tagMatchPt& p, const _VPoint& a, const _VPoint& b) const
{
    _VPoint pt = {p.x, p.y};
    Scored s;
    s.distance = CalPt2LineDis(pt, a, b);
    s.bearing = CalAngle_PointToPoint(a, b);
    // Above speed 10 the heading weighs more. At distance 2000 and 60 degrees off, the score is 20
    // + 60 / 6 = 30 when fast but 20 + 60 / 40 = 21.5 when slow. A lower score is better.
    double k = p.speed > 10 ? 6 : 40;
    s.score = s.distance / 100 + HeadingDifference(p.direction, s.bearing) / k;
    return s;
}

double CRoadMatch::Threshold(int step, int radius) const
{
    // A step out of range counts as type 0 and gets the default distance. For type 7 and radius 20
    // the threshold is (30 + 20) * 100 = 5000.
    int type = (m_pSteps && step >= 0 && step < m_pSteps->GetSize()) ? (*m_pSteps)[step].type : 0;
    return (GetMatchDisbyRoadType(type) + radius) * 100;
}

// Compares the stored segment only with the one that follows it, which may be the first of the
// next step, so tracking moves forward by at most one segment per tick. Returns the distance, or
// -1 with m_stored and p unchanged, which sends the caller to the global search.
double CRoadMatch::LocalTracking(tagMatchPt& p, int radius)
{
    const int s = m_stored.step, i = m_stored.point;
    const CVPointArray* line = Polyline(s);
    // The last segment starts at the second to last point, so a stored index beyond that no longer
    // fits this line.
    if (!line || i < 0 || i > line->GetSize() - 2)
        return -1;
    tagLinkIndex chosen = m_stored;
    Scored best = Score(p, (*line)[i], (*line)[i + 1]);
    if (i + 1 <= line->GetSize() - 2) {
        Scored next = Score(p, (*line)[i + 1], (*line)[i + 2]);
        if (best.score > next.score) {
            best = next;
            chosen.point = i + 1;
        }
    } else {
        const CVPointArray* nextLine = Polyline(s + 1);
        // On the last segment of the last step there is no successor, so the end of the route is
        // left to the global search.
        if (!nextLine)
            return -1;
        Scored next = Score(p, (*nextLine)[0], (*nextLine)[1]);
        if (best.score > next.score) {
            best = next;
            chosen.step = s + 1;
            chosen.point = 0;
        }
    }
    // Judged with the step held before the move, even if the next step was chosen. Written as a
    // negated comparison so that a distance that is not a number is refused as well.
    if (!(best.distance < Threshold(s, radius)))
        return -1;
    m_stored = chosen;
    // At low speed the caller gets the bearing of the matched segment in place of the reported
    // direction.
    if (p.speed < 10)
        p.direction = best.bearing;
    return best.distance;
}

// Works in two passes: the first collects segments near the point with cheap squared distances,
// the second scores those that can still win. Returns -1 and leaves link unchanged when no segment
// touches the box.
double CRoadMatch::GlobalSearch(tagMatchPt& p, tagLinkIndex& link)
{
    CVRect box(Clamp32((int64_t)p.x - SEARCH_HALF_SIDE), Clamp32((int64_t)p.y - SEARCH_HALF_SIDE),
               Clamp32((int64_t)p.x + SEARCH_HALF_SIDE), Clamp32((int64_t)p.y + SEARCH_HALF_SIDE));
    // First the segments that touch the box, in step and point order, with their squared distance.
    m_candidates.clear();
    double nearest = -1;
    const int steps = m_pSteps ? m_pSteps->GetSize() : 0;
    for (int s = 0; s < steps; ++s) {
        const CVPointArray* line = Polyline(s);
        if (!line)
            continue;
        // A segment that touches the box lies inside its step's bounding box, so a step whose box
        // misses the search box has no candidate.
        const _VRect& sb = m_stepBounds[s];
        if (sb.right < box.left || sb.left > box.right || sb.bottom < box.top || sb.top > box.bottom)
            continue;
        const int n = line->GetSize();
        for (int i = 0; i + 1 < n; ++i) {
            const _VPoint& a = (*line)[i];
            const _VPoint& b = (*line)[i + 1];
            if ((a.x < box.left && b.x < box.left) || (a.x > box.right && b.x > box.right) ||
                (a.y < box.top && b.y < box.top) || (a.y > box.bottom && b.y > box.bottom))
                continue;  // wholly to one side: neither inside nor crossing an edge
            if (!IsLineIntersectRect(a, b, box))
                continue;
            Candidate c = {s, i, SquaredDistance(p.x, p.y, a, b)};
            if (nearest < 0 || c.squared < nearest)
                nearest = c.squared;
            m_candidates.push_back(c);
        }
    }
    if (m_candidates.empty())
        return -1;
    // The heading term lies between 0 and 180 / k while the heading is below 359 (or absent), so a
    // segment farther than the nearest one plus that term cannot win and needs no score. The
    // margin keeps near ties in; a heading outside that range scores every candidate.
    double limit = -1;
    if (!(p.direction >= 359)) {
        // The heading can add at most 180 / 6 = 30 to the score at high speed, worth 3000 units of
        // distance, and 4.5 or 450 units otherwise. With the nearest segment at 1000 and high
        // speed, segments beyond 4000 are skipped.
        double reach = sqrt(nearest) + 100 * 180 / (p.speed > 10 ? 6.0 : 40.0);
        limit = reach * reach * (1 + 1e-9);
    }
    bool found = false;
    Scored best = {0, -1, 0};
    for (const Candidate& c : m_candidates) {
        if (limit >= 0 && c.squared > limit)
            continue;
        const CVPointArray* line = Polyline(c.step);
        Scored sc = Score(p, (*line)[c.point], (*line)[c.point + 1]);
        // The strict comparison leaves a tie with the earlier segment in route order.
        if (!found || sc.score < best.score) {
            found = true;
            best = sc;
            link.step = c.step;
            link.point = c.point;
        }
    }
    if (p.speed < 10)
        p.direction = best.bearing;
    return best.distance;
}

// Makes one box per step under the same index as the steps array, so GlobalSearch can pass over
// distant steps without reading their points.
void CRoadMatch::BuildStepBounds()
{
    m_stepBounds.clear();
    const int steps = m_pSteps ? m_pSteps->GetSize() : 0;
    m_stepBounds.resize(steps > 0 ? steps : 0);
    for (int s = 0; s < steps; ++s) {
        const CVPointArray* line = Polyline(s);
        _VRect r = {0, 0, 0, 0};
        for (int i = 0; line && i < line->GetSize(); ++i) {
            const _VPoint& q = (*line)[i];
            // The first point seeds all four sides; comparing it with the initial zeros would
            // stretch the box to the origin.
            if (i == 0 || q.x < r.left)
                r.left = q.x;
            if (i == 0 || q.x > r.right)
                r.right = q.x;
            if (i == 0 || q.y < r.top)
                r.top = q.y;
            if (i == 0 || q.y > r.bottom)
                r.bottom = q.y;
        }
        // A step without a usable line gets a zero box. It keeps the indexes aligned and is not
        // consulted, as GlobalSearch skips such steps first.
        m_stepBounds[s] = r;
    }
}

void CRoadMatch::PostPosition(unsigned int wParam)
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_UI, MSG_ALERT_POSITION, wParam, 0);
}

// Runs one tick of matching. The result tells a missing fix, a position off the route, a match and
// the end of the route apart; stepIndex is written only for the last two.
int CRoadMatch::GetRoadMatchPt(tagMatchPt& point, int& stepIndex)
{
    if (!m_pSteps)
        return NO_FIX;
    tagLocationInfo info;
    if (m_pLocation)
        info = m_pLocation->GetLocationInfo();
    if (info.nKind != 4) {
        // A short gap keeps m_bMatched, so tracking resumes from the stored link. Once more than
        // MISSING_FIX_TICKS calls in a row lack a fix, the match is dropped and each further one
        // posts position state 0.
        ++m_nMissingFix;
        if (m_nMissingFix <= MISSING_FIX_TICKS)
            return NO_FIX;
        m_bMatched = 0;
        PostPosition(0);
        return NO_FIX;
    }
    PostPosition(info.x != 0 && info.y != 0 ? 1 : 0);
    m_nMissingFix = 0;
    // Brings the fix to the scale of the route points, which Score and Threshold also assume with
    // their factor of 100.
    point.x = VTruncToInt32(info.x * 100);
    point.y = VTruncToInt32(info.y * 100);
    point.direction = info.fDirection;
    point.speed = info.fSpeed;

    double distance = -1;
    tagLinkIndex link;
    bool local = false;
    if (m_bMatched) {
        distance = LocalTracking(point, info.nRadius);
        local = distance >= 0;
        // Read after LocalTracking, which may have moved m_stored forward.
        link = m_stored;
    }
    if (!local)
        distance = GlobalSearch(point, link);
    // Judged with the step stored at this point: local tracking has stored its own result already,
    // a global result is judged with the step stored before this tick.
    if (distance < 0 || distance > Threshold(m_stored.step, info.nRadius))
        return OFF_ROUTE;

    // Reached only by an accepted result. An off-route tick returns earlier and keeps m_bMatched,
    // so the next tick may still try local tracking from the old link.
    m_stored = link;
    stepIndex = link.step;
    if (CSearchControl* control = CSearchControl::GetInstance())
        control->SetRouteIndex(link.step);

    const int last = m_pSteps->GetSize() - 1;
    const CComplexPt& lastPath = (*m_pSteps)[last].path;
    // The end is reported only from the last step, so a route that passes close to its destination
    // earlier does not finish too soon. The distance is measured from the fix, not from its
    // projection on the road.
    if (link.step == last && lastPath.GetPartSize() > 0 && lastPath.GetPartContentSize(0) > 0) {
        _VPoint end = lastPath.GetPartPt(0, lastPath.GetPartContentSize(0) - 1);
        double dx = (double)end.x - point.x, dy = (double)end.y - point.y;
        if (sqrt(dx * dx + dy * dy) < END_DISTANCE)
            return ROUTE_END;
    }
    // ROUTE_END returns before this line, so the flag then keeps the value it had.
    m_bMatched = 1;
    return MATCHED;
}
