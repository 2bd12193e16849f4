// CRoadMatch: places the current GPS position on the planned car route once per route-alert tick.
// It finds the step and the segment of that step's path the car is on, tells whether the car left
// the route or reached its end, focuses the matched step on the route layers and hands the tip
// scanner a match point with position, heading and speed. It follows the last matched segment
// forward (local tracking, at most two segments a tick) and, when that fails, scores every segment
// near the position (global search).
//
// Units: route geometry is in hundredths of the location record's map units; the record's x and y
// are multiplied by 100 to compare with it. Distances below are in route units (metres x 100).
//
// The step list belongs to the search control's kept car route; the route-alert engine holds a
// counted reference to that route while the list is attached, so it never goes away under us.
//
// Java caller's thread only (the route-alert tick); no lock. The position message (UI 65297) goes
// to Java through the engine window with nothing held.
//
// Kept safe where the plain arithmetic would not be: every difference and product of coordinates is
// formed wide enough for the full 32-bit range (orientation in 128 bits, the search rectangle
// clamped), and every float-to-integer conversion is clamped first.
//
// The matched step is focused on the route layers through the search control registered by its
// Init (CSearchControl::GetInstance); without one nothing is focused.
#ifndef SERVICES_CROADMATCH_H
#define SERVICES_CROADMATCH_H

#include <stdint.h>

#include <vector>

#include "CVArray.h"
#include "CVRect.h"
#include "RouteResult.h"

class CAppLocation;

// The match point: route units, heading in degrees clockwise from north (-1 or below: none), and
// the speed as the location record gives it.
struct tagMatchPt {
    int32_t x;
    int32_t y;
    double direction;
    double speed;
    tagMatchPt() : x(0), y(0), direction(0), speed(0) {}
};

// The segment from point i to point i + 1 of part 0 of a step's path.
struct tagLinkIndex {
    int32_t step;
    int32_t point;
    tagLinkIndex() : step(0), point(0) {}
};

class CRoadMatch {
public:
    enum {
        MATCHED = 0,
        NO_FIX = 1,      // no steps, or no satellite fix
        OFF_ROUTE = 2,
        ROUTE_END = 3,
    };
    enum {
        MSG_ALERT_POSITION = 65297,  // UI message: wParam 1 a usable position, 0 none
        MISSING_FIX_TICKS = 3,       // ticks without a fix before the match is forgotten
        SEARCH_HALF_SIDE = 500000,   // global search box half side (5 km)
        END_DISTANCE = 10000,        // near the route's last point (100 m)
    };

    CRoadMatch();
    virtual ~CRoadMatch();

    int InitLinkData(CVArray<tag_LinkSteps, tag_LinkSteps&>* steps);
    int ReleaseLinkData();
    int AttachAppLocation(CAppLocation* location);
    // One matching step: MATCHED, NO_FIX, OFF_ROUTE or ROUTE_END. stepIndex is set on MATCHED and
    // ROUTE_END; point is filled on every call with a satellite fix.
    int GetRoadMatchPt(tagMatchPt& point, int& stepIndex);

    // Match distance of a road type in metres.
    static double GetMatchDisbyRoadType(int roadType);

    // Geometry on route points.
    static double CalPt2LineDis(const _VPoint& p, const _VPoint& a, const _VPoint& b);
    // Bearing from a to b in degrees clockwise from north; -1 for equal points.
    static double CalAngle_PointToPoint(const _VPoint& a, const _VPoint& b);
    static bool IsLineIntersectRect(const _VPoint& a, const _VPoint& b, const CVRect& rect);
    static bool IsTwoLineIntersect(const _VPoint& a, const _VPoint& b, const _VPoint& c, const _VPoint& d);
    // 1, -1 or 0: the side of the line l1-l2 that p lies on.
    static int PointAtLineLeftRight(const _VPoint& p, const _VPoint& l1, const _VPoint& l2);
    static _VPoint CalPtOnLine(const _VPoint& p, const _VPoint& a, const _VPoint& b);

    // The heading difference used by the segment score (0 without a heading).
    static int HeadingDifference(double direction, double bearing);

    // For tests: the stored segment and the matched flag.
    tagLinkIndex GetStoredLink() const { return m_stored; }
    int IsMatched() const { return m_bMatched; }

private:
    struct Scored {
        double score;
        double distance;
        double bearing;
    };
    // Part 0 of a step's path when it has at least two points, else null.
    const CVPointArray* Polyline(int step) const;
    Scored Score(const tagMatchPt& p, const _VPoint& a, const _VPoint& b) const;
    // Both searches: the distance of the chosen segment (and the segment in link), or -1.
    double LocalTracking(tagMatchPt& p, int radius);
    double GlobalSearch(tagMatchPt& p, tagLinkIndex& link);
    double Threshold(int step, int radius) const;
    void PostPosition(unsigned int wParam);
    // Step bounding boxes, so the global search passes over steps far from the position whole.
    void BuildStepBounds();

    CVArray<tag_LinkSteps, tag_LinkSteps&>* m_pSteps;
    CAppLocation* m_pLocation;
    tagLinkIndex m_stored;
    int m_bMatched;
    int m_nMissingFix;
    std::vector<_VRect> m_stepBounds;  // left, top = minimum x, y; right, bottom = maximum x, y
    struct Candidate {
        int step;
        int point;
        double squared;  // squared distance to the match point
    };
    std::vector<Candidate> m_candidates;  // the global search's, kept for their storage
};

#endif
