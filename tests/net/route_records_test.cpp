// Route records: plan kinds, the state of new records, and deep copies of the nested ones.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include <type_traits>

#include "RouteResult.h"

namespace {

// The values checked below would still match if either enum grew to the size of an int, so the
// one-byte width is pinned separately, at compile time.
static_assert(sizeof(EN_PLAN_KIND) == 1 && sizeof(EN_TRAFFIC_KIND) == 1, "both kinds are 8 bits");

// Each row is a traffic kind, an sy value and the plan expected from int2PlanKind. Kind 0 maps sy
// 0 to 3 onto the same number, and kind 1 maps sy 2 to 4 onto sy + 2, so {1, 3} gives 5.
// Everything else in the table, negative sy and other kinds included, falls back to 3.
TEST(RouteRecords, PlanKinds)
{
    struct Case {
        int kind, sy, plan;
    } cases[] = {
        {0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {0, 5, 3}, {0, -1, 3},
        {1, 2, 4}, {1, 3, 5}, {1, 4, 6}, {1, 0, 3}, {1, 1, 3}, {1, 5, 3}, {1, -2, 3},
        {2, 0, 3}, {2, 1, 3}, {2, 2, 3}, {7, 2, 3},
    };
    // The inputs are printed on failure because many rows share the result 3, which alone would
    // not tell which row broke.
    for (const Case& c : cases)
        EXPECT_EQ(int2PlanKind((EN_TRAFFIC_KIND)c.kind, c.sy), c.plan) << c.kind << " " << c.sy;
}

TEST(RouteRecords, NewRecords)
{
    tag_CarRouteRst car;
    EXPECT_EQ(car.planKind, 0);
    EXPECT_EQ(car.HavePath(), 0);
    EXPECT_EQ(car.HaveIts(), 0);
    EXPECT_EQ(car.route.taxiPrice, 0);
    EXPECT_EQ(car.route.trafficFlag, 0);
    EXPECT_EQ(car.start.pt.GetPartSize(), 0);
    EXPECT_STREQ(car.start.uid, "");
    // The digest text alone is enough to turn HaveIts to 1; no traffic step has been added at this
    // point.
    car.route.trafficDigest = CVString("x");
    EXPECT_EQ(car.HaveIts(), 1);
    // HavePath answers 1 as soon as there is one step, even a default one that was given no
    // points.
    car.route.steps.SetSize(1);
    EXPECT_EQ(car.HavePath(), 1);

    tag_BusRouteRst bus;
    EXPECT_EQ(bus.planKind, PLAN_KIND_DEFAULT);
    EXPECT_EQ(bus.vehicleType1Flag, 0);
    EXPECT_EQ(bus.taxiPrice, 0);
    EXPECT_EQ(bus.schemes.GetSize(), 0);

    tag_RPAddrResultInfo info;
    EXPECT_EQ(info.planKind, PLAN_KIND_DEFAULT);
    EXPECT_EQ(info.startCount, 0);
    EXPECT_EQ(info.navFlag, 0);
    EXPECT_STREQ(info.startKeyword, "");

    // Records of numbers and fixed texts only are zero-filled and copied as bytes.
    static_assert(std::is_trivially_copyable<tag_RPNode>::value, "copied as bytes");
    // Being trivially copyable does not rule out a constructor that clears the record. It does
    // rule out members such as CVString or the arrays, which manage their own storage, so adding
    // one here stops the build.
    static_assert(std::is_trivially_copyable<tag_RPAddrResultInfo>::value, "copied as bytes");
    static_assert(std::is_trivially_copyable<tag_VehicleStepInfo>::value, "copied as bytes");
    tag_RPNode node;
    // Looking at the raw bytes covers every field and any padding between them, which checks on
    // single members would miss.
    const unsigned char* b = (const unsigned char*)&node;
    for (size_t i = 0; i < sizeof(node); ++i)
        ASSERT_EQ(b[i], 0) << i;
    tag_VehicleStepInfo v;
    EXPECT_EQ(v.stopNum, 0);
    EXPECT_STREQ(v.endName, "");

    tag_TipInfo tip;
    EXPECT_EQ(tip.kind, 0);
    EXPECT_EQ(tip.text.GetLength(), 0);
    tag_BusTransStop stop;
    EXPECT_EQ(stop.walkDistance, 0);
    EXPECT_STREQ(stop.boardName, "");
    tag_BusLineDetail line;
    EXPECT_EQ(line.monTicketFlag, 0);
    EXPECT_STREQ(line.uid, "");
}

_VPoint P(int x, int y)
{
    _VPoint p = {x, y};
    return p;
}

// A shape of one part holding the points (x, y), (x + 1, y + 1).
CComplexPt Shape(int x, int y)
{
    // The constructor's point opens part 0 and AddPartPt appends to that same part, so Shape(3, 4)
    // has one part with the points (3, 4) and (4, 5).
    CComplexPt s(P(x, y));
    _VPoint q = P(x + 1, y + 1);
    s.AddPartPt(0, q);
    return s;
}

// Builds two schemes, each with two groups of one leg, one group of two stops and one total.
// Texts, distances and coordinates are derived from the loop indexes, so elements that were
// swapped or copied twice show up in ExpectSampleBus, which repeats the same formulas and must
// change along with this function.
tag_BusRouteRst SampleBus()
{
    tag_BusRouteRst rst;
    rst.total = 2;
    rst.sy = 3;
    rst.planKind = PLAN_KIND_BUS_1;
    rst.taxiPrice = 58;
    rst.vehicleType1Flag = 1;
    rst.cacheKey = CVString("key-1");
    strcpy(rst.start.uid, "s");
    rst.start.pt = Shape(1, 2);
    for (int s = 0; s < 2; ++s) {
        tag_BusRoute scheme;
        scheme.distance = 100 + s;
        scheme.legGroups.SetSize(2);
        scheme.stopGroups.SetSize(1);
        for (int g = 0; g < 2; ++g) {
            tag_BusLine leg;
            snprintf(leg.name, sizeof(leg.name), "line%d-%d", s, g);
            snprintf(leg.lineKey, sizeof(leg.lineKey), "k%d", g);
            leg.path = Shape(s, g);
            leg.rideText = CVString("ride");
            // The leg is a local that ends with this pass of the loop, so the group has to keep
            // its own copy, path and text included.
            scheme.legGroups[g].Add(leg);
        }
        for (int k = 0; k < 2; ++k) {
            tag_BusTransStop stop;
            snprintf(stop.boardName, sizeof(stop.boardName), "stop%d", k);
            stop.walkPath = Shape(k, s);
            stop.walkText = CVString("walk");
            scheme.stopGroups[0].Add(stop);
        }
        scheme.totals.Add(1000u + (unsigned)s);
        rst.schemes.Add(scheme);
    }
    return rst;
}

// The ASSERT lines guard the indexing after them, but a failing one only leaves this helper; the
// calling test carries on with its next statement.
void ExpectSampleBus(const tag_BusRouteRst& r)
{
    EXPECT_EQ(r.total, 2);
    EXPECT_EQ(r.planKind, PLAN_KIND_BUS_1);
    EXPECT_EQ(r.taxiPrice, 58);
    EXPECT_EQ(r.vehicleType1Flag, 1);
    EXPECT_EQ(r.cacheKey.Compare("key-1"), 0);
    EXPECT_STREQ(r.start.uid, "s");
    EXPECT_EQ(r.start.pt.GetPartContentSize(0), 2);
    ASSERT_EQ(r.schemes.GetSize(), 2);
    for (int s = 0; s < 2; ++s) {
        const tag_BusRoute& scheme = r.schemes[s];
        EXPECT_EQ(scheme.distance, 100 + s);
        ASSERT_EQ(scheme.legGroups.GetSize(), 2);
        ASSERT_EQ(scheme.stopGroups.GetSize(), 1);
        for (int g = 0; g < 2; ++g) {
            ASSERT_EQ(scheme.legGroups[g].GetSize(), 1);
            const tag_BusLine& leg = scheme.legGroups[g][0];
            EXPECT_EQ(std::string(leg.name), "line" + std::to_string(s) + "-" + std::to_string(g));
            // The leg's path is Shape(s, g), whose second point is (s + 1, g + 1).
            EXPECT_EQ(leg.path.GetPartPt(0, 1).x, s + 1);
            EXPECT_EQ(leg.rideText.Compare("ride"), 0);
        }
        ASSERT_EQ(scheme.stopGroups[0].GetSize(), 2);
        EXPECT_STREQ(scheme.stopGroups[0][1].boardName, "stop1");
        // Stop k walks along Shape(k, s), so the first point of stop 1 is (1, s) and its y is the
        // scheme's index.
        EXPECT_EQ(scheme.stopGroups[0][1].walkPath.GetPartPt(0, 0).y, s);
        ASSERT_EQ(scheme.totals.GetSize(), 1);
        EXPECT_EQ(scheme.totals[0], 1000u + (unsigned)s);
    }
}

// A copy carries every scheme with all groups, legs, stops and totals, and shares nothing.
TEST(RouteRecords, BusRouteCopiesAreDeep)
{
    tag_BusRouteRst src = SampleBus();
    tag_BusRouteRst copy(src);
    ExpectSampleBus(copy);
    tag_BusRouteRst assigned;
    assigned = src;
    ExpectSampleBus(assigned);

    // The edits reach different depths of the copy, from a top-level text down to a leg's path.
    // Were the groups shared, for example, emptying legGroups[1] here would leave src with 0 legs
    // where 1 is expected.
    copy.schemes[0].legGroups[0][0].path.Clean();
    copy.schemes[0].legGroups[1].RemoveAll();
    copy.schemes[1].stopGroups[0][1].walkText = CVString("changed");
    copy.schemes[1].totals[0] = 5;
    copy.start.pt.Clean();
    copy.cacheKey.Empty();
    ExpectSampleBus(src);

    // An assignment that emptied its target before reading the source would lose everything here,
    // as both are the same record.
    assigned = assigned;  // self-assignment leaves it whole
    ExpectSampleBus(assigned);

    // Copying into a record that already holds schemes replaces them.
    tag_BusRouteRst other = SampleBus();
    // The target now holds three schemes. Appending would give five and overwriting in place would
    // leave three, while only a true replacement gives the two expected.
    other.schemes.Add(other.schemes[0]);
    other = src;
    ExpectSampleBus(other);
}

// Here the source is changed after copying and the copy is checked, the reverse of the bus test.
TEST(RouteRecords, CarRouteCopiesAreDeep)
{
    tag_CarRouteRst src;
    src.route.distance = 7;
    src.route.trafficDigest = CVString("digest");
    tag_LinkSteps step;
    step.path = Shape(3, 4);
    step.instructions = CVString("go");
    src.route.steps.Add(step);
    CTipInfoArray tips;
    tag_TipInfo tip;
    tip.kind = TIP_KIND_CAMERA;
    tip.text = CVString("cam");
    tip.location = Shape(5, 6);
    tips.Add(tip);
    // The same tip goes in twice so that one entry can later lose its location and the other its
    // text, each checked separately in the copy.
    tips.Add(tip);
    src.route.stepTips.Add(tips);
    tag_LinkItsSteps its;
    its.ends.Add(1);
    its.ends.Add(2);
    its.statuses.Add(0);
    its.statuses.Add(3);
    src.route.trafficSteps.Add(its);

    // The innermost record is copied by itself first, so a fault in its two arrays is told apart
    // from one in the route around it.
    tag_LinkItsSteps itsCopy(its);
    ASSERT_EQ(itsCopy.ends.GetSize(), 2);
    ASSERT_EQ(itsCopy.statuses.GetSize(), 2);
    EXPECT_EQ(itsCopy.ends[1], 2);
    EXPECT_EQ(itsCopy.statuses[1], 3);
    itsCopy.ends[0] = 9;
    EXPECT_EQ(its.ends[0], 1);

    tag_CarRouteRst copy = src;
    src.route.stepTips[0][1].text = CVString("other");
    src.route.stepTips[0][0].location.Clean();
    src.route.steps[0].path.Clean();
    src.route.trafficSteps[0].statuses.RemoveAll();
    EXPECT_EQ(copy.route.distance, 7);
    EXPECT_EQ(copy.HavePath(), 1);
    EXPECT_EQ(copy.HaveIts(), 1);
    ASSERT_EQ(copy.route.stepTips.GetSize(), 1);
    ASSERT_EQ(copy.route.stepTips[0].GetSize(), 2);
    EXPECT_EQ(copy.route.stepTips[0][1].text.Compare("cam"), 0);
    EXPECT_EQ(copy.route.stepTips[0][0].location.GetPartContentSize(0), 2);
    // The step's path was Shape(3, 4), so its second point has x = 4, even though the source's
    // path has been cleaned.
    EXPECT_EQ(copy.route.steps[0].path.GetPartPt(0, 1).x, 4);
    EXPECT_EQ(copy.route.steps[0].instructions.Compare("go"), 0);
    ASSERT_EQ(copy.route.trafficSteps[0].statuses.GetSize(), 2);
    EXPECT_EQ(copy.route.trafficSteps[0].statuses[1], 3);
}

TEST(RouteRecords, AddressAndLineCopies)
{
    tag_RouteAddrRst ra;
    ra.info.startCount = 1;
    strcpy(ra.info.startKeyword, "kw");
    tag_RPAddrPoi poi;
    strcpy(poi.name, "poi");
    poi.geo = Shape(8, 9);
    ra.startPois.Add(poi);
    tag_CityInfo city;
    city.code = 131;
    ra.endCities.Add(city);
    strcpy(ra.currentCity.uid, "cu");
    tag_RouteAddrRst copy = ra;
    // One edit goes inside an element and the next empties a whole array, so both the elements and
    // the arrays holding them must belong to the copy.
    ra.startPois[0].geo.Clean();
    ra.endCities.RemoveAll();
    EXPECT_EQ(copy.info.startCount, 1);
    EXPECT_STREQ(copy.info.startKeyword, "kw");
    ASSERT_EQ(copy.startPois.GetSize(), 1);
    EXPECT_STREQ(copy.startPois[0].name, "poi");
    EXPECT_EQ(copy.startPois[0].geo.GetPartContentSize(0), 2);
    ASSERT_EQ(copy.endCities.GetSize(), 1);
    EXPECT_EQ(copy.endCities[0].code, 131);
    EXPECT_STREQ(copy.currentCity.uid, "cu");

    tag_BusLineDetailRst lines;
    lines.total = 1;
    tag_BusLineDetail line;
    strcpy(line.startTime, "05:30");
    tag_BusStationInfo station;
    strcpy(station.name, "st");
    station.geo = Shape(1, 1);
    line.stations.Add(station);
    lines.lines.Add(line);
    tag_BusLineDetailRst linesCopy(lines);
    // The shape cleaned here sits two arrays deep, in a station of a line, so the copy passes only
    // if each level was duplicated in turn.
    lines.lines[0].stations[0].geo.Clean();
    ASSERT_EQ(linesCopy.lines.GetSize(), 1);
    EXPECT_STREQ(linesCopy.lines[0].startTime, "05:30");
    ASSERT_EQ(linesCopy.lines[0].stations.GetSize(), 1);
    EXPECT_STREQ(linesCopy.lines[0].stations[0].name, "st");
    EXPECT_EQ(linesCopy.lines[0].stations[0].geo.GetPartContentSize(0), 2);
}

}  // namespace
