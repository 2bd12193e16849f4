// The UI overlay control with the real map control's popup layers: the compass position by
// screen density, the place popup's parts and which popup a kind replaces, pictures that must hold
// their whole size, friend popups anchored from the friend table and kept in step with it, the
// two-press click on a real popup drawn on a pbuffer, and what the layers' callbacks hand out.
#include <gtest/gtest.h>

#include <string.h>

#include "AppUiPeers.h"
#include "CLSControl.h"
#include "CPopupData.h"
#include "CVMem.h"
#include "MapControlPeer.h"
#include "OverlayPeer.h"
#include "VJavaCall.h"

using namespace mapctlpeer;
using renderpeer::Posted;

namespace {

// Pictures of w x h RGBA in engine memory, one per part and one for the bubble; short shortens
// the last one by that many bytes.
struct Pictures {
    CVArray<char*, char*&> bits;
    CVArray<uint32_t, uint32_t> lengths;
    Pictures(int count, int w, int h, uint32_t shortBy = 0)
    {
        for (int i = 0; i < count; ++i) {
            uint32_t n = (uint32_t)(w * h * 4) - (i == count - 1 ? shortBy : 0);
            char* p = (char*)CVMem::Allocate(n);
            memset(p, 0x80, n);
            bits.Add(p);
            lengths.Add(n);
        }
    }
};

class Overlay : public ::testing::Test {
protected:
    overlaypeer::OverlayView view;
    MapControlEnv e{18, false};
    CLSControl ls;
    int savedDensity = g_nDensityDpi;

    void SetUp() override
    {
        ASSERT_TRUE(view.ok);
        view.SetStatus(18, 0, 0, CX, CY);
        AppUiPeers() = tagAppUiPeers();
        AppUiPeers().pLS = &ls;
        g_nDensityDpi = 160;
    }
    void TearDown() override
    {
        g_nDensityDpi = savedDensity;
        AppUiPeers() = tagAppUiPeers();
        e.ui.UnInit();
    }
    int AddPlace(const char* name, int kind, int w = 101, int h = 40, int side = 20, uint32_t shortBy = 0)
    {
        Pictures p(side > 0 ? 4 : 2, w, h, shortBy);
        return e.ui.AddPopupData(p.bits, p.lengths, CX, CY, w, h, side, CVString(name), kind);
    }
    int AddFriend(const char* name, int shown)
    {
        Pictures p(2, 30, 20);
        return e.ui.AddFLSPopupData(p.bits, p.lengths, 0, 0, 30, 20, CVString(name), shown, 4);
    }
    CPopupLayer* Layer(ELAYERTYPE type) { return dynamic_cast<CPopupLayer*>(e.map.GetLayer(type)); }
    static std::string Name(const tagPopupDrawParam& p)
    {
        char out[64] = {0};
        for (int i = 0; i < p.strName.GetLength() && i < 63; ++i)
            out[i] = (char)((const unsigned short*)p.strName)[i];
        return out;
    }
};

TEST(OverlayCompass, PositionByScreenDensity)
{
    const int saved = g_nDensityDpi;
    const struct {
        int density, x, y;
    } cases[] = {{120, 27, 72}, {240, 54, 144}, {320, 72, 192}, {200, 36, 96}, {159, 27, 72}, {319, 54, 144}};
    for (const auto& c : cases) {
        g_nDensityDpi = c.density;
        CUILayerControl::SetCompassPos(36, 96);
        EXPECT_EQ(CUILayerControl::GetCompassPos(), CVPoint(c.x, c.y)) << c.density;
    }
    CCompassParamArray out;
    uint32_t word = 0;
    ASSERT_EQ(CUILayerControl::GetCompassDrawDataCallBack(out, word), 1);
    ASSERT_EQ(out.GetSize(), 1);
    EXPECT_EQ(out[0].ptPosition, CVPoint(54, 144));
    EXPECT_EQ(out[0].strIcon.Compare("IconCompass"), 0);
    EXPECT_EQ(out[0].strFirstIcon.Compare("IconCompass"), 0);
    EXPECT_EQ(out[0].nPointStyle, 30);
    EXPECT_EQ(out[0].nDelay, 2000);
    g_nDensityDpi = saved;
}

TEST_F(Overlay, PlacePopupPartsAndWhatAKindReplaces)
{
    ASSERT_EQ(AddPlace("a", 3), 1);
    CPopupParamArray places = e.ui.GetPopups(19);
    ASSERT_EQ(places.GetSize(), 1);
    const tagPopupDrawParam& p = places[0];
    ASSERT_EQ(p.arrParts.GetSize(), 3);
    const _VRect want[3] = {{-30, -40, 30, 0}, {-50, -40, -30, 0}, {30, -40, 50, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.arrParts[i].left, want[i].left) << i;
        EXPECT_EQ(p.arrParts[i].top, want[i].top) << i;
        EXPECT_EQ(p.arrParts[i].right, want[i].right) << i;
        EXPECT_EQ(p.arrParts[i].bottom, want[i].bottom) << i;
    }
    EXPECT_EQ(p.bShow, 1);
    EXPECT_EQ(p.arrImageKeys.GetSize(), 4);
    EXPECT_EQ(p.arrImageNames.GetSize(), 4);
    EXPECT_EQ(p.nEndWidth, 20);
    // Without side buttons one part spans the bubble.
    ASSERT_EQ(AddPlace("b", 3, 60, 30, 0), 1);
    places = e.ui.GetPopups(19);
    ASSERT_EQ(places.GetSize(), 1);
    EXPECT_EQ(Name(places[0]), "b");
    ASSERT_EQ(places[0].arrParts.GetSize(), 1);
    EXPECT_EQ(places[0].arrParts[0].left, -30);
    EXPECT_EQ(places[0].arrParts[0].top, -30);
    // Kind 9 replaces only the own-position popup.
    ASSERT_EQ(AddPlace("me", 9), 1);
    ASSERT_EQ(AddPlace("me2", 9), 1);
    EXPECT_EQ(Name(e.ui.GetPopups(19)[0]), "b");
    ASSERT_EQ(e.ui.GetPopups(21).GetSize(), 1);
    EXPECT_EQ(Name(e.ui.GetPopups(21)[0]), "me2");
    // What the layers' callbacks hand out.
    CPopupParamArray out;
    uint32_t word = 0;
    ASSERT_EQ(CUILayerControl::GetPopupDrawDataCallBack(out, word), 1);
    EXPECT_EQ(out.GetSize(), 1);
    ASSERT_EQ(CUILayerControl::GetLocPopupDataCallBack(out, word), 1);
    EXPECT_EQ(out.GetSize(), 2);
    tagPopupDrawParam probe;
    probe.strName = CVString("b");
    EXPECT_EQ(e.ui.HasSameItem(probe), 0);
    probe.strName = CVString("zz");
    EXPECT_EQ(e.ui.HasSameItem(probe), -1);
}

TEST_F(Overlay, APictureShortOfItsSizeRefusesThePopup)
{
    ASSERT_EQ(AddPlace("whole", 3), 1);
    CVMapPtrToPtr* images = CUILayerControl::GetPopupImageMap();
    ASSERT_NE(images, nullptr);
    const int before = images->GetCount();
    EXPECT_EQ(AddPlace("short", 3, 101, 40, 20, 1), 0);
    EXPECT_EQ(images->GetCount(), before);
    ASSERT_EQ(e.ui.GetPopups(19).GetSize(), 1);
    EXPECT_EQ(Name(e.ui.GetPopups(19)[0]), "whole");
    EXPECT_EQ(AddPlace("short", 9, 101, 40, 0, 4), 0);
    EXPECT_EQ(e.ui.GetPopups(21).GetSize(), 0);
    // Without the map view nothing is added, and every buffer is freed.
    e.ui.UnInit();
    EXPECT_EQ(AddPlace("late", 3), 0);
    EXPECT_EQ(e.ui.GetPopups(19).GetSize(), 0);
}

TEST_F(Overlay, ImagesOfReplacedAndClearedPopupsAreFreed)
{
    CVMapPtrToPtr* images = CUILayerControl::GetPopupImageMap();
    ASSERT_NE(images, nullptr);
    const int before = images->GetCount();
    // Each place popup replaces the one before: only the last one's four pictures stay.
    for (const char* name : {"a", "b", "c"})
        ASSERT_EQ(AddPlace(name, 3), 1);
    EXPECT_EQ(images->GetCount(), before + 4);
    // The own-position popup (two pictures without side buttons) has its own.
    ASSERT_EQ(AddPlace("me", 9, 60, 30, 0), 1);
    ASSERT_EQ(AddPlace("me2", 9, 60, 30, 0), 1);
    EXPECT_EQ(images->GetCount(), before + 6);
    // Hiding a layer's popups frees theirs.
    e.ui.ClearPopups(19);
    EXPECT_EQ(images->GetCount(), before + 2);
    e.ui.ClearPopups(21);
    EXPECT_EQ(images->GetCount(), before);
}

TEST_F(Overlay, FriendPopupsFollowTheFriendTable)
{
    // The table owns its records (the sharing engine deletes them).
    tagFLSFriend* known = new tagFLSFriend;
    known->strId = CVString("bob");
    known->x = 12345678.9;
    known->y = -4e12;  // far outside the 32-bit range: clamped, not wrapped
    known->nState = 1;
    ls.GetLSData().SetAt((const unsigned short*)known->strId, known);

    ASSERT_EQ(AddFriend("ann", 1), 1);  // not in the table
    ASSERT_EQ(AddFriend("bob", 1), 1);
    EXPECT_EQ(AddFriend("cid", 0), 0);  // a new friend that is not shown is not added
    CPopupParamArray friends = e.ui.GetPopups(20);
    ASSERT_EQ(friends.GetSize(), 2);
    EXPECT_EQ(friends[0].x, 0);
    EXPECT_EQ(friends[0].y, 0);
    EXPECT_EQ(friends[1].x, 12345678);
    EXPECT_EQ(friends[1].y, INT32_MIN);
    EXPECT_EQ(friends[1].arrParts[0].left, -15);
    EXPECT_EQ(friends[1].arrParts[0].top, -20);
    // Again with shown 0: hidden, not removed.
    EXPECT_EQ(AddFriend("ann", 0), 1);
    friends = e.ui.GetPopups(20);
    ASSERT_EQ(friends.GetSize(), 2);
    EXPECT_EQ(friends[0].bShow, 0);

    // The table's states: 5 keeps the word, 0 or a missing friend hides, 1 or 99 shows.
    ASSERT_EQ(AddFriend("ann", 1), 1);
    const struct {
        int state;
        int annShown;
    } cases[] = {{5, 1}, {0, 0}, {5, 0}, {99, 1}};
    tagFLSFriend* ann = new tagFLSFriend;
    ann->strId = CVString("ann");
    ls.GetLSData().SetAt((const unsigned short*)ann->strId, ann);
    for (const auto& c : cases) {
        ann->nState = c.state;
        ASSERT_EQ(e.ui.SyncLSData(&ls.GetLSData()), 1);
        EXPECT_EQ(e.ui.GetPopups(20)[0].bShow, c.annShown) << c.state;
    }
    ls.GetLSData().RemoveKey((const unsigned short*)known->strId);
    delete known;
    e.ui.SyncLSData(&ls.GetLSData());
    EXPECT_EQ(e.ui.GetPopups(20)[1].bShow, 0);
    EXPECT_EQ(e.ui.SyncLSData(nullptr), 0);

    // The renderer's friend popups read the same real records through the control's reader: the
    // id is the key, the label and position in front of the state word are not taken for it.
    CPopupData shown;
    const char* ids[4] = {"ann", "bob", "cy", "dan"};
    const int32_t states[3] = {99, 0, 5};
    const int before[4] = {0, 1, 1, 1}, after[4] = {1, 0, 1, 0};
    CVMapStringToPtr table(10);
    tagFLSFriend records[3];
    for (int i = 0; i < 3; ++i) {
        records[i].strId = CVString(ids[i]);
        records[i].strLabel = CVString("label");
        records[i].x = 12000000 + i;
        records[i].y = 4000000;
        records[i].nState = states[i];
        table.SetAt((const unsigned short*)records[i].strId, &records[i]);
    }
    for (int i = 0; i < 4; ++i) {
        tagPopupDrawParam p;
        p.strName = ids[i];
        p.bShow = before[i];
        shown.GetData().Add(p);
    }
    ASSERT_EQ(shown.SyncLSData(&table, &CUILayerControl::FriendState), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shown.GetData()[i].bShow, after[i]) << ids[i];
}

TEST_F(Overlay, TwoPressesOnTheRealLayerPostTheirPart)
{
    ASSERT_EQ(AddPlace("a", 3), 1);
    CPopupLayer* layer = Layer(LAYER_POPUP);
    ASSERT_NE(layer, nullptr);
    e.map.ShowLayers(LAYER_POPUP, 1);
    layer->m_nReloadReason = UPDATA_FORCE;
    ASSERT_EQ(layer->Req(view.status), 1);
    view.Frame(*layer);
    CVPoint anchor = e.Screen(CX, CY);
    CVPoint right(anchor.x + 40, anchor.y - 20);
    EXPECT_EQ(e.ui.IsPressedOnPopup(right), 1);
    EXPECT_EQ(e.ui.IsPressedOnPopup(CVPoint(anchor.x + 200, anchor.y - 20)), 0);
    EXPECT_EQ(e.map.ClickOverVector(right), 1);
    EXPECT_TRUE(e.Ui(512).empty());
    e.clock.Advance(300);
    view.Frame(*layer);
    EXPECT_EQ(e.map.ClickOverVector(right), 1);
    std::vector<Posted> clicks = e.Ui(512);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].wParam, 2u);  // the right button
    EXPECT_EQ(clicks[0].lParam, 0);
    // A tap the popups take reaches no map object.
    EXPECT_EQ(e.map.ClickOnVector(right), 0);
    layer->ClearLayer();
    layer->ReleaseGLRes();
}

TEST(OverlayClicks, FriendPopupClickKeepsTheName)
{
    renderpeer::RenderEnv env;
    renderpeer::MessageSink sink;
    CUILayerControl::ClickFLSPopupCallBack(0, CVString("dora"));
    EXPECT_EQ(CUILayerControl::GetPressedFLSPopupName().Compare("dora"), 0);
    ASSERT_EQ(sink.Of(514).size(), 1u);
    EXPECT_EQ(sink.Of(514)[0].wParam, 0u);
}

}  // namespace

namespace {

// The own position's state reaches the popup layer of layer 21 only while that layer is shown.
TEST_F(Overlay, TheOwnPositionStateReachesTheShownLocationPopupLayer)
{
    CPopupLayer* loc = Layer(LAYER_LOCATION_POPUP);
    CPopupLayer* place = Layer(LAYER_POPUP);
    ASSERT_NE(loc, nullptr);
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(loc->GetState(), 0);
    e.map.ShowLayers(LAYER_LOCATION_POPUP, 0);
    e.ui.UpdateLocPopup(3);
    EXPECT_EQ(loc->GetState(), 0);
    e.map.ShowLayers(LAYER_LOCATION_POPUP, 1);
    e.ui.UpdateLocPopup(3);
    EXPECT_EQ(loc->GetState(), 3);
    e.ui.UpdateLocPopup(1);
    EXPECT_EQ(loc->GetState(), 1);
    EXPECT_EQ(place->GetState(), 0);
    // Without a map view nothing is touched.
    e.ui.UnInit();
    e.ui.UpdateLocPopup(7);
    EXPECT_EQ(loc->GetState(), 1);
}

}  // namespace
