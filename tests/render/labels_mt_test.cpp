// The label layer across its three threads: the loader places again and again while the GL thread
// draws and swaps and the caller's thread runs hit tests (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "LabelFixture.h"

using namespace labelfix;
using labelpeer::Poi;
using labelpeer::Road;

namespace {

class LabelThreadsTest : public LabelFixture {};

TEST_F(LabelThreadsTest, HitTestsDuringPlacementWhileGLDraws)
{
    const CMapStatus flat = labelpeer::LabelStatus(18.0f, CX, CY, W, H);
    labelpeer::ApplyView(flat);
    std::vector<Poi> pois;
    for (int k = 0; k < 40; ++k) {
        const CVPoint m = Map(30 + 40 * (k % 10), 100 + 150 * (k / 10), flat);
        Poi p;
        p.x = m.x;
        p.y = m.y;
        p.style = k % 2 ? POI : TEXT;
        p.name = std::string("P") + std::to_string(k);
        p.uidA = (uint32_t)k + 1;
        pois.push_back(p);
    }
    std::vector<Road> roads;
    for (int k = 0; k < 4; ++k) {
        Road r;
        r.style = k % 2 ? SHIELD : ROAD;
        r.name = std::string("ROAD") + std::to_string(k);
        for (int x : {-50, 240, 530}) {
            const CVPoint m = Map(x, 170 + 150 * k, flat);
            r.points.push_back({m.x, m.y});
        }
        roads.push_back(r);
    }
    query.Set(pois, roads);
    layer.m_bClickable = 1;
    g_status = flat;
    DrawThroughGL();
    ASSERT_TRUE(bench.ReleaseCurrent());

    // The loads begin once the GL thread draws, and the GL thread draws on until the last load
    // is shown: it only tries the data lock, so while the loader and the hit tests take turns
    // with it a frame may find it busy, and on a loaded machine every frame of the loads may.
    std::atomic<bool> drawing{false}, loaded{false};
    std::atomic<int> loads{0}, frames{0}, hits{0};
    std::thread loader([&] {
        renderpeer::MessageSink::WaitFor([&] { return drawing.load(); }, 30000);
        for (int i = 0; i < 60; ++i) {
            CMapStatus s = labelpeer::LabelStatus(18.0f, CX + (i % 5) * 7, CY - (i % 3) * 5, W, H);
            layer.m_nReloadReason = UPDATA_FORCE;
            loads += layer.Req(s);
        }
        loaded = true;
    });
    std::thread glThread([&] {
        ASSERT_TRUE(bench.MakeCurrent());
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             (!loaded || layer.m_dataControl.GetSwapStatus()) && std::chrono::steady_clock::now() < until;) {
            CVZGL::RenderThread(&gl);
            layer.ReleaseGLRes();
            clock.Advance(16);
            ++frames;
            drawing = true;
        }
        bench.ReleaseCurrent();
    });
    while (!loaded) {
        CLayerObjID hit;
        CVPoint touch(pois[7].x + 3, pois[7].y);
        hits += layer.GetNearlyObjID(hit, touch, 500);
        CVArray<CLayerObjID, CLayerObjID&> all;
        layer.GetNearlyObjID(all, touch, 200);
    }
    loader.join();
    glThread.join();
    ASSERT_TRUE(bench.MakeCurrent());
    EXPECT_EQ(loads.load(), 60);
    EXPECT_GT(frames.load(), 0);
    EXPECT_EQ(layer.m_dataControl.GetSwapStatus(), 0) << "the last load was never shown";
    EXPECT_GT(Front()->m_poiMarks.GetCount(), 10);
}

}  // namespace
