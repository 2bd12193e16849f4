// The grid layer on the real data engine: the tile queries go to the data engine, which asks the
// local map service for the generated demo city's tiles on the socket thread; the loader cycles
// then build the city's tiles one a cycle until the view is complete, each with its geometry.
#include <gtest/gtest.h>

#include "CGridLayer.h"
#include "CMapResMan.h"
#include "CTileQuery.h"
#include "CVMainGlobalMan.h"
#include "EnginePeer.h"
#include "GeneratedStyles.h"
#include "TileFixture.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

TEST(GridOnTheDataEngine, TheDemoCityAppearsOneTileALoaderCycle)
{
    ASSERT_EQ(CTileQuery::GetSource(), nullptr) << "the queries reach the data engine";
    GeneratedStyles styles;
    ASSERT_EQ(styles.Failure(), "");

    CGridLayer layer;
    layer.SetLayerType(LAYER_MAP, LAYER_ALIGN_CENTER);
    layer.SetDataUpdataType(UPDATA_CHANGED, 0);
    int cx = 0, cy = 0;
    SampleCityCentre(cx, cy);
    CMapStatus status;
    status.fLevel = 17;
    status.ptCenter = {cx, cy, 0};
    status.rcScreen = CVRect(0, 0, 480, 800);
    const tagQuadrangle quad = ViewQuad(cx, cy, 480 * 2, 800 * 2);
    for (int i = 0; i < 4; ++i)
        status.ptBound[i] = CVPoint(quad.pt[i].x, quad.pt[i].y);

    // The first cycle of the view asks the service for its tiles.
    EXPECT_EQ(layer.Req(status), 1);
    layer.m_dataControl.SwitchData(status);
    CGridData* front = static_cast<CGridData*>(layer.m_dataControl.m_pFront);
    const int view = front->m_arMissing.GetSize() + front->m_arTiles.GetSize();
    ASSERT_GT(view, 1);
    ASSERT_TRUE(EngineEnv::WaitIdle());

    int cycles = 0, built = front->m_arTiles.GetSize();
    while (front->m_arMissing.GetSize() > 0 && cycles < 4 * view) {
        layer.Req(status);
        layer.m_dataControl.SwitchData(status);
        front = static_cast<CGridData*>(layer.m_dataControl.m_pFront);
        const int now = front->m_arTiles.GetSize();
        EXPECT_LE(now - built, 1) << "one tile a cycle";
        built = now;
        ++cycles;
    }
    EXPECT_EQ(front->m_arMissing.GetSize(), 0);
    EXPECT_EQ(front->m_arTiles.GetSize(), view);
    EXPECT_GE(cycles, view - 1);
    // The city has areas and roads: some tile built surface triangles and road ribbons.
    int surfaces = 0, roads = 0;
    for (int t = 0; t < front->m_arTiles.GetSize(); ++t)
        for (int i = 0; i < front->m_arTiles[t]->m_arObjs.GetSize(); ++i) {
            GridDrawObj* obj = front->m_arTiles[t]->m_arObjs[i];
            surfaces += obj->m_arSurfaceKeys.GetSize();
            roads += obj->m_arRoadKeys.GetSize() + obj->m_arSimpleLineKeys.GetSize();
        }
    EXPECT_GT(surfaces, 0);
    EXPECT_GT(roads, 0);
    // A steady, complete view asks nothing more.
    EXPECT_EQ(layer.Req(status), 0);
    layer.ClearLayer();
}

}  // namespace
