/*
 * Turns kept route records into map layer elements: the lines first, then the points and markers
 * that go with them, with the bound taken from the lines alone. BuildCar and BuildFoot share
 * AddStepLines and AddTurnsTipsMarkers and differ in numbering and tips. BuildItsCar replaces the
 * step lines with pieces coloured by traffic and falls back to BuildCar, while BuildBus pairs
 * rides and stops by itself. A builder that returns 0 does so before it adds an element, so the
 * caller's dataset is then unchanged.
 */
#include "CRouteLayerData.h"

#include "LayerElementUtil.h"

// Status 2 gives icons 74 and 78; a status outside 0 to 3 is drawn as status 0, with 72 and 76.
void CRouteLayerData::TrafficIcons(int status, int& icon, int& secondIcon)
{
    int s = status >= 0 && status <= 3 ? status : 0;
    icon = 72 + s;
    secondIcon = 76 + s;
}

void CRouteLayerData::AddStepLines(const tag_CarRoute& route, int firstIndex, tagDataset& data, CVRect& bound)
{
    // prev points into the route record, not into the dataset, so it stays valid while elements
    // are added. The bound is measured on the element's own geometry after the join.
    CLineBound b;
    const CComplexPt* prev = nullptr;
    for (int i = 0; i < route.steps.GetSize(); ++i) {
        CGeoElement& e = AddLayerElement(data, "", firstIndex + i, 0, 2, CAR_LINE_ICON, LINE_ICON_SECOND, CVString(),
                                         route.steps[i].path);
        if (prev)
            JoinLine(*prev, e.m_geo);
        b.Add(e.m_geo);
        prev = &route.steps[i].path;
    }
    bound = b.Rect();
}

// n steps give n + 1 turn points: point 0 at the start of the first step and point i + 1 at the
// end of step i.
void CRouteLayerData::AddTurnsTipsMarkers(const tag_CarRouteRst& rst, bool car, tagDataset& data)
{
    const tag_CarRoute& route = rst.route;
    int n = route.steps.GetSize();
    if (n > 0) {
        const tag_LinkSteps& s0 = route.steps[0];
        AddLayerElement(data, "", 0, TURN_STYLE, 1, TURN_ICON, TURN_ICON, s0.startInstructions, s0.startLocation)
            .m_attr.m_nSecondIndex = s0.direction * 30;
    }
    for (int i = 0; i < n; ++i) {
        const tag_LinkSteps& s = route.steps[i];
        CGeoElement& e =
            AddLayerElement(data, "", i + 1, TURN_STYLE, 1, TURN_ICON, TURN_ICON, s.endInstructions, s.endLocation);
        // A point takes the direction of the step that leaves it, times 30, so direction 3 gives
        // 90. No step leaves the last point, so nothing is set there.
        if (i + 1 < n)
            e.m_attr.m_nSecondIndex = route.steps[i + 1].direction * 30;
    }
    // Counts through the tip lists of the whole route: lists of 2 and 3 tips get indices 0 to 4,
    // and the markers below then get 5 and 6.
    int tips = 0;
    if (car) {
        for (int l = 0; l < route.stepTips.GetSize(); ++l) {
            const CTipInfoArray& list = route.stepTips[l];
            for (int t = 0; t < list.GetSize(); ++t, ++tips) {
                const tag_TipInfo& tip = list[t];
                // A tip of another kind is still added, with icon 0, so the numbering has no gaps.
                int icon = tip.kind == 0 ? 31 : tip.kind == 1 ? 32 : (tip.kind == 2 || tip.kind == 3) ? 33 : 0;
                CGeoElement& e = AddLayerElement(data, "", tips, TIP_STYLE, 1, icon, 0, tip.text, tip.location);
                if (tip.kind == 1 && tip.speed > 0)
                    e.m_attr.m_strThirdName.Format((const unsigned short*)u"限速%d公里", tip.speed);
            }
        }
    }
    AddLayerElement(data, "", car ? tips : 0, START_STYLE, 1, START_ICON, START_ICON, LayerText(rst.start.keyword),
                    rst.start.pt);
    AddLayerElement(data, "", car ? tips + 1 : 0, END_STYLE, 1, END_ICON, END_ICON, LayerText(rst.end.keyword),
                    rst.end.pt);
}

int CRouteLayerData::BuildCar(const tag_CarRouteRst& route, tagDataset& data)
{
    if (!route.HavePath())
        return 0;
    AddStepLines(route.route, 0, data, data.rcBound);
    AddTurnsTipsMarkers(route, true, data);
    return 1;
}

int CRouteLayerData::BuildFoot(const tag_CarRouteRst& route, tagDataset& data)
{
    if (!route.HavePath())
        return 0;
    // Numbered from 1, a walking line shares its index with the turn point at its end; a car line,
    // numbered from 0, shares it with the point at its start.
    AddStepLines(route.route, 1, data, data.rcBound);
    AddTurnsTipsMarkers(route, false, data);
    return 1;
}

int CRouteLayerData::BuildBus(const tag_BusRouteRst& route, unsigned scheme, unsigned transfer, tagDataset& data)
{
    if (route.schemes.GetSize() == 0)
        return 0;
    const tag_BusRoute& s = route.schemes[scheme < (unsigned)route.schemes.GetSize() ? (int)scheme : 0];
    // The transfer must exist in both lists; otherwise both use 0, so rides and stops come from
    // the same transfer.
    bool given = transfer < (unsigned)s.legGroups.GetSize() && transfer < (unsigned)s.stopGroups.GetSize();
    int g = given ? (int)transfer : 0;
    // Empty lists that outlive the call, so the references below have something to bind to when a
    // group is missing.
    static const CBusLineArray kNoLines;
    static const CBusTransStopArray kNoStops;
    const CBusLineArray& lines = g < s.legGroups.GetSize() ? s.legGroups[g] : kNoLines;
    const CBusTransStopArray& stops = g < s.stopGroups.GetSize() ? s.stopGroups[g] : kNoStops;

    CLineBound walks, rides;
    for (int k = 0; k < stops.GetSize(); ++k) {
        AddLayerElement(data, "", k, 0, 2, BUS_WALK_ICON, LINE_ICON_SECOND, CVString(), stops[k].walkPath);
        walks.Add(stops[k].walkPath);
    }
    for (int j = 0; j < lines.GetSize(); ++j) {
        const tag_BusLine& line = lines[j];
        AddLayerElement(data, line.lineKey, j, 0, 2, BUS_LINE_ICON, LINE_ICON_SECOND, CVString(), line.path);
        rides.Add(line.path);
        // Ride j is boarded at stop j and left at stop j + 1, so 2 rides with 3 stops get all four
        // points. Both points of a ride carry its index.
        int icon = line.vehicleType == 1 ? BUS_STOP_ICON_TYPE1 : BUS_STOP_ICON;
        if (j < stops.GetSize())
            AddLayerElement(data, stops[j].boardUid, j, TURN_STYLE, 1, icon, icon, stops[j].boardText,
                            stops[j].boardPt);
        if (j + 1 < stops.GetSize())
            AddLayerElement(data, stops[j + 1].alightUid, j, TURN_STYLE, 1, icon, icon, stops[j + 1].arrivalText,
                            stops[j + 1].alightPt);
    }
    // Leaves room for one walk per stop and a line with two points per ride: 3 stops and 2 rides
    // give 9 for the start and 10 for the end.
    int marker = stops.GetSize() + 3 * lines.GetSize();
    AddLayerElement(data, route.start.uid, marker, START_STYLE, 1, START_ICON, START_ICON,
                    LayerText(route.start.keyword), route.start.pt);
    AddLayerElement(data, route.end.uid, marker + 1, END_STYLE, 1, END_ICON, END_ICON, LayerText(route.end.keyword),
                    route.end.pt);
    data.rcBound = CLineBound::Union(walks, rides);
    return 1;
}

int CRouteLayerData::BuildItsCar(const tag_CarRouteRst& withPath, const tag_CarRouteRst& last, tagDataset& data)
{
    // The shape comes from withPath and the traffic from last, which may be a later answer without
    // a path.
    if (withPath.route.trafficDigest.IsEmpty() || !last.route.trafficFlag)
        return BuildCar(withPath, data);
    if (!withPath.HavePath())
        return 0;
    const tag_CarRoute& route = withPath.route;
    CLineBound b;
    int before = -1;  // the element added just before, for the join
    for (int k = 0; k < route.steps.GetSize() && k < last.route.trafficSteps.GetSize(); ++k) {
        const CComplexPt& path = route.steps[k].path;
        const tag_LinkItsSteps& its = last.route.trafficSteps[k];
        int offset = 0;
        for (int j = 0; j < its.ends.GetSize() && j < its.statuses.GetSize(); ++j) {
            // Each value is used as a length from the previous cut: 4 and 3 give the ranges 0 to 4
            // and 4 to 7. A zero length takes the whole path of the step and leaves the offset
            // where it was.
            int length = its.ends[j];
            int icon = 0, second = 0;
            TrafficIcons(its.statuses[j], icon, second);
            CGeoElement& e = AddLayerElement(data, "", k, 0, 2, icon, second, CVString(),
                                             length == 0 ? path : path.Mid(0, offset, offset + length));
            offset += length;
            // Kept as an index because adding an element may move the array. It is not reset
            // between steps, so pieces are joined across step borders too.
            if (before >= 0)
                JoinLine(data.arrElements[before].m_geo, e.m_geo);
            b.Add(e.m_geo);
            before = data.arrElements.GetSize() - 1;
        }
    }
    data.rcBound = b.Rect();
    AddTurnsTipsMarkers(withPath, true, data);
    return 1;
}
