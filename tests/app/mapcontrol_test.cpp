// The map control over the real map view (GL answered by the stub, animations on a fake clock):
// map modes against a location record the test sets, the pending mode on the location tick,
// rotation, overlook and level rules, back to north-up, moves to shapes, the view bound, and taps
// over canned overlay results and labels.
#include <gtest/gtest.h>

#include <math.h>

#include "AppUiPeers.h"
#include "CExtensionLayer.h"
#include "CLogEngine.h"
#include "CVZGL.h"
#include "MapCoord.h"
#include "OverlayPeer.h"
#include "UIWndProc.h"
#include "MapControlPeer.h"
#include "RenderPeer.h"

using namespace mapctlpeer;
using renderpeer::Posted;
using renderpeer::SquareLayer;
using renderpeer::Square;

namespace {

const int FX = 12100000, FY = 4100000;

CVPoint Centre()
{
    return CMapCore::GetCenterGeoPt();
}

TEST(MapModes, FollowMovesToTheFixAndZoomsInOnlyFromFarOut)
{
    for (float level : {8.0f, 12.0f}) {
        MapControlEnv e(level);
        e.SetFix(FX + 0.5, FY - 0.5);
        ASSERT_EQ(e.map.SetMapMode(1, 1), 1);
        EXPECT_EQ(e.map.GetMapMode(), 1);
        ASSERT_TRUE(e.AnimatesFor(1000));
        EXPECT_EQ(Centre(), CVPoint(FX, FY - 1));  // truncated toward zero
        EXPECT_EQ(CMapCore::GetLevel(), level == 8.0f ? 14.0f : 12.0f);
    }
    // Without animation only the level is set.
    MapControlEnv e(8);
    e.SetFix(FX, FY);
    ASSERT_EQ(e.map.SetMapMode(1, 0), 1);
    EXPECT_FALSE(CMapCore::m_Animation.IsRunning());
    EXPECT_EQ(CMapCore::GetLevel(), 14.0f);
    EXPECT_EQ(Centre(), CVPoint(CX, CY));
}

TEST(MapModes, HeadingNeedsAFixOnlyFromTheFreeMap)
{
    MapControlEnv e(12);
    e.NoFix();
    EXPECT_EQ(e.map.SetMapMode(2, 0), 4);
    EXPECT_EQ(e.map.GetMapMode(), 0);
    EXPECT_EQ(e.map.SetMapMode(1, 0), 4);
    e.SetFix(FX, FY);
    ASSERT_EQ(e.map.SetMapMode(1, 0), 1);
    e.NoFix();
    e.loc.SetCompassInfo(1, 75, 0);
    EXPECT_EQ(e.map.SetMapMode(2, 0), 2);
    EXPECT_EQ(CMapCore::GetRotate(), 75.0f);
    // Fast enough, the fix's own direction wins; animated, a flat map tilts to -45.
    e.map.SetMapMode(1, 0);
    e.SetFix(FX, FY, 12.0f, 200.0f);
    EXPECT_EQ(e.map.SetMapMode(2, 1), 2);
    ASSERT_TRUE(e.AnimatesFor(1000));
    EXPECT_EQ(CMapCore::GetRotate(), 200.0f);
    EXPECT_EQ(CMapCore::GetOverlook(), -45.0f);
}

TEST(MapModes, NextModeCyclesAndLocationOffRefuses)
{
    MapControlEnv e(12);
    e.SetFix(FX, FY);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i)
        seen.push_back(e.map.SetMapMode(-1, 0));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(e.map.SetMapMode(0, 0), 0);
    e.loc.SetLocationMode(1);
    EXPECT_EQ(e.map.SetMapMode(1, 1), 3);
    EXPECT_EQ(e.map.GetMapMode(), 0);
    EXPECT_EQ(e.map.SetMapMode(2, 1), 3) << "the heading mode too: off, though a fix is held";
    EXPECT_EQ(e.map.GetMapMode(), 0);
    EXPECT_EQ(e.map.SetMapMode(7, 1), 0);
}

TEST(MapModes, APendingModeComesBackOnTheLocationTick)
{
    // Before Init the control takes no message.
    {
        renderpeer::RenderEnv env;
        CMapControl idle;
        EXPECT_EQ(idle.MsgProc(8, 1000, 0), 0);
        EXPECT_EQ(idle.MoveToLoc(), 0);
    }
    {
        MapControlEnv e(12, true, 1);
        e.NoFix();
        EXPECT_EQ(e.map.MsgProc(8, 1000, 0), -1);
        EXPECT_EQ(e.map.GetMapMode(), 0);
        EXPECT_EQ(e.map.GetPendingMode(), 1);  // no fix yet: tried again on the next tick
        EXPECT_TRUE(e.Ui(4100).empty());
        e.SetFix(FX, FY);
        e.map.MsgProc(8, 1000, 0);
        EXPECT_EQ(e.map.GetMapMode(), 1);
        EXPECT_EQ(e.map.GetPendingMode(), 0);
        std::vector<Posted> told = e.Ui(4100);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].wParam, 1u);
        EXPECT_EQ(told[0].lParam, 0);
        // Following: the next ticks keep the map on the fix once the move has ended.
        ASSERT_TRUE(e.AnimatesFor(1000));
        e.SetFix(FX + 500, FY);
        e.map.MsgProc(8, 1000, 0);
        EXPECT_EQ(Centre(), CVPoint(FX + 500, FY));
    }
    for (int pending : {1, 2}) {
        // Location found off drops the pending mode (follow or heading) with (0, 0).
        SCOPED_TRACE(pending);
        MapControlEnv e(12, true, pending);
        e.loc.SetLocationMode(1);
        e.map.MsgProc(8, 1000, 0);
        EXPECT_EQ(e.map.GetPendingMode(), 0);
        EXPECT_EQ(e.map.GetMapMode(), 0);
        std::vector<Posted> told = e.Ui(4100);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].wParam, 0u);
        EXPECT_EQ(told[0].lParam, 0);
    }
    {
        // Asking for the current mode clears a pending one too.
        MapControlEnv e(12, true, 1);
        e.map.SetMapMode(0, 0);
        EXPECT_EQ(e.map.GetPendingMode(), 0);
    }
}

TEST(MapRules, RotationOverlookAndFitLevel)
{
    MapControlEnv e(12);
    const struct {
        float in, out;
    } rotations[] = {{-30, 330}, {725, 365}, {360, 0}, {10, 10}};
    for (const auto& r : rotations) {
        e.map.SetRotate(r.in);
        EXPECT_EQ(CMapCore::GetRotate(), r.out) << r.in;
    }
    e.map.SetOverlook(-20);
    for (float ignored : {-50.0f, 5.0f}) {
        e.map.SetOverlook(ignored);
        EXPECT_EQ(CMapCore::GetOverlook(), -20.0f) << ignored;
    }
    EXPECT_EQ(e.map.GetZoomToBound(CVRect(100, 500, 100, 200)), 18.0f);
    EXPECT_EQ(e.map.GetZoomToBound(CVRect(100, 500, 900, 500)), 18.0f);
    EXPECT_LE(e.map.GetZoomToBound(CVRect(0, 40000, 40000, 0)), 19.0f);
    // A level out of range is clamped into the caller's status.
    CMapStatus s = CMapCore::GetMapStatus();
    s.fLevel = 25;
    e.map.MoveTo(s, 1000);
    EXPECT_EQ(s.fLevel, 20.0f);
}

TEST(MapRules, BackToNorthUp)
{
    MapControlEnv e(12);
    // Less than a degree from north: snapped at once, no animation.
    e.map.SetRotate(359.5f);
    e.map.SetOverlook(-0.5f);
    e.map.SetMapTo2D();
    EXPECT_FALSE(CMapCore::m_Animation.IsRunning());
    EXPECT_EQ(CMapCore::GetRotate(), 0.0f);
    EXPECT_EQ(CMapCore::GetOverlook(), 0.0f);
    // Further: animated over 1000 ms, and the heading mode becomes follow.
    e.SetFix(CX, CY);
    e.map.SetMapMode(1, 0);
    e.map.SetMapMode(2, 0);
    e.map.SetRotate(90);
    e.map.SetOverlook(-30);
    e.map.SetMapTo2D();
    EXPECT_EQ(e.map.GetMapMode(), 1);
    ASSERT_TRUE(e.AnimatesFor(1000));
    EXPECT_EQ(CMapCore::GetRotate(), 0.0f);
    EXPECT_EQ(CMapCore::GetOverlook(), 0.0f);
}

TEST(MapRules, MovesToShapesAndTheViewBound)
{
    MapControlEnv e(12);
    CComplexPt line;
    CVPointArray part;
    for (_VPoint p : {_VPoint{1200050000, 400050000}, _VPoint{1200070099, 400070099}})
        part.Add(p);
    line.AddPart(&part);
    line.m_type = 2;
    e.map.MoveTo(line, 1);
    ASSERT_TRUE(e.AnimatesFor(1000));
    EXPECT_EQ(Centre(), CVPoint(12000700, 4000700));
    e.map.MoveTo(line, 0);
    ASSERT_TRUE(e.AnimatesFor(1000));
    EXPECT_EQ(Centre(), CVPoint(12000500, 4000500));
    // Another type names no point, and a shape without parts nothing: the map stays.
    for (unsigned char type : {3, 7}) {
        CComplexPt area = line;
        area.m_type = type;
        e.map.MoveTo(area, 0);
        EXPECT_FALSE(CMapCore::m_Animation.IsRunning()) << (int)type;
    }
    e.map.MoveTo(CComplexPt(), 0);
    EXPECT_FALSE(CMapCore::m_Animation.IsRunning());
    EXPECT_EQ(Centre(), CVPoint(12000500, 4000500));

    tagQuadrangle q = CMapCore::GetMapBound();
    tagMBR b = e.map.GetViewBound();
    int32_t minX = q.pt[0].x, maxY = q.pt[0].y;
    for (const _VPoint& p : q.pt) {
        minX = p.x < minX ? p.x : minX;
        maxY = p.y > maxY ? p.y : maxY;
    }
    EXPECT_EQ(b.xmin, minX * 100);
    EXPECT_EQ(b.ymax, maxY * 100);
    EXPECT_LT(b.xmin, b.xmax);
    EXPECT_LT(b.ymin, b.ymax);
}

TEST(MapLayers, OverlaysInOrderHiddenAndAllButTheDistanceLayerClickable)
{
    MapControlEnv e(12);
    const int route = e.map.GetLayerPos(LAYER_ROUTE);
    EXPECT_EQ(route + 1, e.map.GetLayerPos(LAYER_LOCATION));  // drawn just below the own position
    const ELAYERTYPE appended[] = {LAYER_POI_BKG, LAYER_BUS_LINE, LAYER_FAV_POI, LAYER_POI, LAYER_FOCUS_RGC,
                                   LAYER_CAL_DIS};
    int last = -1;
    for (ELAYERTYPE t : appended) {
        const int pos = e.map.GetLayerPos(t);
        EXPECT_GT(pos, last) << t;
        last = pos;
    }
    for (ELAYERTYPE t : {LAYER_POI_BKG, LAYER_BUS_LINE, LAYER_ROUTE, LAYER_FAV_POI, LAYER_POI, LAYER_FOCUS_RGC,
                         LAYER_CAL_DIS}) {
        CBaseLayer* layer = e.map.GetLayer(t);
        ASSERT_NE(layer, nullptr) << t;
        EXPECT_EQ(layer->m_bShow, 0) << t;
        EXPECT_EQ(layer->m_bClickable, t == LAYER_CAL_DIS ? 0 : 1) << t;
    }
    // A route and the bus line exclude each other; the user layers clear together.
    e.map.ShowLayers(LAYER_BUS_LINE, 1);
    e.map.ShowLayers(LAYER_ROUTE, 1);
    EXPECT_EQ(e.map.LayersIsShow(LAYER_BUS_LINE), 0);
    e.map.ShowLayers(LAYER_BUS_LINE, 1);
    EXPECT_EQ(e.map.LayersIsShow(LAYER_ROUTE), 0);
    EXPECT_EQ(e.map.GetClearUserLayerState(), 1);
    e.map.ShowLayers(LAYER_FAV_POI, 1);
    e.map.ClearUserLayer();
    EXPECT_EQ(e.map.GetClearUserLayerState(), 0);
    EXPECT_EQ(e.map.LayersIsShow(LAYER_FAV_POI), 1);  // not a user layer
}

TEST(MapLayers, ScaleBarMetresAPixelAtTheCentre)
{
    MapControlEnv e(15);
    double metres = -1;
    int level = -1;
    e.map.SetLevel(15.7f);
    CVZGL::SaveMatrix(0, 0, (float)pow(2.0, 15.7 - 18));  // the camera of a frame at that level
    ASSERT_EQ(e.map.GetScaleData(metres, level), 1);
    EXPECT_EQ(level, 15);
    // Ten pixels are 10 x 2^(18 - 15.7) map units; the ground metres are fewer away from the equator.
    CVPoint c = CMapCore::GetCenterGeoPt();
    const double units = 10 * pow(2.0, 18 - 15.7);
    const double want = getDistanceByMC(_VDPoint{(double)c.x, (double)c.y}, _VDPoint{c.x - units, (double)c.y}) / 10;
    EXPECT_NEAR(metres, want, want * 0.05);
    EXPECT_LT(metres, units / 10);
}

TEST(MapLayers, ACompassTapTurnsTheMapBackAndCountsTheUse)
{
    MapControlEnv e(12);
    overlaypeer::OverlayStyles styles{{{30, 30, 30, 0xFF2020E0, 0xFF2020E0, 0}}, {}};
    ASSERT_TRUE(styles.ok);
    CLogEngine log;
    AppUiPeers() = tagAppUiPeers();
    AppUiPeers().pLog = &log;
    CUILayerControl::SetCompassPos(36, 96);
    e.map.SetRotate(40);
    CMapStatus s = CMapCore::GetMapStatus();
    CBaseLayer* compass = e.map.GetLayer(LAYER_COMPASS);
    ASSERT_NE(compass, nullptr);
    compass->m_bShow = 1;
    ASSERT_EQ(compass->Req(s), 1);
    compass->Draw(s);  // swaps the loaded compass in
    EXPECT_EQ(e.map.ClickOnCompass(CVPoint(200, 300)), 0);
    CVPoint on = CUILayerControl::GetCompassPos();
    EXPECT_EQ(e.map.ClickOnVector(on), 0);  // a compass tap is no map tap
    EXPECT_EQ(log.GetCounter(148), 1u);
    ASSERT_TRUE(e.AnimatesFor(1000));
    EXPECT_EQ(CMapCore::GetRotate(), 0.0f);
    AppUiPeers() = tagAppUiPeers();
}

class Taps : public ::testing::Test {
protected:
    MapControlEnv e{16};
    CExtensionLayer* Layer(ELAYERTYPE t) { return dynamic_cast<CExtensionLayer*>(e.map.GetLayer(t)); }
};

TEST_F(Taps, OverlappingResultsAreListedAndTheFirstTaken)
{
    e.Show(LAYER_POI, {Place(CX, CY, "a", 0), Place(CX + 1, CY, "b", 1)});
    e.Show(LAYER_POI_BKG, {Place(CX, CY + 1, "b", 0), Place(CX - 1, CY, "c", 1)});
    ASSERT_EQ(e.map.ClickOnVector(e.Screen(CX, CY)), 1);
    CVArray<CLayerObjID, CLayerObjID&> list = e.map.GetTouchedList();
    ASSERT_EQ(list.GetSize(), 3);  // a, b from the results, c from the background; b once
    EXPECT_STREQ(list[0].m_element.m_attr.m_szID, "a");
    EXPECT_STREQ(list[1].m_element.m_attr.m_szID, "b");
    EXPECT_EQ(list[1].m_nLayerType, LAYER_POI);
    EXPECT_STREQ(list[2].m_element.m_attr.m_szID, "c");
    EXPECT_STREQ(e.map.GetTouchedObject().m_element.m_attr.m_szID, "a");
    EXPECT_STREQ(e.map.GetFocusRecord().m_element.m_attr.m_szID, "a");
    EXPECT_LT(Layer(LAYER_POI)->m_focus.m_attr.m_nIndex, 0);  // nothing focused
}

TEST_F(Taps, ASingleResultIsFocusedAndLabelsNeedAnId)
{
    e.Show(LAYER_POI, {Place(CX + 800, CY, "far", 0), Place(CX, CY, "a", 1)});
    EXPECT_LT(Layer(LAYER_POI)->m_focus.m_attr.m_nIndex, 0);
    ASSERT_EQ(e.map.ClickOnVector(e.Screen(CX, CY)), 1);
    EXPECT_STREQ(Layer(LAYER_POI)->m_focus.m_attr.m_szID, "a");
    EXPECT_EQ(e.map.GetFocusRecord().m_nLayerType, LAYER_POI);
    EXPECT_EQ(e.map.GetTouchedList().GetSize(), 1);

    // Nothing under the point, or the picked point of an area search: no touched object.
    EXPECT_EQ(e.map.ClickOnVector(e.Screen(CX + 5000, CY)), 0);
    CGeoElement picked = Place(CX + 2000, CY, "p", 0);
    picked.m_attr.m_nDrawStyle = 5;
    e.Show(LAYER_POI, {picked});
    EXPECT_EQ(e.map.ClickOnVector(e.Screen(CX + 2000, CY)), 0);

    // A label without an id text.
    e.map.ClearLayer(LAYER_POI);
    e.map.ShowLayers(LAYER_POI, 0);
    SquareLayer label(LAYER_LABEL, 0);
    Square q;
    q.x = CX - 3000;
    q.y = CY;
    q.half = 2;
    label.SetSquare(q);
    CMapStatus s = CMapCore::GetMapStatus();
    ASSERT_EQ(label.Req(s), 1);
    label.Draw(s);
    ASSERT_EQ(e.map.AttachLayer(&label), 1);
    EXPECT_EQ(e.map.ClickOnVector(e.Screen(CX - 3000, CY)), 0);
    EXPECT_EQ(e.map.GetTouchedObject().m_nLayerType, LAYER_LABEL);
    e.map.DetachLayer(&label);
}

TEST_F(Taps, WithTheDistanceLayerShownATapAddsAPoint)
{
    AppUiPeers() = tagAppUiPeers();
    AppUiPeers().pMap = &e.map;
    ResetGestureState();
    e.map.DistanceCommand(1, nullptr);
    CVPoint at = e.Screen(CX + 40, CY - 30);
    const uint32_t packed = (uint32_t)(uint16_t)at.x | ((uint32_t)(uint16_t)at.y << 16);
    EXPECT_EQ(UIWndProc(nullptr, 5, 1, packed), 2);
    EXPECT_EQ(e.map.DistanceCommand(5, nullptr), 1);
    tagDataset d;
    uint32_t word = 0;
    ASSERT_EQ(CCalDisMan::GetCalDisVectorDataCallBack(d, word), 1);
    ASSERT_EQ(d.arrElements.GetSize(), 1);
    _VPoint p = d.arrElements[0].m_geo.GetPartPt(0, 0);
    EXPECT_NEAR(p.x / 100, CX + 40, 2);
    EXPECT_NEAR(p.y / 100, CY - 30, 2);
    AppUiPeers() = tagAppUiPeers();
}

}  // namespace
