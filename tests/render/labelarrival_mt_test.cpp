// The label layer on the real data engine while the view's tiles arrive from the local map service
// in pieces: a part of the view first (its labels placed), then the rest (placed again with the
// first placement as the previous buffer, as the loader does on each arrival). The settled road
// names and shields must be where a placement on the whole view from the start puts them: a road
// whose name was placed while a tile it crosses was missing is cut short there, and its name must
// not keep the place it got on the cut road. Each case has its own tiles (its own level), since the
// data engine keeps the labels of a tile once it has read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "CMapResMan.h"
#include "CPoiMarkLayer.h"
#include "CTileQuery.h"
#include "CVMainGlobalMan.h"
#include "CVZGL.h"
#include "EnginePeer.h"
#include "GLBench.h"
#include "LabelPeer.h"
#include "NarrowText.h"
#include "StyleFixtures.h"
#include "TileFixture.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// The demo's screen and projection.
const int W = 480, H = 800;

// Where a line label sits: its origin and glyphs (a shield: its anchor).
struct Place {
    int32_t x = 0, y = 0;
    std::vector<float> glyphs;
    bool operator==(const Place& o) const { return x == o.x && y == o.y && glyphs == o.glyphs; }
};

std::map<std::string, Place> LinePlaces(CPOIData* d)
{
    std::map<std::string, Place> out;
    CPOIData::ForEach<sArcMark>(d->m_arcMarks, [&](sArcMark* m) {
        Place p;
        p.x = m->ptOrigin.x;
        p.y = m->ptOrigin.y;
        for (int i = 0; i < m->arrPos.GetSize(); ++i) {
            p.glyphs.push_back(m->arrPos[i].x);
            p.glyphs.push_back(m->arrPos[i].y);
        }
        out[Utf8(m->strName)] = p;
    });
    return out;
}

std::string Describe(const std::map<std::string, Place>& places)
{
    std::string s;
    for (const auto& [name, p] : places)
        s += "  " + name + " at " + std::to_string(p.x) + "," + std::to_string(p.y) + " (" +
             std::to_string(p.glyphs.size() / 2) + " glyphs)\n";
    return s;
}

// The part of the view whose tiles come first: a half of its bounding rectangle.
enum Half { NORTH, SOUTH, WEST, EAST };

struct Arrival {
    const char* name;
    float level;
    Half first;
};

class LabelArrival : public ::testing::TestWithParam<Arrival> {};

// Asks the data engine for the tiles under the rectangle and waits until they are stored.
void Fetch(float level, const CVRect& r)
{
    tagQuadrangle quad;
    quad.pt[0] = {r.left, r.top};
    quad.pt[1] = {r.right, r.top};
    quad.pt[2] = {r.right, r.bottom};
    quad.pt[3] = {r.left, r.bottom};
    ASSERT_TRUE(labelpeer::FetchView((unsigned short)level, quad));
}

// One load of the layer, as the loader runs it on an arrival, and the frame that shows it.
CPOIData* Load(CPoiMarkLayer& layer, CMapStatus& status)
{
    layer.m_nReloadReason = UPDATA_FORCE;
    EXPECT_EQ(layer.Req(status), 1);
    layer.m_dataControl.SwitchData(status);
    return static_cast<CPOIData*>(layer.m_dataControl.m_pFront);
}

TEST_P(LabelArrival, RoadNamesSettleWhereTheWholeViewPutsThem)
{
    const Arrival& c = GetParam();
    ASSERT_EQ(CTileQuery::GetSource(), nullptr) << "the queries reach the data engine";
    stylefix::TempDir dir;
    ASSERT_TRUE(stylefix::GenerateStyles(dir.Path()));
    CMapResMan res;
    ASSERT_EQ(res.LoadMapRes(stylefix::Text(dir.Path()), 240, 96), 1);
    CMapResMan* saved = GetGlobalMan()->m_pMapResMan;
    GetGlobalMan()->m_pMapResMan = &res;
    glbench::GLBench bench;
    ASSERT_TRUE(bench.Open(W, H));
    CVZGL gl;
    CVZGL::VZGLInit(&gl);
    CVZGL::VZGLResize(W, H, 100, 5000, 400);

    int cx = 0, cy = 0;
    SampleCityCentre(cx, cy);
    CMapStatus status = labelpeer::LabelStatus(c.level, cx, cy, W, H);
    labelpeer::ApplyView(status);
    CVRect view(status.ptBound[0].x, status.ptBound[0].y, status.ptBound[0].x, status.ptBound[0].y);
    for (const _VPoint& p : status.ptBound) {
        view.left = std::min(view.left, p.x), view.right = std::max(view.right, p.x);
        view.top = std::min(view.top, p.y), view.bottom = std::max(view.bottom, p.y);
    }
    // Map y grows northward: top is the smaller y here.
    const int32_t midX = (view.left + view.right) / 2, midY = (view.top + view.bottom) / 2;
    CVRect part = view;
    switch (c.first) {
    case NORTH: part.top = midY + 1; break;
    case SOUTH: part.bottom = midY - 1; break;
    case WEST: part.right = midX - 1; break;
    case EAST: part.left = midX + 1; break;
    }

    CPoiMarkLayer layer;
    layer.SetLayerType(LAYER_LABEL, LAYER_ALIGN_CENTER);
    Fetch(c.level, part);
    CPOIData* first = Load(layer, status);
    ASSERT_TRUE(first->m_bPartial) << "the first placement had only a part of the view's tiles";
    const std::map<std::string, Place> early = LinePlaces(first);

    Fetch(c.level, view);
    CPOIData* settled = Load(layer, status);
    ASSERT_FALSE(settled->m_bPartial) << "every tile of the view has arrived";
    const std::map<std::string, Place> after = LinePlaces(settled);

    // Placed on the whole view from the start: nothing to take over.
    layer.ClearLayer();
    const std::map<std::string, Place> whole = LinePlaces(Load(layer, status));
    ASSERT_FALSE(whole.empty()) << "the view has line labels";
    EXPECT_TRUE(after == whole) << c.name << ": placed first on a part of the view:\n"
                            << Describe(early) << "then on all of it:\n"
                            << Describe(after) << "on all of it from the start:\n"
                            << Describe(whole);
    layer.ClearLayer();
    layer.ReleaseGLRes();
    CPOIData::FreeMask();
    GetGlobalMan()->m_pMapResMan = saved;
}

// The demo's view (level 15, the north half first, as in a start whose southern tiles came last)
// and the level of the most road names with each other half first.
INSTANTIATE_TEST_SUITE_P(Orders, LabelArrival,
                         ::testing::Values(Arrival{"level 15, north half first", 15.0f, NORTH},
                                           Arrival{"level 16, south half first", 16.0f, SOUTH}),
                         [](const ::testing::TestParamInfo<Arrival>& i) {
                             return std::string("L") + std::to_string((int)i.param.level) + "_" +
                                    (i.param.first == NORTH   ? "North"
                                     : i.param.first == SOUTH ? "South"
                                     : i.param.first == WEST  ? "West"
                                                              : "East");
                         });

}  // namespace
