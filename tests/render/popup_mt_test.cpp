// Threads of the popup layer: a click callback that clears the layer while the loader keeps
// reloading the popups and the GL side keeps swapping must return (the callback runs after the
// layer's locks are released), and the image map stays consistent under all three.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <string.h>

#include "CMapCore.h"
#include "CMapUtil.h"
#include "CVZGL.h"
#include "GLThreadCheck.h"
#include "PopupPeer.h"
#include "RenderPeer.h"

using namespace popuppeer;

namespace {

CPopupLayer* g_layer = nullptr;
std::atomic<int> g_clicks{0};
// Stands for the map view's loader lock: its loader holds it around every Req, and its ClearLayer
// takes it before the layer's data lock.
CVMutex* g_loaderLock = nullptr;
std::atomic<int> g_reloadNow{0};   // asks the loader for a cycle at once
std::atomic<int> g_inCycle{0};     // the loader holds its lock for that cycle
std::atomic<int> g_deadlocks{0};

// Clears the layer the way the map view does, while the loader is inside a cycle that reloads
// this layer: under the layer's locks this would wait for ever.
void ClearOnClick(int, CVString)
{
    ++g_clicks;
    g_reloadNow = 1;
    for (int i = 0; i < 2000 && !g_inCycle; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!g_loaderLock->Lock(3000)) {
        ++g_deadlocks;
        return;
    }
    g_layer->ClearLayer();
    g_loaderLock->Unlock();
}

// A 320 x 320 view (GL answered by the stub) at level 18 around (1000, 1000).
CMapStatus StubView(CVZGL& gl)
{
    CVZGL::VZGLInit(&gl);
    CVZGL::VZGLResize(320, 320, 400, 5000, 1200);
    CMapStatus status;
    status.fLevel = 18;
    status.ptCenter.x = 1000;
    status.ptCenter.y = 1000;
    status.rcScreen = CVRect(0, 0, 320, 320);
    return status;
}

TEST(PopupThreads, ClickCallbackClearsTheLayerWhileTheLoaderReloads)
{
    glcheck::SetStub(true);
    renderpeer::RenderEnv env;
    ImageMap images;
    CVZGL gl;
    CMapStatus status = StubView(gl);
    {
        CVMutexHold hold(CMapCore::StatusLock());
        CMapCore::m_mapStatus = status;
    }
    CVZGL::SaveMatrix(0, 0, 1);
    CVMutex loaderLock;
    loaderLock.Create();
    g_loaderLock = &loaderLock;
    CPopupLayer layer;
    g_layer = &layer;
    layer.SetLayerType(LAYER_POPUP, LAYER_ALIGN_CENTER);
    layer.m_bClickable = 1;
    layer.SetDataCallBackFunc(PopupCallback);
    SetPopups({MakePopup(layer, "p", 1000, 1000, 40, 20, 0xFF0000FF, 0xFF00FF00, ClearOnClick)});

    std::atomic<bool> stop{false};
    std::thread loader([&] {
        while (!stop) {
            layer.m_nReloadReason = UPDATA_FORCE;
            loaderLock.Lock();
            const bool asked = g_reloadNow.exchange(0) != 0;
            g_inCycle = asked ? 1 : 0;
            if (asked)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the cycle's other layers
            layer.Req(status);
            g_inCycle = 0;
            loaderLock.Unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    std::thread frames([&] {
        while (!stop)
            layer.m_popupControl.SwitchData(status);
    });
    CVPoint on;
    ASSERT_TRUE(CMapUtil::GeoPointToScrpt(CVPoint(1000, 1000), on));
    on.y -= 10;
    // Presses until a few clicks have cleared the layer while the loader kept filling it (at most
    // five seconds).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until && g_clicks < 20 && g_deadlocks == 0) {
        CLayerObjID hit;
        layer.GetNearlyObjID(hit, on, 0);
        CVArray<CLayerObjID, CLayerObjID&> all;
        layer.GetNearlyObjID(all, on, 0);
    }
    stop = true;
    loader.join();
    frames.join();
    EXPECT_GT(g_clicks.load(), 0);
    EXPECT_EQ(g_deadlocks.load(), 0);
    layer.ClearLayer();
    SetPopups({});
    EXPECT_EQ(images.Count(), 0);
    g_layer = nullptr;
    glcheck::SetStub(false);
}

CMapCore* g_core = nullptr;
std::atomic<int> g_viewClicks{0};

void ClearThroughTheView(int, CVString)
{
    ++g_viewClicks;
    g_core->ClearLayer(LAYER_POPUP);
    g_core->UpdataLayers(LAYER_POPUP);
}

TEST(PopupThreads, ClickCallbackClearsThroughTheMapViewWhileItRuns)
{
    glcheck::SetStub(true);
    renderpeer::RenderEnv env;
    ImageMap images;
    CVZGL gl;
    CMapStatus status = StubView(gl);
    tagMapCoreCallBacks callBacks;
    memset(&callBacks, 0, sizeof callBacks);
    callBacks.pfnPopupData = PopupCallback;
    callBacks.pfnGetPopupImageMap = ImageMap::Get;
    {
        CMapCore core;
        g_core = &core;
        ASSERT_EQ(core.Init(status, &callBacks), 1);
        core.InitPopupLayer();
        core.ShowLayers(LAYER_POPUP, 1);
        CVZGL::SaveMatrix(0, 0, 1);
        SetPopups({MakePopup(core.m_popupLayer, "v", 1000, 1000, 40, 20, 0xFF0000FF, 0xFF00FF00, ClearThroughTheView)});
        core.UpdataLayers(LAYER_POPUP);
        core.SetLoaderStates(1);
        std::atomic<bool> stop{false};
        std::thread frames([&] {
            while (!stop) {
                core.Draw();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        CVPoint on;
        ASSERT_TRUE(CMapUtil::GeoPointToScrpt(CVPoint(1000, 1000), on));
        on.y -= 10;
        // Presses for at most a few seconds of loader cycles (100 ms each).
        for (int i = 0; i < 400 && g_viewClicks < 5; ++i) {
            CLayerObjID hit;
            core.GetNearlyObjID(LAYER_POPUP, on, hit, 0);
            core.GetNearlyObjID(LAYER_POPUP, on, hit, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        stop = true;
        frames.join();
        EXPECT_GT(g_viewClicks.load(), 0);
        core.SetLoaderStates(0);
        core.UnInit();
        SetPopups({});
        core.ClearLayer(LAYER_POPUP);
        g_core = nullptr;
    }
    EXPECT_EQ(images.Count(), 0);
    glcheck::SetStub(false);
}

}  // namespace
