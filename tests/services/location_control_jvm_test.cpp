// The location control with the stand-in Java side in a real JVM: the GPS switch requests of the
// modes (UI message 5000), the rules of the location record, the one reverse geocoding of a run
// against the local map service, and the own-position layer data with its visibility message (UI
// 519), projected through a real GL pbuffer and sized by icons of a resource pack.
#include <gtest/gtest.h>

#include <math.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "../mapdata/StyleFixtures.h"
#include "../net/HttpClientPeer.h"
#include "../vi/CodePageEnv.h"
#include "../vi/JvmHarness.h"
#include "JvmServicePeer.h"
#include "CLocationControl.h"
#include "CLocationData.h"
#include "CMapCore.h"
#include "CMapResMan.h"
#include "CSearchControl.h"
#include "CUrlTranslater.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CVZGL.h"
#include "GLBench.h"
#include "ServiceAddress.h"
#include "SharePeer.h"
#include "TestService.h"
#include "VJavaCall.h"
#include "cJSON.h"

namespace {

typedef std::vector<std::string> Lines;

CSearchControl* g_search = nullptr;

jint JNICALL RouteToSearch(JNIEnv*, jclass, jint type, jint msg, jint wParam, jint lParam)
{
    bool notice = msg == 102 || (msg >= 1002 && msg <= 1009) || msg == 1120;
    if (type != 1 || !notice || !g_search || wParam != E_HTTP_REQ_SEARCH)
        return 0;
    return g_search->MsgProc((unsigned)msg, (unsigned)wParam, (uint32_t)lParam);
}

// A w x h RGBA PNG, one grey, written chunk by chunk.
std::string GreyPng(int w, int h)
{
    auto be32 = [](std::string& s, uint32_t v) {
        for (int i = 3; i >= 0; --i)
            s += (char)((v >> (8 * i)) & 0xFF);
    };
    auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        be32(out, (uint32_t)data.size());
        std::string body = std::string(type, 4) + data;
        out += body;
        be32(out, (uint32_t)crc32(0, (const Bytef*)body.data(), (uInt)body.size()));
    };
    std::string ihdr;
    be32(ihdr, (uint32_t)w);
    be32(ihdr, (uint32_t)h);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    std::string raw;
    for (int y = 0; y < h; ++y) {
        raw += '\0';
        for (int x = 0; x < w; ++x)
            raw += std::string("\x80\x80\x80\xff", 4);
    }
    uLongf n = compressBound((uLong)raw.size());
    std::string packed(n, '\0');
    compress((Bytef*)&packed[0], &n, (const Bytef*)raw.data(), (uLong)raw.size());
    packed.resize(n);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", "");
    return png;
}

class LocationJvm : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setup.Up(&RouteToSearch);
        engine = setup.engine;
        pump = setup.pump;
        codes = setup.codes;
        service = setup.service;
    }
    static void TearDownTestSuite() { setup.Down(); }
    void SetUp() override
    {
        ASSERT_TRUE(codes->Loaded());
        memset(g_GPSInfo, 0, sizeof g_GPSInfo);
        jvmtest::DrainRecords();
        jvmtest::TakeOutput();
    }
    void TearDown() override
    {
        std::string out = jvmtest::TakeOutput();
        EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    }

    // The UI messages that reached Java since the last call, as "message wParam lParam".
    static Lines Ui()
    {
        Lines out;
        for (const jvmtest::Record& r : jvmtest::DrainRecords())
            if (r.method == "callBackProc")
                out.push_back(r.args[0] + " " + r.args[1] + " " + r.args[2]);
        return out;
    }
    // Hands engine messages back until a UI message arrives or 5 s pass; the UI messages.
    static Lines Pump()
    {
        Lines out;
        JNIEnv* env = jvmtest::Env();
        for (int i = 0; i < 50 && out.empty(); ++i) {
            env->CallIntMethod(engine, pump, (jlong)100);
            env->ExceptionCheck();
            Lines got = Ui();
            out.insert(out.end(), got.begin(), got.end());
        }
        return out;
    }
    static int RgcCount()
    {
        std::string body;
        if (!service->Get("/_search/counts", &body))
            return -1;
        cJSON* root = cJSON_Parse(body.c_str());
        int n = 0;
        for (cJSON* e = root ? root->child : nullptr; e; e = e->next)
            if (std::string(e->string).find("qt=rgc") != std::string::npos)
                n += e->valueint;
        cJSON_Delete(root);
        return n;
    }
    static void Fix(CLocationControl& c, float x, float y, float speed, float dir, float radius, int source)
    {
        sharepeer::FeedFix(x, y, speed, dir, radius, source);
        c.GetAppLocation().UpdateGPSData();
    }

    // The user's search client, with the HTTP notices of searches handed to it, for the reverse
    // geocoding cases; its service counts start from zero.
    struct RoutedSearch {
        CSearchControl search;
        RoutedSearch()
        {
            std::string ignored;
            EXPECT_TRUE(service->Get("/_search/reset", &ignored));
            search.Init();
            g_search = &search;
        }
        ~RoutedSearch()
        {
            g_search = nullptr;
            search.UnInit();
            Ui();
        }
    };
    // GPS on (its switch message drained) and a fix inside the service's city.
    static void FixInTheCity(CLocationControl& control)
    {
        control.SetLocationMode(4);
        Ui();
        sharepeer::FeedFix(1200000, 400000, 0, 0, 30, 3);
    }
    // n ticks of the control's own timer.
    static void Ticks(CLocationControl& control, int n)
    {
        for (int i = 0; i < n; ++i)
            control.MsgProc(8, CLocationControl::TIMER_ID, 0);
    }

    static jobject engine;
    static jmethodID pump;
    static CodePageEnv* codes;
    static jvmservice::Setup setup;
    static testservice::TestService* service;
};

jobject LocationJvm::engine;
jmethodID LocationJvm::pump;
CodePageEnv* LocationJvm::codes;
jvmservice::Setup LocationJvm::setup;
testservice::TestService* LocationJvm::service;

TEST_F(LocationJvm, ModesSwitchGpsOnlyOnChange)
{
    CLocationControl control;
    EXPECT_EQ(control.Init(), (int)CLocationControl::TIMER_ID);
    EXPECT_EQ(control.GetLocationMode(), 0);
    struct Step {
        int mode;
        int result;
        Lines ui;
    };
    const Step steps[] = {
        {4, 1, {"5000 1 0"}}, {4, 1, {}},           {2, 1, {"5000 1 0"}}, {7, 0, {}},
        {0, 0, {}},           {3, 1, {"5000 0 0"}}, {1, 1, {"5000 0 0"}}, {1, 1, {}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(control.SetLocationMode(s.mode), s.result) << s.mode;
        EXPECT_EQ(Ui(), s.ui) << s.mode;
    }
    EXPECT_EQ(control.GetLocationMode(), 1);
    EXPECT_EQ(control.ResetGPSMode(), 0);
    control.SetLocationMode(4);
    Ui();
    EXPECT_EQ(control.ResetGPSMode(), 1);
    EXPECT_EQ(Ui(), (Lines{"5000 0 0", "5000 1 0"}));
    EXPECT_EQ(control.UnInit(), 1);
    EXPECT_EQ(Ui(), (Lines{"5000 0 0"}));
}

TEST_F(LocationJvm, RecordRules)
{
    CLocationControl control;
    control.SetLocationMode(4);
    Fix(control, 1000.5f, 2000.25f, 3, 30, 2500, 3);
    tagLocationInfo r = control.GetLocationInfo();
    EXPECT_EQ(r.nState, 3);
    EXPECT_EQ(r.nKind, 4);
    EXPECT_EQ(r.x, 1000.5);
    EXPECT_EQ(r.y, 2000.25);
    EXPECT_EQ(r.nRadius, 2000);
    EXPECT_EQ(r.fDirection, 30);
    EXPECT_EQ(r.fSpeed, 3);
    Fix(control, 1000.5f, 2000.25f, 3, 30, 12.9f, 1);
    r = control.GetLocationInfo();
    EXPECT_EQ(r.nRadius, 12);
    EXPECT_EQ(r.nKind, 3);

    // Network only: the record keeps the last GPS position and state.
    control.SetLocationMode(3);
    Fix(control, 5000, 6000, 3, 30, 40, 3);
    r = control.GetLocationInfo();
    EXPECT_EQ(r.x, 1000.5);
    EXPECT_EQ(r.nState, 3);
    EXPECT_EQ(r.nKind, 3);
    // Off: no position; the kind still comes from the stale source word.
    control.SetLocationMode(1);
    r = control.GetLocationInfo();
    EXPECT_EQ(r.nState, 2);
    EXPECT_EQ(r.nKind, 3);

    // A coordinate of zero (or below 2^-52) is no position, whatever the source says.
    control.SetLocationMode(4);
    Fix(control, 1e-20f, 2000, 3, 30, 40, 3);
    EXPECT_EQ(control.GetAppLocation().GetLocationInfo().nState, 3);
    EXPECT_EQ(control.GetLocationInfo().nState, 2);
    Fix(control, 0, 2000, 3, 30, 40, 3);
    r = control.GetLocationInfo();
    EXPECT_EQ(r.nState, 2);
    EXPECT_EQ(r.y, 2000);  // the rest keeps the last fix
    control.SetLocationMode(1);
    Ui();
}

TEST_F(LocationJvm, CompassReadingOnlyWhileEnabled)
{
    CLocationControl control;
    tag_CompassInfo in;
    in.bOn = 1;
    in.nHeading = 120;
    in.nTick = 2;
    EXPECT_EQ(control.SetCompassInfo(in), 1);
    EXPECT_EQ(in.bOn, 0);
    tag_CompassInfo out;
    out.bOn = 1;
    out.nHeading = 9;
    control.GetCompassInfo(out);
    EXPECT_EQ(out.bOn, 0);
    EXPECT_EQ(out.nHeading, 9);
    EXPECT_EQ(control.EnableCompass(1), 1);
    in.bOn = 1;
    control.SetCompassInfo(in);
    control.GetCompassInfo(out);
    EXPECT_EQ(out.bOn, 1);
    EXPECT_EQ(out.nHeading, 120);
    EXPECT_EQ(out.nTick, 2);
    EXPECT_EQ(control.IsCompassEnable(), 1);
    EXPECT_EQ(control.IsHaveCompassSensor(), 1);
    // The map controller's reading switches the compass with its flag.
    control.SetCompassInfo(0, 33, 1);
    EXPECT_EQ(control.IsCompassEnable(), 0);
    control.GetCompassInfo(out);
    EXPECT_EQ(out.bOn, 0);
}

TEST_F(LocationJvm, OneReverseGeocodingPerRunWhileTheCityIsUnknown)
{
    RoutedSearch routed;
    ASSERT_FALSE(HasFailure());
    {
        CLocationControl control;
        FixInTheCity(control);
        Ticks(control, 3);
        control.MsgProc(8, 1093, 0);  // another timer: nothing
        EXPECT_EQ(Pump(), (Lines{"2000 44 0"}));
        EXPECT_EQ(RgcCount(), 1);
        EXPECT_EQ(routed.search.GetLocCityCode(), 2900);
        control.SetLocationMode(1);
    }
    {
        // The next run knows the city: no request.
        CLocationControl control;
        control.SetLocationMode(4);
        Ticks(control, 1);
        EXPECT_EQ(RgcCount(), 1);
        control.SetLocationMode(1);
    }
}

// The first fix's reverse geocoding is the engine's own request on the user's search client: while
// a search of the user's awaits its answer it waits for a later fix, as it would take the client
// and a newer id and the search's answer would be dropped as stale, never told.
TEST_F(LocationJvm, TheFirstFixsReverseGeocodingWaitsForTheUsersSearch)
{
    RoutedSearch routed;
    ASSERT_FALSE(HasFailure());
    {
        CLocationControl control;
        FixInTheCity(control);
        CVString kw((const unsigned short*)u"火锅");
        CVMapStringToString extra;
        ASSERT_EQ(routed.search.OneSearch(nullptr, kw, extra, 2900, 0, 10), 1);
        Ticks(control, 3);
        EXPECT_EQ(Pump(), (Lines{"2000 11 0"}));
        EXPECT_EQ(RgcCount(), 0);
        // Told: the next fix asks.
        Ticks(control, 3);
        EXPECT_EQ(Pump(), (Lines{"2000 44 0"}));
        EXPECT_EQ(RgcCount(), 1);
        control.SetLocationMode(1);
    }
}

// The own-position layer data on a 480 x 800 screen, projected by the GL wrapper.
class OwnPosition : public LocationJvm {
protected:
    void SetUp() override
    {
        LocationJvm::SetUp();
        std::string error;
        ASSERT_TRUE(bench.Open(480, 800, &error)) << error;
        CVZGL::VZGLResize(480, 800, 100, 5000, 400);
        CVZGL::SaveMatrix(0, 0, 1);
        CMapStatus s;
        s.ptCenter.x = 1000000;
        s.ptCenter.y = 2000000;
        s.ptCenter.z = 0;
        s.rcScreen = CVRect(0, 0, 480, 800);
        CMapCore::StatusLock().Lock();
        CMapCore::m_mapStatus = s;
        CMapCore::StatusLock().Unlock();
        status = s;

        // Point styles 26 and 27 show icons of 40 x 24 and 10 x 10 pixels.
        std::string points = "[";
        for (int id = 1; id <= 27; ++id)
            points += std::string(id > 1 ? "," : "") + "{\"id\":" + std::to_string(id) + ",\"srcID\":" +
                      (id == 27 ? "101" : "100") + "}";
        points += "]";
        std::string wide = GreyPng(40, 24), square = GreyPng(10, 10);
        ASSERT_TRUE(stylefix::WriteFile(
            dir + "ResPack.rs",
            stylefix::MakePackOf({{"point.sty", points},
                                  {"line.sty", "[]"},
                                  {"imgres.cfg", "[{\"id\":100,\"src\":\"/MapRes/w.png\"},"
                                                 "{\"id\":101,\"src\":\"/MapRes/s.png\"}]"},
                                  {"MapRes/w.png", wide},
                                  {"MapRes/s.png", square}},
                                 0, 1)));
        ASSERT_EQ(res.InitResPackFile(stylefix::Text(dir.Path())), 1);
        ASSERT_EQ(res.LoadExtensionRes(), 1);
        // The icons are not decoded here: nothing has drawn them yet when the first test runs.
        GetGlobalMan()->m_pMapResMan = &res;

        control.reset(new CLocationControl);
        control->Init();
        control->SetLocationMode(4);
        control->EnableCompass(1);
        Ui();
    }
    void TearDown() override
    {
        if (control)
            control->SetLocationMode(1);
        control.reset();
        GetGlobalMan()->m_pMapResMan = nullptr;
        CVZGL::ResetViewState();
        bench.Close();
        Ui();
        LocationJvm::TearDown();
    }
    // World point of a screen pixel.
    CVPoint World(int sx, int sy)
    {
        int32_t x = 0, y = 0;
        EXPECT_EQ(CVZGL::Screen2World(sx, sy, x, y), 1);
        return CVPoint(x + status.ptCenter.x, y + status.ptCenter.y);
    }
    // Map units a pixel covers.
    double UnitsPerPixel()
    {
        CVPoint a = World(240, 400), b = World(340, 400);
        return fabs((double)(b.x - a.x)) / 100.0;
    }
    void Compass(int on, int heading)
    {
        tag_CompassInfo c;
        c.bOn = on;
        c.nHeading = heading;
        control->SetCompassInfo(c);
    }
    // One loader cycle of the own-position layer: its result and the marker's heading.
    int Cycle(float* heading = nullptr)
    {
        CLocationParamArray markers;
        uint32_t id = 0;
        int r = CLocationControl::GetLocationInfoCallBack(markers, id);
        if (heading)
            *heading = markers.GetSize() ? markers[0].fHeading : -100;
        return r;
    }

    glbench::GLBench bench;
    stylefix::TempDir dir;
    CMapResMan res;
    CMapStatus status;
    std::unique_ptr<CLocationControl> control;
};

TEST_F(OwnPosition, DirectionAndChangeRules)
{
    CVPoint centre = World(240, 400);
    float heading = 0;
    Compass(1, 3);
    Fix(*control, (float)centre.x, (float)centre.y, 10.0f, 200, 30, 3);
    // Speed 10.0 is not above 10: the compass heading is shown.
    EXPECT_EQ(Cycle(&heading), 1);
    EXPECT_EQ(heading, 3);
    struct Step {
        int compassOn, compass;
        float speed, course;
        int result;
        float shown;
    };
    const Step steps[] = {
        {1, 8, 10.0f, 200, 0, 8},     // 3 -> 8: within 5 degrees
        {1, 9, 10.0f, 200, 1, 9},     // 3 -> 9: a change
        {0, 9, 10.0f, 200, 1, -1},    // 9 -> none
        {0, 9, 10.0f, 200, 0, -1},    // none -> none
        {1, 0, 10.0f, 200, 1, 0},     // none -> 0
        {1, 0, 10.5f, 200, 1, 200},   // moving fast: the course
        {1, 0, 10.5f, 204, 0, 204},
    };
    for (const Step& s : steps) {
        Compass(s.compassOn, s.compass);
        Fix(*control, (float)centre.x, (float)centre.y, s.speed, s.course, 30, 3);
        EXPECT_EQ(Cycle(&heading), s.result) << s.compass << " " << s.speed;
        EXPECT_EQ(heading, s.shown) << s.compass << " " << s.speed;
    }
    // A whole map unit of movement, or another radius, is a change.
    Fix(*control, (float)centre.x + 1, (float)centre.y, 10.5f, 204, 30, 3);
    EXPECT_EQ(Cycle(), 1);
    Fix(*control, (float)centre.x + 1, (float)centre.y, 10.5f, 204, 31, 3);
    EXPECT_EQ(Cycle(), 1);
    EXPECT_EQ(Cycle(), 0);

    // The popup follows the last drawn position, without a direction.
    CLocationParamArray popup;
    uint32_t id = 0;
    EXPECT_EQ(CLocationControl::GetPopLocationInfoCallBack(popup, id), 1);
    ASSERT_EQ(popup.GetSize(), 1);
    EXPECT_EQ(popup[0].x, centre.x + 1);
    EXPECT_EQ(popup[0].fAccuracy, 31);
    EXPECT_EQ(popup[0].fHeading, -1);
    EXPECT_EQ(popup[0].nNormalStyle, 26);
    EXPECT_EQ(popup[0].nBlinkPeriod, 500u);

    // Location off: nothing to show, and the layer takes that.
    control->SetLocationMode(1);
    CLocationParamArray markers;
    EXPECT_EQ(CLocationControl::GetLocationInfoCallBack(markers, id), 1);
    EXPECT_EQ(markers.GetSize(), 0);
    popup.SetSize(0);
    EXPECT_EQ(CLocationControl::GetPopLocationInfoCallBack(popup, id), 1);
    EXPECT_EQ(popup.GetSize(), 0);
}

TEST_F(OwnPosition, VisibilityIsPostedOncePerChange)
{
    CVPoint centre = World(240, 400), off = World(240 + 2000, 400);
    Fix(*control, (float)centre.x, (float)centre.y, 0, 0, 30, 3);
    Cycle();
    EXPECT_EQ(Ui(), (Lines{"519 1 0"}));
    Cycle();
    EXPECT_EQ(Ui(), Lines{});
    Fix(*control, (float)off.x, (float)off.y, 0, 0, 30, 3);
    Cycle();
    EXPECT_EQ(Ui(), (Lines{"519 0 0"}));
    Fix(*control, (float)centre.x, (float)centre.y, 0, 0, 30, 3);
    Cycle();
    EXPECT_EQ(Ui(), (Lines{"519 1 0"}));
    // A projection that fails counts as outside, once.
    CVZGL::ResetViewState();
    Cycle();
    Cycle();
    EXPECT_EQ(Ui(), (Lines{"519 0 0"}));
    CMapStatus s = status;
    CLocationParamArray markers;
    tagLocationDrawParam m;
    m.x = centre.x;
    m.y = centre.y;
    markers.Add(m);
    EXPECT_EQ(CLocationControl::IsValidLocationInfo(markers, s), 0);
}

TEST_F(OwnPosition, IconsWidenSmallCirclesAndEveryMarkerMustCount)
{
    double upp = UnitsPerPixel();
    ASSERT_GT(upp, 0);
    CVPoint beyond = World(480 + 30, 400);  // 30 pixels right of the screen
    CVPoint inside = World(100, 100);
    struct Case {
        int style;
        float radiusPixels;
        int visible;
    };
    const Case cases[] = {
        {26, 2, 1},   // a 40 x 24 icon, not drawn before: half-size 40 reaches the screen
        {27, 2, 0},   // a 10 x 10 icon: 15
        {0, 2, 0},    // no style: the circle's 2 pixels
        {27, 35, 1},  // a circle wider than 15 pixels needs no icon
    };
    for (const Case& c : cases) {
        CLocationParamArray markers;
        tagLocationDrawParam m;
        m.x = beyond.x;
        m.y = beyond.y;
        m.fAccuracy = (float)(c.radiusPixels * upp);
        m.nNormalStyle = c.style;
        markers.Add(m);
        EXPECT_EQ(CLocationControl::IsValidLocationInfo(markers, status), c.visible) << c.style;
        // With a marker on the screen beside it, the count must still cover both.
        tagLocationDrawParam in;
        in.x = inside.x;
        in.y = inside.y;
        markers.Add(in);
        EXPECT_EQ(CLocationControl::IsValidLocationInfo(markers, status), c.visible) << c.style;
    }
    CLocationParamArray none;
    EXPECT_EQ(CLocationControl::IsValidLocationInfo(none, status), 0);
}

}  // namespace
