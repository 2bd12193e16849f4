// The map view's threads for real: the loader thread reporting busy and idle on a fake clock, and
// the caller's, loader and GL threads all at once (GL answered by the stub, so that a
// ThreadSanitizer run sees only the engine) with every GL call checked to stay on the GL thread.
#include <gtest/gtest.h>

#include <memory>

#include <atomic>
#include <thread>
#include <vector>

#include "CMapCore.h"
#include "CMapResMan.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CVZGL.h"
#include "GLThreadCheck.h"
#include "RenderPeer.h"
#include "StyleFixtures.h"
#include "android/log.h"

using renderpeer::FakeClock;
using renderpeer::MessageSink;
using renderpeer::Posted;
using renderpeer::RenderEnv;
using renderpeer::Square;
using renderpeer::SquareLayer;

namespace {

CMapStatus Start()
{
    CMapStatus s;
    s.fLevel = 3;
    s.rcScreen = CVRect(0, 0, 480, 800);
    return s;
}

int Ignore(tagDataset&, uint32_t&) { return 0; }

TEST(MapCoreThreads, IdleIsToldOnceAfterTwoQuietSeconds)
{
    RenderEnv env;
    MessageSink sink;
    FakeClock clock(1000000);
    SquareLayer layer(LAYER_POI, 0);  // outlives the view and its loader
    CMapCore core;
    std::atomic<int> cycles{0};
    layer.SetHooks([&](const CMapStatus&) { ++cycles; }, nullptr);
    ASSERT_EQ(core.Init(Start(), nullptr), 1);
    ASSERT_EQ(core.AttachLayer(&layer), 1);
    core.SetLoaderStates(1);
    EXPECT_EQ(core.GetLoaderStates(), 1);

    // Lets the loader run two cycles at the present tick, then moves the clock on.
    auto step = [&](uint32_t ms) {
        const int seen = cycles;
        ASSERT_TRUE(MessageSink::WaitFor([&] { return cycles >= seen + 2; }));
        clock.Advance(ms);
    };
    // The first cycle bounds the view from its status; the label layer loads for it once that
    // has settled (500 ms), which is busy work of its own: let it pass before the square's loads.
    step(600);
    for (int i = 1; i <= 3; ++i) {
        Square q;
        q.generation = i;
        layer.SetSquare(q);
        ASSERT_TRUE(MessageSink::WaitFor([&] { return layer.loads >= i; }));
        step(100);
    }
    std::vector<Posted> busy = sink.Of(39);
    ASSERT_EQ(busy.size(), 1u);
    EXPECT_EQ(busy[0].wParam, 1u);

    while (sink.Of(39).size() < 2 && clock.Now() - layer.lastLoadTick < 4000)
        step(100);
    for (int i = 0; i < 15; ++i)
        step(100);
    busy = sink.Of(39);
    ASSERT_EQ(busy.size(), 2u);
    EXPECT_EQ(busy[1].wParam, 0u);
    const uint32_t quiet = busy[1].tick - layer.lastLoadTick;
    EXPECT_GT(quiet, 2000u);
    EXPECT_LE(quiet, 2200u);
    EXPECT_EQ(core.GetReportedBusy(), 0);

    // The loader pauses; UnInit joins it before the layer goes.
    core.SetLoaderStates(0);
    EXPECT_EQ(core.GetLoaderStates(), 0);
    EXPECT_EQ(core.UnInit(), 1);
    core.DetachLayer(&layer);
}

// A layer's data callback may post (the route notices, the sensor status): the message must leave
// only after the loader lets its lock go, as Java may call back into the engine.
// The view a map starts on counts as rested: a layer that loads once the view rests loads for it
// as soon as the view's corners come from the surface's projection, with the clock standing still,
// and once only; a view that moves from there on waits for its rest.
TEST(MapCoreThreads, TheStartViewHasRestedOnceTheSurfaceHasItsProjection)
{
    RenderEnv env;
    FakeClock clock(1000000);
    CVZGL::ResetViewState();
    SquareLayer layer(LAYER_POI, 0);
    layer.SetDataUpdataType(UPDATA_SETTLED, 500);
    CMapCore core;
    std::atomic<int> cycles{0};
    layer.SetHooks([&](const CMapStatus&) { ++cycles; }, nullptr);
    ASSERT_EQ(core.Init(Start(), nullptr), 1);
    ASSERT_EQ(core.AttachLayer(&layer), 1);
    auto twoCycles = [&] {
        const int seen = cycles;
        ASSERT_TRUE(MessageSink::WaitFor([&] { return cycles >= seen + 2; }));
    };
    core.SetLoaderStates(1);
    twoCycles();
    // Without a projection labels could not be placed: nothing yet.
    EXPECT_EQ(layer.loads, 0);
    CVZGL::VZGLResize(480, 800, 100, 5000, 400);
    ASSERT_TRUE(MessageSink::WaitFor([&] { return layer.loads >= 1; }));
    twoCycles();
    clock.Advance(600);
    twoCycles();
    EXPECT_EQ(layer.loads, 1);  // the start's load stood for the rest the first cycle began to time
    CMapCore::SetLevel(4);
    twoCycles();
    EXPECT_EQ(layer.loads, 1);
    clock.Advance(600);
    ASSERT_TRUE(MessageSink::WaitFor([&] { return layer.loads >= 2; }));
    twoCycles();
    EXPECT_EQ(layer.loads, 2);
    core.SetLoaderStates(0);
    EXPECT_EQ(core.UnInit(), 1);
    core.DetachLayer(&layer);
    CVZGL::ResetViewState();
}

TEST(MapCoreThreads, PostsFromALoadLeaveAfterTheLoaderLock)
{
    RenderEnv env;
    MessageSink sink;
    SquareLayer layer(LAYER_POI, 0);
    CMapCore core;
    layer.SetHooks([&](const CMapStatus&) { GetGlobalMan()->m_pVWnd->PostMessage(EMSGTYPE_UI, 777, 1, 2); },
                   nullptr);
    ASSERT_EQ(core.Init(Start(), nullptr), 1);
    ASSERT_EQ(core.AttachLayer(&layer), 1);
    core.SetLoaderStates(1);
    ASSERT_TRUE(MessageSink::WaitFor([&] { return sink.Of(777).size() >= 3; }));
    for (const Posted& p : sink.Of(777))
        EXPECT_EQ(p.heldLocks, 0);
    core.SetLoaderStates(0);
    EXPECT_EQ(core.UnInit(), 1);
    core.DetachLayer(&layer);
}

TEST(MapCoreThreads, RenderStatusZeroSilencesTheLoader)
{
    RenderEnv env;
    MessageSink sink;
    SquareLayer layer(LAYER_POI, 0);
    CMapCore core;
    ASSERT_EQ(core.Init(Start(), nullptr), 1);
    ASSERT_EQ(core.AttachLayer(&layer), 1);
    core.SetRenderStatus(0);
    ASSERT_EQ(sink.Of(39).size(), 1u);
    EXPECT_EQ(sink.Of(39)[0].wParam, 0u);
    core.SetLoaderStates(1);
    // Forced reloads are marks that the loader applies on its next cycle: by type, or all.
    core.UpdataLayers(LAYER_POI);
    ASSERT_TRUE(MessageSink::WaitFor([&] { return layer.loads >= 1; }));
    core.UpdataLayers(LAYER_FREE);
    ASSERT_TRUE(MessageSink::WaitFor([&] { return layer.loads >= 2; }));
    core.UpdataLayers(LAYER_FAV_POI);  // absent: nothing
    // Extension layers take any type a byte holds, and each is reloaded by its own type.
    std::vector<std::unique_ptr<SquareLayer>> high;
    for (int type : {31, 32, 63, 64, 200, 255}) {
        high.emplace_back(new SquareLayer((ELAYERTYPE)type, 0));
        ASSERT_EQ(core.AttachLayer(high.back().get()), 1);
    }
    for (size_t i = 0; i < high.size(); ++i) {
        core.UpdataLayers((ELAYERTYPE)high[i]->m_nType);
        ASSERT_TRUE(MessageSink::WaitFor([&] { return high[i]->loads >= 1; })) << (int)high[i]->m_nType;
    }
    core.UnInit();
    EXPECT_EQ(layer.loads, 2);
    for (auto& h : high)
        EXPECT_EQ(h->loads, 1) << (int)h->m_nType;
    EXPECT_EQ(sink.Of(39).size(), 1u);
    for (auto& h : high)
        core.DetachLayer(h.get());
    core.DetachLayer(&layer);
}

TEST(MapCoreThreads, TheViewEndsItsLoaderBeforeItsLayers)
{
    RenderEnv env;
    SquareLayer layer(LAYER_POI, 0);
    std::atomic<int> cycles{0};
    layer.SetHooks([&](const CMapStatus&) { ++cycles; }, nullptr);
    {
        CMapCore core;
        ASSERT_EQ(core.Init(Start(), nullptr), 1);
        ASSERT_EQ(core.AddLayer(LAYER_FAV_POI, LAYER_DRAW_VECTOR, LAYER_ALIGN_CENTER, Ignore, UPDATA_CHANGED, 0), 1);
        ASSERT_EQ(core.AttachLayer(&layer), 1);
        core.SetLoaderStates(1);
        ASSERT_TRUE(MessageSink::WaitFor([&] { return cycles >= 2; }));
    }  // no UnInit: the destructor stops and joins the loader
    // A loader left running would go on cycling. There is no later event to wait for here: only a
    // pause (a few of the loader's rounds on an idle machine) can show that no cycle comes.
    const int after = cycles;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(cycles, after);
}

// Three threads on one view: a GL thread drawing frames, the loader loading, and the caller
// changing statuses, the screen, the layer list and testing hits.
class ThreeThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        glcheck::SetStub(true);
        glcheck::ResetViolations();
        CVZGL::ResetViewState();
        ASSERT_EQ(core.Init(Start(), nullptr), 1);
        square.SetDataUpdataType(UPDATA_CHANGED, 0);
        ASSERT_EQ(core.AttachLayer(&square), 1);
        gl = std::thread([this] {
            glcheck::SetGLThread();
            CVZGL::VZGLResize(480, 800, 100, 5000, 400);
            ready = true;
            while (!stop) {
                CVZGL::RenderThread(&wrapper);
                ++frames;
            }
        });
        while (!ready)
            std::this_thread::yield();
        core.SetLoaderStates(1);
    }
    void TearDown() override
    {
        core.UnInit();
        stop = true;
        gl.join();
        glcheck::ClearGLThread();
        EXPECT_EQ(glcheck::Violations(), 0) << glcheck::FirstViolation();
        core.DetachLayer(&square);
        glcheck::SetStub(false);
    }
    static void Render() { s_core->Draw(); }

    RenderEnv env;
    MessageSink sink;
    SquareLayer square{LAYER_POI_BKG, 0xFF00FF00u};
    CMapCore core;
    CVZGL wrapper;
    std::thread gl;
    std::atomic<bool> ready{false}, stop{false};
    std::atomic<int> frames{0};
    static CMapCore* s_core;

public:
    ThreeThreads() { s_core = &core; wrapper.VZGLSetRender(Render); }
};
CMapCore* ThreeThreads::s_core = nullptr;

TEST_F(ThreeThreads, StructureSettersAndHitsAgainstLoaderAndFrames)
{
    // Until the loader and the frames have had their share too.
    for (int i = 0; i < 300 || ((square.loads < 10 || frames < 10) && i < 5000); ++i) {
        Square q;
        q.half = 50;
        q.generation = i;
        q.textured = (i % 3) != 0;
        square.SetSquare(q);
        CMapCore::SetLevel(3 + (float)(i % 17));
        CMapCore::SetRotate((float)i);
        CMapCore::SetOverlook(-(float)(i % 45));
        core.MoveTo(_VPoint{i * 10, -i * 10});
        CVRect screen(0, 0, 480 - (i % 7), 800);
        core.SetScreenSize(screen);
        if (i % 10 == 0) {
            CMapStatus target = CMapCore::GetMapStatus();
            target.ptCenter.x += 5000;
            target.fRotation += 90;
            core.MoveTo(target, 300);
        }
        if (i % 10 == 5)
            core.MoveTo(CVPoint(240, 400), CVPoint(250, 380), 500, 1000);
        CVPoint p(240, 400);
        CLayerObjID hit;
        core.GetNearlyObjID(LAYER_FREE, p, hit, 20);
        CVArray<CLayerObjID, CLayerObjID&> hits;
        core.GetNearlyObjID(LAYER_FREE, p, hits, 20);
        core.GetNearlyObjID(LAYER_POI_BKG, p, hit, 20);
        switch (i % 8) {
        case 0: core.AddLayer(LAYER_POI, LAYER_DRAW_VECTOR, LAYER_ALIGN_BOTTOM, Ignore, UPDATA_CHANGED, 0); break;
        case 1: core.InsertLayerAt(2, LAYER_FAV_POI, LAYER_DRAW_VECTOR, LAYER_ALIGN_BOTTOM, Ignore, UPDATA_NONE, 0); break;
        case 2: core.MoveLayerTo(LAYER_POI_BKG, i % 5); break;
        case 3: core.RemoveLayer(LAYER_POI); core.RemoveLayer(LAYER_FAV_POI); break;
        case 4: core.ShowMapSatellite(i % 16 == 4); break;
        case 5: core.ClearLayer(LAYER_POI_BKG); break;
        case 6: core.ResetOpenGLRes(); break;
        case 7: core.ShowLayers(LAYER_POI_BKG, 1); core.UpdataLayers(LAYER_FREE); core.SetLayersClickable(LAYER_POI_BKG, 1); break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(square.loads, 10);
    EXPECT_GE(frames, 10);
}

bool Encoded(const CMapStatus& s)
{
    const int32_t k = s.ptCenter.x;
    return k >= 0 && s.ptCenter.y == -k && s.fRotation == (float)k && s.fLevel == (float)(3 + k % 17) &&
           s.fOverlook == -(float)(k % 45);
}

TEST_F(ThreeThreads, NoReaderSeesAStatusMixedFromTwoUpdates)
{
    std::atomic<int> mixed{0}, seen{0};
    auto check = [&](const CMapStatus& s) {
        ++seen;
        if (!Encoded(s))
            ++mixed;
    };
    square.SetHooks(check, check);
    core.ChangeStatus(0, 0, 3, 0, 0);
    std::thread reader([&] {
        while (!stop) {
            check(CMapCore::GetMapStatus());
            check(CMapCore::GetRenderStatus());
        }
    });
    for (int k = 0; k < 20000 || (square.loads < 4 && k < 20000000); ++k) {
        core.ChangeStatus(k, -k, (float)(3 + k % 17), (float)k, -(float)(k % 45));
        if (k % 1000 == 0)
            std::this_thread::yield();
    }
    EXPECT_GE(square.loads, 4);
    square.SetHooks(nullptr, nullptr);
    stop = true;
    reader.join();
    EXPECT_GT(seen, 100);
    EXPECT_EQ(mixed, 0);
}

}  // namespace

namespace {

std::vector<std::string>* g_errors = nullptr;

void KeepErrors(int prio, const char*, const char* text, void*)
{
    if (prio >= ANDROID_LOG_ERROR && g_errors)
        g_errors->push_back(text);
}

}  // namespace

// The roads and the tile background are drawn with five textures of the resource pack: a pack
// without them is told at start-up, one error naming each missing file, rather than a map whose
// roads are silently untextured.
TEST(MapCoreThreads, APackWithoutTheDefaultTexturesIsReportedAtStart)
{
    RenderEnv env;
    const stylefix::Bytes image = stylefix::GeneratorPng(4, 4, 32);
    const std::string png(image.begin(), image.end());
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> missing;
    };
    const std::vector<std::string> all = {"background_grid.png", "roadhat.png", "road.png", "roadhalo.png",
                                          "roadhalohat.png"};
    const Case cases[] = {
        {all, {}},
        {{"road.png", "background_grid.png"}, {"roadhat.png", "roadhalo.png", "roadhalohat.png"}},
        {{}, all},
    };
    std::vector<std::string> errors;
    g_errors = &errors;
    platform_log_set_hook(KeepErrors, nullptr);
    for (const Case& c : cases) {
        stylefix::TempDir dir;
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string& f : c.files)
            files.push_back({f, png});
        files.push_back({"other.png", png});
        ASSERT_TRUE(stylefix::WriteFile(dir + "ResPack.rs", stylefix::MakePackOf(files, 1, 1)));
        CMapResMan res;
        ASSERT_EQ(res.InitResPackFile(stylefix::Text(dir.Path())), 1);
        CMapResMan* saved = GetGlobalMan()->m_pMapResMan;
        GetGlobalMan()->m_pMapResMan = &res;
        errors.clear();
        {
            CMapCore core;
            EXPECT_EQ(core.Init(Start(), nullptr), 1);  // the map still runs, with plain roads
            core.UnInit();
        }
        GetGlobalMan()->m_pMapResMan = saved;
        std::string seen;
        for (const std::string& e : errors)
            seen += e + "\n";
        EXPECT_EQ(errors.size(), c.missing.size()) << seen;
        for (const std::string& m : c.missing)
            EXPECT_NE(seen.find(m), std::string::npos) << m << " in " << seen;
        for (const std::string& f : c.files)
            EXPECT_EQ(seen.find(" " + f), std::string::npos) << f << " in " << seen;
    }
    platform_log_set_hook(nullptr, nullptr);
    g_errors = nullptr;
}
