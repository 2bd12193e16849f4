// The traffic layer: pool capacity and trimming, one new tile a loader cycle over a scripted data
// engine, no hits, and real GL frames: every halo of an object index before any road of it (the
// recorded texture binds), the pass bytes back at 21, and the view-level byte against the rounded
// level, with road pixels in the colour of the traffic style's line record.
#include <gtest/gtest.h>

#include <math.h>

#include "CGridLayer.h"
#include "CMapCore.h"
#include "CTileQuery.h"
#include "CTrafficLayer.h"
#include "CVMainGlobalMan.h"
#include "GLRecorder.h"
#include "GridPeer.h"
#include "OverlayPeer.h"
#include "RenderPeer.h"
#include "Textrue.h"

using namespace gridpeer;

namespace {

// No traffic style is loaded for BLOCK, and the vector style gets none for JAM, so each value is
// drawn by one layer only and a pixel's colour tells which layer put it there.
const uint16_t JAM = 7;  // a road's base value plus its traffic state
const uint16_t BLOCK = 2;  // a vector-map area
// The lowest byte goes to MapClr first: 0x2020D0 is passed as 0xD0, 0x20, 0x20.
const uint32_t JAM_RGB = 0x2020D0, BLOCK_RGB = 0x60A0A0;

// Overwrites the view level that MapKey chose. The field is a signed byte, so a level has to stay
// below 128.
CZVDBID Key(int col, int row, int viewLevel)
{
    CZVDBID k = MapKey(col, row);
    k.m_cViewLevel = (int8_t)viewLevel;
    return k;
}

class TrafficTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the layer goes before the query and the styles it
    // works with, and env goes last.
    renderpeer::RenderEnv env;
    std::unique_ptr<StyleEnv> styles;
    FakeTileQuery query;  // answers every query while it lives
    CTrafficLayer layer;
    CMapStatus status;

    void SetUp() override
    {
        // v and s go to StyleEnv together, s left empty. The traffic book t is loaded on its own
        // below, which needs the resource object that StyleEnv brings, so styles has to be set
        // first.
        StyleBook v, s, t;
        LineRec jam;
        jam.flags = 1;
        jam.width = 6;
        jam.width2 = 10;
        jam.fill = MapClr(JAM_RGB & 0xFF, (JAM_RGB >> 8) & 0xFF, (JAM_RGB >> 16) & 0xFF, 255);
        jam.border = MapClr(10, 10, 10, 255);
        t.Line(JAM, jam);
        v.Surface(BLOCK, MapClr(BLOCK_RGB & 0xFF, (BLOCK_RGB >> 8) & 0xFF, (BLOCK_RGB >> 16) & 0xFF, 255));
        styles.reset(new StyleEnv(v, s));
        const std::vector<unsigned char> file = t.File();
        ASSERT_EQ(styles->res.LoadMapStyle(MAPSTYLE_TRAFFIC, file.data(), (uint32_t)file.size(), 0), 1);
        layer.SetLayerType(LAYER_TRAFFIC, LAYER_ALIGN_CENTER);
        layer.SetDataUpdataType(UPDATA_CHANGED, 0);
        layer.m_bShow = 1;
        status.fLevel = 18;
        status.rcScreen = CVRect(0, 0, 320, 320);
    }
    // Runs while the styles and the query still exist, which is no longer sure once the members
    // are being destroyed.
    void TearDown() override { layer.ClearLayer(); }
    // Only makes the query able to answer for the key. The tile is asked for when the key is also
    // in query.view, so a test has to do both; a key in the view without a road stands for a tile
    // that has not arrived.
    void Road(const CZVDBID& key, const std::vector<std::pair<int, int>>& pts)
    {
        query.Hold(TileMaker(key).Layer(ZVDB_GEO_BARC).Add(JAM, *Arc(pts)).Make());
    }
    // One forced loader cycle, not a full load: Req runs once and the buffers are switched
    // whatever it returned. With several new tiles, further Req and SwitchData pairs have to
    // follow.
    int Reload()
    {
        layer.m_nReloadReason = UPDATA_FORCE;
        const int r = layer.Req(status);
        layer.m_dataControl.SwitchData(status);
        return r;
    }
    // Call it again after each SwitchData, because another buffer may be in front by then.
    CTrafficData& Front() { return *(CTrafficData*)layer.m_dataControl.GetBufferData(DATA_CONTROL_FRONT); }
};

TEST_F(TrafficTest, PoolCapacityFollowsTheView)
{
    // No tile data is held here, so the capacity has to follow from the number of ids alone. The
    // larger view comes first, which makes the second case check that the capacity also goes down,
    // from 60 to 40.
    struct Case {
        int tiles;
        uint32_t capacity;
    } cases[] = {{30, 60}, {10, 40}};
    for (const Case& c : cases) {
        query.view.clear();
        for (int i = 0; i < c.tiles; ++i)
            query.view.push_back(Key(i, 0, 18));
        ASSERT_EQ(Reload(), 1);
        EXPECT_EQ(layer.m_nPoolCapacity, c.capacity) << c.tiles;
    }
    query.failIdSet = true;
    EXPECT_EQ(Reload(), 0) << "no id set: nothing swapped";
}

TEST_F(TrafficTest, OneNewTileACycleAndPooledTilesComeBack)
{
    for (int i = 0; i < 3; ++i) {
        query.view.push_back(Key(i, 0, 18));
        Road(Key(i, 0, 18), {{0, 500}, {1000, 500}});
    }
    query.view.push_back(Key(9, 0, 18));  // still downloading
    // Four keys are wanted and one tile is built in the forced cycle, which leaves 4 - 1 = 3
    // pending.
    ASSERT_EQ(Reload(), 1);
    EXPECT_EQ(Front().m_arTiles.GetSize(), 1);
    EXPECT_EQ(Front().m_arPending.GetSize(), 3);
    // No reload reason is set again: these cycles go on with the pending list, one tile each, to 2
    // and then 3 tiles.
    for (int built = 2; built <= 3; ++built) {
        ASSERT_EQ(layer.Req(status), 1);
        layer.m_dataControl.SwitchData(status);
        EXPECT_EQ(Front().m_arTiles.GetSize(), built);
    }
    // Three tiles with one road each still give 1, so the count is not a sum over the tiles.
    EXPECT_EQ(Front().m_nObjCount, 1);
    // The unanswered tile leaves the list in a follow-up cycle; then nothing is left to do.
    layer.Req(status);
    layer.m_dataControl.SwitchData(status);
    EXPECT_EQ(Front().m_arPending.GetSize(), 0);
    EXPECT_EQ(layer.Req(status), 0);
    // A reload takes every built tile from the pool without decoding.
    const int decoded = query.decoded;
    ASSERT_EQ(Reload(), 1);
    EXPECT_EQ(Front().m_arTiles.GetSize(), 3);
    EXPECT_EQ(query.decoded, decoded);
    CLayerObjID hit;
    // The point lies on the first tile's road, which runs along y 500, so a layer that tested its
    // roads would find it at distance 0.
    CVPoint p(500, 500);
    EXPECT_EQ(layer.GetNearlyObjID(hit, p, 1000), 0) << "traffic is never hit";
}

TEST_F(TrafficTest, HeldTileIsNotTrimmed)
{
    // Set by hand, since no request runs here to work it out from a view.
    layer.m_nPoolCapacity = 1;
    GridDrawLayerMan* held = VNew<GridDrawLayerMan>();
    layer.AddGridDataToPool(held);  // a buffer holds it (count 1)
    GridDrawLayerMan* next = VNew<GridDrawLayerMan>();
    layer.AddGridDataToPool(next);
    ASSERT_EQ(layer.m_arPool.GetSize(), 2) << "over capacity, but the last is held";
    // With both counts given back, the next add may drop either tile, so neither pointer is to be
    // used after it. Two of the three tiles have to be gone after that one call.
    held->DecreaseRef();
    next->DecreaseRef();
    layer.AddGridDataToPool(VNew<GridDrawLayerMan>());
    EXPECT_EQ(layer.m_arPool.GetSize(), 1);
}

class TrafficPixels : public TrafficTest {
protected:
    overlaypeer::OverlayView view;
    overlaypeer::WhiteRoadTextures white;
    void SetUp() override
    {
        TrafficTest::SetUp();
        ASSERT_TRUE(view.ok);
        white.Install();
    }
    void TearDown() override
    {
        layer.ClearLayer();
        TrafficTest::TearDown();
    }
    // Loads everything and draws one frame. The status is copied from the view so that the request
    // and the GL matrices agree. As a cycle builds one new tile, Req is repeated until it returns
    // 0, with a switch after each other result. The caller sets m_nReloadReason first when the
    // query's content has changed.
    glbench::Image Show(float level, int32_t cx, int32_t cy)
    {
        view.SetStatus(level, 0, 0, cx, cy);
        status = view.status;
        while (layer.Req(status))
            layer.m_dataControl.SwitchData(status);
        return view.Frame(layer);
    }
};

TEST_F(TrafficPixels, HalosOfAllTilesBeforeAnyRoad)
{
    for (int i = 0; i < 2; ++i) {
        query.view.push_back(Key(i, 0, 18));
        Road(Key(i, 0, 18), {{0, 500}, {1024, 500}});
    }
    layer.m_nReloadReason = UPDATA_FORCE;
    // Has to exist before Show, so that the binds of the frame are recorded.
    glrec::GLRecorder rec;
    Show(18, 1024, 500);
    std::vector<double> binds;
    // The second argument of glBindTexture is the texture name; -1 stands for a call recorded
    // without it and equals no texture.
    for (const glrec::Call& c : rec.Of("glBindTexture"))
        binds.push_back(c.args.size() > 1 ? c.args[1] : -1);
    // firstRoad starts at the size, meaning none found, and is set once; lastHalo moves on with
    // each halo. Binds of halo, halo, road, road give 1 and 2 and pass, while halo, road, halo,
    // road gives 2 and 1 and fails.
    size_t firstRoad = binds.size(), lastHalo = 0;
    for (size_t i = 0; i < binds.size(); ++i) {
        if ((binds[i] == white.road || binds[i] == white.roadHat) && firstRoad == binds.size())
            firstRoad = i;
        if (binds[i] == white.halo || binds[i] == white.haloHat)
            lastHalo = i;
    }
    ASSERT_LT(firstRoad, binds.size()) << "roads were drawn";
    EXPECT_LT(lastHalo, firstRoad);
    for (int t = 0; t < Front().m_arTiles.GetSize(); ++t)
        EXPECT_EQ(Front().m_arTiles[t]->m_arObjs[0]->m_cRoadPass, 21);
}

TEST_F(TrafficPixels, ViewLevelByteAgainstTheRoundedLevel)
{
    // At 11.5 (rounded 12) a tile keyed for view level 13 is not drawn, one keyed for 12 is.
    struct Case {
        int west, east;
        size_t drawnTiles;
    } cases[] = {{12, 12, 2}, {12, 13, 1}, {13, 13, 0}};
    // Taken from the first case, where both tiles are drawn, and used by the other two, so that
    // case has to stay first.
    size_t perTile = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.east);
        // The same two grid cells return in each case with other view levels, so both the layer's
        // tiles and the held answers of the case before are dropped.
        layer.ClearLayer();
        query.Forget(Key(0, 0, 0));
        query.Forget(Key(1, 0, 0));
        query.view = {Key(0, 0, c.west), Key(1, 0, c.east)};
        Road(Key(0, 0, c.west), {{0, 500}, {1024, 500}});
        Road(Key(1, 0, c.east), {{0, 500}, {1024, 500}});
        layer.m_nReloadReason = UPDATA_FORCE;
        glrec::GLRecorder rec;
        Show(11.5f, 1024, 500);
        const size_t draws = rec.Count("glDrawElements");
        if (c.drawnTiles == 2)
            perTile = draws / 2;
        EXPECT_EQ(draws, perTile * c.drawnTiles);
    }
    // With no draws at all, 0 would equal 0 in each case above; this rules that out.
    EXPECT_GT(perTile, 0u);
}

TEST_F(TrafficPixels, RoadTakesTheColourOfItsTrafficStyle)
{
    query.view = {Key(0, 0, 18)};
    Road(Key(0, 0, 18), {{0, 500}, {1024, 500}});
    layer.m_nReloadReason = UPDATA_FORCE;
    // The view is centred on y 500, the road's own line, so the middle pixel falls on the road.
    // The second pixel, 40 rows away, is well clear of its widths of 6 and 10 and shows the empty
    // background.
    glbench::Image img = Show(18, 512, 500);
    EXPECT_TRUE(overlaypeer::Near(img.Pixel(overlaypeer::OverlayView::W / 2, overlaypeer::OverlayView::H / 2), JAM_RGB, 12));
    EXPECT_TRUE(overlaypeer::Near(img.Pixel(overlaypeer::OverlayView::W / 2, overlaypeer::OverlayView::H / 2 - 40), 0));
}

// The vector map under the traffic, in one frame.
class MapWithTraffic : public CBaseLayer {
public:
    // Keeps references only, so both layers have to outlive this object.
    MapWithTraffic(CBaseLayer& map, CBaseLayer& traffic) : m_map(map), m_traffic(traffic) {}
    // A bitwise or, which does not stop early: both layers are drawn even when one already
    // returned non-zero.
    int Draw(CMapStatus& status) override { return m_map.Draw(status) | m_traffic.Draw(status); }
    // Nothing to load here: the test fills both layers before the frame.
    int Req(CMapStatus&) override { return 0; }
    void SetFocus(unsigned long, int, CLayerObjID*) override {}
    int GetNearlyObjID(CLayerObjID&, CVPoint&, unsigned long) override { return 0; }
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>&, CVPoint&, unsigned long) override { return 0; }
    void ClearLayer() override {}

private:
    CBaseLayer& m_map;
    CBaseLayer& m_traffic;
};

TEST_F(TrafficPixels, RoadOverAVectorTileHasTheColourOfItsRoadValue)
{
    // One tile: a block area over the whole tile and a road, which the vector style does not
    // draw and the traffic style draws in the jam colour.
    query.view = {Key(0, 0, 18)};
    // Both layers ask the same query, so this one tile serves them both and each picks out what
    // its own style knows.
    query.Hold(TileMaker(Key(0, 0, 18))
                   .Layer(ZVDB_GEO_BREGION2D)
                   .Add(BLOCK, *Area({{0, 0}, {1024, 0}, {1024, 1024}, {0, 1024}}))
                   .Layer(ZVDB_GEO_BARC)
                   .Add(JAM, *Arc({{0, 500}, {1024, 500}}))
                   .Make());
    CGridLayer map;
    map.SetLayerType(LAYER_MAP, LAYER_ALIGN_CENTER);
    map.SetDataUpdataType(UPDATA_CHANGED, 0);
    view.SetStatus(18, 0, 0, 512, 500);
    status = view.status;
    // Each layer has its own buffers and reload reason, so each is loaded to the end with the same
    // status before the shared frame.
    map.m_nReloadReason = UPDATA_FORCE;
    while (map.Req(status))
        map.m_dataControl.SwitchData(status);
    layer.m_nReloadReason = UPDATA_FORCE;
    while (layer.Req(status))
        layer.m_dataControl.SwitchData(status);
    MapWithTraffic both(map, layer);
    glbench::Image img = view.Frame(both);
    const int cx = overlaypeer::OverlayView::W / 2, cy = overlaypeer::OverlayView::H / 2;
    EXPECT_TRUE(overlaypeer::Near(img.Pixel(cx, cy), JAM_RGB, 12)) << "the road";
    EXPECT_TRUE(overlaypeer::Near(img.Pixel(cx, cy - 40), BLOCK_RGB, 12)) << "the block beside it";
    // This layer is local to the test and TearDown knows nothing of it, so it gives back its tiles
    // and GL resources here, while the fixture's view still exists.
    map.ClearLayer();
    map.ReleaseGLRes();
}

}  // namespace
