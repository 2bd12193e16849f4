// The distance tool while the map loader thread reads it (run under ThreadSanitizer too): the
// Java thread adds and removes points and the loader copies them into layer 17 on every cycle;
// what the layer finally holds is what the tool holds.
#include <gtest/gtest.h>

#include "CExtensionLayer.h"
#include "MapControlPeer.h"

using namespace mapctlpeer;

namespace {

TEST(DistanceToolThreads, TheLoaderCopiesWhileTheJavaThreadChanges)
{
    MapControlEnv e(12);
    CCalDisMan& tool = e.map.GetCalDis();
    CExtensionLayer* layer = dynamic_cast<CExtensionLayer*>(e.map.GetLayer(LAYER_CAL_DIS));
    ASSERT_NE(layer, nullptr);
    tool.OnCommand(1, nullptr);
    e.map.SetLoaderStates(1);
    for (int i = 0; i < 400; ++i) {
        int32_t p[2] = {CX + i * 10, CY + (i % 7) * 10};
        tool.OnCommand(7, p);
        if (i % 5 == 4)
            tool.OnCommand(3, nullptr);
        if (i % 97 == 96)
            tool.OnCommand(4, nullptr);
    }
    const int points = tool.OnCommand(5, nullptr);
    ASSERT_GT(points, 1);
    // The last change's reload lands on a later cycle: the back buffer then holds every point
    // and every segment.
    ASSERT_TRUE(renderpeer::MessageSink::WaitFor([&] {
        CVMutexHold hold(layer->m_dataControl.m_mutex);
        CExtensionData* back = (CExtensionData*)layer->m_dataControl.GetBufferData(DATA_CONTROL_BACK);
        CExtensionData* front = (CExtensionData*)layer->m_dataControl.GetBufferData(DATA_CONTROL_FRONT);
        for (CExtensionData* d : {back, front})
            if (d && d->GetData().arrElements.GetSize() == 2 * points - 1)
                return true;
        return false;
    }));
    e.map.SetLoaderStates(0);
}

}  // namespace
