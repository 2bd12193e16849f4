// The popup layer: its images (names, un-premultiplied and padded pixels, keys that never collide),
// the press cycle under a fake clock, the icon offset against our own matrix maths, texture and
// image counts over reloads, and the bubble drawn into a pbuffer above its anchor.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <string>

#include "CMapCore.h"
#include "CMapUtil.h"
#include "CPopupLayer.h"
#include "CVMem.h"
#include "OverlayPeer.h"
#include "PopupPeer.h"
#include "RenderPeer.h"
#include "VTime.h"

using namespace overlaypeer;
using namespace popuppeer;

namespace {

// Popups built by MakePopup are handed to the layer through PopupCallback: Load publishes the
// list, Req fetches it into the back buffer, and a drawn frame swaps it to the front, where Shown
// reads it. Presses go in through GetNearlyObjID, and a later frame lets them expire by the fake
// clock. The hit objects that raise a popup come from SetHits. In these tests RED is the normal
// picture and GREEN the pressed one, so a pixel tells which state was drawn.
const uint32_t RED = 0xFF2020E0, GREEN = 0xFF20E020;
int g_clicks = 0, g_lastPart = -1;
std::string g_lastName;

// Records the click for the tests. The name is narrowed one character at a time, which is enough
// for the ASCII names used here.
void Clicked(int part, CVString name)
{
    ++g_clicks;
    g_lastPart = part;
    g_lastName.clear();
    for (int i = 0; i < name.GetLength(); ++i)
        g_lastName += (char)name[i];
}

// The popups once, then nothing new.
int OnceCallback(CPopupParamArray& popups, uint32_t& id)
{
    // The id left by the first load marks the list as already delivered, and returning 0 reports
    // nothing new.
    if (id == 5)
        return 0;
    id = 5;
    return PopupCallback(popups, id);
}

// Fixture with a layer in a real view and a clock moved by hand. Members are destroyed in reverse
// order, so the layer goes before the view, the image map and the environment it works with.
class PopupTest : public ::testing::Test {
protected:
    renderpeer::RenderEnv env;
    renderpeer::FakeClock clock{300000};
    ImageMap images;
    OverlayView view;
    CPopupLayer layer;

    void SetUp() override
    {
        ASSERT_TRUE(view.ok);
        // The click records are globals and would otherwise carry over from an earlier test.
        g_clicks = 0;
        g_lastPart = -1;
        layer.SetLayerType(LAYER_POPUP, LAYER_ALIGN_CENTER);
        layer.m_bClickable = 1;
        layer.SetDataCallBackFunc(PopupCallback);
        layer.SetHitResultsFunc(CopyHits);
        // No clicked or stored object, so a popup is not raised unless the test sets a hit itself.
        SetHits({0, 0, 0}, {0, 0, 0});
        view.SetStatus(18, 0, 0, 1000, 1000);
    }
    void TearDown() override
    {
        // The order matters: clearing drops the texture references, and ReleaseGLRes can then
        // remove the textures nobody refers to.
        layer.ClearLayer();
        layer.ReleaseGLRes();
        SetPopups({});
    }
    // Takes a list all the way to the screen. A failed ASSERT leaves just this helper, before the
    // frame, and the calling test carries on.
    void Load(const std::vector<tagPopupDrawParam>& popups)
    {
        SetPopups(popups);
        layer.m_nReloadReason = UPDATA_FORCE;
        ASSERT_EQ(layer.Req(view.status), 1);
        view.Frame(layer);  // swaps the new list in
    }
    // Needs a loaded front list. The reference points into that list, so ask again after a load
    // instead of keeping it.
    tagPopupDrawParam& Shown(int i) { return ((CPopupData*)layer.m_popupControl.m_pFront)->GetData()[i]; }
    // Gives 0 both for a record without references and for no record at all; a test that must tell
    // them apart has to look the record up itself.
    int Refs(const CVString& name)
    {
        CVString n = name;
        tagImageTextrueRes* r = layer.GetImageFromGroup(n);
        return r ? r->nRef : 0;
    }
    // Screen y grows downwards, so tests subtract from it to reach the bubble above the anchor.
    CVPoint ScreenOf(int32_t x, int32_t y)
    {
        CVPoint s;
        CMapUtil::GeoPointToScrpt(CVPoint(x, y), s);
        return s;
    }
};

// Two loader cycles before a frame, the second with nothing new: the next frame shows the popups of
// the first.
TEST_F(PopupTest, NothingNewBeforeAFrameKeepsThePopupsNotYetShown)
{
    layer.SetDataCallBackFunc(OnceCallback);
    SetPopups({MakePopup(layer, "once", 1000, 1000, 40, 20, RED, GREEN)});
    // The first cycle fills the back list and the second gets 0 from the callback. If that second
    // cycle emptied or replaced the waiting list, the frame would show no popup.
    for (int cycle = 0; cycle < 2; ++cycle) {
        layer.m_nReloadReason = UPDATA_FORCE;
        layer.Req(view.status);
    }
    view.Frame(layer);
    ASSERT_NE(layer.m_popupControl.m_pFront, nullptr);
    EXPECT_EQ(((CPopupData*)layer.m_popupControl.m_pFront)->GetData().GetSize(), 1);
}

TEST_F(PopupTest, ImageNamesAndPixels)
{
    tagPopupDrawParam p;
    p.strName = "pop";
    // Two parts give three pictures, one more than there are parts, numbered from 0.
    for (int i = 0; i < 2; ++i) {
        _VRect r = {0, 0, 1, 1};
        p.arrParts.Add(r);
    }
    layer.InitPopupDrawParam(p);
    ASSERT_EQ(p.arrImageNames.GetSize(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.arrImageNames[i].Compare(("pop-" + std::to_string(i)).c_str()), 0);

    // Texture sides are rounded up to powers of two: 100 x 30 becomes 128 x 32 in a new buffer,
    // while 64 x 32 already fits and keeps the caller's pixels.
    struct Case {
        int w, h;
        unsigned tw, th;
        bool kept;
    } cases[] = {{100, 30, 128, 32, false}, {64, 32, 64, 32, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        tagPopupDrawParam q;
        q.szSize = CVSize(c.w, c.h);
        // Allocated with CVMem because the image takes the buffer over; the test does not free it.
        unsigned char* px = (unsigned char*)CVMem::Allocate((size_t)c.w * c.h * 4);
        memset(px, 0, (size_t)c.w * c.h * 4);
        // Premultiplied (50, 200, 100) at alpha 100, and a fully transparent pixel.
        const unsigned char first[4] = {50, 200, 100, 100};
        memcpy(px, first, 4);
        CVArray<char*, char*&> pixels;
        char* given = (char*)px;
        pixels.Add(given);
        ASSERT_EQ(layer.InitPopupImgRes(q, pixels), 1);
        ASSERT_EQ(q.arrImageKeys.GetSize(), 1);
        tagImageRes* image = CPopupLayer::GetImgRes(q.arrImageKeys[0]);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->nTexWidth, c.tw);
        EXPECT_EQ(image->nTexHeight, c.th);
        EXPECT_EQ(image->nWidth, (uint32_t)c.w);
        EXPECT_EQ(image->pBits == given, c.kept);
        const unsigned char* out = (const unsigned char*)image->pBits;
        // Dividing by alpha gives 50 * 255 / 100 = 127.5, cut to 127; 200 * 255 / 100 = 510, held
        // at 255; and 100 * 255 / 100 = 255 exactly.
        EXPECT_EQ(out[0], 127);
        EXPECT_EQ(out[1], 255) << "clamped";
        EXPECT_EQ(out[2], 255);
        // Alpha 0 must stay 0 and must not be used as a divisor.
        EXPECT_EQ(out[4 * 1 + 3], 0);
        CPopupLayer::ReleasePopupRes(q);
        CPopupLayer::ReleasePopupRes(q);  // a gone key: nothing
    }
    EXPECT_EQ(images.Count(), 0);
}

// Keys taken from the number of live images would fail here: a gets 0 and 1, b gets 2 and 3, and
// once a is gone the count of 2 would give c the keys of b.
TEST_F(PopupTest, KeysOfPopupsFreedOutOfOrderNeverCollide)
{
    tagPopupDrawParam a = MakePopup(layer, "a", 0, 0, 8, 8, RED, RED);
    tagPopupDrawParam b = MakePopup(layer, "b", 0, 0, 8, 8, GREEN, GREEN);
    CPopupLayer::ReleasePopupRes(a);
    tagPopupDrawParam c = MakePopup(layer, "c", 0, 0, 8, 8, RED, RED);
    std::set<int> live;
    for (int i = 0; i < 2; ++i) {
        live.insert(b.arrImageKeys[i]);
        live.insert(c.arrImageKeys[i]);
    }
    // Two keys each for b and c; a shared key would make the set smaller.
    EXPECT_EQ(live.size(), 4u);
    EXPECT_EQ(images.Count(), 4);
    CPopupLayer::ReleasePopupRes(b);
    for (int i = 0; i < 2; ++i) {
        tagImageRes* image = CPopupLayer::GetImgRes(c.arrImageKeys[i]);
        ASSERT_NE(image, nullptr);
        // Releasing b must leave c's pixels alone. RED is opaque, so un-premultiplying does not
        // change its bytes.
        EXPECT_EQ(memcmp(image->pBits, &RED, 4), 0);
    }
    CPopupLayer::ReleasePopupRes(c);
    EXPECT_EQ(images.Count(), 0);
}

TEST_F(PopupTest, SecondPressWithinHalfASecondClicks)
{
    Load({MakePopup(layer, "bubble", 1000, 1000, 40, 20, RED, GREEN, Clicked)});
    CVPoint on = ScreenOf(1000, 1000);
    // The bubble is 20 high and stands on its anchor, so 10 up is its middle.
    on.y -= 10;
    CLayerObjID hit;
    ASSERT_EQ(layer.GetNearlyObjID(hit, on, 7), 1);
    // State 1 means the first part is pressed; the callback counts parts from 0 and so reports 0
    // for it.
    EXPECT_EQ(Shown(0).nState, 1u);
    // The distance passed in comes back in the hit.
    EXPECT_EQ(hit.m_nDistance, 7u);
    EXPECT_EQ(hit.m_element.m_attr.m_nDrawStyle, 22);
    EXPECT_EQ(hit.m_element.m_attr.m_ptAnchor.x, 1000);
    // 300 ms is within the half second, so the frame keeps the press and the next one completes
    // the click.
    clock.Advance(300);
    view.Frame(layer);
    ASSERT_EQ(layer.GetNearlyObjID(hit, on, 7), 1);
    EXPECT_EQ(g_clicks, 1);
    EXPECT_EQ(g_lastPart, 0);
    EXPECT_EQ(g_lastName, "bubble");
    EXPECT_EQ(Shown(0).nState, 0u);
    // 600 ms apart with a frame between: the press has expired, the second press presses again.
    ASSERT_EQ(layer.GetNearlyObjID(hit, on, 7), 1);
    clock.Advance(600);
    view.Frame(layer);
    // The frame does the expiring: 600 ms is past the limit, so the press below starts a new cycle
    // and the click count stays at 1.
    EXPECT_EQ(Shown(0).bPressed, 0);
    ASSERT_EQ(layer.GetNearlyObjID(hit, on, 7), 1);
    EXPECT_EQ(g_clicks, 1);
    EXPECT_EQ(Shown(0).bPressed, 1);
    EXPECT_EQ(layer.IsPressedOnPopup(on), 1);
    // The bubble reaches 20 to either side of the anchor, so 30 to the right misses it.
    CVPoint off(on.x + 30, on.y);
    EXPECT_EQ(layer.IsPressedOnPopup(off), 0);
    EXPECT_EQ(layer.GetNearlyObjID(hit, off, 7), 0);
}

TEST_F(PopupTest, AnchorOffScreenIsLeftAsItIs)
{
    // An anchor at x = 5000 lies far outside the view around 1000. The popup gets an overdue press
    // and a hit that would raise it on screen, so an unchanged press and offset show that the
    // frame passed it over.
    Load({MakePopup(layer, "far", 1000 + 4000, 1000, 40, 20, RED, GREEN, Clicked)});
    Shown(0).bPressed = 1;
    Shown(0).nState = 1;
    Shown(0).nPressTick = V_GetTickCount();
    SetHits({LAYER_POI, LAYER_ALIGN_BOTTOM, 30}, {0, 0, 0});
    clock.Advance(600);
    glbench::Image img = view.Frame(layer);
    EXPECT_EQ(Shown(0).bPressed, 1);
    EXPECT_EQ(Shown(0).nOffset, 0u);
    // Sampling at steps of 8 cannot miss a bubble of 40 x 20.
    for (int y = 0; y < OverlayView::H; y += 8)
        for (int x = 0; x < OverlayView::W; x += 8)
            ASSERT_TRUE(Near(img.Pixel(x, y), 0)) << x << "," << y;
}

// Runs one popup against different hit objects. A clicked result is used if there is one,
// otherwise the stored result; the last four rows each change one thing that keeps the offset at
// 0.
TEST_F(PopupTest, OffsetClearsTheIconOfTheHitObject)
{
    view.SetStatus(17, 30, -30, 1000, 1000);
    struct Case {
        const char* what;
        tagHitBrief click, stored;
        uint8_t kind;
        ELAYERTYPE layerType;
        bool raised;
    } cases[] = {
        {"a clicked result, pin", {LAYER_POI, LAYER_ALIGN_BOTTOM, 30}, {0, 0, 0}, 0, LAYER_POPUP, true},
        {"a clicked result, centred", {LAYER_POI, LAYER_ALIGN_CENTER, 30}, {0, 0, 0}, 0, LAYER_POPUP, true},
        {"the stored result", {LAYER_LOCATION, 1, 10}, {LAYER_FAV_POI, LAYER_ALIGN_BOTTOM, 30}, 0, LAYER_POPUP, true},
        {"icon of 60", {LAYER_POI, LAYER_ALIGN_BOTTOM, 60}, {0, 0, 0}, 0, LAYER_POPUP, false},
        {"kind 3", {LAYER_POI, LAYER_ALIGN_BOTTOM, 30}, {0, 0, 0}, 3, LAYER_POPUP, false},
        {"a label", {LAYER_LABEL, LAYER_ALIGN_BOTTOM, 30}, {0, 0, 0}, 0, LAYER_POPUP, false},
        {"shared-position popups", {LAYER_POI, LAYER_ALIGN_BOTTOM, 30}, {0, 0, 0}, 0, LAYER_SHARED_POPUP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layer.SetLayerType(c.layerType, LAYER_ALIGN_CENTER);
        SetHits(c.click, c.stored);
        tagPopupDrawParam p = MakePopup(layer, "o", 1000, 1000, 40, 20, RED, GREEN);
        p.nKind = c.kind;
        Load({p});
        view.Frame(layer);
        // Repeats the layer's choice: the click on the location layer does not count as a result,
        // so that row falls back to the stored favourite.
        const tagHitBrief& used = c.click.nLayerType == LAYER_POI || c.click.nLayerType == LAYER_LABEL ? c.click : c.stored;
        float offset = 0;
        _VPoint anchor = {1000, 1000};
        CPopupLayer::CalPopupOffset(anchor, (float)used.nIconHeight, view.status, (ELAYEROBJALIGNMENT)used.nAlignment,
                                    offset);
        // The layer keeps whole pixels, rounded up, so that the icon is cleared in full.
        EXPECT_EQ(Shown(0).nOffset, c.raised ? (uint32_t)ceil(offset) : 0u);
        if (c.raised) {
            // Without this, a computed offset of 0 would also match a popup that was not raised.
            EXPECT_GT(Shown(0).nOffset, 0u);
        }
        // Frees the row's images before the next row makes its own; a second release of the same
        // keys does nothing.
        CPopupLayer::ReleasePopupRes(p);
    }
}

TEST_F(PopupTest, OffsetMatchesTheViewMatrices)
{
    struct Case {
        float level, rotation, overlook;
        int alignment;
    } cases[] = {{18, 0, 0, 1}, {18, 0, 0, 2}, {17, 30, -30, 1}, {16, 200, -45, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        view.SetStatus(c.level, c.rotation, c.overlook, 1000, 1000);
        // Scale doubles per level below 18: 1 at 18, 2 at 17, 4 at 16. Alignment 2 centres the
        // icon on the anchor, so half its height stands above: at level 16 that is 4 * 30 / 2 = 60
        // units.
        const double s = pow(2.0, 18.0 - c.level), h = 30, v = c.alignment == 2 ? s * h / 2 : s * h;
        // Our own rotation: the icon's upright edge turned back by the camera's overlook, then rotation.
        const double rz = -c.rotation * M_PI / 180, rx = -c.overlook * M_PI / 180;
        auto project = [&](double x, double y) {
            const double y1 = y * cos(rx), z1 = y * sin(rx);
            const double x2 = x * cos(rz) - y1 * sin(rz), y2 = x * sin(rz) + y1 * cos(rz);
            int sx = 0, sy = 0;
            // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda
            // returns one.
            EXPECT_TRUE(CVZGL::World2Screen((int32_t)lround(x2), (int32_t)lround(y2), (int32_t)lround(z1), sx, sy));
            return sy;
        };
        // The two points differ in x as well as in height. If the rotation were not undone, the
        // sideways distance would leak into the screen height and the result would be off.
        const int expected = abs(project(-5 * s, 0) - project(5 * s, v));
        float offset = -1;
        _VPoint anchor = {1000, 1000};
        EXPECT_EQ(CPopupLayer::CalPopupOffset(anchor, 30, view.status, (ELAYEROBJALIGNMENT)c.alignment, offset), 1);
        // One pixel of tolerance covers the rounding to whole units and whole pixels.
        EXPECT_NEAR(offset, expected, 1.0);
        if (c.overlook == 0) {
            // Seen straight down, the offset is simply the icon's part above the anchor: 30, or 15
            // when centred.
            EXPECT_NEAR(offset, c.alignment == 2 ? 15 : 30, 1.0);
        }
    }
}

// The 40 x 20 bubble covers 20 to each side of the anchor and 20 above it. The samples sit 2 or 3
// pixels inside or outside those edges, so a small shift or a wrong size shows.
TEST_F(PopupTest, BubbleStandsCentredAboveItsAnchor)
{
    Load({MakePopup(layer, "b", 1000, 1000, 40, 20, RED, GREEN)});
    glbench::Image img = view.Frame(layer);
    const CVPoint a = ScreenOf(1000, 1000);
    EXPECT_TRUE(Near(img.Pixel(a.x, a.y - 10), RED));
    EXPECT_TRUE(Near(img.Pixel(a.x - 18, a.y - 2), RED));
    EXPECT_TRUE(Near(img.Pixel(a.x + 18, a.y - 18), RED));
    EXPECT_TRUE(Near(img.Pixel(a.x - 22, a.y - 10), 0));
    EXPECT_TRUE(Near(img.Pixel(a.x + 22, a.y - 10), 0));
    EXPECT_TRUE(Near(img.Pixel(a.x, a.y + 3), 0));
    EXPECT_TRUE(Near(img.Pixel(a.x, a.y - 23), 0));
    // Pressed: the pressed image.
    CVPoint on(a.x, a.y - 10);
    CLayerObjID hit;
    ASSERT_EQ(layer.GetNearlyObjID(hit, on, 0), 1);
    EXPECT_TRUE(Near(view.Frame(layer).Pixel(a.x, a.y - 10), GREEN));
}

TEST_F(PopupTest, ReferencesAndImagesBalanceOverReloadsAndClear)
{
    tagPopupDrawParam p = MakePopup(layer, "r", 1000, 1000, 40, 20, RED, GREEN);
    // Reloading the same popups ten times must not pile up references or images.
    for (int i = 0; i < 10; ++i)
        Load({p, p});
    EXPECT_EQ(Refs(p.arrImageNames[0]), 4);  // two popups in each of the two buffers
    // The normal and the pressed picture, shared by both copies of the popup.
    EXPECT_EQ(images.Count(), 2);
    layer.ClearLayer();
    EXPECT_EQ(Refs(p.arrImageNames[0]), 0);
    EXPECT_EQ(Refs(p.arrImageNames[1]), 0);
    EXPECT_EQ(images.Count(), 0);
    layer.ReleaseGLRes();
    CVString n = p.arrImageNames[0];
    // The reference count fell to 0 on clearing, but the record itself goes in ReleaseGLRes.
    EXPECT_EQ(layer.GetImageFromGroup(n), nullptr);
}

int g_locX = 0;
int OwnPosition(CLocationParamArray& markers, uint32_t&)
{
    tagLocationDrawParam m;
    m.x = g_locX;
    m.y = 1000;
    markers.Add(m);
    return 1;
}

// The popup is put at (0, 0), so x = 1020 can only have come from the location callback, and x = 0
// in the second half shows that this position was not applied.
TEST_F(PopupTest, OwnPositionPopupFollowsTheLocation)
{
    layer.SetLayerType(LAYER_LOCATION_POPUP, LAYER_ALIGN_CENTER);
    layer.SetLocDataCallBackFunc(OwnPosition);
    tagPopupDrawParam p = MakePopup(layer, "me", 0, 0, 40, 20, RED, GREEN);
    p.nKind = 9;
    g_locX = 1020;
    Load({p});
    EXPECT_EQ(Shown(0).x, 1020);
    EXPECT_EQ(Shown(0).y, 1000);
    // Another kind stays where it was put.
    p.nKind = 1;
    g_locX = 990;
    Load({p});
    EXPECT_EQ(Shown(0).x, 0);
}

// A friend record of the table's owner, read through the reader that owner hands in.
struct FriendRecord {
    int32_t nState;
};
int32_t StateOf(const void* record) { return ((const FriendRecord*)record)->nState; }

// State 99 shows ann, 0 hides bob, 7 does not show cy, and dan, who is not in the table, is
// hidden. The flags beforehand are chosen so that ann, bob and dan have to change.
TEST_F(PopupTest, SharedPositionsShowTheirPopups)
{
    FriendRecord on = {99}, off = {0}, odd = {7};
    CVMapStringToPtr friends(10);
    friends.SetAt(CVString("ann"), &on);
    friends.SetAt(CVString("bob"), &off);
    friends.SetAt(CVString("cy"), &odd);
    CPopupData data;
    const char* names[4] = {"ann", "bob", "cy", "dan"};
    const int before[4] = {0, 1, 0, 1}, after[4] = {1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        tagPopupDrawParam p;
        p.strName = names[i];
        p.bShow = before[i];
        data.GetData().Add(p);
    }
    // Without a table or without a reader there is nothing to compare, and the call returns 0.
    EXPECT_EQ(data.SyncLSData(nullptr, &StateOf), 0);
    EXPECT_EQ(data.SyncLSData(&friends, nullptr), 0);
    ASSERT_EQ(data.SyncLSData(&friends, &StateOf), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(data.GetData()[i].bShow, after[i]) << names[i];
}

// A frame that cannot get the popup lock must draw its last picture instead of waiting, and leave
// the popup state alone.
TEST_F(PopupTest, BusyPopupsRedrawTheLastPicture)
{
    Load({MakePopup(layer, "busy", 1000, 1000, 40, 20, RED, GREEN)});
    const CVPoint a = ScreenOf(1000, 1000);
    ASSERT_TRUE(Near(view.Frame(layer).Pixel(a.x, a.y - 10), RED));
    // A press already overdue when the frame comes: taking the new state would draw GREEN, and
    // handling the expiry would clear bPressed.
    Shown(0).bPressed = 1;
    Shown(0).nState = 1;
    Shown(0).nPressTick = V_GetTickCount();
    clock.Advance(600);
    std::atomic<int> held{0}, done{0};
    std::thread holder([&] {
        layer.m_popupControl.m_mutex.Lock();
        held = 1;
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        layer.m_popupControl.m_mutex.Unlock();
    });
    // The frame must not start before the other thread holds the lock.
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The lock is not given up until done is set below, so a frame that waited for it would hang
    // here.
    glbench::Image busy = view.Frame(layer);
    EXPECT_TRUE(Near(busy.Pixel(a.x, a.y - 10), RED)) << "the last frame's picture";
    EXPECT_EQ(Shown(0).bPressed, 1) << "not changed without the lock";
    done = 1;
    holder.join();
    view.Frame(layer);
    // With the lock free again, the next frame carries out the overdue expiry.
    EXPECT_EQ(Shown(0).bPressed, 0);
}

}  // namespace
