// The grid layer on its three threads: the map view's loader thread builds tiles from a scripted
// data engine while the GL thread draws frames and the Java caller's thread pans the view, clears
// the layer and switches between map and satellite. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CMapCore.h"
#include "CVZGL.h"
#include "GLThreadCheck.h"
#include "GridPeer.h"
#include "RenderPeer.h"

using namespace gridpeer;

namespace {

TEST(GridLayerThreads, LoaderBuildsWhileGLDrawsAndJavaClearsAndSwitches)
{
    glcheck::SetStub(true);
    CVZGL::ResetViewState();
    CVZGL::VZGLResize(480, 800, 100, 5000, 400);
    {
        renderpeer::RenderEnv env;
        StyleBook v, s;
        v.Surface(1, MapClr(200, 0, 0, 255));
        LineRec road;
        road.width = 4;
        road.flags = 0x10;
        road.fill = MapClr(0, 200, 0, 255);
        v.Line(2, road);
        s.Line(2, road);
        StyleEnv styles(v, s);
        FakeTileQuery query;
        for (int i = 0; i < 12; ++i) {
            CZVDBID key = MapKey(i % 4, i / 4);
            query.view.push_back(key);
            query.Hold(TileMaker(key)
                           .Layer(ZVDB_GEO_BREGION2D)
                           .Add(1, *Area({{0, 0}, {500, 0}, {500, 500}}))
                           .Layer(ZVDB_GEO_BARC)
                           .Add(2, *Arc({{0, 10 * i}, {1000, 10 * i}}))
                           .Make());
        }
        CMapCore core;
        CMapStatus start;
        start.fLevel = 18;
        start.ptCenter = {2048, 1536, 0};
        start.rcScreen = CVRect(0, 0, 480, 800);
        ASSERT_EQ(core.Init(start, nullptr), 1);
        core.SetLoaderStates(1);

        std::atomic<bool> stop{false};
        std::atomic<int> frames{0};
        std::thread glThread([&] {
            glcheck::SetGLThread();
            while (!stop) {
                core.Draw();
                ++frames;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            glcheck::ClearGLThread();
        });
        for (int step = 0; step < 30; ++step) {
            CMapCore::SetLevel(step % 3 == 0 ? 17.6f : 18.0f);
            if (step % 7 == 3)
                core.ClearLayer(LAYER_MAP);
            if (step % 10 == 5)
                core.ShowMapSatellite(1);
            if (step % 10 == 9)
                core.ShowMapSatellite(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        // The loader has built tiles by now and the frames went on meanwhile.
        renderpeer::MessageSink::WaitFor([&] { return query.decoded > 0 && frames > 10; }, 20000);
        stop = true;
        glThread.join();
        core.UnInit();
        EXPECT_GT(query.decoded, 0);
        EXPECT_GT(frames.load(), 10);
        EXPECT_EQ(glcheck::Violations(), 0) << glcheck::FirstViolation();
        // Every tile a buffer holds is in the pool, and held as often as buffers list it.
        CGridLayer& grid = core.m_gridLayer;
        for (int p = 0; p < grid.m_arPool.GetSize(); ++p) {
            GridDrawLayerMan* tile = grid.m_arPool[p];
            int listed = 0;
            for (CGridData& d : grid.m_data) {
                for (int i = 0; i < d.m_arTiles.GetSize(); ++i)
                    listed += d.m_arTiles[i] == tile;
                for (int i = 0; i < d.m_arFallbackTiles.GetSize(); ++i)
                    listed += d.m_arFallbackTiles[i] == tile;
            }
            EXPECT_EQ(tile->m_nRef, listed);
        }
        core.m_gridLayer.ClearLayer();
    }
    glcheck::SetStub(false);
}

}  // namespace
