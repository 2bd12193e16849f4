/*
 * Puts the route records into a known empty state when they are constructed and turns a numeric
 * strategy into a plan kind. Numbers start at zero, fixed text buffers are zeroed over their full
 * size so they read as empty strings, and members not named in a constructor rely on their own
 * default construction. Parsers then fill the records, and the two query methods of the car result
 * tell from the filled content what arrived.
 */
#include "RouteResult.h"

#include <string.h>

// The same number means different things per traffic kind: sy 2 is cast straight to the plan kind
// of value 2 for a car, but gives PLAN_KIND_BUS_0 for a bus. Other traffic kinds ignore sy.
EN_PLAN_KIND int2PlanKind(EN_TRAFFIC_KIND kind, int sy)
{
    if (kind == TRAFFIC_KIND_CAR) {
        // The cast relies on the car plan kinds keeping the values 0 to 2; renumbering the enum
        // would break it. A car sy of 3 falls through to the default.
        if (sy >= 0 && sy <= 2)
            return (EN_PLAN_KIND)sy;
        return PLAN_KIND_DEFAULT;
    }
    if (kind == TRAFFIC_KIND_BUS) {
        switch (sy) {
        case 2:
            return PLAN_KIND_BUS_0;
        case 3:
            return PLAN_KIND_BUS_1;
        case 4:
            return PLAN_KIND_BUS_2;
        default:
            return PLAN_KIND_DEFAULT;
        }
    }
    return PLAN_KIND_DEFAULT;
}

tag_RPNode::tag_RPNode()
{
    // Numbers and texts only: zero the whole record, padding included, so byte copies compare.
    memset((void*)this, 0, sizeof(*this));
}

tag_BusRouteNode::tag_BusRouteNode() : busStop(0)
{
    memset(uid, 0, sizeof(uid));
    memset(keyword, 0, sizeof(keyword));
}

tag_LinkSteps::tag_LinkSteps() : distance(0), duration(0), type(0), area(0), direction(0) {}

tag_TipInfo::tag_TipInfo() : kind(0), speed(0), tipIndex(0), position(0), played(0) {}

tag_CarRoute::tag_CarRoute() : distance(0), duration(0), taxiPrice(0), trafficFlag(0) {}

tag_CarRouteRst::tag_CarRouteRst() : total(0), sy(0), planKind(PLAN_KIND_CAR_0) {}

// Judged by the steps alone, so a route with a distance but no steps counts as having no path.
int tag_CarRouteRst::HavePath() const
{
    return route.steps.GetSize() > 0 ? 1 : 0;
}

int tag_CarRouteRst::HaveIts() const
{
    return route.trafficDigest.IsEmpty() ? 0 : 1;
}

tag_CarRouteKeyPt::tag_CarRouteKeyPt() : action(0), routeCode(0), turnCode(0), iw(0), spare(0)
{
    memset(routeText, 0, sizeof(routeText));
    memset(turnText, 0, sizeof(turnText));
}

tag_Link::tag_Link() : roadType(0), d(0)
{
    memset(name, 0, sizeof(name));
    memset(roadTypeText, 0, sizeof(roadTypeText));
}

tag_BusLine::tag_BusLine() : distance(0), stationCount(0), duration(0), vehicleType(0)
{
    memset(startUid, 0, sizeof(startUid));
    memset(endUid, 0, sizeof(endUid));
    memset(name, 0, sizeof(name));
    memset(lineKey, 0, sizeof(lineKey));
}

tag_BusTransStop::tag_BusTransStop() : walkDirection(0), walkDistance(0)
{
    memset(boardUid, 0, sizeof(boardUid));
    memset(alightUid, 0, sizeof(alightUid));
    memset(boardName, 0, sizeof(boardName));
    memset(alightName, 0, sizeof(alightName));
}

tag_BusRoute::tag_BusRoute() : distance(0), duration(0) {}

tag_BusRouteRst::tag_BusRouteRst() : total(0), sy(0), vehicleType1Flag(0), planKind(PLAN_KIND_DEFAULT), taxiPrice(0) {}

tag_VehicleStepInfo::tag_VehicleStepInfo()
{
    // Runs after the members are constructed, so a member that owns memory or has a constructor
    // must not be added to this record: its state would be wiped.
    memset((void*)this, 0, sizeof(*this));
}

tag_BusRouteStep::tag_BusRouteStep() : type(0), distance(0), duration(0) {}

tag_RPAddrResultInfo::tag_RPAddrResultInfo()
{
    memset((void*)this, 0, sizeof(*this));
    // Must follow the memset, which would otherwise overwrite it with zero.
    planKind = PLAN_KIND_DEFAULT;
}

tag_RPAddrPoi::tag_RPAddrPoi() : spare1(0), spare2(0), spare3(0)
{
    memset(uid, 0, sizeof(uid));
    memset(name, 0, sizeof(name));
    memset(addr, 0, sizeof(addr));
}

tag_BusStationInfo::tag_BusStationInfo()
{
    memset(name, 0, sizeof(name));
    memset(uid, 0, sizeof(uid));
}

tag_BusLineDetail::tag_BusLineDetail() : monTicketFlag(0), maxPrice(0)
{
    memset(spareText, 0, sizeof(spareText));
    memset(endTime, 0, sizeof(endTime));
    memset(name, 0, sizeof(name));
    memset(startTime, 0, sizeof(startTime));
    memset(uid, 0, sizeof(uid));
}

tag_BusLineDetailRst::tag_BusLineDetailRst() : total(0), count(0) {}
