// Route answers read into their records: car, foot and bus answers of the service's forms with
// Chinese texts (converted from UTF-8 to GBK before parsing, as the engine does), the bus route
// texts compared text by text, traffic and taxi blocks, route address choices, bus line details,
// the older forms, and answers that are malformed, truncated or larger than usual.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../vi/CodePageEnv.h"
#include "RouteFixtures.h"
#include "RouteParser.h"

using namespace routefix;

namespace {

// Ties a tree's life to its variable. cJSON_Delete frees the children too, and unique_ptr skips
// the deleter for null, so a failed parse needs no special case.
struct TreeDeleter {
    void operator()(cJSON* p) const { cJSON_Delete(p); }
};
typedef std::unique_ptr<cJSON, TreeDeleter> Tree;

class RouteParserTest : public ::testing::Test {
protected:
    // The expected texts depend on the conversion to GBK; a fatal failure here keeps the test body
    // from running.
    void SetUp() override { ASSERT_TRUE(env.Loaded()); }

    // The tree of a UTF-8 answer, converted to GBK first.
    static Tree Parse(const std::string& utf8)
    {
        // The Tree is empty when the text cannot be parsed.
        return Tree(CJsonObjParser::ParseAnswerText(utf8.c_str(), (int)utf8.size()));
    }

    // Stands before the parser so that it is destroyed after it.
    CodePageEnv env;
    CJsonRouteParser parser;
};

// Joins with commas and gives an empty text for an empty array, so a whole array compares in one
// line.
std::string Ints(const CVArray<int, int>& a)
{
    std::string s;
    for (int i = 0; i < a.GetSize(); ++i)
        s += (i ? "," : "") + std::to_string(a[i]);
    return s;
}

// Writes each entry as ends/statuses, with a space between entries. An entry with two empty arrays
// is "/", while no entries at all is an empty text, so the two cannot be confused.
std::string Traffic(const tag_CarRoute& route)
{
    std::string s;
    for (int i = 0; i < route.trafficSteps.GetSize(); ++i)
        s += (i ? " " : "") + Ints(route.trafficSteps[i].ends) + "/" + Ints(route.trafficSteps[i].statuses);
    return s;
}

// Follows one full answer into the record. Size checks are ASSERTs where later lines index the
// array, since going on after a wrong size would read outside it.
TEST_F(RouteParserTest, CarAnswerFillsEveryField)
{
    Tree tree = Parse(CarAnswer());
    ASSERT_TRUE(tree);
    tag_CarRouteRst rst;
    ASSERT_EQ(parser.ParseCarRouteRst(tree.get(), rst), 1);

    EXPECT_EQ(rst.total, 1);
    EXPECT_EQ(rst.sy, 2);
    EXPECT_EQ(rst.planKind, PLAN_KIND_CAR_2);
    EXPECT_EQ(rst.startCity.code, 131);
    EXPECT_EQ(Gbk(rst.startCity.name), "北京市");
    EXPECT_EQ(rst.endCity.code, 132);  // the first of "end_city"
    EXPECT_EQ(Gbk(rst.endCity.name), "海淀区");
    EXPECT_EQ(rst.start.busStop, 0);
    EXPECT_STREQ(rst.start.uid, "a1b2c3");
    EXPECT_EQ(Gbk(rst.start.keyword), "天安门");
    EXPECT_EQ(Points(rst.start.pt), "1000,2000");
    EXPECT_EQ(rst.end.busStop, 1);  // the last of "end"
    EXPECT_STREQ(rst.end.uid, "e9f8");
    EXPECT_EQ(Gbk(rst.end.keyword), "西直门");
    EXPECT_EQ(Points(rst.end.pt), "5000,6000");
    EXPECT_EQ(rst.currentCity.code, 131);
    EXPECT_EQ(Gbk(rst.currentCity.name), "北京市");
    EXPECT_EQ(rst.currentCity.level, 12);
    // Parsing leaves the cache key empty.
    EXPECT_EQ(rst.cacheKey.GetLength(), 0);

    const tag_CarRoute& r = rst.route;
    EXPECT_EQ(r.distance, 5230);
    EXPECT_EQ(r.duration, 930);
    EXPECT_EQ(r.taxiPrice, 32);  // the daytime entry, not the first
    ASSERT_EQ(r.steps.GetSize(), 3);
    // HavePath answers from the steps that were read.
    EXPECT_EQ(rst.HavePath(), 1);
    const tag_LinkSteps& s0 = r.steps[0];
    EXPECT_EQ(s0.distance, 1000);
    EXPECT_EQ(s0.duration, 120);
    EXPECT_EQ(s0.type, 1);
    EXPECT_EQ(s0.area, 7);
    EXPECT_EQ(s0.direction, 3);
    EXPECT_EQ(Points(s0.startLocation), "0,0");
    EXPECT_EQ(Points(s0.endLocation), "100,0");
    EXPECT_EQ(Utf8(s0.instructions), "沿长安街向东行驶1公里");
    EXPECT_EQ(Utf8(s0.startInstructions), "从起点向东");
    EXPECT_EQ(Utf8(s0.endInstructions), "右转");
    EXPECT_EQ(r.steps[2].area, 0);
    EXPECT_EQ(r.steps[2].startInstructions.GetLength(), 0);
    // Each path begins where the one before ended; the last step's second part is left alone.
    EXPECT_EQ(Points(r.steps[0].path), "0,0 100,0");
    // Points writes spaces between points and a bar between parts. Step 0 ended at 100,0, so that
    // point now leads the path of step 1.
    EXPECT_EQ(Points(r.steps[1].path), "100,0 110,5 300,50");
    EXPECT_EQ(Points(r.steps[2].path), "300,50 310,60 400,400|500,500 900,900");

    // The tip lists run parallel to the steps, so stepTips[i] can be read with the index of
    // steps[i].
    ASSERT_EQ(r.stepTips.GetSize(), 3);
    const CTipInfoArray& t0 = r.stepTips[0];
    // Points that are dropped leave no gap: the kept tips close up, so a tip's index is not its
    // index in the answer.
    ASSERT_EQ(t0.GetSize(), 3);  // the type 201 point and the non-object are not kept
    EXPECT_EQ(t0[0].kind, TIP_KIND_CAMERA);
    EXPECT_EQ(Utf8(t0[0].text), "限速摄像头");
    EXPECT_EQ(t0[0].speed, 60);
    EXPECT_EQ(t0[0].position, 120);
    EXPECT_EQ(Points(t0[0].location), "50,0");
    EXPECT_EQ(t0[1].kind, TIP_KIND_NAMED_POINT);
    EXPECT_EQ(Utf8(t0[1].text), "Gate");
    EXPECT_EQ(t0[2].kind, TIP_KIND_INSTRUCTION);
    EXPECT_EQ(Utf8(t0[2].text), "进入环岛");
    const CTipInfoArray& t1 = r.stepTips[1];
    ASSERT_EQ(t1.GetSize(), 2);
    EXPECT_EQ(Utf8(t1[0].text), "雷达测速摄像头");
    EXPECT_EQ(t1[0].speed, 80);
    EXPECT_EQ(t1[0].position, 40);
    EXPECT_EQ(Utf8(t1[1].text), "移动式测速摄像头");
    EXPECT_EQ(t1[1].kind, TIP_KIND_CAMERA);
    // The last step has no tips but keeps its empty list, which holds the indexes together.
    EXPECT_EQ(r.stepTips[2].GetSize(), 0);

    EXPECT_EQ(Utf8(r.trafficDigest), "西单北大街拥堵");
    EXPECT_EQ(rst.HaveIts(), 1);
    // Three entries: ends 1,2 with statuses 0,3, then an empty one, then 0 with 0. The empty one
    // keeps the third in its place.
    EXPECT_EQ(Traffic(r), "1,2/0,3 / 0/0");
    // Raised by the status 3 in the first entry; entries of zeros leave it down, as TrafficBlocks
    // shows.
    EXPECT_EQ(r.trafficFlag, 1);
}

// Foot answers fill the same record type as car answers, with the same joining of paths and one
// tip list per step.
TEST_F(RouteParserTest, FootAnswerUsesTheCarPlanKindsAndJoinsPaths)
{
    Tree tree = Parse(FootAnswer());
    ASSERT_TRUE(tree);
    tag_CarRouteRst rst;
    ASSERT_EQ(parser.ParseFootRouteRst(tree.get(), rst), 1);
    EXPECT_EQ(rst.planKind, PLAN_KIND_CAR_2);
    EXPECT_EQ(Gbk(rst.start.keyword), "人民广场");
    EXPECT_EQ(Gbk(rst.end.keyword), "南京东路");
    EXPECT_EQ(rst.route.distance, 820);
    ASSERT_EQ(rst.route.steps.GetSize(), 2);
    // 40,40 is the last point of the step before, put in front of this step's own points.
    EXPECT_EQ(Points(rst.route.steps[1].path), "40,40 45,45 90,90");
    EXPECT_EQ(Utf8(rst.route.steps[1].instructions), "左转步行520米");
    // Without a fare and a traffic block these stay 0, and the parse still succeeds.
    EXPECT_EQ(rst.route.taxiPrice, 0);
    EXPECT_EQ(rst.HaveIts(), 0);
    EXPECT_EQ(rst.route.trafficFlag, 0);
    EXPECT_EQ(rst.route.stepTips.GetSize(), 2);

    // Any "sy" outside the car preferences is the default.
    Tree other = Parse(R"({"result": {"sy": 5}, "content": {}})");
    tag_CarRouteRst rst5;
    // A content object without "routes" counts as success, so a result of 1 does not promise a
    // path; HavePath has to be asked.
    ASSERT_EQ(parser.ParseCarRouteRst(other.get(), rst5), 1);
    EXPECT_EQ(rst5.planKind, PLAN_KIND_DEFAULT);
    EXPECT_EQ(rst5.HavePath(), 0);
}

// Answers that lack a required piece fail; the steps read before a bad one stay.
TEST_F(RouteParserTest, CarAnswersThatFail)
{
    // Expand turns @L(0,0 1,1) into the geometry text of a line, so the rows stay readable.
    const std::string step = Expand(R"({"distance": 5, "path": @L(0,0 1,1)})");
    // An empty "routes" array fails, while a missing or wrong-kind "routes" succeeds with no
    // steps. Reading stops at the first bad step: with a good step, a 3 and another good step the
    // result is 0 and one step is kept.
    struct Case {
        std::string text;
        int result;
        int steps;
    } cases[] = {
        {"null", 0, 0},
        {"[1, 2]", 0, 0},
        {R"({"content": {}})", 0, 0},
        {R"({"result": 5, "content": {}})", 0, 0},
        {R"({"result": {}})", 0, 0},
        {R"({"result": {}, "content": []})", 0, 0},
        {R"({"result": {}, "content": {"routes": []}})", 0, 0},
        {R"({"result": {}, "content": {"routes": [3]}})", 0, 0},
        {R"({"result": {}, "content": {"routes": [{}]}})", 0, 0},
        {R"({"result": {}, "content": {"routes": [{"legs": []}]}})", 0, 0},
        {R"({"result": {}, "content": {"routes": [{"legs": [{}]}]}})", 0, 0},
        {R"({"result": {}, "content": {"routes": [{"legs": [{"steps": []}]}]}})", 0, 0},
        {R"({"result": {}, "content": {"routes": [{"legs": [{"steps": {}}]}]}})", 0, 0},
        {R"({"result": {}, "content": {"routes": [{"legs": [{"steps": [)" + step + ", 3, " + step + "]}]}]}}", 0, 1},
        {R"({"result": {}, "content": {"routes": [{"legs": [{"steps": [)" + step + "]}]}]}}", 1, 1},
        {R"({"result": {}, "content": {"routes": {}}})", 1, 0},  // no routes: nothing to read
        {R"({"result": {"end": [], "end_city": [], "start": 4}, "content": {}})", 1, 0},
    };
    for (const Case& c : cases) {
        Tree tree = Parse(c.text);
        // A fresh record per row, so the counts come from that row alone.
        tag_CarRouteRst rst;
        EXPECT_EQ(parser.ParseCarRouteRst(tree.get(), rst), c.result) << c.text;
        EXPECT_EQ(rst.route.steps.GetSize(), c.steps) << c.text;
        // The tip lists match the steps even after a failure, so a half-filled record can still be
        // walked by index.
        EXPECT_EQ(rst.route.stepTips.GetSize(), c.steps) << c.text;
    }
    // A null tree must be refused by both entry points.
    tag_CarRouteRst rst;
    EXPECT_EQ(parser.ParseCarRouteRst(nullptr, rst), 0);
    EXPECT_EQ(parser.ParseFootRouteRst(nullptr, rst), 0);

    // A truncated answer is no JSON text at all.
    const std::string whole = CarAnswer();
    // The last cut removes just two bytes: even a nearly whole answer has to be refused, not read
    // in part.
    for (size_t cut : {whole.size() / 3, whole.size() / 2, whole.size() - 2})
        EXPECT_FALSE(Parse(whole.substr(0, cut))) << cut;
}

// Works on the content object directly, with one good route step and a different traffic block per
// row.
TEST_F(RouteParserTest, TrafficBlocks)
{
    // Reading stops at the first bad step and keeps what came before: ends 1 with status 0,
    // followed by arrays of lengths 2 and 1, leaves "1/0". A step without members gives an empty
    // entry, so later entries keep their index. In these rows a kept status of 2 or 3 raises the
    // flag and zeros do not.
    struct Case {
        const char* traffic;
        const char* entries;
        int flag;
    } cases[] = {
        {R"({"routes": [{"digest": "d", "legs": [{"steps": [{"end": [1, 2], "status": [0, 3]}]}]}]})", "1,2/0,3", 1},
        {R"({"routes": [{"legs": [{"steps": [{"end": [4, 6], "status": [0, 0]}]}]}]})", "4,6/0,0", 0},
        // Lengths differ: the reading ends, the flag stays as it was.
        {R"({"routes": [{"legs": [{"steps": [{"end": [1, 2], "status": [1, 2, 3]}]}]}]})", "", 0},
        {R"({"routes": [{"legs": [{"steps": [{"end": [1], "status": [0]}, {"end": [1, 2], "status": [3]}]}]}]})", "1/0", 0},
        {R"({"routes": [{"legs": [{"steps": [{"end": [], "status": []}]}]}]})", "", 0},
        // A missing element drops the entry being built, statuses included.
        {R"({"routes": [{"legs": [{"steps": [{"end": [1, "x"], "status": [4, 4]}]}]}]})", "", 0},
        {R"({"routes": [{"legs": [{"steps": [{"end": 3, "status": 2}]}]}]})", "0/0", 0},
        {R"({"routes": [{"legs": [{"steps": [{"end": 3, "status": [2]}]}]}]})", "", 0},
        {R"({"routes": [{"legs": [{"steps": [{"end": 3}]}]}]})", "", 0},
        {R"({"routes": [{"legs": [{"steps": [{"status": [1]}]}]}]})", "", 0},
        {R"({"routes": [{"legs": [{"steps": [{"end": "1", "status": "1"}]}]}]})", "", 0},
        {R"({"routes": [{"legs": [{"steps": [{}, 5, {"end": [1], "status": [1]}]}]}]})", "/", 0},
        {R"({"routes": [{"legs": [{"steps": [{"end": [7], "status": [2]}, {}, {"end": [8], "status": [0]}]}]}]})",
         "7/2 / 8/0", 1},
        {R"({"routes": [{"legs": [{"steps": []}]}]})", "", 0},
        {R"({"routes": [{"legs": []}]})", "", 0},
        {R"({"routes": []})", "", 0},
        {R"({"routes": {}})", "", 0},
        {R"([])", "", 0},
    };
    // Ends right after the "traffic" key; a row's block and a closing brace complete the object.
    const std::string head = Expand(R"({"routes": [{"legs": [{"steps": [{"path": @L(0,0 1,1)}]}]}], "traffic": )");
    for (const Case& c : cases) {
        Tree tree = Parse(head + c.traffic + "}");
        ASSERT_TRUE(tree) << c.traffic;
        tag_CarRoute route;
        // Starting from 1 makes a forgotten reset visible in the rows that expect 0.
        route.trafficFlag = 1;  // whatever the block says replaces it
        // The result is 1 for every row: a bad traffic block costs the traffic data, never the
        // route.
        EXPECT_EQ(parser.GetCarorFootRouteFromJson(tree.get(), route, TRAFFIC_KIND_CAR), 1) << c.traffic;
        EXPECT_EQ(Traffic(route), c.entries) << c.traffic;
        // For a block that is an array and not an object, just the entries and the step count are
        // compared.
        if (std::string(c.traffic) != "[]") {
            EXPECT_EQ(route.trafficFlag, c.flag) << c.traffic;
        }
        EXPECT_EQ(route.steps.GetSize(), 1);
    }
    // The digest of a block whose legs are missing is still taken.
    Tree tree = Parse(head + R"({"routes": [{"digest": "拥堵"}]}})");
    tag_CarRoute route;
    ASSERT_EQ(parser.GetCarorFootRouteFromJson(tree.get(), route, TRAFFIC_KIND_CAR), 1);
    // The digest does not depend on the legs being readable.
    EXPECT_EQ(Utf8(route.trafficDigest), "拥堵");
}

// Checks which fare entry is chosen and how its text becomes a number.
TEST_F(RouteParserTest, TaxiPrice)
{
    // The first daytime or whole-day entry decides: with a night fare of 41 before a daytime fare
    // of 32 the price is 32. The fare must be a string: "15元" reads as 15, a bare number 15 gives
    // 0, and a value too large stops at 2147483647. Missing pieces give 0 and still succeed.
    struct Case {
        const char* content;
        int result;
        int price;
    } cases[] = {
        {R"({"taxi": {"detail": [{"desc": "夜间", "total_price": "41"}, {"desc": "白天 5-23", "total_price": "32"}]}})", 1, 32},
        {R"({"taxi": {"detail": [{"desc": "全天计价", "total_price": "27"}, {"desc": "白天", "total_price": "9"}]}})", 1, 27},
        // The first daytime entry is taken even when it has no fare.
        {R"({"taxi": {"detail": [{"desc": "白天"}, {"desc": "全天", "total_price": "9"}]}})", 1, 0},
        {R"({"taxi": {"detail": [3, {"desc": 5}, {"desc": "全天", "total_price": "15元"}]}})", 1, 15},
        {R"({"taxi": {"detail": [{"desc": "白天", "total_price": 15}]}})", 1, 0},
        {R"({"taxi": {"detail": [{"desc": "夜间", "total_price": "41"}]}})", 1, 0},
        {R"({"taxi": {"detail": []}})", 1, 0},
        {R"({"taxi": {"detail": {}}})", 1, 0},
        {R"({"taxi": []})", 1, 0},
        {R"({})", 1, 0},
        {R"({"taxi": {"detail": [{"desc": "全天", "total_price": "99999999999"}]}})", 1, 2147483647},
        {R"([])", 0, -5},
    };
    for (const Case& c : cases) {
        Tree tree = Parse(c.content);
        ASSERT_TRUE(tree) << c.content;
        // -5 is no price an answer gives here, so "set to 0" can be told from "not touched".
        int price = -5;
        EXPECT_EQ(parser.GetTaxiPrice(tree.get(), price), c.result) << c.content;
        EXPECT_EQ(price, c.price) << c.content;
    }
    int price = -5;
    // Like an array, a null tree fails and leaves the caller's price as it was.
    EXPECT_EQ(parser.GetTaxiPrice(nullptr, price), 0);
    EXPECT_EQ(price, -5);
}

// Follows a list of mixed walk and ride steps into two parallel arrays, rides and the stops around
// them, and then checks the texts built from both.
TEST_F(RouteParserTest, BusAnswerGivesRidesStopsAndTexts)
{
    Tree tree = Parse(BusAnswer());
    ASSERT_TRUE(tree);
    tag_BusRouteRst rst;
    ASSERT_EQ(parser.ParseBusRouteRst(tree.get(), rst), 1);
    // The total is the answer's own number, not the count of schemes kept, which is 2 here.
    EXPECT_EQ(rst.total, 3);
    EXPECT_EQ(rst.sy, 3);
    EXPECT_EQ(rst.planKind, PLAN_KIND_BUS_1);
    EXPECT_EQ(rst.vehicleType1Flag, 1);
    EXPECT_EQ(rst.taxiPrice, 58);
    EXPECT_EQ(Gbk(rst.currentCity.name), "北京市");
    EXPECT_EQ(Gbk(rst.start.keyword), "公司");
    EXPECT_EQ(rst.end.busStop, 1);
    EXPECT_EQ(Gbk(rst.end.keyword), "家");
    EXPECT_EQ(Points(rst.end.pt), "9000,9000");
    // The empty step list and the non-object give no scheme.
    ASSERT_EQ(rst.schemes.GetSize(), 2);

    // Scheme A: walk, ride, walk, ride, walk.
    const tag_BusRoute& a = rst.schemes[0];
    EXPECT_EQ(a.distance, 8378);
    EXPECT_EQ(a.duration, 2400);
    // Group 0 holds the rides of the scheme itself; further groups would hold alternative lines.
    ASSERT_EQ(a.legGroups.GetSize(), 1);
    ASSERT_EQ(a.stopGroups.GetSize(), 1);
    const CBusLineArray& legs = a.legGroups[0];
    const CBusTransStopArray& stops = a.stopGroups[0];
    ASSERT_EQ(legs.GetSize(), 2);
    // Two rides need three stops: stop i comes before ride i, and the last one leads to the
    // destination.
    ASSERT_EQ(stops.GetSize(), 3);

    EXPECT_EQ(legs[0].distance, 3000);
    EXPECT_EQ(legs[0].duration, 900);
    EXPECT_EQ(legs[0].stationCount, 5);
    EXPECT_EQ(legs[0].vehicleType, 0);
    EXPECT_EQ(Gbk(legs[0].name), "10路(环线)");
    EXPECT_EQ(Points(legs[0].path), "12,0 500,0");
    EXPECT_EQ(Utf8(legs[0].instructions), "乘坐10路");
    // This answer leaves the line key empty; AlternativeLinesAndMismatchedGroups sets keys by
    // hand.
    EXPECT_STREQ(legs[0].lineKey, "");
    EXPECT_EQ(Gbk(legs[1].name), "地铁1号线");

    // Stop 0: the walk from the start to the first boarding.
    EXPECT_EQ(Gbk(stops[0].alightName), "起点");
    // In a stop the alighting side is where the walk begins and the boarding side where it ends,
    // so the start of the journey takes the alighting fields here.
    EXPECT_EQ(Points(stops[0].alightPt), "0,0");
    EXPECT_EQ(Gbk(stops[0].boardName), "西门");
    EXPECT_STREQ(stops[0].boardUid, "u-xm");
    EXPECT_EQ(Points(stops[0].boardPt), "12,0");
    EXPECT_EQ(stops[0].walkDistance, 250);
    // The first walk keeps its last point 10,0 although boarding is at 12,0.
    EXPECT_EQ(Points(stops[0].walkPath), "0,0 5,0 10,0");
    EXPECT_EQ(Utf8(stops[0].walkInstructions), "步行250米");
    // Stop 1: alight from ride 1, walk, board ride 2.
    EXPECT_EQ(Gbk(stops[1].alightName), "动物园");
    EXPECT_STREQ(stops[1].alightUid, "u-dwy");
    EXPECT_EQ(Points(stops[1].alightPt), "500,0");
    EXPECT_EQ(Gbk(stops[1].boardName), "西直门站");
    EXPECT_STREQ(stops[1].boardUid, "u-xzm");
    EXPECT_EQ(Points(stops[1].boardPt), "506,0");
    EXPECT_EQ(stops[1].walkDistance, 8);
    // Between two rides the path runs from the alighting point 500,0 right to the boarding point
    // 506,0, so the drawn line has no gap.
    EXPECT_EQ(Points(stops[1].walkPath), "500,0 501,0 504,0 506,0");
    // Stop 2: the destination.
    EXPECT_EQ(Gbk(stops[2].alightName), "西站");
    EXPECT_EQ(Gbk(stops[2].boardName), "终点");
    EXPECT_STREQ(stops[2].boardUid, "");
    // The destination takes the boarding fields of the last stop, with an empty uid.
    EXPECT_EQ(Points(stops[2].boardPt), "950,10");
    EXPECT_EQ(Points(stops[2].walkPath), "900,0 901,0 950,10");

    // 站 is added to a station name that lacks it: 西门 becomes 西门站, while 西直门站 and 西站 stay as they
    // are.
    EXPECT_EQ(Utf8(stops[0].arrivalText), "步行,到达西门站 - 250米");
    EXPECT_EQ(Utf8(stops[0].walkText), "步行250米,到达西门站");
    EXPECT_EQ(Utf8(stops[0].boardText), "在西门站上车,乘坐10路 - 5站");
    // The bracketed part of 10路(环线) is left out of the texts, though the name field keeps it.
    EXPECT_EQ(Utf8(legs[0].rideText), "乘坐10路, 经过5站, 到达动物园站");
    // This walk is 8 metres, and the texts pass over it: the arrival text speaks just of alighting
    // and the walk text is empty. The 120 metres at stop 2 are mentioned in both.
    EXPECT_EQ(Utf8(stops[1].arrivalText), "在动物园站下车");
    EXPECT_EQ(Utf8(stops[1].walkText), "");
    EXPECT_EQ(Utf8(stops[1].boardText), "在西直门站上车,乘坐地铁1号线 - 3站");
    EXPECT_EQ(Utf8(legs[1].rideText), "乘坐地铁1号线, 经过3站, 到达西站");
    EXPECT_EQ(Utf8(stops[2].arrivalText), "在西站下车,步行 - 120米");
    EXPECT_EQ(Utf8(stops[2].walkText), "步行120米,到达终点站");
    // The board text of the last stop names 终点 without 站, while the walk text above adds it.
    EXPECT_EQ(Utf8(stops[2].boardText), "到达终点");
    ASSERT_EQ(a.totals.GetSize(), 1);
    // Walks and rides together: 250 + 3000 + 8 + 5000 + 120 = 8378, the same as the scheme's own
    // distance. The u matches the unsigned element type.
    EXPECT_EQ(a.totals[0], 250u + 3000u + 8u + 5000u + 120u);

    // Scheme B: a ride from the very start, no start name sent.
    const tag_BusRoute& b = rst.schemes[1];
    ASSERT_EQ(b.legGroups[0].GetSize(), 1);
    // One ride, two stops, although the answer has no walk before the ride.
    ASSERT_EQ(b.stopGroups[0].GetSize(), 2);
    const CBusTransStopArray& bs = b.stopGroups[0];
    EXPECT_EQ(Gbk(bs[0].alightName), "起点");
    EXPECT_EQ(Points(bs[0].alightPt), "-100,-100");  // the answer's start point
    EXPECT_EQ(Points(bs[0].boardPt), "20,20");
    EXPECT_EQ(bs[0].walkDistance, 0);
    // With a walk of 0 the arrival text ends after the station, without a dash and metres, and the
    // walk text stays empty.
    EXPECT_EQ(Utf8(bs[0].arrivalText), "步行,到达公司站");
    EXPECT_EQ(Utf8(bs[0].walkText), "");
    EXPECT_EQ(Utf8(bs[0].boardText), "在公司站上车,乘坐快1路 - 4站");
    EXPECT_EQ(Utf8(b.legGroups[0][0].rideText), "乘坐快1路, 经过4站, 到达家门口站");
    EXPECT_EQ(Utf8(bs[1].arrivalText), "在家门口站下车");
    EXPECT_EQ(Utf8(bs[1].boardText), "到达终点");
    // The repeated point 700,20 is kept, not merged.
    EXPECT_EQ(Points(bs[1].walkPath), "700,20 700,20 703,20");
    EXPECT_EQ(Points(bs[1].boardPt), "703,20");
    ASSERT_EQ(b.totals.GetSize(), 1);
    EXPECT_EQ(b.totals[0], 4005u);
}

// Separates answers that fail as a whole from schemes that are merely dropped or come out without
// rides.
TEST_F(RouteParserTest, BusAnswersThatFailOrCarryOddSchemes)
{
    // The reverse of the car parser: here an empty "routes" array succeeds with no schemes and a
    // "routes" of another kind fails. Unusable routes are skipped without failing the answer.
    struct Case {
        std::string text;
        int result;
        int schemes;
    } cases[] = {
        {"null", 0, 0},
        {R"({"content": {"routes": []}})", 0, 0},
        {R"({"result": {}})", 0, 0},
        {R"({"result": {}, "content": []})", 0, 0},
        {R"({"result": {}, "content": {"routes": {}}})", 0, 0},
        {R"({"result": {}, "content": {"routes": []}})", 1, 0},
        {R"({"result": {}, "content": {"routes": [{}, {"legs": []}, {"legs": [3]}, {"legs": [{"steps": 1}]}]}})", 1, 0},
        // Steps that are not arrays are dropped; with none left there is no scheme.
        {R"({"result": {}, "content": {"routes": [{"legs": [{"steps": [1, "x", {}]}]}]}})", 1, 0},
        // An empty step array or a step of another type still gives a scheme of stops only.
        {R"({"result": {}, "content": {"routes": [{"legs": [{"steps": [[]]}]}]}})", 1, 1},
        {R"({"result": {}, "content": {"routes": [{"legs": [{"steps": [[{"type": 9}], [{"type": 5}]]}]}]}})", 1, 1},
        // A ride without vehicle.
        {R"({"result": {}, "content": {"routes": [{"legs": [{"steps": [[{"type": 3, "vehicle": 7}]]}]}]}})", 1, 1},
    };
    for (const Case& c : cases) {
        Tree tree = Parse(c.text);
        tag_BusRouteRst rst;
        EXPECT_EQ(parser.ParseBusRouteRst(tree.get(), rst), c.result) << c.text;
        // Fatal, because the loop below relies on the schemes being there.
        ASSERT_EQ(rst.schemes.GetSize(), c.schemes) << c.text;
        for (int i = 0; i < rst.schemes.GetSize(); ++i) {
            const tag_BusRoute& s = rst.schemes[i];
            ASSERT_EQ(s.stopGroups.GetSize(), 1);
            const CBusTransStopArray& stops = s.stopGroups[0];
            // Holds without rides too: then a single stop is both first and last, and carries the
            // start name and the destination name at once.
            ASSERT_EQ(stops.GetSize(), s.legGroups[0].GetSize() + 1) << c.text;
            EXPECT_EQ(Gbk(stops[0].alightName), "起点") << c.text;
            EXPECT_EQ(Gbk(stops[stops.GetSize() - 1].boardName), "终点") << c.text;
        }
    }

    // A scheme of stops only gets no texts and no total.
    Tree tree = Parse(R"({"result": {}, "content": {"routes": [{"legs": [{"steps": [[{"type": 5, "distance": 40}]]}]}]}})");
    tag_BusRouteRst rst;
    ASSERT_EQ(parser.ParseBusRouteRst(tree.get(), rst), 1);
    ASSERT_EQ(rst.schemes.GetSize(), 1);
    // Texts and totals are built around rides, so with none there is nothing to build.
    EXPECT_EQ(rst.schemes[0].totals.GetSize(), 0);
    EXPECT_EQ(rst.schemes[0].stopGroups[0][0].arrivalText.GetLength(), 0);
    // The walk itself is still recorded.
    EXPECT_EQ(rst.schemes[0].stopGroups[0][0].walkDistance, 40);
}

// A scheme built by hand: one leg per row, to see the line and station forms of the texts.
TEST_F(RouteParserTest, LineAndStationForms)
{
    // Line names are cut at the bracket and get 路 unless they end in 路 or 线: 快1 becomes 快1路 and
    // 机场专线(T3航站楼) becomes 机场专线. A name with nothing before the bracket stays empty, without 路.
    // Stations get 站 unless they end in it, and an empty station stays empty.
    struct Case {
        const char* line;
        const char* station;
        const char* board;
    } cases[] = {
        {"10路(环线)", "西门", "在西门站上车,乘坐10路 - 7站"},
        {"地铁1号线", "西站", "在西站上车,乘坐地铁1号线 - 7站"},
        {"快1", "", "在上车,乘坐快1路 - 7站"},
        {"机场专线(T3航站楼)", "东直门站", "在东直门站上车,乘坐机场专线 - 7站"},
        {"(夜班)", "站", "在站上车,乘坐 - 7站"},
        {"", "Gate", "在Gate站上车,乘坐 - 7站"},
        {"运通101", "北京西站", "在北京西站上车,乘坐运通101路 - 7站"},
    };
    for (const Case& c : cases) {
        tag_BusRouteRst rst;
        tag_BusRoute scheme;
        // BuildBusTipString reads group 0 of both lists, so each needs its one group before
        // anything is added.
        scheme.legGroups.SetSize(1);
        scheme.stopGroups.SetSize(1);
        tag_BusLine leg;
        // The record's name fields hold GBK, so the UTF-8 literals are converted first.
        std::string name = ToGbk(c.line);
        snprintf(leg.name, sizeof(leg.name), "%s", name.c_str());
        leg.stationCount = 7;
        leg.distance = 100;
        scheme.legGroups[0].Add(leg);
        tag_BusTransStop first, last;
        std::string station = ToGbk(c.station);
        snprintf(first.boardName, sizeof(first.boardName), "%s", station.c_str());
        snprintf(last.alightName, sizeof(last.alightName), "%s", station.c_str());
        // Above a kilometre the distance is written in 公里: 1500 metres become 1.5公里 below.
        last.walkDistance = 1500;
        scheme.stopGroups[0].Add(first);
        // One ride needs exactly two stops; with another number the scheme would be passed over.
        scheme.stopGroups[0].Add(last);
        rst.schemes.Add(scheme);
        ASSERT_EQ(parser.BuildBusTipString(rst), 1);
        // The texts are written into the schemes held by the record, so they are read from rst and
        // not from the local scheme.
        const tag_BusRoute& s = rst.schemes[0];
        EXPECT_EQ(Utf8(s.stopGroups[0][0].boardText), c.board) << c.line;
        // rfind from position 0 tests whether the text starts this way; what follows differs with
        // the station of the row.
        EXPECT_EQ(Utf8(s.stopGroups[0][0].arrivalText).rfind("步行,到达", 0), 0u);
        // The destination was given no boarding name here, so its texts carry empty stations.
        EXPECT_EQ(Utf8(s.stopGroups[0][1].boardText), "到达");
        EXPECT_EQ(Utf8(s.stopGroups[0][1].walkText), "步行1.5公里,到达");
        ASSERT_EQ(s.totals.GetSize(), 1);
        // The ride of 100 and the last walk of 1500; the first stop has no walk.
        EXPECT_EQ(s.totals[0], 1600u);
    }
}

// Alternatives are matched by position: ride k of each later group may stand in for ride k of
// group 0.
TEST_F(RouteParserTest, AlternativeLinesAndMismatchedGroups)
{
    // snprintf cuts to the field and terminates it; the local string keeps the converted text
    // alive for the call.
    auto leg = [](const char* utf8, const char* key, int count) {
        tag_BusLine l;
        std::string name = ToGbk(utf8);
        snprintf(l.name, sizeof(l.name), "%s", name.c_str());
        snprintf(l.lineKey, sizeof(l.lineKey), "%s", key);
        l.stationCount = count;
        return l;
    };
    tag_BusRouteRst rst;
    tag_BusRoute scheme;
    // Group 0 is the route itself and groups 1 to 3 offer alternatives for its two rides. All
    // share one stop group.
    scheme.legGroups.SetSize(4);
    scheme.stopGroups.SetSize(1);
    tag_BusLine l0 = leg("10路(环线)", "k10", 5), l1 = leg("地铁1号线", "s1", 3);
    scheme.legGroups[0].Add(l0);
    scheme.legGroups[0].Add(l1);
    tag_BusLine a0 = leg("15路", "k15", 5), a1 = leg("地铁1号线", "s1", 3);  // same key: no alternative
    scheme.legGroups[1].Add(a0);
    scheme.legGroups[1].Add(a1);
    tag_BusLine b0 = leg("15路(区间)", "k15b", 6), b1 = leg("地铁2号线", "s2", 4);  // same line form as 15路
    scheme.legGroups[2].Add(b0);
    scheme.legGroups[2].Add(b1);
    tag_BusLine c0 = leg("特8", "t8", 9);  // a group shorter than the first
    scheme.legGroups[3].Add(c0);
    // Three stops for two rides. Ride 0 ends at stop 1, 动物园, and ride 1 at stop 2, 西站, whose
    // boarding side is the destination.
    for (int i = 0; i < 3; ++i) {
        tag_BusTransStop stop;
        snprintf(stop.alightName, sizeof(stop.alightName), "%s", ToGbk(i == 1 ? "动物园" : "西站").c_str());
        snprintf(stop.boardName, sizeof(stop.boardName), "%s", ToGbk(i == 2 ? "终点" : "西直门").c_str());
        scheme.stopGroups[0].Add(stop);
    }
    rst.schemes.Add(scheme);

    // The second scheme's stop group does not match its legs: it gets no texts.
    tag_BusRoute odd = scheme;
    // Two stops are left for two rides, one too few.
    odd.stopGroups[0].RemoveAt(2);
    // A leftover total shows whether the list is emptied even for a scheme that is then passed
    // over.
    odd.totals.Add(77u);
    rst.schemes.Add(odd);
    // The third has no stop group at all.
    tag_BusRoute bare;
    // The stop groups stay empty here, so a reader that took group 0 without asking the size would
    // go out of range.
    bare.legGroups.SetSize(1);
    bare.legGroups[0].Add(l0);
    rst.schemes.Add(bare);

    // Schemes that cannot be described are passed over without failing the call.
    ASSERT_EQ(parser.BuildBusTipString(rst), 1);
    const tag_BusRoute& s = rst.schemes[0];
    // For ride 0 the candidates are 15路, 15路(区间) and 特8. The second shortens to 15路 again and is
    // not repeated, and the third gets its 路.
    EXPECT_EQ(Utf8(s.legGroups[0][0].rideText), "乘坐10路, 经过5站, 到达动物园站.也可乘坐15路,特8路");
    // The first candidate has the key s1 of the ride itself and drops out, the second is 地铁2号线,
    // and group 3 has no ride at this position.
    EXPECT_EQ(Utf8(s.legGroups[0][1].rideText), "乘坐地铁1号线, 经过3站, 到达西站.也可乘坐地铁2号线");
    EXPECT_EQ(Utf8(s.stopGroups[0][2].boardText), "到达终点");
    EXPECT_EQ(s.totals.GetSize(), 1);

    EXPECT_EQ(rst.schemes[1].legGroups[0][0].rideText.GetLength(), 0);
    EXPECT_EQ(rst.schemes[1].stopGroups[0][0].boardText.GetLength(), 0);
    EXPECT_EQ(rst.schemes[1].totals.GetSize(), 0);  // emptied, none added
    EXPECT_EQ(rst.schemes[2].legGroups[0][0].rideText.GetLength(), 0);
}

// The answer to an unclear start or end: each side is a list of either cities or places, and a
// flag tells which.
TEST_F(RouteParserTest, RouteAddressAnswers)
{
    Tree tree = Parse(RouteAddrAnswer());
    ASSERT_TRUE(tree);
    tag_RouteAddrRst ra;
    ASSERT_EQ(parser.ParseRouteAddrRst(tree.get(), ra), 1);
    const tag_RPAddrResultInfo& info = ra.info;
    // 0 for the start means places, 1 for the end means cities, so startPois and endCities are
    // filled below and the other two lists stay empty.
    EXPECT_EQ(info.startCitiesFlag, 0);
    EXPECT_EQ(info.endCitiesFlag, 1);
    EXPECT_EQ(info.startPrioFlag, 1);  // exactly one start candidate
    EXPECT_EQ(info.endPrioFlag, 0);
    EXPECT_EQ(info.startCount, 1);
    // The count follows the list in use, here the two cities.
    EXPECT_EQ(info.endCount, 2);
    EXPECT_EQ(Gbk(info.startKeyword), "天坛");
    EXPECT_EQ(Gbk(info.endKeyword), "西湖");
    EXPECT_EQ(info.navFlag, 1);
    EXPECT_EQ(info.startCityCode, 131);
    EXPECT_EQ(Gbk(info.startCityName), "北京市");
    EXPECT_EQ(info.endCityCode, 179);
    EXPECT_EQ(Gbk(info.endCityName), "杭州市");
    EXPECT_EQ(info.planKind, PLAN_KIND_DEFAULT);
    ASSERT_EQ(ra.startPois.GetSize(), 1);
    EXPECT_STREQ(ra.startPois[0].uid, "tt1");
    EXPECT_EQ(Gbk(ra.startPois[0].name), "天坛公园");
    // Both halves of the address are kept when they differ; the second answer below has equal
    // halves, and they become one.
    EXPECT_EQ(Gbk(ra.startPois[0].addr), "东城区;天坛路");
    EXPECT_EQ(Points(ra.startPois[0].geo), "700,800");
    EXPECT_EQ(ra.startCities.GetSize(), 0);
    EXPECT_EQ(ra.endPois.GetSize(), 0);
    ASSERT_EQ(ra.endCities.GetSize(), 2);
    EXPECT_EQ(ra.endCities[1].code, 293);
    EXPECT_EQ(ra.endCities[1].num, 3);
    EXPECT_EQ(Gbk(ra.endCities[1].name), "扬州市");
    EXPECT_EQ(Gbk(ra.currentCity.name), "北京市");

    // A start city list, two end candidates of which the second lacks its address; "prio_flag"
    // of 1 stands even with two candidates.
    Tree second = Parse(Expand(R"({
      "result": {"city_list": [1, 0], "prio_flag": [0, 1]},
      "content": {"start": [{"code": 1, "name": "甲"}, {"code": 2, "name": "乙"}, 3],
                  "end": [{"uid": "x", "name": "一", "addr": "路;路", "geo": @P(1,2)}, 8, {"uid": "y", "name": "二"}]}})"));
    tag_RouteAddrRst rb;
    ASSERT_EQ(parser.ParseRouteAddrRst(second.get(), rb), 1);
    // The 3 at the end of the list is no object and is not counted.
    EXPECT_EQ(rb.info.startCount, 2);
    EXPECT_EQ(rb.startCities.GetSize(), 2);
    EXPECT_EQ(rb.startPois.GetSize(), 0);
    // Two start candidates, so the flag is not raised by itself.
    EXPECT_EQ(rb.info.startPrioFlag, 0);
    ASSERT_EQ(rb.endPois.GetSize(), 2);
    EXPECT_EQ(rb.info.endCount, 2);
    EXPECT_EQ(rb.info.endPrioFlag, 1);
    // "路;路" has the same text on both sides of the semicolon and is shortened to one.
    EXPECT_EQ(Gbk(rb.endPois[0].addr), "路");
    EXPECT_EQ(Gbk(rb.endPois[1].name), "二");
    // Missing members leave their fields empty, but the candidate still counts.
    EXPECT_STREQ(rb.endPois[1].addr, "");
    EXPECT_EQ(rb.endPois[1].geo.GetPartSize(), 0);

    // This parser is lenient: a missing or wrong-kind "result" or "content" still succeeds with
    // what could be read. Without a usable "result" the start list is taken as places, and a
    // "start" that is no array gives none.
    struct Case {
        const char* text;
        int result;
        int startCount;
    } cases[] = {
        {R"({"result": {"s_wd": "x"}})", 1, 0},
        {R"({"result": 3, "content": {"start": [{"uid": "a"}]}})", 1, 1},
        {R"({"content": {"start": {"uid": "a"}}})", 1, 0},
        {R"({"content": []})", 1, 0},
        {R"([])", 1, 0},
    };
    for (const Case& c : cases) {
        Tree t = Parse(c.text);
        tag_RouteAddrRst r;
        EXPECT_EQ(parser.ParseRouteAddrRst(t.get(), r), c.result) << c.text;
        EXPECT_EQ(r.info.startCount, c.startCount) << c.text;
    }
    tag_RouteAddrRst r;
    // Null is refused, where the empty array above was accepted.
    EXPECT_EQ(parser.ParseRouteAddrRst(nullptr, r), 0);
}

// Line details are stricter than route addresses: both "result" and a "content" array are
// required.
TEST_F(RouteParserTest, BusLineDetailAnswers)
{
    Tree tree = Parse(BusLineAnswer());
    ASSERT_TRUE(tree);
    tag_BusLineDetailRst rst;
    ASSERT_EQ(parser.ParseBusLineDeInfo(tree.get(), rst), 1);
    EXPECT_EQ(rst.total, 2);
    // The count covers both lines of the answer though one is dropped, so loops must go by the
    // size of lines and not by count.
    EXPECT_EQ(rst.count, 2);
    ASSERT_EQ(rst.lines.GetSize(), 1);  // the second line has no stations
    const tag_BusLineDetail& line = rst.lines[0];
    EXPECT_STREQ(line.endTime, "23:00");
    EXPECT_STREQ(line.startTime, "05:30");
    EXPECT_EQ(Points(line.geo), "0,0 100,0 100,100");
    EXPECT_EQ(line.monTicketFlag, 1);
    EXPECT_EQ(line.maxPrice, 2);
    EXPECT_EQ(Gbk(line.name), "10路(环线)");
    EXPECT_STREQ(line.uid, "line10");
    EXPECT_STREQ(line.spareText, "");
    ASSERT_EQ(line.stations.GetSize(), 2);
    EXPECT_EQ(Gbk(line.stations[0].name), "西门");
    EXPECT_STREQ(line.stations[1].uid, "st2");
    EXPECT_EQ(Points(line.stations[1].geo), "100,100");

    // A null answer, one without "result", one whose "content" is no array, and one without
    // "content".
    const char* failing[] = {"null", R"({"content": []})", R"({"result": {}, "content": {}})", R"({"result": {}})"};
    for (const char* text : failing) {
        Tree t = Parse(text);
        tag_BusLineDetailRst r;
        EXPECT_EQ(parser.ParseBusLineDeInfo(t.get(), r), 0) << text;
    }
    Tree empty = Parse(R"({"result": {"total": 0}, "content": []})");
    tag_BusLineDetailRst r;
    // An empty content array is a valid answer with no lines.
    EXPECT_EQ(parser.ParseBusLineDeInfo(empty.get(), r), 1);
    EXPECT_EQ(r.count, 0);
}

// Readers for key points, links, transfers and rides, each called directly on a small tree.
TEST_F(RouteParserTest, OlderForms)
{
    // The two codes pick texts, and the traffic kind picks the wording: turn code 9 is 稍向左后转弯 by
    // car and 左转穿过马路继续向前 on foot. Codes without a text, such as 0, 7 with 21, negatives and values
    // near the ends of int, must give empty texts.
    struct KpCase {
        int rt, tt;
        EN_TRAFFIC_KIND kind;
        const char* route;
        const char* turn;
    } kps[] = {
        {4, 9, TRAFFIC_KIND_CAR, "行驶", "稍向左后转弯"},
        {4, 9, TRAFFIC_KIND_FOOT, "步行", "左转穿过马路继续向前"},
        {5, 20, TRAFFIC_KIND_CAR, "到达终点(在左侧)", "西北方向"},
        {6, 10, TRAFFIC_KIND_FOOT, "到达终点(在右侧)", "右转穿过马路继续向前"},
        {0, 0, TRAFFIC_KIND_CAR, "", ""},
        {7, 21, TRAFFIC_KIND_CAR, "", ""},
        {19, 24, TRAFFIC_KIND_FOOT, "", ""},
        {20, 25, TRAFFIC_KIND_CAR, "", ""},
        {-1, -3, TRAFFIC_KIND_CAR, "", ""},
        {-2147483647, 2147483647, TRAFFIC_KIND_FOOT, "", ""},
    };
    for (const KpCase& c : kps) {
        std::string text = Expand("{\"a\": 3, \"pt\": @P(4,5), \"rt\": " + std::to_string(c.rt) +
                                  ", \"tt\": " + std::to_string(c.tt) + ", \"iw\": 2, \"ic\": \"turn_l\"}");
        Tree t = Parse(text);
        tag_CarRouteKeyPt kp;
        ASSERT_EQ(parser.GetKPSFromJson(t.get(), kp, c.kind), 1) << text;
        EXPECT_EQ(Gbk(kp.routeText), c.route) << text;
        EXPECT_EQ(Gbk(kp.turnText), c.turn) << text;
        // The codes are stored as sent even where no text belongs to them.
        EXPECT_EQ(kp.routeCode, c.rt);
        EXPECT_EQ(kp.turnCode, c.tt);
        EXPECT_EQ(kp.action, 3);
        EXPECT_EQ(kp.iw, 2);
        EXPECT_EQ(Utf8(kp.icon), "turn_l");
        EXPECT_EQ(Points(kp.pt), "4,5");
    }
    tag_CarRouteKeyPt kp;
    // The temporary tree lives until the end of the full expression, so the raw pointer is valid
    // during the call.
    EXPECT_EQ(parser.GetKPSFromJson(Parse("[]").get(), kp, TRAFFIC_KIND_CAR), 0);

    // Codes 1 to 19 bound the range with a text; 0, 20 and -5 lie outside it and give an empty
    // one.
    struct LinkCase {
        int t;
        const char* text;
    } links[] = {{1, "环岛"}, {14, "未定义交通区域"}, {15, "POI连接路"}, {19, "提前右转道"}, {0, ""}, {20, ""}, {-5, ""}};
    for (const LinkCase& c : links) {
        Tree t = Parse(Expand("{\"n\": \"长安街\", \"t\": " + std::to_string(c.t) + ", \"d\": 9, \"g\": @L(0,0 3,4)}"));
        tag_Link link;
        ASSERT_EQ(parser.GetLinkFromJson(t.get(), link), 1);
        EXPECT_EQ(Gbk(link.roadTypeText), c.text) << c.t;
        EXPECT_EQ(Gbk(link.name), "长安街");
        EXPECT_EQ(link.d, 9);
        EXPECT_EQ(Points(link.geo), "0,0 3,4");
    }

    Tree stops = Parse(Expand(R"([
      {"getOn": {"name": "西门", "uid": "on1", "geo": @P(1,1)}, "getOff": {"name": "东门", "uid": "off1", "geo": @P(2,2)},
       "walk": {"direction": 4, "distance": 300, "geo": @L(2,2 3,3)}},
      {"getOn": {}, "getOff": {}},
      {"getOn": {}, "getOff": {}, "walk": {}}])"));
    CBusTransStopArray transfers;
    ASSERT_EQ(parser.GetOneTransFromJson(stops.get(), transfers), 1);
    // The second element has no "walk" and is left out, while the third, whose three members are
    // empty objects, is kept.
    ASSERT_EQ(transfers.GetSize(), 2);
    EXPECT_EQ(Gbk(transfers[0].boardName), "西门");
    EXPECT_STREQ(transfers[0].alightUid, "off1");
    EXPECT_EQ(Points(transfers[0].alightPt), "2,2");
    EXPECT_EQ(transfers[0].walkDirection, 4);
    EXPECT_EQ(transfers[0].walkDistance, 300);
    EXPECT_EQ(Points(transfers[0].walkPath), "2,2 3,3");
    // An object in place of the array is refused.
    EXPECT_EQ(parser.GetOneTransFromJson(Parse("{}").get(), transfers), 0);

    Tree legs = Parse(Expand(R"([{"distance": 10, "st_uid": "a", "ed_uid": "b", "name": "5路", "station_num": 6,
                                  "type": 1, "geo": @L(0,0 9,9)}, 7, "x", 9, {"name": "6路"}])"));
    CBusLineArray lines;
    // Starting at -1 shows that both values were written, as 0 is a result that can occur.
    int first = -1, second = -1;
    ASSERT_EQ(parser.GetOneBusRouteFromJson(legs.get(), lines, first, second), 1);
    // Objects become rides, also after the bad elements: 6路 comes last and is still read.
    ASSERT_EQ(lines.GetSize(), 2);
    // Elements that are no objects give their number: 7 goes to the first value, the text counts
    // as 0 in the second, and the 9 after them changes neither.
    EXPECT_EQ(first, 7);
    EXPECT_EQ(second, 0);  // the text element counts as the second failure
    EXPECT_STREQ(lines[0].startUid, "a");
    EXPECT_STREQ(lines[0].endUid, "b");
    EXPECT_EQ(lines[0].stationCount, 6);
    EXPECT_EQ(lines[0].vehicleType, 1);
    EXPECT_EQ(Gbk(lines[1].name), "6路");

    tag_CarRoute route;
    tag_CarRouteRst rst;
    EXPECT_EQ(parser.GetTipInfoListFromJson(Parse("{}").get(), route, 3), 1);
    // The object was accepted, an array is not.
    EXPECT_EQ(parser.GetTipInfoListFromJson(Parse("[]").get(), route, 3), 0);
    // An empty record is accepted by both calls.
    EXPECT_EQ(parser.BuildCarTipString(rst), 1);
    EXPECT_EQ(parser.BuildFootTipString(rst), 1);
}

// Fixed fields take at most N - 1 bytes; very long paths and many steps are carried whole.
TEST_F(RouteParserTest, LongTextsAndLargeRoutes)
{
    // Longer than every field it goes into: 31 characters fit a uid and 99 a name.
    std::string longName(300, 'N');
    std::string stop = "{\"type\": 3, \"vehicle\": {\"name\": \"" + longName + "\", \"start_name\": \"" + longName +
                       "\", \"start_uid\": \"" + longName + "\"}}";
    Tree tree = Parse("{\"result\": {\"start\": {\"uid\": \"" + longName + "\", \"wd\": \"" + longName +
                      "\"}}, \"content\": {\"routes\": [{\"legs\": [{\"steps\": [[" + stop + "]]}]}]}}");
    tag_BusRouteRst rst;
    ASSERT_EQ(parser.ParseBusRouteRst(tree.get(), rst), 1);
    // 31 characters and a terminator fill the 32 bytes of the uid; the 99 below do the same for a
    // 100-byte field.
    EXPECT_EQ(std::string(rst.start.uid), longName.substr(0, 31));
    EXPECT_EQ(std::string(rst.start.keyword), longName.substr(0, 99));
    ASSERT_EQ(rst.schemes.GetSize(), 1);
    EXPECT_EQ(std::string(rst.schemes[0].legGroups[0][0].name), longName.substr(0, 99));
    EXPECT_EQ(std::string(rst.schemes[0].stopGroups[0][0].boardName), longName.substr(0, 99));
    EXPECT_EQ(std::string(rst.schemes[0].stopGroups[0][0].boardUid), longName.substr(0, 31));
    // The texts are not cut to a format buffer: the whole 99-byte name is in them.
    const std::string name99 = longName.substr(0, 99);
    // The vehicle has no stop count and no end station, so the text says 0 stations and ends after
    // 到达.
    EXPECT_EQ(Utf8(rst.schemes[0].legGroups[0][0].rideText), "乘坐" + name99 + "路, 经过0站, 到达");
    EXPECT_EQ(Utf8(rst.schemes[0].stopGroups[0][0].boardText), "在" + name99 + "站上车,乘坐" + name99 + "路 - 0站");

    // 2000 steps whose paths hold 100 points each, and one of 200000 points.
    std::string steps;
    // Step i runs from x = i * 1000 to i * 1000 + 99, so a point's x tells which step it came
    // from.
    for (int i = 0; i < 2000; ++i) {
        Part part;
        for (int j = 0; j < 100; ++j)
            part.push_back({i * 1000 + j, j});
        steps += (i ? "," : "") + std::string("{\"distance\": 1, \"path\": \"") + LineText({part}) + "\"}";
    }
    Part huge;
    // y is the negative of x here, so a swap of the two or a lost sign would show in the last
    // point.
    for (int j = 0; j < 200000; ++j)
        huge.push_back({j, -j});
    steps += ",{\"path\": \"" + LineText({huge}) + "\"}";
    Tree big = Parse("{\"result\": {}, \"content\": {\"routes\": [{\"legs\": [{\"steps\": [" + steps + "]}]}]}}");
    ASSERT_TRUE(big);
    tag_CarRouteRst car;
    ASSERT_EQ(parser.ParseCarRouteRst(big.get(), car), 1);
    ASSERT_EQ(car.route.steps.GetSize(), 2001);
    // The first step has none before it, so its 100 points stay 100.
    EXPECT_EQ(car.route.steps[0].path.GetPartContentSize(0), 100);
    for (int i = 1; i < 2000; ++i) {
        // One more than was sent: the last point of the step before leads the path. For step 5
        // that is x = 4 * 1000 + 99 = 4099.
        ASSERT_EQ(car.route.steps[i].path.GetPartContentSize(0), 101) << i;
        _VPoint joined = car.route.steps[i].path.GetPartPt(0, 0);
        EXPECT_EQ(joined.x, (i - 1) * 1000 + 99);
    }
    EXPECT_EQ(car.route.steps[2000].path.GetPartContentSize(0), 200001);
    // The joined point takes index 0, so the last of the 200000 sent points sits at index 200000
    // and not 199999.
    _VPoint last = car.route.steps[2000].path.GetPartPt(0, 200000);
    EXPECT_EQ(last.x, 199999);
    EXPECT_EQ(last.y, -199999);
}

}  // namespace
