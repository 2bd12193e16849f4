// The map, location-source and network systems of the UI model: the map system's look-ups in the
// offline city directory that the sample-data generator writes (read by the real data engine and
// asked through its query), the traffic switch's notice that follows from them, the map actions
// on a map face, and the location-source choice on the location control and layer 7.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>

#include "../vi/CodePageEnv.h"
#include "AppUiPeers.h"
#include "CSysInfoGBS.h"
#include "CSysInfoMap.h"
#include "CSysInfoNet.h"
#include "CMapControl.h"
#include "CUiFunManager.h"
#include "CVSocketMan.h"
#include "CZVDCDirectoryRecord.h"
#include "CZVDEDataEngine.h"
#include "CZVDEQuery.h"
#include "FakeMapControl.h"
#include "MapgenPeer.h"
#include "RenderPeer.h"
#include "UIWndProc.h"
#include "VJavaCall.h"

namespace {

// The generator's demo city (131, traffic and satellite) and its neighbour (132, neither).
const int32_t X0 = 12566528, Y0 = 3244032, SIDE = 16384;

CZVDEQuery* g_query = nullptr;
int Off(int command, void* in, void** out)
{
    return g_query ? g_query->OnCommand(command, in, out) : -1;
}

class MapSystem : public ::testing::Test {
protected:
    renderpeer::RenderEnv render;
    renderpeer::MessageSink sink;
    CodePageEnv codes;
    CZVDEDataEngine engine;
    CZVDEQuery query;
    FakeMapControl map;
    CSysInfoMap sys;
    std::string dir;

    void SetUp() override
    {
        ASSERT_TRUE(codes.Loaded());
        dir = TempFolder("mapsys");
        for (const char* sub : {"/cfg/", "/vmp/", "/tmp/"})
            mkdir((dir + sub).c_str(), 0755);
        Mapgen("cfg --out " + dir + "/cfg/");
        ASSERT_EQ(engine.Init(CVString((dir + "/cfg/").c_str()), CVString((dir + "/vmp/").c_str()),
                              CVString((dir + "/tmp/").c_str()), CVString((dir + "/tmp/").c_str()), CVSize(480, 800),
                              1, 0, 0, 0),
                  1);
        GetGlobalMan()->m_pDataEngine = &engine;
        g_query = &query;
        AppUiPeers() = tagAppUiPeers();
        AppUiPeers().pMap = &map;
        AppUiPeers().pfnOffCommand = &Off;
    }
    void TearDown() override
    {
        AppUiPeers() = tagAppUiPeers();
        g_query = nullptr;
        GetGlobalMan()->m_pDataEngine = nullptr;
    }
    void View(int32_t x, int32_t y, float level)
    {
        map.view.x = x;
        map.view.y = y;
        map.view.fLevel = level;
    }
};

TEST_F(MapSystem, CityLookUpsInTheOfflineDirectory)
{
    int code = 0;
    CVString name;
    const struct {
        int32_t x, y;
        float level;
        int type, result, code;
    } cases[] = {
        {X0 + SIDE / 2, Y0 + SIDE / 2, 12, 1, 1, 131},
        {X0 + SIDE / 2, Y0 + SIDE / 2, 12, 16, 1, 131},
        {X0 + SIDE / 2, Y0 + SIDE / 2, 15, 256, 1, 131},
        {X0 + SIDE * 3 / 2, Y0 + SIDE / 2, 12, 1, 1, 132},
        {X0 + SIDE * 3 / 2, Y0 + SIDE / 2, 12, 16, 0, -7},  // no traffic in that package
        {X0 + SIDE * 3 / 2, Y0 + SIDE / 2, 15, 256, 0, -7},
        {100000, 100000, 12, 1, -1, -7},                    // no city there
        {X0 + SIDE / 2, Y0 + SIDE / 2, 12, 5, -1, -7},      // not a directory type
    };
    for (const auto& c : cases) {
        View(c.x, c.y, c.level);
        code = -7;
        EXPECT_EQ(sys.GetResult()->GetVMPMapCityInfo(c.type, code, name), c.result) << c.x << " " << c.type;
        EXPECT_EQ(code, c.code) << c.x << " " << c.type;
    }
}

TEST_F(MapSystem, SwitchLevels)
{
    int level = 0;
    View(100000, 100000, 12);
    EXPECT_EQ(sys.GetResult()->GetSwitchScale(0, level), 0);
    EXPECT_EQ(level, 12);
    EXPECT_EQ(sys.GetResult()->GetSwitchScale(1, level), 1);
    EXPECT_EQ(level, 17);
    EXPECT_EQ(sys.GetResult()->GetSwitchScale(2, level), 0);
    // Over the demo city its type-2 record gives its level.
    View(X0 + SIDE / 2, Y0 + SIDE / 2, 12);
    void* record = nullptr;
    int city = 131;
    ASSERT_EQ(query.OnCommand(108, &city, &record), 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(sys.GetResult()->GetSwitchScale(0, level), 1);
    EXPECT_EQ(level, ((CZVDCDirectoryRecord*)record)->m_nCityLevel);
    // Without the data engine's directory nothing is found.
    AppUiPeers().pfnOffCommand = nullptr;
    EXPECT_EQ(sys.GetResult()->GetSwitchScale(0, level), 0);
    EXPECT_EQ(level, 12);
}

// The search services reach the data engine through the map control: 102 marks the city of the
// position's reverse geocoding for later download.
TEST_F(MapSystem, TheServicesMarkTheLocationCityThroughTheMapControl)
{
    CMapControl control;
    CServiceMapView* view = &control;
    EXPECT_EQ(view->OnCommand(102, 131, 0), 1);
    EXPECT_EQ(view->OnCommand(102, 999, 0), 0);  // not in the directory
    EXPECT_EQ(view->OnCommand(7, 131, 0), 0);
}

TEST_F(MapSystem, TheTrafficSwitchTellsWhetherTheCityHasTraffic)
{
    CUiFunManager router;
    g_pUiFunManager = &router;
    AppUiPeers().pfnOffCommand = &Off;
    View(X0 + SIDE * 3 / 2, Y0 + SIDE / 2, 12);
    UIWndProc(nullptr, 4098, 1, 0);
    std::vector<renderpeer::Posted> told = sink.Of(515);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].wParam, 0u);
    EXPECT_EQ(told[0].lParam, 0);
    sink.Clear();
    View(X0 + SIDE / 2, Y0 + SIDE / 2, 12);
    UIWndProc(nullptr, 4098, 1, 0);
    told = sink.Of(515);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].wParam, 1u);
    g_pUiFunManager = nullptr;
}

TEST_F(MapSystem, Actions)
{
    View(1000, 2000, 10);
    map.Take();
    CVRect rect(0, 100, 50, 0);
    _VPoint point = {300, 400};
    CComplexPt shape(_VPoint{70000, 80000});
    const struct {
        int action;
        unsigned w;
        intptr_t l;
        intptr_t result;
        std::vector<std::string> calls;
    } cases[] = {
        {0, 14, 0, 1, {"SetLevel 14"}},
        {1, 0, (intptr_t)&rect, 1, {"GetZoomToBound 0 100 50 0", "SetLevel 15"}},
        {2, 0, 0, 1, {"SetLevel 16"}},
        {3, 0, 0, 1, {"SetLevel 15"}},
        {5, 0, 0, 0, {}},
        {7, 0, (intptr_t)&point, 1, {"SetMapMode 0 1", "MoveToView 15 0 0 300 400 1000"}},
        {7, 1, (intptr_t)&shape, 1, {"SetMapMode 0 1", "MoveToShape 1 70000,80000 1"}},
        {7, 2, (intptr_t)&shape, 1, {"SetMapMode 0 1", "MoveToShape 1 70000,80000 0"}},
        {7, 3, (intptr_t)&point, 1, {"SetMapMode 0 1", "Jump 300,400"}},
        {7, 9, 0, 1, {"SetMapMode 0 1"}},
        {9, 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sys.SetAction(c.action, c.w, c.l), c.result) << c.action << " " << c.w;
        EXPECT_EQ(map.Take(), c.calls) << c.action << " " << c.w;
    }
    EXPECT_EQ(sys.GetAction(), 9);
    sys.SetAction(5, 0, 0);
    EXPECT_EQ(sys.GetAction(), 5);
}

// A position as the Java side feeds it (x and y as floats in the first two words).
void Feed(CLocationControl& loc, float x, float y)
{
    memcpy(&g_GPSInfo[0], &x, 4);
    memcpy(&g_GPSInfo[1], &y, 4);
    loc.GetAppLocation().UpdateGPSData();
}

TEST(LocationSource, OptionsSetTheModeAndTheOwnPositionLayer)
{
    FakeMapControl map;
    CLocationControl loc;
    AppUiPeers() = tagAppUiPeers();
    AppUiPeers().pMap = &map;
    AppUiPeers().pLoc = &loc;
    CSysInfoGBS gbs;
    const struct {
        int item, mode;
        const char* show;
    } cases[] = {{1, 3, "Show 7 1"}, {-1, 1, "Show 7 0"}, {0, 4, "Show 7 1"}, {2, 2, "Show 7 1"}, {5, 2, "Show 7 1"}};
    for (const auto& c : cases) {
        EXPECT_EQ(gbs.SetOption(c.item), 1);
        EXPECT_EQ(loc.GetLocationMode(), c.mode) << c.item;
        EXPECT_EQ(map.Take(), (std::vector<std::string>{c.show, "Reload 7"})) << c.item;
    }
    // The result only while the record holds a valid fix, the copy refreshed either way.
    Feed(loc, 5, 6);
    ASSERT_NE(gbs.GetResult(), nullptr);
    EXPECT_EQ(gbs.GetResult()->m_info.x, 5);
    Feed(loc, 0, 0);
    EXPECT_EQ(gbs.GetResult(), nullptr);
    EXPECT_EQ(gbs.m_result.m_info.nState, 2);
    EXPECT_EQ(gbs.SetAction(0, 0, 0), 1);
    EXPECT_EQ(gbs.SetAction(1, 0, 0), loc.ResetGPSMode());
    EXPECT_EQ(gbs.SetAction(4, 0, 0), 0);
    EXPECT_EQ(gbs.GetAction(), 4);

    // The first read takes the flags from the location mode.
    CSysInfoGBS fresh;
    loc.SetLocationMode(2);
    CVString text;
    EXPECT_EQ(fresh.GetOption(0, text), 1);
    EXPECT_EQ(text.Compare("GPS"), 0);
    loc.SetLocationMode(4);
    EXPECT_EQ(fresh.GetOption(1, text), 1);  // read once only
    EXPECT_EQ(text.GetLength(), 2);
    EXPECT_EQ(fresh.GetOption(3, text), 0);
    CVArray<int, int&> items;
    EXPECT_EQ(fresh.GetOption(items), 1);
    ASSERT_EQ(items.GetSize(), 2);
    EXPECT_EQ(items[1], 1);
    memset(g_GPSInfo, 0, sizeof g_GPSInfo);
    AppUiPeers() = tagAppUiPeers();
}

TEST(Network, AWindowOntoTheSocketManager)
{
    renderpeer::RenderEnv render;
    CSysInfoNet net;
    EXPECT_EQ(net.GetStatus(), 0);  // no socket manager
    EXPECT_EQ(net.SetOption(1), 0);
    CVSocketMan sockets;
    GetGlobalMan()->m_pSocketMan = &sockets;
    EXPECT_EQ(net.GetStatus(), sockets.GetConnectStatus());
    EXPECT_EQ(net.SetOption(1), 1);
    CVArray<CVString, CVString&> names;
    EXPECT_EQ(net.GetOption(names), 0);
    EXPECT_EQ(net.GetOption(), 0);
    GetGlobalMan()->m_pSocketMan = nullptr;
}

}  // namespace
