// Overlay data of the search control: the route layers from kept routes (car, walking and bus
// builders element by element, the car route coloured by traffic, the bound of lines, layer 11's
// notices to the UI through a real window whose posts go to the test's sink), the favourites layer
// and the history focus from real user-data stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AlertPeer.h"
#include "CRouteLayerData.h"
#include "CSearchControl.h"
#include "CodePageEnv.h"
#include "CPOIHisMan.h"
#include "CUserFavMan.h"
#include "LayerElementUtil.h"
#include "NarrowText.h"
#include "NetPeer.h"
#include "UserFilesPeer.h"

namespace {

// The engine record with a window, and the code pages for the GBK texts, for the whole program.
class Env : public ::testing::Environment {
public:
    void SetUp() override
    {
        // AlertEnv creates the global record, so it comes before the code pages; TearDown deletes
        // them in the opposite order.
        alert = new alertpeer::AlertEnv;
        codes = new CodePageEnv;
        ASSERT_TRUE(codes->Loaded());
    }
    void TearDown() override
    {
        delete codes;
        delete alert;
    }
    alertpeer::AlertEnv* alert = nullptr;
    CodePageEnv* codes = nullptr;
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new Env);

// CVArray takes its elements by reference: a value to append.
template <class T>
void Push(CVArray<T, T&>& list, T value)
{
    list.Add(value);
}

// Builds a shape of one part and sets its type and bound by hand. An empty list gives a part
// without points and leaves the bound as constructed.
CComplexPt Line(const std::vector<_VPoint>& pts)
{
    CComplexPt g;
    CVPointArray a;
    for (const _VPoint& p : pts)
        a.Add(p);
    g.AddPart(&a);
    g.m_type = VECTOR_TYPE_LINE;
    if (!pts.empty()) {
        // Starting from the first point instead of zeros keeps the origin out of the box:
        // (150,250) and (399,120) give 150..399 by 120..250.
        tagMBR m{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
        for (const _VPoint& p : pts) {
            m.xmin = p.x < m.xmin ? p.x : m.xmin;
            m.ymin = p.y < m.ymin ? p.y : m.ymin;
            m.xmax = p.x > m.xmax ? p.x : m.xmax;
            m.ymax = p.y > m.ymax ? p.y : m.ymax;
        }
        g.m_mbr = m;
    }
    return g;
}

// "kind style index second icon/icon id text third @x,y#points" of an element, the shape by its
// first point and its point count.
std::string Describe(const CGeoElement& e)
{
    // The id is copied as raw bytes while the names are converted to UTF-8, so a non-ASCII id
    // appears in the expected texts as byte escapes.
    const Attribute& a = e.m_attr;
    _VPoint p = e.m_geo.GetPartPt(0, 0);
    std::string s = std::to_string(a.m_nKind) + " " + std::to_string(a.m_nDrawStyle) + " " +
                    std::to_string(a.m_nIndex) + " " + std::to_string(a.m_nSecondIndex) + " " +
                    std::to_string(a.m_nIconStyle) + "/" + std::to_string(a.m_nSecondIconStyle) + " '" + a.m_szID +
                    "' '" + Utf8(a.m_strName) + "'";
    // The third name is left out when empty, so an expected text has this extra quoted field just
    // for elements that carry one, such as a speed limit.
    if (!a.m_strThirdName.IsEmpty())
        s += " '" + Utf8(a.m_strThirdName) + "'";
    return s + " @" + std::to_string(p.x) + "," + std::to_string(p.y) + "#" +
           std::to_string(e.m_geo.GetPartContentSize(0));
}

std::vector<std::string> Describe(const tagDataset& d)
{
    std::vector<std::string> out;
    for (int i = 0; i < d.arrElements.GetSize(); ++i)
        out.push_back(Describe(d.arrElements[i]));
    return out;
}

// path needs at least one point, because front and back supply the start and end locations.
tag_LinkSteps Step(int direction, std::vector<_VPoint> path, const char* from, const char* to)
{
    tag_LinkSteps s;
    s.direction = direction;
    s.path = Line(path);
    s.startLocation = CComplexPt(path.front());
    s.endLocation = CComplexPt(path.back());
    s.startInstructions = CVString(from);
    s.endInstructions = CVString(to);
    return s;
}

// Three steps: the second already begins where the first ends (as parsed), the third does not.
tag_CarRouteRst ThreeSteps()
{
    tag_CarRouteRst r;
    Push(r.route.steps, Step(1, {{100000, 200000}, {110000, 200000}}, "go", "a"));
    Push(r.route.steps, Step(2, {{110000, 200000}, {110000, 230000}}, "", "b"));
    Push(r.route.steps, Step(3, {{120000, 230000}, {150000, 240000}}, "", "c"));
    // One list per step, the middle one empty. That shows that tips are numbered through the whole
    // route and not per step: the tips of the third step are expected as 1 and 2, following 0 from
    // the first.
    CTipInfoArray t0, t1, t2;
    Push(t0, alertpeer::MakeTip(1, u"cam", 105000, 200000, 60));
    Push(t2, alertpeer::MakeTip(0, u"turn", 120000, 230000));
    Push(t2, alertpeer::MakeTip(7, u"odd", 130000, 235000));
    r.route.stepTips.Add(t0);
    r.route.stepTips.Add(t1);
    r.route.stepTips.Add(t2);
    r.start.pt = CComplexPt(_VPoint{100000, 200000});
    r.end.pt = CComplexPt(_VPoint{150000, 240000});
    strcpy(r.start.keyword, "home");
    strcpy(r.end.keyword, "work");
    // The car and walking markers are expected with an empty id in spite of this uid; the bus
    // markers do show theirs.
    strcpy(r.start.uid, "su");
    return r;
}

CAppDataRef Kept(const tag_CarRouteRst& r, EN_APP_RESULT_TYPE kind)
{
    // The reference takes ownership and releases the record through the callback, so it gets a
    // heap copy and the caller may go on changing r.
    tag_CarRouteRst* copy = VNew<tag_CarRouteRst>();
    *copy = r;
    return CAppDataRef::Adopt(copy, kind, APPDataDestructCallBack);
}

// Three steps give four turn points: the start of the first step and the end of each step. Point i
// has the direction of step i times 30 as its second index (1, 2, 3 give 30, 60, 90) and -1 at the
// end of the route. Its text comes from the step that ends there, except for the first, which has
// the start instruction.
const std::vector<std::string> kTurns = {
    "1 8 0 30 37/37 '' 'go' @100000,200000#1", "1 8 1 60 37/37 '' 'a' @110000,200000#1",
    "1 8 2 90 37/37 '' 'b' @110000,230000#1", "1 8 3 -1 37/37 '' 'c' @150000,240000#1"};

TEST(RouteLayerTest, CarRouteLinesTurnsTipsAndMarkers)
{
    tagDataset d;
    ASSERT_EQ(CRouteLayerData::BuildCar(ThreeSteps(), d), 1);
    std::vector<std::string> want = {
        "2 0 0 -1 63/68 '' '' @100000,200000#2",
        "2 0 1 -1 63/68 '' '' @110000,200000#2",  // already joined: no second copy of the point
        "2 0 2 -1 63/68 '' '' @110000,230000#3",  // joined to the step before
    };
    want.insert(want.end(), kTurns.begin(), kTurns.end());
    // The icon follows the tip kind: 1 gives 32, 0 gives 31, and 7 falls back to 0. The limit of
    // 60 becomes the third name, while the tips with limit 0 have none. The two markers go on
    // counting after the tips, as 3 and 4.
    want.insert(want.end(), {"1 20 0 -1 32/0 '' 'cam' '限速60公里' @105000,200000#1",
                             "1 20 1 -1 31/0 '' 'turn' @120000,230000#1", "1 20 2 -1 0/0 '' 'odd' @130000,235000#1",
                             "1 1 3 -1 17/17 '' 'home' @100000,200000#1", "1 2 4 -1 18/18 '' 'work' @150000,240000#1"});
    EXPECT_EQ(Describe(d), want);
    EXPECT_EQ(d.rcBound.left, 100000);
    EXPECT_EQ(d.rcBound.top, 200000);
    EXPECT_EQ(d.rcBound.right, 150000);
    EXPECT_EQ(d.rcBound.bottom, 240000);

    // A route without steps is refused with 0 and must leave the dataset empty, with no markers on
    // their own.
    tag_CarRouteRst none;
    tagDataset empty;
    EXPECT_EQ(CRouteLayerData::BuildCar(none, empty), 0);
    EXPECT_EQ(empty.arrElements.GetSize(), 0);
}

TEST(RouteLayerTest, WalkingRouteCountsStepsFromOneWithoutTipsOrMarkerIndex)
{
    tagDataset d;
    // Uses the same route as the car test, so the differences come from the builder alone: lines
    // count from 1, the tips are missing although the route carries them, and both markers have
    // index 0. The turn points are the same and still count from 0.
    ASSERT_EQ(CRouteLayerData::BuildFoot(ThreeSteps(), d), 1);
    std::vector<std::string> want = {"2 0 1 -1 63/68 '' '' @100000,200000#2", "2 0 2 -1 63/68 '' '' @110000,200000#2",
                                     "2 0 3 -1 63/68 '' '' @110000,230000#3"};
    want.insert(want.end(), kTurns.begin(), kTurns.end());
    want.insert(want.end(),
                {"1 1 0 -1 17/17 '' 'home' @100000,200000#1", "1 2 0 -1 18/18 '' 'work' @150000,240000#1"});
    EXPECT_EQ(Describe(d), want);
}

TEST(RouteLayerTest, LineBoundLeavesOutShapesNearAnAxis)
{
    // Corners are cut down to hundreds, and a shape whose cut corner is 0 on an axis is ignored as
    // a whole. In the second case the first line starts at x 0, so just the other line counts; in
    // the third, 99 is cut to 0 and nothing is left, which gives the zero rectangle. The last case
    // unites two boxes, 1000..1000 by 1000..5000 and 3000..4000 by 2000..2500, and shows that a
    // line of zero width counts.
    struct Case {
        std::vector<std::vector<_VPoint>> lines;
        CVRect want;
    } cases[] = {
        {{{{150, 250}, {399, 120}}}, CVRect(100, 100, 300, 200)},  // hundreds, truncated
        {{{{0, 50000}, {9000, 60000}}, {{20000, 30000}, {25000, 35000}}}, CVRect(20000, 30000, 25000, 35000)},
        {{{{99, 500}, {300, 800}}}, CVRect(0, 0, 0, 0)},
        {{{{1000, 1000}, {1000, 5000}}, {{3000, 2000}, {4000, 2500}}}, CVRect(1000, 1000, 4000, 5000)},
    };
    for (const Case& c : cases) {
        CLineBound b;
        for (const auto& l : c.lines)
            b.Add(Line(l));
        CVRect r = b.Rect();
        // Compared as four integers, so that a failure prints the numbers of both rectangles.
        EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
                  std::vector<int>({c.want.left, c.want.top, c.want.right, c.want.bottom}));
    }
}

TEST(RouteLayerTest, TrafficColoursEachStepBySegment)
{
    tag_CarRouteRst with = ThreeSteps();
    // Four points leave room for two segments within the first step.
    with.route.steps[0].path = Line({{100000, 200000}, {104000, 200000}, {108000, 200000}, {110000, 200000}});
    with.route.trafficDigest = CVString("d1");
    tag_CarRouteRst last;
    last.route.trafficFlag = 1;
    last.route.trafficDigest = CVString("d1");
    tag_LinkItsSteps s0, s1;  // the third step has no traffic step: it draws no segment
    // The expected lines read these entries as numbers of point intervals: 1 covers points 0..1,
    // then 2 covers points 1..3. An entry and the status at the same position belong together, so
    // the two lists must grow in step.
    s0.ends.Add(1);
    s0.statuses.Add(1);
    s0.ends.Add(2);
    s0.statuses.Add(3);
    s1.ends.Add(0);
    s1.statuses.Add(9);
    last.route.trafficSteps.Add(s0);
    last.route.trafficSteps.Add(s1);
    tagDataset d;
    ASSERT_EQ(CRouteLayerData::BuildItsCar(with, last, d), 1);
    std::vector<std::string> got = Describe(d);
    // The status picks the icon pair: 1 gives 73/77 and 3 gives 75/79, and the unknown 9 falls
    // back to 72/76. Both segments of the first step keep its index 0.
    std::vector<std::string> want = {
        "2 0 0 -1 73/77 '' '' @100000,200000#2",  // points 0..1
        "2 0 0 -1 75/79 '' '' @104000,200000#3",  // points 1..3, already joined
        "2 0 1 -1 72/76 '' '' @110000,200000#2",  // length 0: the whole step; an unknown status
    };
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3), want);
    // Three coloured segments, the four turn points, then three tips and two markers: colouring
    // replaces the lines and leaves the rest as in the plain route.
    EXPECT_EQ(got.size(), 3 + kTurns.size() + 5);
    EXPECT_EQ(got[3], kTurns[0]);
    EXPECT_EQ(d.rcBound.right, 110000) << "the step without traffic adds nothing to the bound";

    struct Plain {
        const char* digest;
        int flag;
    } plain[] = {{"", 1}, {"d1", 0}};
    // Either an empty digest on the drawn route or a cleared traffic flag turns colouring off, and
    // the result must then equal that of BuildCar element by element.
    for (const Plain& p : plain) {
        with.route.trafficDigest = CVString(p.digest);
        last.route.trafficFlag = p.flag;
        tagDataset car, its;
        CRouteLayerData::BuildCar(with, car);
        ASSERT_EQ(CRouteLayerData::BuildItsCar(with, last, its), 1);
        EXPECT_EQ(Describe(its), Describe(car)) << p.digest << " " << p.flag;
    }
}

// at is where the passenger leaves the ride before, and the last point of walk is where the next
// ride is boarded. walk must therefore not be empty, and the uids must fit the fixed buffers that
// strcpy fills.
tag_BusTransStop Stop(const char* board, const char* alight, _VPoint at, std::vector<_VPoint> walk)
{
    tag_BusTransStop s;
    strcpy(s.boardUid, board);
    strcpy(s.alightUid, alight);
    s.boardPt = CComplexPt(walk.back());
    s.alightPt = CComplexPt(at);
    s.walkPath = Line(walk);
    s.boardText = CVString((std::string("on ") + board).c_str());
    s.arrivalText = CVString((std::string("off ") + alight).c_str());
    return s;
}

tag_BusLine Ride(const char* key, int type, std::vector<_VPoint> path)
{
    tag_BusLine l;
    strcpy(l.lineKey, key);
    l.vehicleType = type;
    l.path = Line(path);
    return l;
}

TEST(RouteLayerTest, BusSchemeWalksRidesStopsAndMarkers)
{
    tag_BusRouteRst r;
    tag_BusRoute scheme;
    CBusLineArray rides;
    CBusTransStopArray stops;
    // There is one stop more than rides: ride i is boarded at stop i and left at stop i + 1. The
    // first stop has no ride before it and the last none after it, so their alight and board uids
    // are empty.
    Push(stops, Stop("b0", "", {100000, 100000}, {{100000, 100000}, {100000, 120000}}));  // a straight walk
    Push(stops, Stop("b1", "a1", {150000, 120000}, {{150000, 120000}, {160000, 120000}}));
    Push(stops, Stop("", "a2", {200000, 200000}, {{200000, 200000}, {210000, 210000}}));
    Push(rides, Ride("L1", 1, {{100000, 120000}, {150000, 120000}}));
    Push(rides, Ride("L2", 3, {{160000, 120000}, {200000, 200000}}));
    scheme.legGroups.Add(rides);
    scheme.stopGroups.Add(stops);
    r.schemes.Add(scheme);
    // This scheme is empty, so falling back to the wrong scheme would show up as missing elements.
    tag_BusRoute other;
    r.schemes.Add(other);
    strcpy(r.start.uid, "S");
    strcpy(r.end.uid, "E");
    strcpy(r.start.keyword, "from");
    strcpy(r.end.keyword, "to");
    r.start.pt = CComplexPt(_VPoint{100000, 100000});
    r.end.pt = CComplexPt(_VPoint{210000, 210000});

    // The walks come first, then for each ride its line, boarding point and alighting point.
    // Vehicle type 1 gives the stops icon 16 and type 3 gives 15. Three walks and two rides of
    // three elements make nine, so the markers are numbered 9 and 10.
    const std::vector<std::string> want = {
        "2 0 0 -1 62/68 '' '' @100000,100000#2",   "2 0 1 -1 62/68 '' '' @150000,120000#2",
        "2 0 2 -1 62/68 '' '' @200000,200000#2",   "2 0 0 -1 61/68 'L1' '' @100000,120000#2",
        "1 8 0 -1 16/16 'b0' 'on b0' @100000,120000#1", "1 8 0 -1 16/16 'a1' 'off a1' @150000,120000#1",
        "2 0 1 -1 61/68 'L2' '' @160000,120000#2", "1 8 1 -1 15/15 'b1' 'on b1' @160000,120000#1",
        "1 8 1 -1 15/15 'a2' 'off a2' @200000,200000#1", "1 1 9 -1 17/17 'S' 'from' @100000,100000#1",
        "1 2 10 -1 18/18 'E' 'to' @210000,210000#1"};
    // Scheme and transfer list outside the lists fall back to the first.
    for (unsigned s : {0u, 5u}) {
        tagDataset d;
        ASSERT_EQ(CRouteLayerData::BuildBus(r, s, 7, d), 1);
        EXPECT_EQ(Describe(d), want);
        EXPECT_EQ(std::vector<int>({d.rcBound.left, d.rcBound.top, d.rcBound.right, d.rcBound.bottom}),
                  std::vector<int>({100000, 100000, 210000, 210000}));
    }
    // A scheme whose stop list is one short: the last ride has no alighting point.
    r.schemes[0].stopGroups[0].RemoveAt(2);
    tagDataset shortStops;
    ASSERT_EQ(CRouteLayerData::BuildBus(r, 0, 0, shortStops), 1);
    std::vector<std::string> got = Describe(shortStops);
    // The removed stop takes its walk and the alighting point of L2 with it, so the boarding point
    // of b1 moves from position 7 to 6. The start marker is numbered 8 although seven elements
    // precede it, so its index is not simply its position.
    ASSERT_EQ(got.size(), want.size() - 2);
    EXPECT_EQ(got[6], want[7]);
    EXPECT_EQ(got[7], "1 1 8 -1 17/17 'S' 'from' @100000,100000#1");

    tag_BusRouteRst none;
    tagDataset empty;
    EXPECT_EQ(CRouteLayerData::BuildBus(none, 0, 0, empty), 0);
}

// The posted UI messages as "message wParam lParam".
class RouteLayerControlTest : public ::testing::Test {
protected:
    void SetUp() override { control.Init(); }
    void TearDown() override { control.UnInit(); }
    void Keep(const tag_CarRouteRst& r)
    {
        control.TransDataAndSave(Kept(r, APP_RESULT_CAR_ROUTE), APP_RESULT_CAR_ROUTE);
    }

    // Declared before control and so destroyed after it, which keeps the sink installed for the
    // whole life of the control.
    alertpeer::UiMessages ui;
    CSearchControl control;
};

TEST_F(RouteLayerControlTest, TrafficLayerNoticesUnchangedAndOtherRoute)
{
    uint32_t word = 0;
    tagDataset d0;
    // The static callback takes no instance, yet has to reach the fixture's control for the
    // results below to hold.
    EXPECT_EQ(CSearchControl::GetItsRouteVectorDataCallBack(d0, word), 0) << "no car route";
    tag_CarRouteRst r = ThreeSteps();
    r.route.trafficDigest = CVString("d1");
    r.route.trafficFlag = 1;
    tag_LinkItsSteps one;
    one.ends.Add(0);
    one.statuses.Add(2);
    // One traffic entry for each of the three steps; the 0 makes it cover the whole step, and
    // status 2 gives icon 74.
    for (int i = 0; i < 3; ++i)
        r.route.trafficSteps.Add(one);
    Keep(r);

    tagDataset d1, d2;
    EXPECT_EQ(CSearchControl::GetItsRouteVectorDataCallBack(d1, word), 1);
    EXPECT_EQ(word, 1u);
    EXPECT_EQ(d1.arrElements[0].m_attr.m_nIconStyle, 74);
    // word carries the state the caller last saw. The first call moved it from 0 to 1; this one
    // finds nothing new, returns 0 and leaves the dataset empty. The two calls together post a
    // single notice.
    EXPECT_EQ(CSearchControl::GetItsRouteVectorDataCallBack(d2, word), 0);
    EXPECT_EQ(d2.arrElements.GetSize(), 0);
    EXPECT_EQ(ui.Take(), std::vector<std::string>({"65298 2 0"}));

    // A traffic answer without a path for another route: last car differs from the drawn one.
    tag_CarRouteRst answer;
    answer.route.trafficDigest = CVString("d2");
    answer.route.trafficFlag = 1;
    Keep(answer);
    tagDataset d3;
    // The newest answer has digest d2 while the drawn route still has d1, so no colours are given.
    // word moves on to 2 all the same, and the notice carries 1 where the successful load had 2.
    EXPECT_EQ(control.GetItsRouteVectorData(d3, word), 0);
    EXPECT_EQ(word, 2u);
    EXPECT_EQ(ui.Take(), std::vector<std::string>({"65298 1 0"}));

    // Showing a walking route: the traffic layer draws nothing and says nothing.
    Keep(answer);
    control.SetRouteKind(1);
    tagDataset d4;
    EXPECT_EQ(control.GetItsRouteVectorData(d4, word), 0);
    EXPECT_TRUE(ui.Take().empty());
}

TEST_F(RouteLayerControlTest, RouteLayerFollowsTheRouteKindAndGivesBounds)
{
    tag_CarRouteRst car = ThreeSteps();
    tag_CarRouteRst foot = ThreeSteps();
    // Reaches x 170000 instead of 150000, so the two bounds below can be told apart: 1700 for
    // walking and 1500 for the car, in units of a hundred.
    foot.route.steps[2].path = Line({{120000, 230000}, {170000, 260000}});
    Keep(car);
    control.TransDataAndSave(Kept(foot, APP_RESULT_FOOT_ROUTE), APP_RESULT_FOOT_ROUTE);
    struct Case {
        int kind;
        int result;
        int firstIndex;  // of the first element
    } cases[] = {{0, 1, 0}, {1, 1, 1}, {3, 0, -1}, {2, 0, -1}};
    // The index of the first element reveals which builder ran, because car lines count from 0 and
    // walking lines from 1. Kinds 2 and 3 have nothing to draw here, so their -1 is not compared.
    for (const Case& c : cases) {
        control.SetRouteKind(c.kind);
        tagDataset d;
        // Starts at 0 for each kind, so a value from the call before cannot make the layer look
        // unchanged.
        uint32_t word = 0;
        EXPECT_EQ(CSearchControl::GetRouteVectorDataCallBack(d, word), c.result) << c.kind;
        if (c.result) {
            EXPECT_EQ(d.arrElements[0].m_attr.m_nIndex, c.firstIndex) << c.kind;
        }
    }
    struct Bound {
        EN_APP_RESULT_TYPE kind;
        int result;
        int right;
    } bounds[] = {{APP_RESULT_CAR_ROUTE, 1, 1500}, {APP_RESULT_FOOT_ROUTE, 1, 1700}, {APP_RESULT_BUS_ROUTE, 0, 0},
                  {APP_RESULT_CENTER_CITY, 0, 0}};
    for (const Bound& b : bounds) {
        // Zeroed beforehand, so the kinds without a kept route also show that a refusal leaves the
        // right edge at 0.
        CVRect out(0, 0, 0, 0);
        EXPECT_EQ(control.GetSearchResultBound(b.kind, out), b.result) << (int)b.kind;
        EXPECT_EQ(out.right, b.right) << (int)b.kind;
    }
}

}  // namespace

namespace {

// The favourites layer and the history focus from real user-data stores in a temporary folder.
class FavouriteLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(favs.Init(userfiles::Folder(dir.Path())), 1);
        ASSERT_EQ(history.LoadPOIHisMan(userfiles::Folder(dir.Path())), 1);
        // The control receives plain pointers to stores that the fixture owns, so both must be
        // loaded before this and outlive it.
        control.Init(nullptr, nullptr, nullptr, &favs, &history);
    }
    void TearDown() override { control.UnInit(); }
    void AddHistory(const std::u16string& name, uint32_t kind, double x, double y)
    {
        tagCPOIInfo r;
        r.SetName(alertpeer::Str(name).GetBuffer());
        r.kind = kind;
        r.x = x;
        r.y = y;
        // The current count is the insert position, which puts the new entry last. A failed
        // assertion leaves just this helper, and the calling test runs on.
        ASSERT_EQ(history.AddPOIInfo(&r, Count(), 0), 1);  // at the end, so positions follow the calls
    }
    int Count()
    {
        // The call demands an output pointer; the return value, the number of entries, is what is
        // needed here.
        tagCPOIInfo* first = nullptr;
        return history.GetPOIContent(first);
    }

    // Members are destroyed from the last to the first: the control goes before the stores it
    // points to, and the folder goes after the stores that use it.
    TempDir dir;
    CUserFavMan favs;
    CPOIHisMan history;
    CSearchControl control;
};

TEST_F(FavouriteLayerTest, FavouritesAreDrawnInTheStoresOrder)
{
    for (const char* name : {"p0", "p1"}) {
        tagFavPoiInfo p;
        p.SetName(CVString(name));
        // The layer is expected in hundredths of these coordinates: 12958.9 becomes 1295890 and
        // 4825.5 becomes 482550.
        p.geoptx = 12958.9;
        p.geopty = 4825.5;
        ASSERT_EQ(favs.AddFavPoi(p), 1);
    }
    CPOIFavMan::ItemList items;
    // The expected order is read back from the store, so the test asks the layer to follow the
    // store and does not assume that the store keeps the order of insertion.
    favs.GetFavPoiGenInfo(items);
    ASSERT_EQ(items.GetSize(), 2);
    tagDataset d;
    AddLayerElement(d, "old", 0, 0, 1, 0, 0, CVString(), CComplexPt());  // an earlier load's element goes
    uint32_t word = 0;
    ASSERT_EQ(CSearchControl::GetFavsPoiVectorDataCallBack(d, word), 1);
    std::vector<std::string> want;
    for (int j = 0; j < 2; ++j)
        want.push_back("1 6 " + std::to_string(j) + " -1 22/22 '' '" + Utf8(items[j].Name()) + "' @1295890,482550#1");
    EXPECT_EQ(Describe(d), want);

    // This control had no Init, so it has no store to read, and the load must return 0.
    CSearchControl bare;
    tagDataset none;
    EXPECT_EQ(bare.GetFavsPoiVectorData(none, word), 0) << "no favourites store";
}

TEST_F(FavouriteLayerTest, HistoryFocusByKindAndIndex)
{
    tagDataset d;
    EXPECT_EQ(control.GetFocusFavsPoiVectorData(d, 0), 0) << "empty history";
    AddHistory(u"火锅店", tagCPOIInfo::KIND_DETAIL, 12958.9, 4825.5);
    AddHistory(u"rgc", tagCPOIInfo::KIND_RGC, 1.5, 2.25);
    AddHistory(u"other", 2, 1, 1);
    struct Case {
        int index;
        int result;
        const char* element;
    } cases[] = {
        {0, 1, "1 6 0 -1 22/22 '\xBB\xF0\xB9\xF8\xB5\xEA' '火锅店' @1295890,482550#1"},
        {1, 1, "1 7 0 -1 22/22 'rgc' 'rgc' @150,225#1"},
        {2, 0, nullptr},
        {3, 0, nullptr},
        {-1, 0, nullptr},
        {1000, 0, nullptr},
    };
    for (const Case& c : cases) {
        tagDataset out;
        // A leftover element goes in first, so that refused indexes prove the dataset is emptied
        // on failure too and not just on a successful load.
        AddLayerElement(out, "old", 0, 0, 1, 0, 0, CVString(), CComplexPt());
        EXPECT_EQ(control.GetFocusFavsPoiVectorData(out, c.index), c.result) << c.index;
        EXPECT_EQ(Describe(out), c.element ? std::vector<std::string>{c.element} : std::vector<std::string>{})
            << c.index;
    }
}

}  // namespace
