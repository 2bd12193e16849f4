// The UI window procedure and the gesture procedure over a map control face that records what it
// is asked: touch state, point unpacking, level clamps, pinch and rotate rules, layer switches,
// cancel routing, window size, and the messages posted to Java (through the window's post sink).
#include <gtest/gtest.h>

#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "AppCallJournal.h"
#include "AppUiPeers.h"
#include "CLSControl.h"
#include "CLocationControl.h"
#include "CSearchControl.h"
#include "CSysConfigMan.h"
#include "CUiFunManager.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CVersionUpdate.h"
#include "CVoiceSchEngine.h"
#include "FakeMapControl.h"
#include "UIWndProc.h"
#include "VJavaCall.h"

namespace {

// One message as the window's post sink received it. The equality operator lets EXPECT_EQ compare
// whole lists, so a missing, extra or reordered post fails a test just as a wrong field does.
struct Posted {
    int type;
    unsigned message, w;
    int l;
    bool operator==(const Posted& o) const { return type == o.type && message == o.message && w == o.w && l == o.l; }
};
// Guards g_posted, so that a post made on another thread cannot race with a test that is
// collecting the list.
std::mutex g_postLock;
std::vector<Posted> g_posted;

void Sink(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t lParam)
{
    std::lock_guard<std::mutex> hold(g_postLock);
    g_posted.push_back({(int)type, message, wParam, lParam});
}

// Hands over what was posted since the last call and leaves the list empty. Each expectation
// therefore covers only the messages sent after the previous take, and a test that skips a take
// carries its posts into the next check.
std::vector<Posted> TakePosted()
{
    std::lock_guard<std::mutex> hold(g_postLock);
    std::vector<Posted> out;
    out.swap(g_posted);
    return out;
}

// Builds the packed point the window messages carry: x in the low half, y in the high half. The
// casts through uint16_t matter for negative values: Pack(-5, 8) is 0x0008FFFB, whereas a
// sign-extended x would overwrite the y half with ones.
uint32_t Pack(int x, int y)
{
    return (uint32_t)(uint16_t)x | ((uint32_t)(uint16_t)y << 16);
}

// Wires UIWndProc to a recording map and to real controls through the global peer table. The
// procedure finds its peers through globals rather than arguments, so the fixture has to install
// them before a message is sent and remove them before its members are destroyed.
class Procs : public ::testing::Test {
protected:
    FakeMapControl map;
    CLocationControl loc;
    CSearchControl search;
    CLSControl ls;
    CVoiceSchControl voice;
    CVersionUpdate version;
    CSysConfigMan cfg;
    CUiFunManager router;
    CVWnd* wnd = nullptr;

    void SetUp() override
    {
        // The global data has to exist first, because the window is stored in the global manager
        // below.
        ASSERT_EQ(InitGlobalData(), 1);
        wnd = new CVWnd;
        ASSERT_EQ(wnd->CreateVWindow(wnd, nullptr, &UIWndProc, 0, nullptr), 1);
        GetGlobalMan()->m_pVWnd = wnd;
        CVWnd::SetPostSink(&Sink);
        g_pUiFunManager = &router;
        // Assigning a fresh struct clears the peers this fixture does not set, such as pfnCaches,
        // so nothing is inherited from an earlier test.
        AppUiPeers() = tagAppUiPeers();
        tagAppUiPeers& p = AppUiPeers();
        p.pMap = &map;
        p.pLoc = &loc;
        p.pSearch = &search;
        p.pLS = &ls;
        p.pVoice = &voice;
        p.pVersion = &version;
        p.pConfig = &cfg;
        // Level 10 lies well inside the 3 to 19 range, so a zoom in a test is clamped only when
        // the test means it to be.
        map.view.fLevel = 10;
        // The touch and pinch state lives outside the fixture and would otherwise carry over from
        // the previous test.
        ResetGestureState();
        // Emptied last, so that anything recorded during the set-up does not show up in a test's
        // first expectation.
        TakePosted();
        TakeJournal();
    }
    void TearDown() override
    {
        // The table and the router pointer refer to members of this fixture, which are destroyed
        // right after TearDown, so they are cleared here. The window is detached from the global
        // manager before it is deleted for the same reason.
        AppUiPeers() = tagAppUiPeers();
        g_pUiFunManager = nullptr;
        CVWnd::SetPostSink(nullptr);
        GetGlobalMan()->m_pVWnd = nullptr;
        delete wnd;
        UnInitGlobalData();
    }
    int32_t Ui(unsigned msg, unsigned w, uint32_t l) { return UIWndProc(nullptr, msg, w, l); }
    // Returns the map calls recorded since the last take. An expectation of Calls{} therefore
    // means that the messages in between did not reach the map through a recorded call.
    std::vector<std::string> Took() { return map.Take(); }
};

using Calls = std::vector<std::string>;

TEST_F(Procs, PointsAreSigned16BitHalves)
{
    // The low half 0xFFFB is -5 and the high half 0xFFF6 is -10. Reading the halves as unsigned
    // would give 65531 and 65526.
    CVPoint p = UnpackScreenPoint(0xFFF6FFFBu);
    EXPECT_EQ(p.x, -5);
    EXPECT_EQ(p.y, -10);
    p = UnpackScreenPoint(Pack(320, 480));
    EXPECT_EQ(p.x, 320);
    EXPECT_EQ(p.y, 480);
    p = UnpackScreenPoint(0x80007FFFu);
    EXPECT_EQ(p.x, 32767);
    EXPECT_EQ(p.y, -32768);
}

// Follows the touch state through messages 4 (down), 3 (move), 5 (up) and 34 (fling). A down
// forgets the earlier point, the first move after it sets the start, and each later move drags
// from the previous point to the new one.
TEST_F(Procs, DragNeedsADownAndAPreviousMove)
{
    Ui(3, 0, Pack(10, 10));  // a move without a down only records the point
    Ui(3, 0, Pack(20, 20));
    EXPECT_EQ(Took(), Calls{});
    Ui(34, 500, Pack(90, 90));  // nor can it be flung
    EXPECT_EQ(Took(), Calls{});

    Ui(4, 0, Pack(1, 2));
    EXPECT_EQ(Took(), Calls{"ClickOver 1,2"});
    Ui(34, 500, Pack(90, 90));  // a fling right after a down does nothing
    Ui(3, 0, Pack(5, 5));       // the first move only records
    EXPECT_EQ(Took(), Calls{});
    Ui(3, 0, Pack(-5, 8));
    EXPECT_EQ(Took(), Calls{"Drag 5,5 -5,8 0"});
    Ui(3, 0, Pack(-9, 9));
    EXPECT_EQ(Took(), Calls{"Drag -5,8 -9,9 0"});
    Ui(5, 0, Pack(-9, 9));
    Ui(34, 400, Pack(-40, 30));  // the fling starts where the last drag step started
    EXPECT_EQ(Took(), Calls{"Drag -5,8 -40,30 400"});
    // Message 81 brings both of its points along, so it drags without any touch state, even after
    // the touch-up above.
    Ui(81, Pack(1, 1), Pack(2, 3));
    EXPECT_EQ(Took(), Calls{"Drag 1,1 2,3 0"});
}

TEST_F(Procs, TapsGoToTheMapOrTheDistanceTool)
{
    EXPECT_EQ(Ui(5, 1, Pack(7, 8)), 1);
    EXPECT_EQ(Took(), Calls{"ClickOn 7,8"});
    EXPECT_EQ(Ui(5, 2, Pack(7, 8)), 0);
    EXPECT_EQ(Took(), Calls{"ClickOver 7,8"});

    // With layer 17 shown a tap goes to the compass first and then to the distance tool in world
    // units. At 10 units a pixel with y pointing up, the tap at 3,4 gives 1000 + 30 = 1030 and
    // 2000 - 40 = 1960.
    map.shown.insert(17);
    map.view.x = 1000;
    map.view.y = 2000;
    EXPECT_EQ(Ui(5, 1, Pack(3, 4)), 2);
    EXPECT_EQ(Took(), (Calls{"ClickCompass 3,4", "Distance 7 1030,1960"}));
    // A tap the compass accepts is used up: the distance tool gets no point.
    map.clickOnCompassResult = 1;
    EXPECT_EQ(Ui(5, 1, Pack(3, 4)), 0);
    EXPECT_EQ(Took(), Calls{"ClickCompass 3,4"});
    map.clickOnCompassResult = 0;
    map.screenToWorldOk = 0;
    EXPECT_EQ(Ui(5, 1, Pack(3, 4)), 0);

    EXPECT_EQ(Ui(4106, 5, 0), 55);
    EXPECT_EQ(Ui(4106, 6, 0), 66);
    EXPECT_EQ(Ui(4106, 3, 0), 0);
    // Drops the calls left by the failed conversion and the 4106 messages, so that the next check
    // covers w 7 alone.
    Took();
    EXPECT_EQ(Ui(4106, 7, 0), 0);
    EXPECT_EQ(Took(), Calls{});
}

TEST_F(Procs, ZoomStaysWithinThreeToNineteen)
{
    // Results fit one level up or down, rounded and then clamped: 10.6 + 1 = 11.6 gives 12, 12.5 -
    // 1 = 11.5 gives 12, and 3.4 - 1 = 2.4 is held at 3. With w all ones, level 8 goes to 17 or 12
    // instead of a neighbouring level, and the last argument is 1000 rather than 300.
    struct {
        float from;
        unsigned msg, w;
        const char* call;
    } cases[] = {
        {19.0f, 4096, 0, "MoveToView 19 0 0 0 0 300"},
        {18.4f, 4096, 0, "MoveToView 19 0 0 0 0 300"},
        {10.6f, 4096, 0, "MoveToView 12 0 0 0 0 300"},
        {3.4f, 4097, 0, "MoveToView 3 0 0 0 0 300"},
        {12.5f, 4097, 0, "MoveToView 12 0 0 0 0 300"},
        {8.0f, 4096, 0xFFFFFFFFu, "MoveToView 17 0 0 0 0 1000"},
        {8.0f, 4097, 0xFFFFFFFFu, "MoveToView 12 0 0 0 0 1000"},
    };
    for (auto& c : cases) {
        map.view = tagViewState();
        map.view.fLevel = c.from;
        Ui(c.msg, c.w, 0);
        EXPECT_EQ(Took(), Calls{c.call}) << c.from << " " << c.msg;
    }
}

TEST_F(Procs, PinchRotateAndDoubleTap)
{
    // The value counts ten-thousandths of a level: 25000 adds 2.5 to the starting 10. The next
    // message gives 10 + 5 = 15, not 12.5 + 5, and -100000 would reach 0 but is held at 3.
    Ui(8193, 2, 25000);
    EXPECT_EQ(Took(), Calls{"MoveToView 12.5 0 0 0 0 1000"});
    Ui(8193, 2, 50000);  // the base stays the pinch's start
    EXPECT_EQ(Took(), Calls{"MoveToView 15 0 0 0 0 1000"});
    Ui(8193, 3, (uint32_t)-100000);
    EXPECT_EQ(Took(), Calls{"SetLevel 3"});
    Ui(8193, 4, 0);
    EXPECT_EQ(Took(), Calls{"SetLevel 9"});
    Ui(5, 0, 0);  // a touch-up ends the pinch
    map.view.fLevel = 18.7f;
    Ui(8193, 3, 10000);
    EXPECT_EQ(Took(), Calls{"SetLevel 19"});
    Ui(5, 0, 0);

    Ui(8193, 1, 30);
    EXPECT_EQ(Took(), Calls{});
    EXPECT_TRUE(TakePosted().empty());
    // Whole turns are dropped and the rest is added to the map's present angle: 365 turns it to 5,
    // -725 leaves -5 and brings it back to 0, and 1 then gives 1.
    Ui(8193, 1, 365);
    EXPECT_EQ(Took(), Calls{"SetRotate 5"});
    // The next messages find the map turned: the compass layer is shown once and Java told once.
    Ui(8193, 1, (uint32_t)-725);
    Ui(8193, 1, 1);
    EXPECT_EQ(Took(), (Calls{"Show 18 1", "Reload 18", "SetRotate 0", "SetRotate 1"}));
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{2, 518, 0, 0}}));

    map.view = tagViewState();
    map.view.fLevel = 10;
    map.view.x = 500;
    map.view.y = 500;
    Ui(5, 0, 0);
    // The two points are shifted against each other in world units: 10,10 is 600,400 and 20,30 is
    // 700,200, so the centre moves to 500 + 600 - 700 = 400 and 500 + 400 - 200 = 700. If the
    // conversion to world units fails, the map is left alone.
    Ui(8195, Pack(10, 10), Pack(20, 30));
    EXPECT_EQ(Took(), Calls{"MoveToView 11 0 0 400 700 300"});
    map.screenToWorldOk = 0;
    Ui(8195, Pack(10, 10), Pack(20, 30));
    EXPECT_EQ(Took(), Calls{});
}

TEST_F(Procs, KeysModesAndRouteKind)
{
    // The arrow keys drag from or to the window's centre, so the size is set first: 320 by 480
    // puts it at 160,240, and each key moves the map by 50 pixels.
    CVSize size(320, 480);
    wnd->SetVWindowParam(size);
    Ui(1, 0x10, 0);
    EXPECT_EQ(Took(), (Calls{"SetMapMode 0 0", "Drag 160,240 210,240 0"}));
    Ui(1, 0x13, 0);
    EXPECT_EQ(Took(), (Calls{"SetMapMode 0 0", "Drag 160,290 160,240 0"}));
    map.view.fOverlook = -10;
    Ui(1, 'W', 0);
    Ui(1, 'Z', 0);
    Took();
    EXPECT_FLOAT_EQ(map.view.fOverlook, -5);

    EXPECT_EQ(Ui(4109, 0x1FF, 1), 0);  // 8-bit mode: -1
    EXPECT_EQ(Took(), Calls{"SetMapMode -1 1"});
    map.mode = 2;
    EXPECT_EQ(Ui(4113, 0, 0), 2);
    for (auto kv : {std::pair<unsigned, int>{20, 0}, {31, 1}, {14, 3}, {15, 3}}) {
        Ui(4118, kv.first, 0);
        EXPECT_EQ(search.GetRouteKind(), kv.second) << kv.first;
    }
}

TEST_F(Procs, CompassReadingTurnsTheMapOnlyInHeadingMode)
{
    Ui(509, 1, 90);
    tagCompassInfo c;
    loc.GetCompassInfo(c);
    EXPECT_EQ(c.bOn, 1);
    EXPECT_EQ(c.nHeading, 90);
    EXPECT_EQ(Took(), Calls{});
    map.mode = 2;
    Ui(509, 1, 90);
    EXPECT_EQ(Took(), Calls{"SetRotate 90"});
    // A satellite fix as the Java side feeds it: x, y, direction, speed.
    loc.SetLocationMode(4);
    // g_GPSInfo takes the raw bits of each float, hence the memcpy; a plain assignment could
    // convert the value. The heading 45.8 reaches the map cut to 45.
    const float fix[4] = {1000, 2000, 45.8f, 12};
    for (int i = 0; i < 4; ++i)
        memcpy(&g_GPSInfo[i], &fix[i], 4);
    loc.GetAppLocation().UpdateGPSData();
    Ui(509, 1, 90);  // moving fast: the fix's heading wins
    EXPECT_EQ(Took(), (Calls{"Show 18 1", "Reload 18", "SetRotate 45"}));
    // While the map is animating, a reading is still stored for the location control but no longer
    // turns the map.
    map.animating = 1;
    Ui(509, 0, 10);
    EXPECT_EQ(Took(), Calls{});
    loc.GetCompassInfo(c);
    EXPECT_EQ(c.bOn, 0);
}

TEST_F(Procs, LayerSwitches)
{
    struct {
        int w, l;
        Calls calls;
    } cases[] = {
        {10, 1, {}},
        {11, 1, {"Show 13 1", "Reload 13"}},
        {11, 2, {"Reload 13"}},
        {11, 0, {"Show 13 0", "Reload 13"}},
        {11, 5, {}},
        {12, 0, {"Show 8 0", "Clear 8", "Reload 8"}},
        {12, 3, {"Show 8 1", "Reload 8"}},
        {13, 0, {"Show 12 0", "Reload 12", "Show 14 0", "Reload 14"}},
        {14, 1, {"Show 7 1", "Reload 7"}},
        {15, 2, {"Show 11 1", "Show 10 0", "Reload 10", "Reload 11"}},
        {15, 3, {"Reload 10", "Reload 11"}},
        {15, -1, {"Show 10 0", "Show 11 0", "Reload 10", "Reload 11"}},
        {15, 4, {}},
        {-1, 0, {"ClearUserLayer"}},
        {99, 1, {}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Ui(4101, (unsigned)c.w, (uint32_t)c.l), 0);
        EXPECT_EQ(Took(), c.calls) << c.w << " " << c.l;
    }
    // A value that moves no layer is still kept in the settings: 5 comes from the row {11, 5} and
    // 3 from {12, 3}, the last rows for those switches. Reordering the table changes these
    // numbers.
    int on = -1;
    cfg.GetFavorOpen(on);
    EXPECT_EQ(on, 5);
    cfg.GetFLSOpen(on);
    EXPECT_EQ(on, 3);

    // A car route follows the traffic switch of the settings.
    map.shown.insert(4);
    EXPECT_EQ(Ui(4101, 10, 1), 0);
    EXPECT_EQ(Took(), Calls{"Reload 4"});
    // Of the two route layers exactly one is shown: 11 for a car route (option 1) with traffic on,
    // 10 once the option is 2, although the traffic setting stays on.
    router.GetSysManager()->GetNAV()->m_nOption = 1;
    cfg.SetRTTrafficOpen(1);
    Ui(4101, 15, 1);
    EXPECT_EQ(Took(), (Calls{"Show 11 1", "Show 10 0", "Reload 10", "Reload 11"}));
    router.GetSysManager()->GetNAV()->m_nOption = 2;
    Ui(4101, 15, 1);
    EXPECT_EQ(Took(), (Calls{"Show 10 1", "Show 11 0", "Reload 10", "Reload 11"}));
}

TEST_F(Procs, ApplicationCommands)
{
    EXPECT_EQ(Ui(32, 320 + (480u << 16), 0), 0);
    _VRect rect;
    wnd->GetWindowRect(&rect);
    EXPECT_EQ(rect.right - rect.left, 320);
    EXPECT_EQ(rect.bottom - rect.top, 480);

    // A voice segment waits in the real voice search's queue (no service address here to send it
    // to): 0x10B is the search's request type 11 and leaves it; only 11 itself stops the voice search.
    unsigned char sound[4] = {1, 2, 3, 4};
    tag_VoiceRequestData segment = {sound, 4, 1};
    voice.VoiceSearch(segment);
    ASSERT_EQ(voice.Engine().QueuedCount(), 1);
    Ui(35, 0x10B, 0);
    Ui(35, 7, 0);
    Ui(35, 6, 0);
    Ui(35, 0, 0);
    EXPECT_EQ(voice.Engine().QueuedCount(), 1);
    // 7 cancels the location sharing's request (none in flight here): nothing else is reached.
    EXPECT_EQ(TakeJournal(), std::vector<std::string>{});
    Ui(35, 11, 0);
    EXPECT_EQ(voice.Engine().QueuedCount(), 0);

    Ui(4116, 5, 0);
    Ui(4116, 0, 0);
    Ui(4115, 0, 0);
    Ui(4103, 12, 34);
    EXPECT_EQ(Took(), (Calls{"RenderStatus 1", "RenderStatus 0", "DelSatelliteCache 1", "MoveToScrPt 12,34"}));

    // Moving to a point resets map mode 1 to 0 before the move, and the level stays at 10.
    map.mode = 1;
    Ui(4102, 111, 222);
    EXPECT_EQ(Took(), (Calls{"SetMapMode 0 1", "MoveToView 10 0 0 111 222 1000"}));

    cfg.SetSaveFlax(4321);
    EXPECT_EQ(Ui(4110, 0, 0), 4321);
    EXPECT_EQ(Ui(9, 1, 1), 0);
    EXPECT_EQ(Took(), Calls{});

    // The high half of the value is the position, 7, and the low half the closing position, 9.
    Ui(8014, 1, (7u << 16) | 9u);
    int open, pos, closePos;
    cfg.GetCurHotKeyInfo(open, pos, closePos);
    EXPECT_EQ(pos, 7);
    EXPECT_EQ(closePos, 9);

    // The sharing upload: timer 1093 on for 1, off for anything else.
    auto sharingTimer = [] {
        for (int32_t i = 0; i < iTimerSize; ++i)
            if (pTimerID[i].id == 1093)
                return (int)pTimerID[i].interval;
        // No entry with this id counts as off, just like an entry whose interval is 0.
        return 0;
    };
    Ui(65295, 1, 0);
    EXPECT_EQ(sharingTimer(), 10000);
    Ui(65295, 2, 0);
    EXPECT_EQ(sharingTimer(), 0);

    // Static because the peer is a plain function pointer: only a lambda without captures converts
    // to one, and it can still reach a static local.
    static int cachesAsked = -1;
    AppUiPeers().pfnCaches = [](int open) { cachesAsked = open; return 1; };
    Ui(12289, 1, 0);
    EXPECT_EQ(cachesAsked, 1);
    Ui(12289, 7, 0);
    EXPECT_EQ(cachesAsked, 0);
}

TEST_F(Procs, TrafficSwitchesAndTheCarRoute)
{
    CSysInfoNAV* nav = router.GetSysManager()->GetNAV();
    nav->m_nOption = 1;
    map.shown.insert(10);
    Ui(4098, 1, 0);
    int on = 0;
    cfg.GetRTTrafficOpen(on);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(Took(), (Calls{"Show 3 1", "Reload 3", "Show 6 1", "Reload 6"}));
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{2, 516, 0, 0}}));  // the look-up is not built yet
    EXPECT_EQ(nav->m_param.nTraffic, 1);
    EXPECT_EQ(nav->m_nSearches, 1);

    // Replaces the whole set, including the layers the previous message showed. Switching traffic
    // off with layer 11 up swaps back to 10 at once, whereas switching it on above started a
    // search and left the route layers as they were.
    map.shown = {11};
    Ui(4098, 0, 0);
    EXPECT_EQ(Took(), (Calls{"Show 3 0", "Clear 3", "Reload 3", "Show 6 0", "Clear 6", "Reload 6",
                              "Show 11 0", "Show 10 1", "Reload 11", "Reload 10"}));
    EXPECT_EQ(nav->m_param.nTraffic, 0);
    EXPECT_EQ(nav->m_nSearches, 1);  // no new search

    // 3 and -2 are refused before the route is touched, while 2 and -1 below each start a new
    // search; -1 ends up as traffic 1 and also swaps the route layer from 10 to 11.
    Ui(65298, 3, 0);
    Ui(65298, (uint32_t)-2, 0);
    EXPECT_EQ(Took(), Calls{});
    EXPECT_EQ(nav->m_nSearches, 1);
    Ui(65298, 2, 0);
    EXPECT_EQ(nav->m_param.nTraffic, 2);
    EXPECT_EQ(nav->m_nSearches, 2);
    cfg.SetRTTrafficOpen(0);
    map.shown = {10};
    Ui(65298, (uint32_t)-1, 1);
    EXPECT_EQ(Took(), (Calls{"Show 11 1", "Show 10 0", "Reload 10", "Reload 11"}));
    EXPECT_EQ(nav->m_param.nTraffic, 1);
    EXPECT_EQ(nav->m_nSearches, 3);
    nav->m_nOption = 2;
    Ui(65298, 1, 0);  // not a car route: nothing
    EXPECT_EQ(nav->m_nSearches, 3);

    Ui(4114, 1, 5);
    cfg.GetSateLayerOpen(on);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(Took(), (Calls{"Show 2 1", "Reload 2"}));
    EXPECT_TRUE(TakePosted().empty());  // a failed look-up stays silent
    Ui(4114, 0, 0);
    EXPECT_EQ(Took(), (Calls{"Show 2 0", "Clear 2", "Reload 2"}));
}

} // namespace
