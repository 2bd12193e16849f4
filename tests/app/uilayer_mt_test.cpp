// The UI overlay control while the map loader thread copies its popups (run under
// ThreadSanitizer too): the Java thread replaces place and own-position popups and updates friend
// popups while layers 19, 20 and 21 load them on every cycle; the layers end with the last popups.
#include <gtest/gtest.h>

#include <string.h>

#include "CPopupLayer.h"
#include "CVMem.h"
#include "MapControlPeer.h"

using namespace mapctlpeer;

namespace {

int Add(CUILayerControl& ui, const char* name, int kind, bool friendPopup, int shown = 1)
{
    const int w = 8, h = 4, parts = friendPopup ? 1 : 3;
    CVArray<char*, char*&> bits;
    CVArray<uint32_t, uint32_t> lengths;
    for (int i = 0; i <= parts; ++i) {
        char* p = (char*)CVMem::Allocate(w * h * 4);
        memset(p, 0x40, w * h * 4);
        bits.Add(p);
        lengths.Add((uint32_t)(w * h * 4));
    }
    if (friendPopup)
        return ui.AddFLSPopupData(bits, lengths, 0, 0, w, h, CVString(name), shown, 4);
    return ui.AddPopupData(bits, lengths, CX, CY, w, h, 2, CVString(name), kind);
}

TEST(OverlayThreads, TheLoaderCopiesWhileTheJavaThreadReplaces)
{
    MapControlEnv e(16);
    for (ELAYERTYPE t : {LAYER_POPUP, LAYER_SHARED_POPUP, LAYER_LOCATION_POPUP})
        e.map.ShowLayers(t, 1);
    e.map.SetLoaderStates(1);
    char name[16];
    for (int i = 0; i < 200; ++i) {
        snprintf(name, sizeof name, "p%d", i);
        ASSERT_EQ(Add(e.ui, name, i % 2 ? 3 : 9, false), 1);
        snprintf(name, sizeof name, "f%d", i % 5);
        Add(e.ui, name, 0, true, i % 3 != 0);
        for (ELAYERTYPE t : {LAYER_POPUP, LAYER_SHARED_POPUP, LAYER_LOCATION_POPUP})
            e.map.UpdataLayers(t);
    }
    CPopupLayer* place = dynamic_cast<CPopupLayer*>(e.map.GetLayer(LAYER_POPUP));
    ASSERT_NE(place, nullptr);
    ASSERT_TRUE(renderpeer::MessageSink::WaitFor([&] {
        CVMutexHold hold(place->m_popupControl.m_mutex);
        CPopupData* back = (CPopupData*)place->m_popupControl.GetBufferData(DATA_CONTROL_BACK);
        return back && back->GetData().GetSize() == 1 && back->GetData()[0].strName.Compare("p199") == 0;
    }));
    e.map.SetLoaderStates(0);
    EXPECT_EQ(e.ui.GetPopups(20).GetSize(), 5);
    e.map.UnInit();
    for (ELAYERTYPE t : {LAYER_POPUP, LAYER_SHARED_POPUP, LAYER_LOCATION_POPUP})
        e.map.ClearLayer(t);
}

}  // namespace
