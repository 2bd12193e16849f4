// The route-alert engine with its speech going to the stand-in Java side in a real JVM: the speech
// state is the Java answer, every sentence is what Java recorded. Ticks are driven by the test (timer
// 1008's message handed to MsgProc), fixes are written as the device-position export stores them
// and read through the real location source.
//
// The scripted drive gets its car route from the local map service through the search control;
// the scene and the sentences expected on each tick come from tests/services/alert_drive.py.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AlertPeer.h"
#include "CAppLocation.h"
#include "CRouteAlertEngine.h"
#include "CSearchControl.h"
#include "JvmServicePeer.h"
#include "cJSON.h"

namespace {

using alertpeer::StepPlan;
using alertpeer::TipPlan;
typedef std::vector<std::string> Lines;

CSearchControl* g_control = nullptr;

// The looper hands engine messages back here: HTTP notices of searches go to the control; timer
// messages are left alone (the test runs the ticks itself).
jint JNICALL RouteToControl(JNIEnv*, jclass, jint type, jint msg, jint wParam, jint lParam)
{
    bool notice = msg == 102 || (msg >= 1002 && msg <= 1009) || msg == 1120;
    if (type != 1 || !notice || !g_control)
        return 0;
    if (wParam == E_HTTP_REQ_SEARCH)
        return g_control->MsgProc((unsigned)msg, (unsigned)wParam, (uint32_t)lParam);
    return 0;
}

std::string Unhex(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += (char)strtol(hex.substr(i, 2).c_str(), nullptr, 16);
    return out;
}

const int kOrigin = 10000;  // metres: no coordinate is zero (a zero coordinate is no fix)

_VPoint M(double x, double y)
{
    return _VPoint{(int32_t)((x + kOrigin) * 100), (int32_t)((y + kOrigin) * 100)};
}

class RouteAlertTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setup.Up(&RouteToControl); }
    static void TearDownTestSuite() { setup.Down(); }
    void SetUp() override
    {
        ASSERT_TRUE(setup.codes->Loaded());
        control = new CSearchControl;
        control->Init(&view);
        g_control = control;
        location.SetLocationMode(4);
        engine.AttachAppLocation(&location);
        engine.SetAlertNodeType(1, 1, 1);
        jvmtest::SetSetting("getTTSState", "1");
        jvmtest::DrainRecords();
        jvmtest::TakeOutput();
    }
    void TearDown() override
    {
        engine.Stop();
        g_control = nullptr;
        control->UnInit();
        delete control;
        jvmtest::SetSetting("getTTSState", "1");
        std::string out = jvmtest::TakeOutput();
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    }

    void Keep(const std::vector<StepPlan>& steps, const std::vector<TipPlan>& tips)
    {
        control->TransDataAndSave(alertpeer::MakeRoute(steps, tips), APP_RESULT_CAR_ROUTE);
    }
    // One tick with the car at (x, y) metres from the origin; what Java was asked to speak (one
    // line per sentence) and the steps focused, as "step" or "-".
    std::string Tick(double x, double y, double heading, double speed = 0, bool busy = false, double radius = 0)
    {
        jvmtest::SetSetting("getTTSState", busy ? "0" : "1");
        alertpeer::FeedFix(x + kOrigin, y + kOrigin, (float)heading, (float)speed, (float)radius, 3);
        return RunTick();
    }
    std::string RunTick()
    {
        location.UpdateGPSData();
        view.focus.clear();
        jvmtest::DrainRecords();
        engine.MsgProc(CRouteAlertEngine::MSG_TIMER, CRouteAlertEngine::TIMER_ID, 0);
        std::string said;
        for (const jvmtest::Record& r : jvmtest::DrainRecords())
            if (r.method == "playTTSText")
                said += (said.empty() ? "" : "\n") + r.args[0];
        std::string step = view.focus.empty() ? "-" : view.focus.back().substr(3);
        return step + (said.empty() ? "" : " " + said);
    }
    // Hands engine messages back until a result reaches the UI (or 5 s pass).
    static void RunSearch()
    {
        JNIEnv* env = jvmtest::Env();
        for (int i = 0; i < 50; ++i) {
            env->CallIntMethod(setup.engine, setup.pump, (jlong)100);
            ASSERT_FALSE(env->ExceptionCheck());
            for (const jvmtest::Record& r : jvmtest::DrainRecords())
                if (r.method == "callBackProc" && r.args[0] == "2000")
                    return;
        }
        FAIL() << "no search result";
    }
    void SearchCar(const char* end)
    {
        tag_RPNode a, b;
        strncpy(a.keyword, "start", sizeof a.keyword - 1);
        strncpy(b.keyword, end, sizeof b.keyword - 1);
        control->RoutePlanByCar(nullptr, 2900, 2900, 2900, a, b, (EN_PLAN_KIND)0, 0, 0);
        RunSearch();
    }
    // Writes the scripted drive, loads its answer into the service and searches it.
    cJSON* LoadDrive(const std::string& name)
    {
        const char* src = getenv("ME_SOURCE_DIR");
        if (!src) {
            ADD_FAILURE() << "ME_SOURCE_DIR is not set";
            return nullptr;
        }
        std::string base = testing::TempDir() + "alert_" + name + "_" + std::to_string(getpid());
        std::string answer = base + "_answer.json", script = base + "_drive.json";
        std::string cmd = "/usr/bin/python3 " + std::string(src) + "/tests/services/alert_drive.py --answer " +
                          answer + " --drive " + script;
        if (system(cmd.c_str()) != 0) {
            ADD_FAILURE() << cmd;
            return nullptr;
        }
        std::ifstream in(script);
        std::stringstream text;
        text << in.rdbuf();
        cJSON* root = cJSON_Parse(text.str().c_str());
        EXPECT_NE(root, nullptr) << script << ": " << text.str().size() << " bytes do not parse";
        std::string body;
        EXPECT_TRUE(setup.service->Get("/_trip/load?name=" + name + "&file=" + answer, &body));
        EXPECT_EQ(body, "ok");
        unlink(answer.c_str());
        unlink(script.c_str());
        SearchCar(name.c_str());
        return root;
    }
    std::string DriveTick(cJSON* fix)
    {
        auto num = [&](const char* k) { return cJSON_GetObjectItem(fix, k)->valuedouble; };
        jvmtest::SetSetting("getTTSState", num("busy") ? "0" : "1");
        alertpeer::FeedFix(num("x"), num("y"), (float)num("direction"), (float)num("speed"), (float)num("radius"),
                           (int)num("source"));
        return RunTick();
    }
    static bool TimerArmed()
    {
        return setup.wnd.KillTimer(CRouteAlertEngine::TIMER_ID) == CRouteAlertEngine::TIMER_ID;
    }

    static jvmservice::Setup setup;
    CSearchControl* control = nullptr;
    alertpeer::FocusView view;
    CAppLocation location;
    CRouteAlertEngine engine;
};

jvmservice::Setup RouteAlertTest::setup;

TEST_F(RouteAlertTest, ScriptedDriveSaysWhatTheRulesSay)
{
    cJSON* drive = LoadDrive("drive");
    ASSERT_NE(drive, nullptr);
    ASSERT_EQ(engine.Start(), 1);
    cJSON* fixes = cJSON_GetObjectItem(drive, "fixes");
    cJSON* expected = cJSON_GetObjectItem(drive, "expected");
    ASSERT_EQ(cJSON_GetArraySize(fixes), cJSON_GetArraySize(expected));
    ASSERT_GT(cJSON_GetArraySize(fixes), 300);
    Lines got, want;
    int said = 0;
    for (int i = 0; i < cJSON_GetArraySize(fixes); ++i) {
        got.push_back(std::to_string(i) + ": " + DriveTick(cJSON_GetArrayItem(fixes, i)));
        cJSON* e = cJSON_GetArrayItem(expected, i);
        int step = cJSON_GetObjectItem(e, "step")->valueint;
        std::string say = Unhex(cJSON_GetObjectItem(e, "say")->valuestring);
        said += !say.empty();
        want.push_back(std::to_string(i) + ": " + (step < 0 ? "-" : std::to_string(step)) + (say.empty() ? "" : " " + say));
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(said, 7);  // two cameras, the exit, the point of interest, off route, a camera, the end
    // The end sentence stopped the alerts and their timer.
    EXPECT_EQ(engine.IsRunning(), 0);
    EXPECT_FALSE(TimerArmed());
    cJSON_Delete(drive);
}

TEST_F(RouteAlertTest, ANewCarRouteMidDriveStopsTheAlerts)
{
    cJSON* drive = LoadDrive("drive2");
    ASSERT_NE(drive, nullptr);
    ASSERT_EQ(engine.Start(), 1);
    cJSON* fixes = cJSON_GetObjectItem(drive, "fixes");
    std::string all;
    for (int i = 0; i < 40; ++i)
        all += DriveTick(cJSON_GetArrayItem(fixes, i));
    EXPECT_NE(all.find("限速摄像头"), std::string::npos);  // the first camera was announced
    SearchCar("home");  // the plain route of the local service
    EXPECT_EQ(DriveTick(cJSON_GetArrayItem(fixes, 40)), "-");
    EXPECT_EQ(engine.IsRunning(), 0);
    EXPECT_FALSE(TimerArmed());
    cJSON_Delete(drive);
}

TEST_F(RouteAlertTest, StartNeedsAKeptCarRouteAndArmsTimer1008)
{
    EXPECT_EQ(engine.Start(), 0);
    EXPECT_FALSE(TimerArmed());
    EXPECT_EQ(Tick(0, 100, 0), "-");
    Keep({{1, {M(0, 0), M(0, 2000)}}}, {});
    EXPECT_EQ(engine.Start(), 1);
    EXPECT_TRUE(TimerArmed());
    EXPECT_EQ(Tick(0, 100, 0), "0");
    EXPECT_EQ(engine.Stop(), 1);
    EXPECT_EQ(Tick(0, 110, 0), "-");  // a timer message after the stop does nothing
}

TEST_F(RouteAlertTest, OneTipATickTheLargestKindWithinSixtyDegrees)
{
    // Two cameras and a point of interest ahead: the point of interest is spoken first; then the
    // first camera, whose sentence covers the second 50 m behind it.
    Keep({{1, {M(0, 0), M(0, 2000)}}},
         {{0, 1, u"测速", M(0, 300).x, M(0, 300).y, 80}, {0, 1, u"测速", M(5, 350).x, M(5, 350).y, 80},
          {0, 2, u"公园", M(0, 400).x, M(0, 400).y, 0, 1}});
    ASSERT_EQ(engine.Start(), 1);
    EXPECT_EQ(Tick(0, 100, 0), "0 前方，道路右侧，即将经过公园");
    EXPECT_EQ(Tick(0, 101, 0), "0 前方，有测速，限速80");
    EXPECT_EQ(Tick(0, 102, 0), "0");
    engine.Stop();

    // 61 degrees off the heading (61.2: whole route units must not round it below 61) is never
    // chosen; -60.9 truncates to -60 and is.
    const double r = 200, a = 61.2 * M_PI / 180, b = -60.9 * M_PI / 180;
    Keep({{1, {M(0, 0), M(0, 2000)}}},
         {{0, 1, u"右", M(r * sin(a), 100 + r * cos(a)).x, M(r * sin(a), 100 + r * cos(a)).y},
          {0, 1, u"左", M(r * sin(b), 100 + r * cos(b)).x, M(r * sin(b), 100 + r * cos(b)).y}});
    ASSERT_EQ(engine.Start(), 1);
    EXPECT_EQ(Tick(0, 100, 0), "0 前方，有左");  // below -60 the side is no longer "left"
    EXPECT_EQ(Tick(0, 100, 0), "0");
    EXPECT_EQ(Tick(0, 100, 0), "0");
}

TEST_F(RouteAlertTest, OffRouteIsSaidOncePerExcursionAndBusySpeechWaits)
{
    Keep({{1, {M(0, 0), M(0, 3000)}}}, {});
    ASSERT_EQ(engine.Start(), 1);
    const std::string off = " 已偏离规划路线，路线提醒暂停";
    EXPECT_EQ(Tick(0, 100, 0), "0");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Tick(300, 200 + i, 0), i == 0 ? "-" + off : "-") << i;
    EXPECT_EQ(Tick(0, 300, 0), "0");
    // The next excursion starts while the speech output is busy: matching goes on, the sentence
    // waits for the first free tick.
    EXPECT_EQ(Tick(300, 400, 0, 0, true), "-");
    EXPECT_EQ(Tick(300, 410, 0), "-" + off);
    EXPECT_EQ(Tick(300, 420, 0), "-");
    EXPECT_EQ(Tick(0, 500, 0, 0, true), "0");  // matched while busy
    EXPECT_EQ(Tick(300, 600, 0), "-");  // still the same excursion: busy ticks do not end it
    EXPECT_EQ(Tick(0, 700, 0), "0");
    EXPECT_EQ(Tick(300, 800, 0), "-" + off);
}

TEST_F(RouteAlertTest, TheEndIsSaidAfterTheLastTipAndStops)
{
    // A camera at the route's end point, due (80 m ahead) when the car enters the last 100 m.
    std::vector<StepPlan> steps = {{1, {M(0, 0), M(0, 1000)}}, {1, {M(0, 1000), M(0, 1500)}}};
    std::vector<TipPlan> tips = {{1, 1, u"测速", M(0, 1500).x, M(0, 1500).y}};
    Keep(steps, tips);
    ASSERT_EQ(engine.Start(), 1);
    EXPECT_EQ(Tick(0, 1420, 0), "1 前方，有测速");
    EXPECT_EQ(Tick(0, 1430, 0), "1 当前路线的提醒播报已结束，可退出当前状态。");
    EXPECT_EQ(engine.IsRunning(), 0);
    EXPECT_FALSE(TimerArmed());
    EXPECT_EQ(Tick(0, 1440, 0), "-");

    // A camera passed unannounced (20 m ahead on entering the last 100 m: too near for its
    // sentence; or already behind) does not hold the end back either.
    std::vector<TipPlan> near = {{1, 1, u"测速", M(0, 1440).x, M(0, 1440).y}};
    Keep(steps, near);
    ASSERT_EQ(engine.Start(), 1);
    EXPECT_EQ(Tick(0, 1420, 0), "1 当前路线的提醒播报已结束，可退出当前状态。");
    EXPECT_EQ(engine.IsRunning(), 0);
    Keep(steps, near);
    ASSERT_EQ(engine.Start(), 1);
    EXPECT_EQ(Tick(0, 1480, 0), "1 当前路线的提醒播报已结束，可退出当前状态。") << "the camera is behind";
    EXPECT_EQ(engine.IsRunning(), 0);

    // With cameras switched off the unplayed camera does not hold the end back.
    Keep(steps, tips);
    engine.SetAlertNodeType(1, 0, 1);
    ASSERT_EQ(engine.Start(), 1);
    EXPECT_EQ(Tick(0, 1420, 0), "1 当前路线的提醒播报已结束，可退出当前状态。");
    EXPECT_EQ(engine.IsRunning(), 0);
}

TEST_F(RouteAlertTest, PlayedMarksStayWithTheRouteAndCountsFollowTheKeptRoute)
{
    int exits = -1, cameras = -1, pois = -1;
    EXPECT_EQ(engine.GetAlertNodeNum(exits, cameras, pois), 1);
    EXPECT_EQ(exits + cameras + pois, 0);
    std::vector<StepPlan> steps = {{1, {M(0, 0), M(0, 1000)}}, {1, {M(0, 1000), M(0, 3000)}}};
    Keep(steps, {{0, 1, u"测速", M(0, 300).x, M(0, 300).y},
                 {1, 0, u"出口", M(0, 2000).x, M(0, 2000).y},
                 {1, 1, u"测速", M(0, 2500).x, M(0, 2500).y},
                 {1, 2, u"公园", M(0, 2800).x, M(0, 2800).y}});
    EXPECT_EQ(engine.GetAlertNodeNum(exits, cameras, pois), 1);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(cameras, 2);
    EXPECT_EQ(pois, 1);

    ASSERT_EQ(engine.Start(), 1);
    EXPECT_EQ(Tick(0, 100, 0), "0 前方，有测速");
    engine.Stop();
    ASSERT_EQ(engine.Start(), 1);
    EXPECT_EQ(Tick(0, 100, 0), "0");  // announced before the stop

    // Another car route kept while the alerts run: the counts are the new route's, and the alerts
    // of the old one stop.
    Keep({{1, {M(0, 0), M(0, 1000)}}}, {{0, 1, u"测速", M(0, 300).x, M(0, 300).y}});
    EXPECT_EQ(engine.GetAlertNodeNum(exits, cameras, pois), 1);
    EXPECT_EQ(exits + pois, 0);
    EXPECT_EQ(cameras, 1);
    EXPECT_EQ(engine.IsRunning(), 0);
    EXPECT_FALSE(TimerArmed());
}

TEST_F(RouteAlertTest, ListsCountedWhileStoppedOutliveTheRouteBeingReplaced)
{
    // Counted while stopped, the route's lists stay the scanner's; the search control then keeps
    // another car route and drops its own reference to the counted one.
    Keep({{1, {M(0, 0), M(0, 1000)}}, {1, {M(0, 1000), M(0, 3000)}}},
         {{0, 1, u"测速", M(0, 300).x, M(0, 300).y}, {0, 0, u"出口", M(0, 600).x, M(0, 600).y}});
    int exits = -1, cameras = -1, pois = -1;
    EXPECT_EQ(engine.GetAlertNodeNum(exits, cameras, pois), 1);
    EXPECT_EQ(exits + cameras, 2);
    Keep({{1, {M(0, 0), M(0, 1000)}}}, {});
    EXPECT_EQ(engine.TipScan().GetUnplayedTipInfoCount(0), 2);
    EXPECT_EQ(engine.TipScan().GetUnplayedTipInfoCount(1), 0);
    engine.TipScan().CountTips(exits, cameras, pois);
    EXPECT_EQ(exits + cameras, 2);
    // The next count takes the new route's lists.
    EXPECT_EQ(engine.GetAlertNodeNum(exits, cameras, pois), 1);
    EXPECT_EQ(exits + cameras + pois, 0);
    EXPECT_EQ(engine.TipScan().GetUnplayedTipInfoCount(1), -1);
}

}  // namespace
