// Route result views over canned answers kept by a real search control: parameter checks, the step
// list and its walkers, the route texts (also of damaged server texts), and the favourite records.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../net/NetPeer.h"
#include "CJsonObjParser.h"
#include "CRoadPathHisMan.h"
#include "CSysInfoNAV.h"
#include "CSysUserDataMan.h"
#include "SearchPeer.h"
#include "tagFavPoiInfo.h"

namespace {

using placetest::SetField;
using placetest::Utf8;
using placetest::Wide;

// The string list the views fill as an out parameter: list rows, plan lengths and the bus line
// report.
typedef CVArray<CVString, CVString&> Texts;

// Copies the list in order into UTF-8 strings, so that a test can compare it with one EXPECT_EQ
// and a mismatch prints readable text.
std::vector<std::string> Strings(Texts& t)
{
    std::vector<std::string> out;
    for (int i = 0; i < t.GetSize(); ++i)
        out.push_back(Utf8(t[i]));
    return out;
}

// The size test must come first: the sizes are unsigned, so for a shorter s the subtraction would
// wrap around and compare would throw. An empty tail matches every string.
bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The parameter checks work on m_param alone, so this test needs neither the fixture nor a kept
// answer.
TEST(RouteParams, ValidAndClose)
{
    CSysInfoNAV nav;
    CSysInfoNAV_Param& p = nav.m_param;
    // Coordinates, node types and markers of both ends with the expected result. For type 1 the
    // tolerance is 10 on each axis, inclusive: (1010, 990) against (1000, 1000) is close, while 11
    // on either axis is not. For type 2 the markers decide, so 1 and 2 count as close although the
    // points lie 5000 apart, and 1 and 4 do not.
    struct {
        int sx, sy, gx, gy;
        uint8_t st, gt, sm, gm;
        int close;
    } cases[] = {
        {1000, 1000, 1010, 990, 1, 1, 0xFF, 0xFF, 1},
        {1000, 1000, 1011, 1000, 1, 1, 0xFF, 0xFF, 0},
        {1000, 1000, 1000, 989, 1, 1, 0xFF, 0xFF, 0},
        {1000, 1000, 1000, 1000, 1, 2, 0xFF, 0xFF, 0},  // types differ
        {0, 0, 5000, 5000, 2, 2, 1, 2, 1},              // both chosen on the map
        {0, 0, 5000, 5000, 2, 2, 1, 4, 0},
        {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0},
    };
    // Each round sets all eight inputs, so no case inherits a value from the one before it.
    for (auto& c : cases) {
        p.start.x = c.sx;
        p.start.y = c.sy;
        p.goal.x = c.gx;
        p.goal.y = c.gy;
        p.start.nodeType = c.st;
        p.goal.nodeType = c.gt;
        p.startMarker = c.sm;
        p.goalMarker = c.gm;
        EXPECT_EQ(nav.IsParamClose(), c.close) << c.gx << "," << c.gy;
    }

    // A type 1 start is judged by its coordinates: (5, 0) is refused although x is set, and (5, 3)
    // passes.
    p.start.nodeType = 1;
    p.start.x = 5;
    p.start.y = 0;
    EXPECT_EQ(nav.IsStartValid(), 0);
    p.start.y = 3;
    EXPECT_EQ(nav.IsStartValid(), 1);
    // The last table case left the goal at (0, 0), so with type 0 it is the uid alone that turns
    // the goal valid.
    p.goal.nodeType = 0;
    EXPECT_EQ(nav.IsGoalsValid(), 0);
    SetField(p.goal.uid, "u");
    EXPECT_EQ(nav.IsGoalsValid(), 1);
    // The keyword and marker are filled in first so that the reset has something to clear. The
    // reset also moves the type from 1 to 2, which is why the next validity check goes by the
    // keyword.
    SetField(p.start.keyword, "k");
    p.startMarker = 4;
    EXPECT_EQ(nav.EnStartInvalid(), 1);
    EXPECT_EQ(p.startMarker, 0xFF);
    EXPECT_EQ(p.start.nodeType, 2);
    EXPECT_EQ(nav.IsStartValid(), 0);  // by name, and the name is gone
    // The uid "u" is still set here, so an unknown type is refused even when the uid is there.
    p.goal.nodeType = 7;
    EXPECT_EQ(nav.IsGoalsValid(), 0);
}

// Fixture for the views. A test stores an answer in the control with one of the Keep methods and
// then asks nav for a view of it with OnResult; nav is never handed the peer or the answer.
class RouteViews : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a control that
    // is not ready.
    void SetUp() override { ASSERT_TRUE(peer.Ready()); }

    // Fills the answer before handing it over. The returned pointer still refers to the kept
    // answer, so a test can change it afterwards and the views see the change.
    tag_CarRouteRst* KeepCar(int steps, int kind = 20)
    {
        tag_CarRouteRst* r;
        CAppDataRef ref = SearchPeer::New(kind, r);
        canned::CarRoute(*r, steps);  // a car route is kept as shown only with its steps
        peer.Keep(kind, ref);
        return r;
    }
    // Works the other way round from KeepCar: an empty answer is kept first and then filled in
    // place. All tests share the ends S and G and a taxi price of 20, which the fare texts below
    // rely on.
    tag_BusRouteRst* KeepBus(const std::vector<tag_BusRoute>& plans)
    {
        tag_BusRouteRst* b = peer.KeepNew<tag_BusRouteRst>(14);
        SetField(b->start.keyword, "S");
        SetField(b->end.keyword, "G");
        b->start.pt = canned::Place("", "", 100, 100).geo;
        b->end.pt = canned::Place("", "", 900, 900).geo;
        b->taxiPrice = 20;
        for (tag_BusRoute p : plans)
            b->schemes.Add(p);
        return b;
    }

    // Declared before nav, so the control exists before nav is built and outlives it.
    SearchPeer peer;
    CSysInfoNAV nav;
};

TEST_F(RouteViews, CarStepsAndTheirWalkers)
{
    tag_CarRouteRst* r = KeepCar(5);
    CSysInfoNAV_Result* v = nav.OnResult(ESYSNAV_CAR);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(nav.OnResult(ESYSNAV_FOOT), nullptr);
    // Five steps give six positions: the beginning of the first step (from0) and the end of each
    // step (to0 to to4). Start and goal are not counted; the walkers reach them as states of their
    // own.
    EXPECT_EQ(v->GetNAVListSize(), 6);
    EXPECT_EQ(v->SetNAVListPos(7, 0, 0), 0);
    EXPECT_EQ(v->SetNAVListPos(-1, 0, 0), 0);

    CSysInfoDAT_Record row;
    ASSERT_EQ(v->SetNAVListPos(5, 0, 0), 1);
    ASSERT_EQ(v->GetNAVListAt(5, row), 1);
    EXPECT_EQ(Utf8(row.title), "to4");
    EXPECT_EQ(row.x, 51);  // (1000 * 5 + 100) / 100
    EXPECT_EQ(v->GetNAVListAt(6, row), 0);

    // Forward from row 5: the goal, then nothing; the look-ahead leaves the cursor alone.
    ASSERT_EQ(v->GetNAVListNext(row, 0), 1);
    EXPECT_EQ(Utf8(row.title), "G");
    EXPECT_EQ(row.x, 99);
    EXPECT_EQ(v->GetState(), NAV_STATE_GOAL);
    int pos = v->GetPosition();
    EXPECT_EQ(v->IsHaveListNext(), 0);
    EXPECT_EQ(v->GetState(), NAV_STATE_GOAL);
    EXPECT_EQ(v->GetPosition(), pos);
    // A failed move at the goal leaves the cursor usable: the step back below still lands on row
    // 5.
    EXPECT_EQ(v->GetNAVListNext(row, 0), 0);
    EXPECT_EQ(v->IsHaveListPrev(), 1);
    EXPECT_EQ(v->GetState(), NAV_STATE_GOAL);
    ASSERT_EQ(v->GetNAVListPrev(row, 0), 1);
    EXPECT_EQ(Utf8(row.title), "to4");
    EXPECT_EQ(v->GetPosition(), 5);

    // Back to the start: rows 4 .. 0, then the start, then nothing.
    std::vector<std::string> back;
    while (v->GetNAVListPrev(row, 0))
        back.push_back(Utf8(row.title));
    EXPECT_EQ(back, (std::vector<std::string>{"to3", "to2", "to1", "to0", "from0", "S"}));
    EXPECT_EQ(v->GetState(), NAV_STATE_START);

    // A row without text is skipped both ways.
    r->route.steps[1].endInstructions = CVString("");
    // The emptied end text belongs to row to1, so a full walk gives six rows and not seven. The
    // view reads the kept answer directly, hence no new OnResult call after the change.
    std::vector<std::string> forth;
    while (v->GetNAVListNext(row, 0))
        forth.push_back(Utf8(row.title));
    EXPECT_EQ(forth, (std::vector<std::string>{"from0", "to0", "to2", "to3", "to4", "G"}));
    back.clear();
    while (v->GetNAVListPrev(row, 0))
        back.push_back(Utf8(row.title));
    EXPECT_EQ(back, (std::vector<std::string>{"to4", "to3", "to2", "to0", "from0", "S"}));

    // The list and its row table.
    Texts list;
    // The list has a row for the start, each of the five steps and the goal. It takes its text
    // from another field than the walkers, so step 1 keeps its row here although its end text is
    // empty.
    ASSERT_EQ(v->GetNAVListData(list), 1);
    std::vector<std::string> rows = Strings(list);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], "<font color=\"#000000\">S</font>");
    // Row 0 is the start, so step k stands in row k + 1.
    EXPECT_EQ(rows[3], "step2");
    EXPECT_EQ(rows[6], "<font color=\"#000000\">G</font>");
    ASSERT_EQ(v->GetRowTable().GetSize(), 7);
    EXPECT_EQ(v->GetRowTable()[3].pos, 3);
    EXPECT_EQ(v->GetNAVListPos(), 0);  // on the start
    ASSERT_EQ(v->SetNAVListPos(3, 1, 0), 1);
    EXPECT_EQ(v->GetNAVListPos(), 3);
    // With the goal kind the position 0 does not matter: the cursor goes to the goal, the last of
    // the seven rows.
    ASSERT_EQ(v->SetNAVListPos(0, 0, NODE_KIND_GOAL), 1);
    EXPECT_EQ(v->GetNAVListPos(), 6);
    CVString share;
    v->GetNAVShareMMS(share);
    // rfind with position 0 tests for a prefix only; the length that follows is left unchecked.
    EXPECT_EQ(Utf8(share).rfind("从S到G， 全程约", 0), 0u) << Utf8(share);

    // The view can turn its answer back into search parameters: the goal returns as a type 1 point
    // with its name and its scaled coordinate.
    CSysInfoNAV_Param p;
    ASSERT_EQ(v->GetNAVPlanParam(&p), 1);
    EXPECT_STREQ(p.goal.keyword, "G");
    EXPECT_EQ(p.goal.nodeType, 1);
    EXPECT_EQ(p.goal.x, 99.0);
    EXPECT_EQ(p.useStartCity, 0);
    ESysInfoNAV_Option_Item item = 9;
    ASSERT_EQ(v->GetNAVPlanOption(&item), 1);
    EXPECT_EQ(item, NAV_OPT_CAR);
}

TEST_F(RouteViews, LengthAndFare)
{
    // The taxi fare is shown when both cities are the same, the distance is below 150000 and the
    // fare is not 0. Each refused case breaks just one of these, and 149999 against 150000 pins
    // the limit.
    struct {
        int startCity, endCity, metres, fare;
        bool withFare;
    } cases[] = {
        {131, 131, 12000, 35, true}, {131, 132, 12000, 35, false}, {131, 131, 150000, 35, false},
        {131, 131, 149999, 35, true}, {131, 131, 12000, 0, false},
    };
    for (auto& c : cases) {
        // The fields are changed after the answer has been kept, and the view is requested anew
        // for each answer.
        tag_CarRouteRst* r = KeepCar(2);
        r->startCity.code = c.startCity;
        r->endCity.code = c.endCity;
        r->route.distance = c.metres;
        r->route.duration = 1800;
        r->route.taxiPrice = c.fare;
        CSysInfoNAV_Result* v = nav.OnResult(ESYSNAV_CAR);
        ASSERT_NE(v, nullptr);
        // The int argument selects the overload for a single route; the plan list uses the one
        // that takes a Texts.
        int unused = 0;
        CVString text;
        ASSERT_EQ(v->GetNAVPlanLength(unused, text), 1);
        // The expected text is built with the same formatters, so the test covers how the parts
        // are joined and when the fare appears, not the number formats.
        CVString time, dist;
        FormatTimeString(1800, time);
        FormatDisString(c.metres, dist);
        std::string want = Utf8(time) + "/" + Utf8(dist) + (c.withFare ? "/打车约" + std::to_string(c.fare) + "元" : "");
        EXPECT_EQ(Utf8(text), want) << c.metres << " " << c.endCity;
    }
}

TEST_F(RouteViews, BusStepRows)
{
    // The digit before the bar tells the row type: 0 start, 1 goal, 2 walk, 4 bus line. A first
    // walk of 10 gets no row and one of 11 does, so the second case has one row more than the
    // first.
    struct {
        int lines, walkFirst;
        std::vector<std::string> heads;  // the first two characters of every row
    } cases[] = {
        {2, 10, {"0|", "4|", "2|", "4|", "2|", "1|"}},
        {2, 11, {"0|", "2|", "4|", "2|", "4|", "2|", "1|"}},
        {1, 0, {"0|", "4|", "2|", "1|"}},
    };
    for (auto& c : cases) {
        std::vector<std::pair<std::string, int>> lines;
        for (int i = 0; i < c.lines; ++i)
            lines.push_back({"L" + std::to_string(i), 0});
        KeepBus({canned::BusPlan(lines, c.walkFirst)});
        CSysInfoNAV_Result* v = nav.OnResult(ESYSNAV_BUS_STEPS);
        ASSERT_NE(v, nullptr);
        Texts list;
        ASSERT_EQ(v->GetNAVListData(list), 1);
        std::vector<std::string> heads;
        for (const std::string& s : Strings(list))
            heads.push_back(s.substr(0, 2));
        EXPECT_EQ(heads, c.heads) << c.lines << " " << c.walkFirst;
        EXPECT_EQ(v->GetRowTable().GetSize(), (int)c.heads.size());
        // For bus steps the size counts start and goal too, unlike the car view, where it is 6 for
        // 7 rows.
        EXPECT_EQ(v->GetNAVListSize(), (int)c.heads.size());
    }

    // A subway line gets "3|"; the share text names every ride.
    tag_BusRoute plan = canned::BusPlan({{"A线", 1}, {"B", 0}});
    KeepBus({plan});
    CSysInfoNAV_Result* v = nav.OnResult(ESYSNAV_BUS_STEPS);
    ASSERT_NE(v, nullptr);
    Texts list;
    ASSERT_EQ(v->GetNAVListData(list), 1);
    std::vector<std::string> rows = Strings(list);
    ASSERT_GE(rows.size(), 4u);
    // Row 2 is the first line because the default plan opens with a walk: start, walk, line.
    EXPECT_EQ(rows[2], "3|<b><font>A线</font></b>(x)</font>");
    CVString share;
    v->GetNAVShareMMS(share);
    EXPECT_EQ(Utf8(share), "到B0坐A线(x)到A1，到B1坐B(x)到A2");

    // Two lines and two stops: no rows, 0.
    tag_BusRoute broken = canned::BusPlan({{"A", 0}, {"B", 0}});
    // Stop k is where line k is boarded and line k - 1 is left, so two lines need three stops.
    broken.stopGroups[0].RemoveAt(2);
    KeepBus({broken});
    v = nav.OnResult(ESYSNAV_BUS_STEPS);
    ASSERT_NE(v, nullptr);
    // The list still holds the rows of the previous plan, so its size of 0 shows that the failing
    // call empties it.
    EXPECT_EQ(v->GetNAVListData(list), 0);
    EXPECT_EQ(list.GetSize(), 0);
    Texts a, b, info;
    EXPECT_EQ(v->GetBusLineReportData(a, b, info), 0);
}

TEST_F(RouteViews, BusPlansAndTheirSteps)
{
    // The names cover the shortening: "56(东站-西站)" loses its brackets and gains 路, while names
    // already ending in 路 or 线 stay as they are.
    KeepBus({canned::BusPlan({{"56(东站-西站)", 0}, {"1号线", 1}}), canned::BusPlan({{"9路", 0}}),
             canned::BusPlan({{"机场线", 0}})});
    CSysInfoNAV_Result* v = nav.OnResult(ESYSNAV_BUS_PLANS);
    ASSERT_NE(v, nullptr);
    Texts list;
    EXPECT_EQ(v->GetNAVListData(list), 0);  // filled, yet 0
    EXPECT_EQ(Strings(list), (std::vector<std::string>{"56路→1号线", "9路", "机场线"}));
    CSysInfoDAT_Record row;
    ASSERT_EQ(v->GetNAVListAt(0, row), 1);
    EXPECT_EQ(Utf8(row.title), "56路 -> 1号线");
    // This overload gives one length text for each plan and returns the taxi fare separately.
    Texts lengths;
    CVString fare;
    ASSERT_EQ(v->GetNAVPlanLength(lengths, fare), 1);
    EXPECT_EQ(lengths.GetSize(), 3);
    EXPECT_EQ(Utf8(fare), "打车约20元");

    // Choosing plan 1 carries over to its steps.
    ASSERT_EQ(v->SetNAVListPos(1, 1, 8), 1);
    EXPECT_EQ(v->SetNAVListPos(1, 1, 8), 0);  // nothing changed
    EXPECT_EQ(v->SetNAVListPos(3, 1, 8), 0);
    // Plans and steps are two modes of the same view object, which is how the chosen plan survives
    // the switch. From here on v answers for the steps.
    ASSERT_EQ(nav.OnResult(ESYSNAV_BUS_STEPS), v);
    ASSERT_EQ(v->GetNAVListData(list), 1);
    EXPECT_EQ(list.GetSize(), 5);  // start, walk, line, walk, goal
    EXPECT_EQ(v->GetState(), NAV_STATE_START);

    // Walking the steps: boarding and riding rows of each stop, then the goal.
    std::vector<std::string> forth;
    // The cursor already stands on the start, so S is not among the forward rows; walking back
    // ends with it.
    while (v->GetNAVListNext(row, 0))
        forth.push_back(Utf8(row.title));
    EXPECT_EQ(forth, (std::vector<std::string>{"board0", "ride0", "board1", "ride1", "G"}));
    EXPECT_EQ(v->IsHaveListNext(), 0);
    std::vector<std::string> back;
    while (v->GetNAVListPrev(row, 0))
        back.push_back(Utf8(row.title));
    EXPECT_EQ(back, (std::vector<std::string>{"ride1", "board1", "ride0", "board0", "S"}));

    int unused = 0;
    CVString length;
    ASSERT_EQ(v->GetNAVPlanLength(unused, length), 1);
    EXPECT_TRUE(EndsWith(Utf8(length), "/打车约20元"));

    // A popup named by a stop.
    CVString name = Wide("A1");
    // The name also decides the state: the alighting name of stop 1 leads to its boarding row,
    // while the boarding name of stop 0 leads to its riding row.
    ASSERT_EQ(v->SetNAVListPos(name, 0), 1);
    EXPECT_EQ(v->GetState(), NAV_STATE_BOARD);
    EXPECT_EQ(v->GetStep(), 1);
    name = Wide("B0");
    ASSERT_EQ(v->SetNAVListPos(name, 0), 1);
    EXPECT_EQ(v->GetState(), NAV_STATE_STEP);
    EXPECT_EQ(v->GetStep(), 0);
}

TEST_F(RouteViews, PlanOfAStoredBusRoute)
{
    std::vector<tag_BusRoute> plans;
    for (int p = 0; p < 3; ++p) {
        tag_BusRoute plan = canned::BusPlan({{"L", 0}, {"M", 0}});
        // Plan 0 gets the uids s0, s1, s2, plan 1 gets s10, s11, s12, and plan 2 repeats those of
        // plan 0.
        for (int k = 0; k < plan.stopGroups[0].GetSize(); ++k)
            snprintf(plan.stopGroups[0][k].boardUid, sizeof plan.stopGroups[0][k].boardUid, "s%d", p == 2 ? k : p * 10 + k);
        plans.push_back(plan);
    }
    tag_BusRouteRst* b = KeepBus(plans);
    CSysInfoNAV_Result* v = nav.OnResult(ESYSNAV_BUS_PLANS);
    ASSERT_NE(v, nullptr);
    CRoadPathHisMan his;
    // Each record is built from one plan and must be found again under that plan's index. Plan 0
    // is left out because its stops also match plan 2.
    for (int want : {1, 2}) {
        CNaviPathHis record;
        ASSERT_EQ(his.BuildBusRouteToFavoPath(b, want, PLAN_KIND_DEFAULT, record), 1);
        int index = -1;
        ASSERT_EQ(v->GetNAVMatchNum(record.bus, index), 1) << want;
        EXPECT_EQ(index, want);
    }
    // Plans 0 and 2 share their stops: the last one is found.
    CNaviPathHis first;
    ASSERT_EQ(his.BuildBusRouteToFavoPath(b, 0, PLAN_KIND_DEFAULT, first), 1);
    int index = -1;
    ASSERT_EQ(v->GetNAVMatchNum(first.bus, index), 1);
    EXPECT_EQ(index, 2);
    // Another stop, or one stop fewer: none.
    first.bus->legs[0][0].uids[1].uid[1] = 'x';
    EXPECT_EQ(v->GetNAVMatchNum(first.bus, index), 0);
    first.bus->legs[0][0].uids.RemoveAt(2);
    EXPECT_EQ(v->GetNAVMatchNum(first.bus, index), 0);
    EXPECT_EQ(v->GetNAVMatchNum(nullptr, index), 0);
    ASSERT_NE(nav.OnResult(ESYSNAV_BUS_STEPS), nullptr);
    EXPECT_EQ(v->GetNAVMatchNum(first.bus, index), 0);  // the plan list only
}

TEST_F(RouteViews, BusLineReport)
{
    tag_BusRoute plan = canned::BusPlan({{"56", 0}, {"A线", 1}, {"K", 3}});
    // The bracketed names count as further lines at the same stop. With 56 that makes three names,
    // each reported for the boarding stop B0 and the alighting stop A1: six rows, grouped by name.
    // The lines of kinds 1 and 3 add none.
    plan.legGroups[0][0].instructions = Wide("<b>56</b>>(甲站,乙站)</font>,其他");
    SetField(plan.stopGroups[0][1].boardName, "A1");  // same as its alighting name
    tag_BusRouteRst* b = KeepBus({plan});
    SetField(b->currentCity.name, "示例市");
    CSysInfoNAV_Result* v = nav.OnResult(ESYSNAV_BUS_STEPS);
    ASSERT_NE(v, nullptr);
    Texts lines, stations, info;
    ASSERT_EQ(v->GetBusLineReportData(lines, stations, info), 1);
    EXPECT_EQ(Strings(info), (std::vector<std::string>{"示例市", ""}));
    EXPECT_EQ(Strings(lines), (std::vector<std::string>{"B0无56", "A1无56", "B0无甲站", "A1无甲站", "B0无乙站",
                                                        "A1无乙站"}));
    // A1 is both left and boarded at, yet appears once. Nothing past A2 is listed, so the third
    // line, of kind 3, adds no stop of its own.
    EXPECT_EQ(Strings(stations), (std::vector<std::string>{"B0位置有误", "A1位置有误", "A2位置有误"}));
}

TEST_F(RouteViews, DamagedServerTextsReadNothingOutOfRange)
{
    // The fixed seed repeats the same 500 rounds on every run, so a failure can be reproduced.
    std::mt19937 rng(11);
    // Fragments of the markup that surrounds line names and brackets. Joined at random they give
    // delimiters that are missing, doubled or in the wrong order.
    const char* pieces[] = {"</font></b>", ")</font>,", ">(", "</font>", "(", ")", ">", ",", "a", "站", ""};
    for (int round = 0; round < 500; ++round) {
        tag_BusRoute plan = canned::BusPlan({{"L0", 0}, {"L1", 1}});
        tag_BusRoute alt = canned::BusPlan({{"M0", 0}});
        plan.legGroups.Add(alt.legGroups[0]);  // an alternative shorter than the plan
        for (int g = 0; g < plan.legGroups.GetSize(); ++g) {
            for (int i = 0; i < plan.legGroups[g].GetSize(); ++i) {
                std::string t;
                // Takes 0 to 6 pieces; with 0 the instruction text stays empty. The added
                // alternative is damaged as well, since it joined legGroups before this loop.
                for (int k = rng() % 7; k > 0; --k)
                    t += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
                plan.legGroups[g][i].instructions = Wide(t);
            }
        }
        KeepBus({plan});
        CSysInfoNAV_Result* v = nav.OnResult(ESYSNAV_BUS_STEPS);
        ASSERT_NE(v, nullptr);
        Texts list, a, b, c;
        // Only the return values are compared, because the texts depend on the random pieces; a
        // bad read has to show up as a crash or in a memory checker.
        EXPECT_EQ(v->GetNAVListData(list), 1);
        EXPECT_EQ(v->GetBusLineReportData(a, b, c), 1);
    }
}

// One kept answer feeds two views, the start cities and the start places, each with its own list.
TEST_F(RouteViews, AddressChoices)
{
    tag_RouteAddrRst* a = peer.KeepNew<tag_RouteAddrRst>(23);
    a->info.planKind = (EN_PLAN_KIND)1;  // a bus route's addresses
    SetField(a->info.startKeyword, "甲");
    a->info.startCitiesFlag = 1;
    tag_RPAddrPoi place;
    SetField(place.name, "甲站");
    SetField(place.uid, "u1");
    place.geo = canned::Place("", "", 500, 600).geo;
    a->startPois.Add(place);
    tag_CityInfo city;
    SetField(city.name, "A");
    // The count appears in brackets after the name, and a count of 0 is left out: "A(12)" and then
    // "A".
    city.num = 12;
    city.code = 131;
    a->startCities.Add(city);
    city.num = 0;
    a->startCities.Add(city);

    CSysInfoNAV_Result* cities = nav.OnResult(ESYSNAV_START_CITIES);
    ASSERT_NE(cities, nullptr);
    EXPECT_EQ(cities->IsStartCityList(), 1);
    Texts list;
    ASSERT_EQ(cities->GetNAVListData(list), 1);
    EXPECT_EQ(Strings(list), (std::vector<std::string>{"A(12)", "A"}));
    CSysInfoDAT_Detail d;
    ASSERT_EQ(cities->GetNAVListAt(1, d), 1);
    // The number of a city row is its code, not its count, which is 0 for this row.
    EXPECT_EQ(d.number, 131);
    EXPECT_EQ(cities->SetNAVListPos(2, 0, 0), 0);
    EXPECT_EQ(cities->SetNAVListPos(1, 0, 0), 1);

    CSysInfoNAV_Result* places = nav.OnResult(ESYSNAV_START_PLACES);
    ASSERT_NE(places, nullptr);
    CSysInfoDAT_Detail pd;
    ASSERT_EQ(places->GetNAVListAt(0, pd), 1);
    EXPECT_EQ(Utf8(pd.caption), "甲站");
    EXPECT_EQ(Utf8(pd.uid), "u1");
    EXPECT_EQ(pd.x, 5);
    // The view does not pass on the stored plan kind 1: it reports 3 here, and the bus item as the
    // option below.
    int kind = -1;
    ASSERT_EQ(places->GetNAVPlanKind(kind), 1);
    EXPECT_EQ(kind, 3);
    ESysInfoNAV_Option_Item item = 9;
    ASSERT_EQ(places->GetNAVPlanOption(&item), 1);
    EXPECT_EQ(item, NAV_OPT_BUS);
    CSysInfoNAV_Param p;
    // No place has been chosen yet, so the start goes out by name: the keyword 甲 that was searched
    // for, not the found 甲站, and no coordinates.
    ASSERT_EQ(places->GetNAVPlanParam(&p), 1);
    EXPECT_EQ(p.start.nodeType, 2);
    EXPECT_STREQ(p.start.keyword, a->info.startKeyword);
    EXPECT_EQ(p.start.x, 0.0);
}

TEST_F(RouteViews, FavouriteAndHistoryRecords)
{
    // Declared before user, so the folder is removed only after the store that uses it is gone.
    TempDir dir;
    CVString folder((dir.Path() + "/").c_str());
    CSysUserDataMan user;
    ASSERT_EQ(user.Init(folder), 1);
    // The view is never handed this store and has to find it by itself, so both the store and its
    // path history are set up before anything is saved.
    ASSERT_EQ(user.GetRoadPathHisMan().LoadRoadPathHisMan(folder), 1);

    tag_CarRouteRst* r = KeepCar(3);
    r->currentCity.code = 131;
    r->cacheKey = Wide("0123456789abcdef0123456789abcdefXYZ");
    SetField(r->start.uid, "su");
    // The node types of the record follow these parameters. They differ so that swapped ends would
    // show.
    nav.m_param.start.nodeType = 1;
    nav.m_param.goal.nodeType = 2;
    CSysInfoNAV_Result* v = nav.OnResult(ESYSNAV_CAR);
    ASSERT_NE(v, nullptr);
    tagFavPathInfo fav;
    // Without a name the record gets the default one, made of the route type and both ends; a name
    // that is passed in replaces it, as with "my" below.
    ASSERT_EQ(v->BuildToFavPathInfo(fav, nullptr), 1);
    EXPECT_EQ(Utf8(CVString(fav.pathname)), "自驾：S-G");
    EXPECT_EQ(fav.pathtype, 0);
    EXPECT_EQ(fav.curcityid, 131);
    EXPECT_EQ(Utf8(CVString(fav.key)), "0123456789abcdef0123456789abcdef");  // cut to 32 units
    EXPECT_EQ(fav.sfavnode.type, 1);
    EXPECT_EQ(fav.efavnode.type, 2);
    EXPECT_EQ(fav.sfavnode.geoptx, 1.0);
    EXPECT_EQ(Utf8(CVString(fav.sfavnode.uid)), "su");
    unsigned short mine[] = {'m', 'y', 0};
    ASSERT_EQ(v->BuildToFavPathInfo(fav, mine), 1);
    EXPECT_EQ(Utf8(CVString(fav.pathname)), "my");

    unsigned short name[CNaviPathHis::NAME_UNITS] = {0};
    EXPECT_EQ(v->GetFavDefautName(nullptr), 0);
    ASSERT_EQ(v->GetFavDefautName(name), 1);
    EXPECT_EQ(Utf8(CVString(name)), "自驾：S-G");
    CVString found;
    // Nothing has been saved yet, so the look-up must fail before SaveToFavorite and succeed after
    // it; otherwise the second result would prove nothing.
    EXPECT_EQ(v->IsHaveFavorite(found), 0);
    EXPECT_GT(v->SaveToFavorite(nullptr), 0);
    ASSERT_EQ(v->IsHaveFavorite(found), 1);
    EXPECT_EQ(Utf8(found), "自驾：S-G");

    // The share link and the bus-plan list build no record.
    CSysInfoNAV_Result share;
    // This view was built directly and not obtained from OnResult, so it has no route to make a
    // record from.
    EXPECT_EQ(share.BuildToFavPathInfo(fav, nullptr), 0);
    EXPECT_EQ(share.SaveToFavorite(nullptr), 0);
}

}  // namespace
