// The own-position layer loading through the location control's callback on the map loader thread
// (under the layer's data lock) while the Java thread moves the fix and hit-tests the map (the map
// view's list lock, then each layer's data lock). Run under ThreadSanitizer, whose lock-order check
// reports the two orders meeting even when this run did not deadlock.
#include <gtest/gtest.h>

#include "MapControlPeer.h"

using namespace mapctlpeer;

namespace {

TEST(LocationLayerThreads, TheOwnPositionLoadsWhileTheMapIsHitTested)
{
    MapControlEnv e(16);
    // Wired as the application manager wires them.
    e.loc.Init();
    e.loc.SetMapView(&e.map);
    e.map.m_locationLayer.SetDataCallBackFunc(&CLocationControl::GetLocationInfoCallBack);
    e.map.ShowLayers(LAYER_LOCATION, 1);
    e.map.ShowLayers(LAYER_LOCATION_POPUP, 1);
    e.map.SetLayersClickable(LAYER_LOCATION, 1);
    e.map.SetLoaderStates(1);

    for (int i = 0; i < 300; ++i) {
        // Every fix moves, so every load asks for the popup layer's reload.
        e.SetFix(CX + 10 * (i % 50), CY);
        e.map.UpdataLayers(LAYER_LOCATION);
        CVPoint at = e.Screen(CX + 10 * (i % 50), CY);
        CLayerObjID hit;
        e.map.GetNearlyObjID(LAYER_LOCATION, at, hit, 30);
        CVPoint anywhere = e.Screen(CX, CY);
        e.map.GetNearlyObjID(LAYER_FREE, anywhere, hit, 30);
        if (i % 10 == 0)
            V_Sleep(1);
    }
    CLocationLayer& own = e.map.m_locationLayer;
    EXPECT_TRUE(renderpeer::MessageSink::WaitFor([&] {
        CVMutexHold hold(own.m_dataControl.m_mutex);
        CLocationData* back = (CLocationData*)own.m_dataControl.GetBufferData(DATA_CONTROL_BACK);
        return back && back->GetData().GetSize() == 1 && back->GetData()[0].x == CX + 490;
    })) << "the loader never loaded the last fix";
    e.map.SetLoaderStates(0);
    e.map.UnInit();
    e.loc.UnInit();
    e.map.ClearLayer(LAYER_LOCATION);
}

}  // namespace
