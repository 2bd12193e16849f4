// The road matcher on small routes, with fixes fed as the device-position export stores them and
// read through the real location source: thresholds by road type and accuracy, the heading weight
// around speed 10, the end test, local tracking across a change of road type, the missing-fix
// counter with its position message, and the focus of the matched step.
#include <gtest/gtest.h>

#include "AlertPeer.h"
#include "CAppLocation.h"
#include "CRoadMatch.h"
#include "CSearchControl.h"

namespace {

using alertpeer::StepPlan;

// Positions are given in metres from an origin away from the axes (a zero coordinate is no fix).
const int kOrigin = 10000;

// Route units of a point given in metres (map units here).
_VPoint M(int x, int y) { return _VPoint{(x + kOrigin) * 100, (y + kOrigin) * 100}; }

alertpeer::AlertEnv* g_env = nullptr;

class RoadMatchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_env = new alertpeer::AlertEnv; }
    static void TearDownTestSuite() { delete g_env; }

    void SetUp() override
    {
        location.SetLocationMode(4);
        matcher.AttachAppLocation(&location);
        control.Init(&view);
    }
    void TearDown() override { control.UnInit(); }

    void Use(const std::vector<StepPlan>& steps)
    {
        route = alertpeer::MakeRoute(steps, {});
        matcher.ReleaseLinkData();
        matcher.InitLinkData(&route.As<tag_CarRouteRst>()->route.steps);
    }
    // One tick at (x, y) metres; a satellite fix unless said otherwise.
    int Tick(double x, double y, float direction, float speed, float radius, int source = 3)
    {
        alertpeer::FeedFix(x + kOrigin, y + kOrigin, direction, speed, radius, source);
        location.UpdateGPSData();
        point = tagMatchPt();
        step = -7;
        return matcher.GetRoadMatchPt(point, step);
    }

    CAppLocation location;
    CRoadMatch matcher;
    CSearchControl control;
    alertpeer::FocusView view;
    CAppDataRef route;
    tagMatchPt point;
    int step = -7;
};

TEST_F(RoadMatchTest, ThresholdIsTheRoadTypesDistancePlusTheAccuracy)
{
    struct Case {
        int roadType;
        double offset;  // metres beside the road
        float radius;
        int result;
    };
    const Case cases[] = {
        {1, 120, 30, CRoadMatch::MATCHED},    // 100 + 30
        {6, 120, 30, CRoadMatch::OFF_ROUTE},  // 40 + 30
        {7, 30, 0, CRoadMatch::MATCHED},      // exactly on the threshold is accepted
        {7, 30.5, 0, CRoadMatch::OFF_ROUTE},
        {3, 49, 0, CRoadMatch::MATCHED},
        {4, 51, 0, CRoadMatch::OFF_ROUTE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.roadType << " at " << c.offset);
        Use({{c.roadType, {M(0, 0), M(1000, 0)}}});
        EXPECT_EQ(Tick(500, c.offset, 90, 40, c.radius), c.result);
        EXPECT_EQ(point.x, (500 + kOrigin) * 100);
        EXPECT_EQ(point.y, (int)((c.offset + kOrigin) * 100));
        EXPECT_EQ(matcher.IsMatched(), c.result == CRoadMatch::MATCHED ? 1 : 0);
    }
}

TEST_F(RoadMatchTest, HeadingWeightAndSnappingAroundSpeedTen)
{
    // An eastward road 30 m south of the car heading north, and a northward one 44 m east: with the
    // heading weighted 1/40 the nearer road wins, with 1/6 the one the car drives along.
    struct Case {
        float speed;
        int step;
        double direction;  // of the match point afterwards
    };
    const Case cases[] = {
        {9.5f, 0, 90},  // slow: the heading becomes the chosen road's bearing
        {10, 0, 0},     // 10 exactly: weight 1/40, heading kept
        {10.5f, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        Use({{1, {M(0, 0), M(1000, 0)}}, {1, {M(544, -500), M(544, 500)}}});
        EXPECT_EQ(Tick(500, 30, 0, c.speed, 0), CRoadMatch::MATCHED);
        EXPECT_EQ(step, c.step);
        EXPECT_DOUBLE_EQ(point.direction, c.direction);
        EXPECT_DOUBLE_EQ(point.speed, c.speed);
    }
}

TEST_F(RoadMatchTest, EndOfRouteOnlyOnTheLastStep)
{
    // A loop whose last point lies 50 m north of the start.
    Use({{1, {M(0, 0), M(1000, 0)}}, {1, {M(1000, 0), M(1000, 500), M(0, 500), M(0, 50)}}});
    EXPECT_EQ(Tick(20, 10, 90, 40, 0), CRoadMatch::MATCHED);  // 41 m from the end, but on step 0
    EXPECT_EQ(step, 0);
    matcher.ReleaseLinkData();
    matcher.InitLinkData(&route.As<tag_CarRouteRst>()->route.steps);
    EXPECT_EQ(Tick(0, 60, 180, 40, 0), CRoadMatch::ROUTE_END);
    EXPECT_EQ(step, 1);
    EXPECT_EQ(matcher.IsMatched(), 0);  // the end leaves the flag as it was
    EXPECT_EQ(Tick(0, 160, 180, 40, 0), CRoadMatch::MATCHED);  // 110 m from the end
}

TEST_F(RoadMatchTest, LocalTrackingMovesForwardAndIntoTheNextStep)
{
    Use({{1, {M(0, 0), M(500, 0), M(1000, 0)}}, {7, {M(1000, 0), M(2000, 0)}}});
    EXPECT_EQ(Tick(100, 0, 90, 50, 0), CRoadMatch::MATCHED);
    EXPECT_EQ(matcher.GetStoredLink().point, 0);
    EXPECT_EQ(Tick(700, 5, 90, 50, 0), CRoadMatch::MATCHED);
    EXPECT_EQ(matcher.GetStoredLink().point, 1);
    // 60 m beside the next step: within the type-1 road's 100 m, so the next step is stored, but
    // that step's type 7 allows 30 m.
    EXPECT_EQ(Tick(1100, 60, 90, 50, 0), CRoadMatch::OFF_ROUTE);
    EXPECT_EQ(matcher.GetStoredLink().step, 1);
    EXPECT_EQ(matcher.GetStoredLink().point, 0);
    EXPECT_EQ(Tick(1200, 10, 90, 50, 0), CRoadMatch::MATCHED);
    EXPECT_EQ(step, 1);
    // Every accepted match focused its step on both route layers.
    EXPECT_EQ(view.focus, (std::vector<std::string>{"10:0", "11:0", "10:0", "11:0", "10:1", "11:1"}));
}

TEST_F(RoadMatchTest, GlobalSearchIsJudgedWithThePreviouslyStoredStep)
{
    // Stored on a type-1 step, the car appears 60 m beside a type-7 step two steps on, out of
    // local tracking's reach: the global search's result is judged with the type-1 step's 100 m.
    Use({{1, {M(0, 0), M(1000, 0)}}, {1, {M(1000, 0), M(1000, 5000)}}, {7, {M(1000, 5000), M(1000, 9000)}}});
    EXPECT_EQ(Tick(100, 0, 90, 50, 0), CRoadMatch::MATCHED);
    EXPECT_EQ(Tick(1060, 8000, 0, 50, 0), CRoadMatch::MATCHED);
    EXPECT_EQ(step, 2);
    // Now stored on the type-7 step: 60 m is too far.
    EXPECT_EQ(Tick(1060, 8500, 0, 50, 0), CRoadMatch::OFF_ROUTE);
    EXPECT_EQ(Tick(1010, 8500, 0, 50, 0), CRoadMatch::MATCHED);
}

TEST_F(RoadMatchTest, MissingFixesForgetTheMatchAfterThreeTicks)
{
    Use({{1, {M(0, 0), M(1000, 0)}}});
    alertpeer::UiMessages ui;
    EXPECT_EQ(Tick(100, 0, 90, 50, 0), CRoadMatch::MATCHED);
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{"65297 1 0"}));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(Tick(200, 0, 90, 50, 0, /*source*/ 1), CRoadMatch::NO_FIX) << i;
        EXPECT_EQ(matcher.IsMatched(), 1);
    }
    EXPECT_TRUE(ui.Take().empty());
    for (int i = 4; i <= 5; ++i) {
        EXPECT_EQ(Tick(200, 0, 90, 50, 0, 1), CRoadMatch::NO_FIX) << i;
        EXPECT_EQ(matcher.IsMatched(), 0);
        EXPECT_EQ(ui.Take(), (std::vector<std::string>{"65297 0 0"}));
    }
    // A fix again resets the counter: the next three missing ticks are quiet again.
    EXPECT_EQ(Tick(300, 0, 90, 50, 0), CRoadMatch::MATCHED);
    EXPECT_EQ(Tick(300, 0, 90, 50, 0, 1), CRoadMatch::NO_FIX);
    EXPECT_EQ(ui.Take(), (std::vector<std::string>{"65297 1 0"}));

    // Without steps nothing is read or posted.
    matcher.ReleaseLinkData();
    EXPECT_EQ(Tick(300, 0, 90, 50, 0), CRoadMatch::NO_FIX);
    EXPECT_TRUE(ui.Take().empty());
}

}  // namespace
