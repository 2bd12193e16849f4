// The UI command router's tables, the application manager's routing tables for notifications,
// timers and new map data, and the frame pacing rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppMsgRoute.h"
#include "AppUiPeers.h"
#include "CUiFunManager.h"
#include "CUserFavMan.h"
#include "FakeMapControl.h"
#include "FramePacing.h"
#include "NetPeer.h"
#include "SearchPeer.h"
#include "ZorqaMapMain.h"

namespace {

TEST(NetRoute, NotificationsReachTheirOwnersWithTheRoutedType)
{
    struct Case {
        unsigned message, wParam;
        int connect;
        ENetOwner owner;
        int type;
    } cases[] = {
        {1003, 0x10E, 2, NET_MAP_DATA, 14},  // the low byte routes a completion
        {1004, 0x10E, 2, NET_DROP, -1},      // a failure is routed by the whole wParam
        {1003, 4, 2, NET_USAGE_LOG, 4},
        {1004, 4, 2, NET_DROP, -1},          // the usage log learns of no failure
        {1006, 18, 2, NET_DROP, -1},         // nor does the navigation log
        {1005, 3, 2, NET_DROP, -1},
        {1004, 0, 2, NET_SEARCH, 0},
        {1004, 0, 1, NET_DROP, -1},          // dropped while connecting
        {1003, 0, 1, NET_SEARCH, 0},         // completions still go through
        {1006, 20, 2, NET_USER_INFO, 20},
        {1004, 21, 2, NET_DROP, -1},
        {1004, 13, 2, NET_MAP_DATA, 13},
        {1005, 15, 2, NET_SATELLITE, 15},
        {1002, 16, 2, NET_TRAFFIC, 16},
        {1120, 7, 2, NET_LOC_SHARE, 7},
        {1007, 3, 2, NET_CITY_UPDATE, 3},
        {1003, 5, 2, NET_LOCATION, 5},
        {1009, 9, 2, NET_CONFIG_QUEUE, 9},
        {1000, 19, 2, NET_FAV_SYNC, 19},
        {1001, 17, 2, NET_NAV_UPDATE, 17},
        {1003, 11, 2, NET_VOICE, 11},
        {1003, 1, 2, NET_MAP_CONTROL, 1},
        {1003, 8, 2, NET_DROP, -1},          // types without an owner
        {1003, 12, 2, NET_DROP, -1},
        {1003, 0x115, 2, NET_DROP, -1},      // low byte 21
        {1010, 0, 2, NET_DROP, -1},
        {1099, 0, 2, NET_DROP, -1},
        {1101, 0, 2, NET_DROP, -1},
        {1100, 77, 1, NET_CONNECT_READY, -1},
        // A receive error (an answer too large to keep) reaches the owners that learn of failures.
        {102, 0, 2, NET_SEARCH, 0},
        {102, 0, 1, NET_SEARCH, 0},
        {102, 6, 2, NET_APP_UPDATE, 6},
        {102, 13, 2, NET_MAP_DATA, 13},
        {102, 4, 2, NET_DROP, -1},
        {102, 21, 2, NET_DROP, -1},
        {101, 0, 2, NET_DROP, -1},
    };
    for (const Case& c : cases) {
        tagNetRoute r = RouteNetMessage(c.message, c.wParam, c.connect);
        EXPECT_EQ(r.owner, c.owner) << c.message << " " << c.wParam;
        if (c.owner != NET_DROP && c.owner != NET_CONNECT_READY) {
            EXPECT_EQ(r.requestType, c.type) << c.message << " " << c.wParam;
        }
    }
}

TEST(NetRoute, OnTheSocketThreadOnlyTheDataSetsAreReached)
{
    struct Case {
        unsigned message, wParam;
        ENetOwner owner;
    } cases[] = {
        {1003, 14, NET_MAP_DATA}, {1004, 13, NET_MAP_DATA}, {1002, 15, NET_SATELLITE}, {1120, 16, NET_TRAFFIC},
        {1003, 0x10E, NET_MAP_DATA}, {1003, 0, NET_DROP}, {1003, 9, NET_DROP}, {1004, 7, NET_DROP},
        {1003, 17, NET_DROP}, {1100, 14, NET_DROP}, {1004, 0x10E, NET_DROP}, {102, 13, NET_MAP_DATA}, {102, 0, NET_DROP},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RouteSocketThreadMessage(c.message, c.wParam, 2).owner, c.owner) << c.message << " " << c.wParam;
}

TEST(NetRoute, TimersAndNewData)
{
    EXPECT_EQ(RouteTimer(1000), TIMER_LOCATION_AND_MAP);
    EXPECT_EQ(RouteTimer(1002), TIMER_USAGE_LOG);
    EXPECT_EQ(RouteTimer(1004), TIMER_CONFIG_QUEUE);
    EXPECT_EQ(RouteTimer(1007), TIMER_MAP_CONTROL);
    EXPECT_EQ(RouteTimer(1008), TIMER_ROUTE_ALERT);
    EXPECT_EQ(RouteTimer(1009), TIMER_NAV_LOG);
    EXPECT_EQ(RouteTimer(1093), TIMER_LOC_SHARE);
    EXPECT_EQ(RouteTimer(1005), TIMER_TO_JAVA);
    EXPECT_EQ(RouteTimer(1001), TIMER_TO_JAVA);

    struct {
        unsigned w;
        int first, second;
    } data[] = {{11, 1, 4}, {21, 3, 6}, {31, 2, 5}, {12, 0, 0}, {6, 0, 0}};
    for (auto& d : data) {
        tagReloadLayers l = LayersOfNewData(d.w);
        EXPECT_EQ(l.first, d.first) << d.w;
        EXPECT_EQ(l.second, d.second) << d.w;
    }
}

TEST(FramePacing, ShortFramesArePaddedTo33Ms)
{
    EXPECT_EQ(FramePadding(1000, 1032), 1u);
    EXPECT_EQ(FramePadding(1000, 1033), 0u);
    EXPECT_EQ(FramePadding(1000, 1000), 33u);
    EXPECT_EQ(FramePadding(1000, 999), 0u);                // a tick that went back: no sleep
    EXPECT_EQ(FramePadding(0xFFFFFFF0u, 0x00000005u), 12u);  // 21 ms across the wrap
}

// The render callback on an injected clock: each frame reads the tick twice (start, end).
std::vector<uint32_t> g_ticks;
size_t g_nextTick = 0;
std::vector<uint32_t> g_sleeps;
uint32_t ScriptedTick() { return g_nextTick < g_ticks.size() ? g_ticks[g_nextTick++] : 0; }
void RecordSleep(uint32_t ms) { g_sleeps.push_back(ms); }

TEST(FramePacing, TheRenderCallbackSleepsTheRestOf33Ms)
{
    g_ticks = {1000, 1032, 2000, 2033, 0xFFFFFFF0u, 0x10u, 50, 49};
    g_nextTick = 0;
    g_sleeps.clear();
    SetFrameClock(&ScriptedTick, &RecordSleep);
    g_gpsrun = 1;
    for (int i = 0; i < 4; ++i)
        GZLRender();
    g_gpsrun = 0;
    GZLRender();  // not running: no frame, no tick read
    SetFrameClock(nullptr, nullptr);
    EXPECT_EQ(g_nextTick, 8u);
    EXPECT_EQ(g_sleeps, (std::vector<uint32_t>{1, 1}));  // 32 ms, and 32 ms across the wrap
    EXPECT_EQ(stTime, 50u);
    EXPECT_EQ(endTime, 49u);
}

// The router with the systems' peers: a fake map face, the favourites, a real search control with
// canned results, an offline command that records what it was given.
class Router : public ::testing::Test {
protected:
    CUiFunManager router;
    FakeMapControl map;
    CUserFavMan fav;
    static int s_command;
    static unsigned s_in;
    static void** s_out;
    static int Off(int command, void* in, void** out)
    {
        s_command = command;
        s_in = *(unsigned*)in;
        s_out = out;
        return 7;
    }
    TempDir folder;
    SearchPeer search;
    void SetUp() override
    {
        ASSERT_TRUE(search.Ready());
        ASSERT_EQ(fav.Init(CVString((folder.Path() + "/").c_str())), 1);
        AppUiPeers() = tagAppUiPeers();
        AppUiPeers().pSearch = &search.Control();
        AppUiPeers().pMap = &map;
        AppUiPeers().pFav = &fav;
        AppUiPeers().pfnOffCommand = &Off;
        s_command = 0;
    }
    void TearDown() override { AppUiPeers() = tagAppUiPeers(); }
    CSysInfoNAV* Nav() { return router.GetSysManager()->GetNAV(); }
};
int Router::s_command = 0;
unsigned Router::s_in = 0;
void** Router::s_out = nullptr;

TEST_F(Router, CodesOutsideTheTablesGiveZero)
{
    struct {
        long code;
        unsigned w;
        intptr_t l;
        intptr_t result;
    } cases[] = {
        {15010100, 0, 0, 0}, {12010100, 0, 0, 0}, {14010100, 0, 0, 0}, {17010100, 0, 0, 0},
        {10020100, 0, 0, 0}, {10020200, 2, 0, 0}, {10020200, 3, 0, 1}, {10020200, 0, 0, 1},
        {10020200, 1, 0, 1}, {10020300, 9, 0, 1}, {10019999, 0, 0, 0}, {13010100, 0, 0, 1},
        {13010300, 0, 0, 0}, {11030000, 0, 0, 0}, {11010299, 0, 0, 0}, {11020206, 0, 0, 0},
        {11020211, 0, 0, 0}, {10010300, 0, 0, 0}, {10010500, 0, 0, 0}, {16010500, 0, 0, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(router.OnCommand(c.code, c.w, c.l), c.result) << c.code << " " << c.w;
    EXPECT_EQ(router.GetSysManager()->GetMap()->m_nAction, 6);  // 10010500 only recorded
}

TEST_F(Router, LocationSourceAndMapActions)
{
    CSysInfoGBS* gbs = router.GetSysManager()->GetGBS();
    EXPECT_EQ(router.OnCommand(13010200, 0, 0), 1);
    EXPECT_EQ(gbs->m_option.bBase, 1);
    EXPECT_EQ(gbs->m_option.bGPS, 0);
    EXPECT_EQ(router.OnCommand(13010100, 0, 0), 1);
    EXPECT_EQ(gbs->m_option.bBase, 0);
    EXPECT_EQ(gbs->m_option.bGPS, 1);

    map.view.fLevel = 10;
    EXPECT_EQ(router.OnCommand(10010100, 0, 0), 1);
    EXPECT_FLOAT_EQ(map.view.fLevel, 11);
    EXPECT_EQ(router.OnCommand(10010200, 0, 0), 1);
    EXPECT_FLOAT_EQ(map.view.fLevel, 10);
    map.Take();
    _VPoint to = {1200, 3400};
    map.mode = 1;
    EXPECT_EQ(router.OnCommand(10010600, 0, (intptr_t)&to), 1);
    std::vector<std::string> want = {"SetMapMode 0 1", "MoveToView 10 0 0 1200 3400 1000"};
    EXPECT_EQ(map.Take(), want);
}

TEST_F(Router, PlaceResultViews)
{
    CSysInfoPOI* poi = router.GetSysManager()->GetPOI();
    EXPECT_EQ(router.OnCommand(11010204, (unsigned)-1, 22), 0);  // no nearby answer yet
    tag_PoiInfo near = canned::Place("n", "u1", 100, 100), key = canned::Place("k", "u2", 100, 100);
    tag_PoiRst* list;
    CAppDataRef ref = SearchPeer::New(22, list);
    list->pois.Add(near);
    search.Keep(22, ref);
    ref = SearchPeer::New(11, list);
    list->pois.Add(key);
    search.Keep(11, ref);
    search.KeepNew<tag_SuggestionResult>(506);
    search.KeepNew<tag_PoiDeInfo>(6);
    intptr_t nearby = router.OnCommand(11010204, (unsigned)-1, 22);
    ASSERT_NE(nearby, 0);
    EXPECT_EQ(((CSysInfoPOI_Result*)nearby)->GetKind(), 22);
    intptr_t places = router.OnCommand(11010204, (unsigned)-1, 0);
    ASSERT_NE(places, 0);
    EXPECT_EQ(((CSysInfoPOI_Result*)places)->GetKind(), 11);
    EXPECT_NE(places, nearby);
    EXPECT_EQ(router.OnCommand(11010204, 506, 0), (intptr_t)poi->OnResult((EN_APP_RESULT_TYPE)506));
    EXPECT_EQ(router.OnCommand(11010204, 5, 0), 0);  // not a list kind
    EXPECT_EQ(router.OnCommand(11010204, 6, 0), 0);  // a detail, not a list
    EXPECT_EQ(((CSysInfoPOI_Result*)router.OnCommand(11010205, 6, 0))->GetKind(), 6);
    CSysInfoPOI_Param params;
    params.useCurrentCity = 0;
    params.keyword = CVString("k");
    EXPECT_EQ(router.OnCommand(11010203, 0x108, (intptr_t)&params), 0);  // the option is 8-bit: 8 sends nothing
    EXPECT_EQ(poi->GetCurrentOption(), 8);
    EXPECT_EQ(placetest::Utf8(poi->GetParam().keyword), "k");
}

namespace {

// Bus plans: plan 0 of one line, plan 1 of two, ...
void KeepBusPlans(SearchPeer& search, int plans)
{
    tag_BusRouteRst* bus = search.KeepNew<tag_BusRouteRst>(14);
    bus->planKind = PLAN_KIND_BUS_1;
    for (int i = 0; i < plans; ++i) {
        std::vector<std::pair<std::string, int>> lines;
        for (int l = 0; l <= i; ++l)
            lines.push_back({"L" + std::to_string(l), 0});
        tag_BusRoute plan = canned::BusPlan(lines);
        bus->schemes.Add(plan);
    }
}

}  // namespace

TEST_F(Router, RouteViewsAndPlanSelection)
{
    EXPECT_EQ(router.OnCommand(11020204, 14, 0), 0);  // no bus-plan answer yet
    EXPECT_EQ(router.OnCommand(11020205, 18, 1), 0);
    KeepBusPlans(search, 8);
    Nav()->m_nOption = NAV_OPT_CAR;
    Nav()->m_param.nTraffic = 1;
    intptr_t plans = router.OnCommand(11020204, 14, 0);
    ASSERT_NE(plans, 0);
    CSysInfoNAV_Result* view = (CSysInfoNAV_Result*)plans;
    EXPECT_EQ(view->GetNAVListDataType(), ESYSNAV_BUS_PLANS);
    // The shown route's plan parameters and option become the current ones; the traffic switch is
    // not part of them.
    EXPECT_EQ(Nav()->m_nOption, NAV_OPT_BUS);
    EXPECT_EQ(Nav()->m_param.nPlanKind, PLAN_KIND_BUS_1);
    EXPECT_EQ(Nav()->m_param.useCurCity, 0);
    EXPECT_EQ(Nav()->m_param.nTraffic, 1);

    // The plans and the steps of the chosen plan share one view.
    EXPECT_EQ(router.OnCommand(11020205, 18, 3), plans);
    EXPECT_EQ(view->GetNAVListDataType(), ESYSNAV_BUS_STEPS);
    EXPECT_EQ(view->GetPosition(), 3);
    EXPECT_EQ(router.OnCommand(11020205, 18, -1), plans);
    EXPECT_EQ(view->GetPosition(), 3);  // -1 keeps the selection
    EXPECT_EQ(router.OnCommand(11020205, 17, 1), 0);
    EXPECT_EQ(router.OnCommand(11020212, 18, 0), 0);  // needs w 19
    EXPECT_EQ(router.OnCommand(11020212, 19, 2), plans);
    EXPECT_EQ(view->GetPosition(), 2);
    EXPECT_EQ(router.OnCommand(11020212, 19, -2), 0);
    EXPECT_EQ(router.OnCommand(11020213, 0, 0), 0);
    EXPECT_EQ(view->GetPosition(), 0);

    // A favourite route by index -l - 2 in the favourites' list (newest first): l = -3 is the
    // favourite of index 1, the older one.
    for (int plan : {4, 6}) {
        tagFavPathInfo route;
        route.pathtype = 1;
        route.busidx = plan;
        route.pathname[0] = (unsigned short)('a' + plan);
        ASSERT_EQ(fav.AddFavPath(route), 1) << plan;
    }
    EXPECT_EQ(router.OnCommand(11020205, 18, -3), plans);
    EXPECT_EQ(view->GetPosition(), 4);
    EXPECT_EQ(router.OnCommand(11020205, 18, -2), plans);  // the first favourite route's plan
    EXPECT_EQ(view->GetPosition(), 6);
    EXPECT_EQ(router.OnCommand(11020205, 18, -4), 0);  // no favourite of index 2
    EXPECT_EQ(router.OnCommand(11020205, 18, INTPTR_MIN), 0);  // far out of range, no overflow
}

TEST_F(Router, AddressChoiceViews)
{
    EXPECT_EQ(router.OnCommand(11020204, 23, 4), 0);
    tag_RouteAddrRst* addr = search.KeepNew<tag_RouteAddrRst>(23);
    addr->info.planKind = (EN_PLAN_KIND)0;  // a car route's addresses
    CSysInfoNAV_Result* start = Nav()->View(ESYSNAV_START_PLACES);
    CSysInfoNAV_Result* startCities = Nav()->View(ESYSNAV_START_CITIES);
    CSysInfoNAV_Result* goal = Nav()->View(ESYSNAV_GOAL_PLACES);
    CSysInfoNAV_Result* goalCities = Nav()->View(ESYSNAV_GOAL_CITIES);
    EXPECT_EQ(router.OnCommand(11020204, 23, 4), (intptr_t)start);
    EXPECT_EQ(Nav()->m_nOption, NAV_OPT_CAR);  // the start's list copies the plan option
    EXPECT_EQ(router.OnCommand(11020204, 23, 6), (intptr_t)goal);
    EXPECT_EQ(router.OnCommand(11020204, 23, 0x105), (intptr_t)startCities);  // 8-bit type
    addr->info.startCitiesFlag = 1;
    addr->info.endCitiesFlag = 1;
    EXPECT_EQ(router.OnCommand(11020204, 23, 4), (intptr_t)startCities);
    EXPECT_EQ(router.OnCommand(11020204, 23, 6), (intptr_t)goalCities);
    addr->info.startPrioFlag = 1;  // a settled start is shown as its places
    EXPECT_EQ(router.OnCommand(11020204, 23, 4), (intptr_t)start);
    EXPECT_EQ(router.OnCommand(11020204, 23, 9), 0);
}

TEST_F(Router, OfflineCommandsGoToTheDataEngineQuery)
{
    struct {
        long code;
        int command;
    } cases[] = {{16010200, 101}, {16010300, 100}, {16010400, 200}, {16010600, 202}, {16010800, 204},
                 {16010900, 205}, {16011000, 206}, {16011100, 207}, {16011400, 211}, {16011500, 212},
                 {16011600, 213}, {16011700, 214}};
    void* out = nullptr;
    for (auto& c : cases) {
        EXPECT_EQ(router.OnCommand(c.code, 131, (intptr_t)&out), 7) << c.code;
        EXPECT_EQ(s_command, c.command) << c.code;
        EXPECT_EQ(s_in, 131u);
        EXPECT_EQ(s_out, &out);
    }
    s_command = 0;
    EXPECT_EQ(router.OnCommand(16010100, 1, 0), 0);
    EXPECT_EQ(s_command, 0);
}

} // namespace
