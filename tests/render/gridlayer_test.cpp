// The grid layer against a scripted data engine: pool capacity, one decode a cycle with fallback
// tiles first, the steady road, known empty tiles, eviction, the satellite query type; and what
// Draw asks of GL (recorded): the two road sweeps, the background pattern and colour rules, the
// building passes and their growth, and chunked road layers drawn to their far end.
#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <math.h>

#include <string>
#include <vector>

#include "CGridLayer.h"
#include "CMapCore.h"
#include "CVMem.h"
#include "GLRecorder.h"
#include "GLThreadCheck.h"
#include "GridPeer.h"
#include "RenderPeer.h"

using namespace gridpeer;

namespace {

enum { AREA0 = 100, ROAD = 200, HOUSE = 300, SAT_ROAD = 400 };

class GridLayerTest : public ::testing::Test {
protected:
    renderpeer::RenderEnv env;
    renderpeer::FakeClock clock{500000};
    std::unique_ptr<StyleEnv> styles;
    std::unique_ptr<FakeTileQuery> query;
    std::unique_ptr<CGridLayer> layer;
    CMapStatus status = StatusAt(18.0f, 2048, 2048);

    void SetUp() override
    {
        glcheck::SetStub(true);
        StyleBook v, s;
        v.background[0] = 200;
        v.background[1] = 210;
        v.background[2] = 220;
        v.background[3] = 255;
        // Surfaces of layer index i have red i; road fills have green 255, borders green 128.
        for (int i = 0; i < 8; ++i)
            v.Surface((uint16_t)(AREA0 + i), MapClr((unsigned)i, 0, 0, 255));
        for (int i = 0; i < 8; ++i) {
            LineRec road;
            road.flags = 1;
            road.width = 4;
            road.width2 = 6;
            road.opt1 = road.opt2 = 1;
            road.fill = MapClr((unsigned)i, 255, 0, 255);
            road.border = MapClr((unsigned)i, 128, 0, 255);
            v.Line((uint16_t)(ROAD + i), road);
        }
        HouseRec house;
        house.height = 30;
        house.clr1 = house.clr2 = house.clr3 = MapClr(50, 50, 50, 255);
        v.House(HOUSE, house);
        LineRec sat;
        sat.flags = 1;
        sat.width = 4;
        sat.width2 = 6;
        sat.opt1 = sat.opt2 = 1;
        sat.fill = MapClr(0, 0, 77, 255);
        s.Line(SAT_ROAD, sat);
        styles.reset(new StyleEnv(v, s));
        query.reset(new FakeTileQuery);
        layer.reset(new CGridLayer);
        layer->SetLayerType(LAYER_MAP, LAYER_ALIGN_CENTER);
        layer->SetDataUpdataType(UPDATA_CHANGED, 0);
        CMapCore::m_iRoadMipmapDefaultTextrue = 901;
        CMapCore::m_iRoadHatMipmapDefaultTextrue = 902;
        CMapCore::m_iRoadHaloMipmapDefaultTextrue = 903;
        CMapCore::m_iRoadHaloHatMipmapDefaultTextrue = 904;
        CMapCore::m_iBackGroudMipmapTextrue = 905;
    }

    void TearDown() override
    {
        layer.reset();
        query.reset();
        styles.reset();
        CMapCore::m_iRoadMipmapDefaultTextrue = 0;
        CMapCore::m_iRoadHatMipmapDefaultTextrue = 0;
        CMapCore::m_iRoadHaloMipmapDefaultTextrue = 0;
        CMapCore::m_iRoadHaloHatMipmapDefaultTextrue = 0;
        CMapCore::m_iBackGroudMipmapTextrue = 0;
        glcheck::SetStub(false);
    }

    // One loader cycle, then the swap a frame would make.
    int Cycle()
    {
        const int r = layer->Req(status);
        layer->m_dataControl.SwitchData(status);
        return r;
    }

    CGridData* Front() { return static_cast<CGridData*>(layer->m_dataControl.m_pFront); }

    std::vector<CZVDBID> Grid(int n, uint32_t kind = 1)
    {
        std::vector<CZVDBID> ids;
        for (int i = 0; i < n; ++i)
            ids.push_back(MapKey(i % 6, i / 6, 18, 18, kind));
        return ids;
    }

    void HoldRoadTile(const CZVDBID& key)
    {
        query->Hold(TileMaker(key).Layer(ZVDB_GEO_BARC).Add(ROAD, *Arc({{0, 500}, {1024, 500}})).Make());
    }
};

TEST_F(GridLayerTest, LevelsRoundHalfAwayFromZero)
{
    const struct {
        float level;
        int rounded;
    } cases[] = {{12.5f, 13}, {12.49f, 12}, {17.5f, 18}, {0.0f, 0}, {-0.5f, -1}, {-0.49f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CGridLayer::RoundLevel(c.level), c.rounded) << c.level;
    status = StatusAt(12.5f, 2048, 2048);
    query->view = Grid(1);
    Cycle();
    EXPECT_EQ(query->lastLevel, 13);
}

TEST_F(GridLayerTest, PoolCapacityFollowsTheView)
{
    const struct {
        int ids, fallbacks;
        uint32_t capacity;
    } cases[] = {{30, 0, 60}, {10, 3, 46}, {5, 0, 40}, {25, 4, 58}};
    for (const auto& c : cases) {
        layer.reset(new CGridLayer);
        layer->SetLayerType(LAYER_MAP, LAYER_ALIGN_CENTER);
        layer->SetDataUpdataType(UPDATA_CHANGED, 0);
        query->view = Grid(c.ids);
        query->fallbacks = Grid(c.fallbacks);
        for (CZVDBID& f : query->fallbacks)
            f.m_cRow = 16;  // a coarser row
        EXPECT_EQ(Cycle(), 1);
        EXPECT_EQ(layer->m_nPoolCapacity, c.capacity) << c.ids << " ids, " << c.fallbacks << " fallbacks";
    }
}

TEST_F(GridLayerTest, OneDecodeACycleFallbackFirstThenThePoolServesTheView)
{
    query->view = Grid(3);
    CZVDBID coarse = MapKey(0, 0, 16, 16);
    query->fallbacks = {coarse};
    query->Hold(TileMaker(coarse).Layer(ZVDB_GEO_BREGION2D).Add(AREA0, *Area({{0, 0}, {9, 0}, {9, 9}})).Make());
    for (const CZVDBID& id : query->view)
        HoldRoadTile(id);

    EXPECT_EQ(Cycle(), 1);
    EXPECT_EQ(query->decoded, 1);
    EXPECT_EQ(Front()->m_arFallbackTiles.GetSize(), 1) << "the fallback tile comes first";
    EXPECT_EQ(Front()->m_arMissing.GetSize(), 3);
    ASSERT_EQ(query->requests.size(), 1u);
    EXPECT_EQ(query->requests[0], 1) << "a new view may request tiles";

    int cycles = 0;
    while (Front()->m_arMissing.GetSize() > 0 && cycles < 10) {
        const int before = query->decoded;
        EXPECT_EQ(Cycle(), 1);
        EXPECT_EQ(query->decoded, before + 1) << "one decode a cycle";
        ++cycles;
    }
    EXPECT_EQ(cycles, 3);
    EXPECT_EQ(Front()->m_arTiles.GetSize(), 3);
    for (size_t i = 1; i < query->requests.size(); ++i)
        EXPECT_EQ(query->requests[i], 0) << "the steady view asks without requests";

    // Built and steady: 0 at once, no query, no swap.
    const int idSets = query->idSetCalls;
    EXPECT_EQ(layer->Req(status), 0);
    EXPECT_EQ(query->idSetCalls, idSets);
    EXPECT_EQ(layer->m_dataControl.GetSwapStatus(), 0);

    // The same view again, as a new load: every tile comes from the pool, none is decoded.
    const int decoded = query->decoded;
    layer->m_nReloadReason = UPDATA_FORCE;
    EXPECT_EQ(Cycle(), 1);
    EXPECT_EQ(query->decoded, decoded);
    EXPECT_EQ(Front()->m_arTiles.GetSize(), 3);
    EXPECT_EQ(Front()->m_arMissing.GetSize(), 0);
    // Each tile is held by both buffers, never more.
    for (int i = 0; i < Front()->m_arTiles.GetSize(); ++i)
        EXPECT_EQ(Front()->m_arTiles[i]->m_nRef, 2);
}

TEST_F(GridLayerTest, ADownloadingTileNeitherSwapsNorBusiesTheLoader)
{
    query->view = Grid(2);
    HoldRoadTile(query->view[0]);
    EXPECT_EQ(Cycle(), 1);
    EXPECT_EQ(Front()->m_arTiles.GetSize(), 1);
    // Nothing new arrived: the back is rebuilt, its counts match the front, no swap.
    EXPECT_EQ(layer->Req(status), 0);
    EXPECT_EQ(layer->m_dataControl.GetSwapStatus(), 0);
    EXPECT_EQ(query->requests.back(), 0);
    // The tile arrives: the next cycle builds and swaps it.
    HoldRoadTile(query->view[1]);
    EXPECT_EQ(Cycle(), 1);
    EXPECT_EQ(Front()->m_arTiles.GetSize(), 2);
    EXPECT_EQ(Front()->m_arMissing.GetSize(), 0);
}

TEST_F(GridLayerTest, FailedIdQueryKeepsTheFrontAndTheReasonToLoad)
{
    query->view = Grid(1);
    HoldRoadTile(query->view[0]);
    EXPECT_EQ(Cycle(), 1);
    query->failIdSet = true;
    status = StatusAt(18.0f, 3000, 3000);
    EXPECT_EQ(layer->Req(status), 0);
    EXPECT_EQ(layer->m_dataControl.GetSwapStatus(), 0);
    EXPECT_EQ(Front()->m_arTiles.GetSize(), 1);
    // The view stays where it went; once the query answers, the next cycle asks for its tiles
    // (sending requests) and shows them.
    query->failIdSet = false;
    query->view = Grid(2);
    HoldRoadTile(query->view[1]);
    const size_t asked = query->requests.size();
    EXPECT_EQ(Cycle(), 1);
    ASSERT_GT(query->requests.size(), asked);
    EXPECT_EQ(query->requests[asked], 1);
    EXPECT_EQ(Front()->m_arTiles.GetSize() + Front()->m_arMissing.GetSize(), 2);
}

// Before its first tiles the front knows of no missing tile: a view turned while the query still
// fails must load once the query answers, or the map stays blank for good.
TEST_F(GridLayerTest, AViewChangedBeforeTheFirstTilesStillLoads)
{
    query->view = Grid(2);
    HoldRoadTile(query->view[0]);
    HoldRoadTile(query->view[1]);
    query->failIdSet = true;
    EXPECT_EQ(Cycle(), 0);
    status.fRotation = 5;
    EXPECT_EQ(Cycle(), 0);
    query->failIdSet = false;
    for (int i = 0; i < 4; ++i)
        Cycle();
    EXPECT_EQ(Front()->m_arTiles.GetSize(), 2);
    EXPECT_EQ(Front()->m_arMissing.GetSize(), 0);
}

TEST_F(GridLayerTest, SeaIsAnEmptyTileThatIsNoLongerMissing)
{
    query->view = Grid(1);
    query->Hold(TileMaker(query->view[0]).Empty().Make());
    EXPECT_EQ(Cycle(), 1);
    ASSERT_EQ(Front()->m_arTiles.GetSize(), 1);
    EXPECT_NE(Front()->m_arTiles[0]->IsEmpty(), 0u);
    EXPECT_EQ(Front()->m_arTiles[0]->m_arObjs.GetSize(), 0);
    EXPECT_EQ(Front()->m_arMissing.GetSize(), 0);
    EXPECT_EQ(Front()->m_nLayerCount, 0);
    // Nothing at all is drawn for it, not even the background colour.
    glrec::GLRecorder rec;
    layer->Draw(status);
    EXPECT_EQ(rec.Count("glDrawArrays"), 0u);
    EXPECT_EQ(rec.Count("glDrawElements"), 0u);
}

TEST_F(GridLayerTest, EvictionStopsAtTheFirstHeldTailTile)
{
    layer->m_nPoolCapacity = 40;
    std::vector<GridDrawLayerMan*> tiles;
    for (int i = 0; i < 41; ++i) {
        GridDrawLayerMan* t = VNew<GridDrawLayerMan>();
        t->m_id = MapKey(i, 0);
        layer->AddGridDataToPool(t);
        tiles.push_back(t);
    }
    // Every tile is still held (reference 1): the pool stays over capacity.
    EXPECT_EQ(layer->m_arPool.GetSize(), 41);
    for (int i = 1; i < 41; ++i)
        tiles[i]->DecreaseRef();
    GridDrawLayerMan* extra = VNew<GridDrawLayerMan>();
    extra->m_id = MapKey(50, 0);
    layer->AddGridDataToPool(extra);
    EXPECT_EQ(layer->m_arPool.GetSize(), 42) << "the held tail tile stops the eviction";
    EXPECT_EQ(layer->m_arPool[41], tiles[0]);
    tiles[0]->DecreaseRef();
    extra->DecreaseRef();
    GridDrawLayerMan* more = VNew<GridDrawLayerMan>();
    more->m_id = MapKey(51, 0);
    layer->AddGridDataToPool(more);
    EXPECT_EQ(layer->m_arPool.GetSize(), 40);
    EXPECT_EQ(layer->m_arPool[0], more);
    EXPECT_EQ(layer->m_arPool[1], extra);
}

TEST_F(GridLayerTest, SatelliteLayerQueriesBothKindsAndBuildsRoadsInTheSatelliteStyle)
{
    layer->SetLayerType(LAYER_SATELLITE, LAYER_ALIGN_CENTER);
    EXPECT_EQ(layer->m_nQueryType, 257u);
    query->fallbacksForSatelliteOnly = true;
    CZVDBID image = MapKey(0, 0, 18, 18, 256);
    CZVDBID roads = MapKey(0, 0, 18, 18, 1);
    CZVDBID coarse = MapKey(0, 0, 16, 16, 256);
    query->view = {image, roads};
    query->fallbacks = {coarse};
    query->Hold(TileMaker(coarse).Layer(ZVDB_GEO_IMAGE).Add(0, *Image(8, 8, 32)).Make());
    query->Hold(TileMaker(roads).Layer(ZVDB_GEO_BARC).Add(SAT_ROAD, *Arc({{0, 5}, {900, 5}})).Make());

    EXPECT_EQ(Cycle(), 1);
    EXPECT_EQ(Front()->m_arFallbackTiles.GetSize(), 1) << "a fallback while the satellite image is missing";
    EXPECT_EQ(Cycle(), 1);
    ASSERT_EQ(Front()->m_arTiles.GetSize(), 1);
    GridDrawObj* obj = Front()->m_arTiles[0]->m_arObjs[0];
    ASSERT_EQ(obj->m_arRoadKeys.GetSize(), 1);
    EXPECT_NEAR(obj->m_arRoadKeys[0].fBlue, 77 / 255.0, 1e-6) << "style variant 2";
    for (int t : query->types)
        EXPECT_EQ(t, 257);
    // Only the satellite image is missing now; once it is held no fallback is asked for vector ids.
    query->fallbacks.clear();
    query->Forget(coarse);
    query->view = {roads};
    status = StatusAt(18.0f, 2100, 2100);
    EXPECT_EQ(Cycle(), 1);
    EXPECT_EQ(Front()->m_arFallbackTiles.GetSize(), 0);
    EXPECT_EQ(Front()->m_arTiles.GetSize(), 1);

    // The satellite map draws no background colour under vector tiles.
    glrec::GLRecorder rec;
    layer->Draw(status);
    for (const glrec::Call& c : rec.Of("glColor4f"))
        EXPECT_FALSE(fabs(c.args[0] - 200 / 255.0) < 1e-4 && fabs(c.args[1] - 210 / 255.0) < 1e-4);
}

// The layer indices and passes of the coloured draws of a frame, from the colour each one used.
std::vector<std::string> DrawSequence(const glrec::GLRecorder& rec)
{
    std::vector<std::string> out;
    double r = 0, g = 0;
    for (const glrec::Call& c : rec.Calls()) {
        if (c.name == "glColor4f") {
            r = c.args[0];
            g = c.args[1];
        } else if (c.name == "glDrawElements") {
            const int index = (int)lround(r * 255);
            const int pass = (int)lround(g * 255);
            out.push_back((pass == 255 ? "F" : pass == 128 ? "B" : "S") + std::to_string(index));
        }
    }
    return out;
}

TEST_F(GridLayerTest, RoadLayersAreSweptTwiceBordersFirst)
{
    CZVDBID key = MapKey(2, 2);
    TileMaker m(key);
    for (int i = 0; i < 6; ++i) {
        if (i == 2 || i == 5)
            m.Layer(ZVDB_GEO_BARC).Add((uint32_t)(ROAD + i), *Arc({{0, 100 * i}, {1000, 100 * i}}));
        else
            m.Layer(ZVDB_GEO_BREGION2D).Add((uint32_t)(AREA0 + i), *Area({{0, 0}, {500, 0}, {500, 500}}));
    }
    query->view = {key};
    query->Hold(m.Make());
    EXPECT_EQ(Cycle(), 1);
    for (int frame = 0; frame < 2; ++frame) {
        glrec::GLRecorder rec;
        layer->Draw(status);
        const std::vector<std::string> want = {"S0", "S1", "B2", "F2", "S3", "S4", "B5", "F5"};
        EXPECT_EQ(DrawSequence(rec), want) << "frame " << frame;
        EXPECT_EQ(rec.Count("glFlush"), 4u) << "after each border and fill step";
        for (GridDrawObj* obj : {Front()->m_arTiles[0]->m_arObjs[2], Front()->m_arTiles[0]->m_arObjs[5]})
            EXPECT_EQ(obj->m_cRoadPass, 21);
        // The background colour lies under the vector tile.
        bool background = false;
        for (const glrec::Call& c : rec.Of("glColor4f"))
            background = background || (fabs(c.args[0] - 200 / 255.0) < 1e-4 && fabs(c.args[2] - 220 / 255.0) < 1e-4);
        EXPECT_TRUE(background);
    }
}

TEST_F(GridLayerTest, AllMissingShowsOnlyThePatternInWholeCells)
{
    const struct {
        float level;
        double cell;
    } cases[] = {{12.97f, 32.0}, {12.5f, 32.0 / pow(2.0, 0.5)}, {13.0f, 32.0}};
    for (const auto& c : cases) {
        layer.reset(new CGridLayer);
        layer->SetLayerType(LAYER_MAP, LAYER_ALIGN_CENTER);
        layer->SetDataUpdataType(UPDATA_CHANGED, 0);
        status = StatusAt(c.level, 0, 0);
        query->view = {MapKey(0, 0, 12, 12), MapKey(1, 0, 12, 12)};
        EXPECT_EQ(Cycle(), 1);
        glrec::GLRecorder rec;
        layer->Draw(status);
        EXPECT_EQ(rec.Count("glDrawElements"), 0u);
        std::vector<glrec::Call> fans = rec.Of("glDrawArrays");
        ASSERT_EQ(fans.size(), 2u) << c.level;
        // A tile of data level 12 is 65536 m wide: so many pixels at this level, in whole cells.
        const double w = 65536.0 * pow(2.0, (double)c.level - 18.0);
        const double u = floor(w / c.cell + 0.5);
        ASSERT_EQ(fans[0].texcoords.size(), 8u);
        EXPECT_FLOAT_EQ(fans[0].texcoords[4], (float)u) << c.level;
        EXPECT_FLOAT_EQ(fans[0].texcoords[1], (float)u) << "square tile: as many rows";
        EXPECT_NEAR(fans[0].vertices[6], w, 1e-2 * w);
        bool bound = false;
        for (const glrec::Call& b : rec.Of("glBindTexture"))
            bound = bound || b.args[1] == 905;
        EXPECT_TRUE(bound);
    }
}

TEST_F(GridLayerTest, BuildingsFromLevel18GrowFrom04To1)
{
    CZVDBID key = MapKey(2, 2, 18);
    query->view = {key};
    query->Hold(TileMaker(key)
                    .Layer(ZVDB_GEO_BREGION3D)
                    .Add(HOUSE, *Building({{100, 100}, {300, 100}, {300, 300}, {100, 300}}, 30))
                    .Make());
    EXPECT_EQ(Cycle(), 1);
    GridDrawLayerMan* tile = Front()->m_arTiles[0];

    status.fLevel = 17.4f;  // rounded 17: no buildings
    {
        glrec::GLRecorder rec;
        layer->Draw(status);
        EXPECT_EQ(rec.Count("glColorMask"), 0u);
    }
    status.fLevel = 18.0f;
    const double want[] = {0.4, 0.6, 1.0};
    const uint32_t steps[] = {0, 100, 300};
    for (int f = 0; f < 3; ++f) {
        clock.Advance(steps[f]);
        glrec::GLRecorder rec;
        layer->Draw(status);
        std::vector<glrec::Call> scales = rec.Of("glScalef");
        ASSERT_EQ(scales.size(), 2u) << "depth pass and colour pass";
        EXPECT_NEAR(scales[0].args[2] / scales[0].args[0], want[f], 1e-6) << "frame " << f;
        EXPECT_EQ(rec.Count("glDepthFunc"), 1u);
        EXPECT_EQ(rec.Count("glColorMask"), 2u);
    }
    EXPECT_FLOAT_EQ(tile->m_fGrowth, 1.0f);

    // A tile built for view level 19 shows no coloured buildings at rounded level 18.
    tile->m_id.m_cViewLevel = 19;
    glrec::GLRecorder rec;
    layer->Draw(status);
    EXPECT_EQ(rec.Count("glColorMask"), 2u);
    EXPECT_EQ(rec.Count("glDepthFunc"), 0u);
}

TEST_F(GridLayerTest, AHundredThousandVertexRoadLayerDrawsToItsFarEnd)
{
    // One road of 25 000 points back and forth over the tile: about 100 000 ribbon vertices.
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < 25000; ++i)
        points.push_back({i % 2 ? 1000 : 10, 10 + (i / 2) % 1000});
    CZVDBID key = MapKey(2, 2);
    query->view = {key};
    query->Hold(TileMaker(key).Layer(ZVDB_GEO_BARC).Add(ROAD, *Arc(points)).Make());
    EXPECT_EQ(Cycle(), 1);
    GridDrawObj* obj = Front()->m_arTiles[0]->m_arObjs[0];
    ASSERT_GT(obj->m_arRibbon.GetSize(), 65534);
    ASSERT_GT(obj->m_arRoadKeys.GetSize(), 1);
    glrec::GLRecorder rec;
    layer->Draw(status);
    // Borders and fills each cover every ribbon index, and the last pointer is the far chunk.
    double drawn = 0;
    for (const glrec::Call& c : rec.Of("glDrawElements"))
        drawn += c.args[1];
    EXPECT_EQ(drawn, 2.0 * obj->m_arRibbonIndex.GetSize());
    const tagDrawKey& last = obj->m_arRoadKeys[obj->m_arRoadKeys.GetSize() - 1];
    std::vector<glrec::Call> pointers = rec.Of("glVertexPointer");
    ASSERT_FALSE(pointers.empty());
    EXPECT_EQ((uintptr_t)pointers.back().args[3], (uintptr_t)(obj->m_arRibbon.GetData() + last.nBase));
}

TEST_F(GridLayerTest, ClearLayerFreesThePoolWhateverItsReferences)
{
    query->view = Grid(2);
    for (const CZVDBID& id : query->view)
        HoldRoadTile(id);
    Cycle();
    Cycle();
    EXPECT_EQ(layer->m_arPool.GetSize(), 2);
    layer->ClearLayer();
    EXPECT_EQ(layer->m_arPool.GetSize(), 0);
    EXPECT_EQ(Front()->m_arTiles.GetSize(), 0);
    EXPECT_EQ(Front()->m_nLayerCount, 0);
}

}  // namespace
