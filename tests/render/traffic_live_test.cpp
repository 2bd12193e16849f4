// The traffic and traffic event layers on the real data engine: the query handle asks the local
// map service for the sample city's traffic tiles and events on the real socket thread, and the
// layers build what the answers hold. Traffic tiles appear one a loader cycle after the answer
// arrived, their road keys in the colours of the traffic style's records for the tiles' road values
// (base plus state); the events of the city with the event flag become icons that a hit test finds
// by their key. The traffic style and the icons are the ones generated with the sample data, so a
// road value or event style the style does not know shows here.
#include <gtest/gtest.h>

#include <set>

#include "CMapCore.h"
#include "CMapResMan.h"
#include "CTileQuery.h"
#include "CTrafficEventLayer.h"
#include "CTrafficLayer.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CZVDEDataEngine.h"
#include "CZVDEDataITS.h"
#include "CZVDEQuery.h"
#include "EnginePeer.h"
#include "LiveDataFixture.h"
#include "MapDataWords.h"
#include "RenderPeer.h"
#include "StyleFixtures.h"
#include "TileFixture.h"

namespace {

// Engine messages 65289 with 21: the traffic data set stored an answer.
std::atomic<int> g_stored{0};
void Sink(EMSGTYPE type, unsigned int message, unsigned int wParam, int32_t)
{
    if (type == EMSGTYPE_ENGINE && message == 65289 && wParam == 21)
        ++g_stored;
}

// Until the traffic data set stored an answer after `before` and its client went quiet.
bool Stored(int before, CHttpClient* client)
{
    return renderpeer::MessageSink::WaitFor([before] { return g_stored > before; }, 30000) &&
           EngineEnv::WaitIdle(30000, client);
}

class LiveLayers : public LiveDataFixture {
protected:
    static void SetUpTestSuite()
    {
        if (!StartLive(Sink))
            return;
        // The traffic style the sample data comes with: road values are a road class's base plus
        // the state, events carry the styles of its event icons, which the resource pack holds.
        stylefix::TempDir styles;
        const stylefix::Bytes file = stylefix::GenerateStyles(styles.Path())
                                         ? stylefix::ReadFile(styles + "trafficstyle.sty")
                                         : stylefix::Bytes();
        CMapResMan* res = GetGlobalMan()->m_pMapResMan;
        up = res->LoadMapStyle(MAPSTYLE_TRAFFIC, file.data(), (uint32_t)file.size(), 0) == 1;
    }
    void SetUp() override
    {
        ASSERT_TRUE(up);
        ASSERT_EQ(CTileQuery::GetSource(), nullptr) << "the real data engine answers";
        ASSERT_TRUE(ServiceControl("/_its/reset"));
        SampleCityCentre(cx, cy);
    }
    CMapStatus View(float level, int x, int y, int w, int h)
    {
        CMapStatus s;
        s.fLevel = level;
        s.ptCenter.x = x;
        s.ptCenter.y = y;
        s.rcScreen = CVRect(0, 0, 320, 320);
        tagQuadrangle q = ViewQuad(x, y, w, h);
        for (int i = 0; i < 4; ++i)
            s.ptBound[i] = q.pt[i];
        return s;
    }
    CZVDEDataITS* Its() { return EngineEnv::Engine()->GetITS(); }
    int cx = 0, cy = 0;
};


TEST_F(LiveLayers, TrafficTilesArriveAndTakeTheColoursOfTheirRoadValues)
{
    CTrafficLayer layer;
    layer.SetLayerType(LAYER_TRAFFIC, LAYER_ALIGN_CENTER);
    layer.SetDataUpdataType(UPDATA_CHANGED, 0);
    layer.m_bShow = 1;
    g_bItsSwitchToShow = 1;
    CMapStatus status = View(16, cx, cy, 16384, 16384);
    // The first load asks for every tile and has nothing to show yet.
    const int before = g_stored;
    layer.m_nReloadReason = UPDATA_FORCE;
    ASSERT_EQ(layer.Req(status), 1);
    ASSERT_TRUE(Stored(before, &Its()->GetDataset().GetHttpClient()));
    layer.m_nReloadReason = UPDATA_FORCE;
    ASSERT_EQ(layer.Req(status), 1);
    layer.m_dataControl.SwitchData(status);
    CTrafficData* front = (CTrafficData*)layer.m_dataControl.GetBufferData(DATA_CONTROL_FRONT);
    const int tiles = front->m_arTiles.GetSize() + front->m_arPending.GetSize();
    ASSERT_GT(tiles, 0);
    EXPECT_EQ(front->m_arTiles.GetSize(), 1) << "one tile the first cycle";
    for (int cycle = 0; cycle < tiles && layer.Req(status); ++cycle)
        layer.m_dataControl.SwitchData(status);
    front = (CTrafficData*)layer.m_dataControl.GetBufferData(DATA_CONTROL_FRONT);
    EXPECT_EQ(front->m_arPending.GetSize(), 0);
    ASSERT_GT(front->m_arTiles.GetSize(), 0);

    // Every road key of a tile has the fill of a traffic line record of a road value of that tile.
    CMapResMan* res = GetGlobalMan()->m_pMapResMan;
    int keys = 0;
    for (int t = 0; t < front->m_arTiles.GetSize(); ++t) {
        GridDrawLayerMan* tile = front->m_arTiles[t];
        std::set<uint32_t> fills;
        CZVDEQuery query;
        CZVDBEntiySet* set = query.GetBacks(EZVDE_QUERY_ITS, &tile->m_id, 1);
        ASSERT_NE(set, nullptr);
        CZVDBGeoLayerList roads;
        for (int e = 0; e < set->GetData().GetSize(); ++e)
            set->GetData()[e]->GetBacks(roads);
        for (int l = 0; l < roads.GetSize(); ++l)
            for (int s = 0; s < roads[l]->GetSize(); ++s) {
                tagMapDisLineStyle* line = (tagMapDisLineStyle*)res->GetResParam(
                    roads[l]->GetData()[s]->GetStyle(), (uint32_t)(int)tile->m_id.m_cReqLevel, MAPDIS_LINE, MAPSTYLE_TRAFFIC);
                if (line)
                    fills.insert(line->nFillClr);
            }
        for (int o = 0; o < tile->m_arObjs.GetSize(); ++o) {
            GridDrawKeys& k = tile->m_arObjs[o]->m_arRoadKeys;
            for (int i = 0; i < k.GetSize(); ++i, ++keys) {
                tagDrawKey expected;
                bool found = false;
                for (uint32_t f : fills) {
                    expected.SetColour(f);
                    found = found || (expected.fRed == k[i].fRed && expected.fGreen == k[i].fGreen &&
                                      expected.fBlue == k[i].fBlue && expected.fAlpha == k[i].fAlpha);
                }
                EXPECT_TRUE(found) << "tile " << t << " key " << i;
            }
        }
    }
    EXPECT_GT(keys, 0);
}

TEST_F(LiveLayers, EventsOfTheFlaggedCityBecomeIconsFoundByTheirKey)
{
    CTrafficEventLayer layer;
    layer.SetLayerType(LAYER_TRAFFIC_EVENT, LAYER_ALIGN_CENTER);
    layer.SetDataUpdataType(UPDATA_CHANGED, 0);
    layer.m_bShow = 1;
    layer.m_bClickable = 1;
    CMapCore::SetLevel(14);
    // The demo city and its eastern neighbour, which has events.
    CMapStatus status = View(14, cx + 8192, cy, 32768, 16384);
    const int before = g_stored;
    layer.m_nReloadReason = UPDATA_FORCE;
    ASSERT_EQ(layer.Req(status), 1);
    layer.m_dataControl.SwitchData(status);
    CDataset3D* shown = ((CTrafficEventData*)layer.m_dataControl.GetBufferData(DATA_CONTROL_FRONT))->GetEvent();
    EXPECT_EQ(shown->arrElements.GetSize(), 0) << "asked, nothing stored yet";
    ASSERT_TRUE(Stored(before, &Its()->GetDataset().GetHttpClient()));
    layer.m_nReloadReason = UPDATA_FORCE;
    ASSERT_EQ(layer.Req(status), 1);
    layer.m_dataControl.SwitchData(status);
    shown = ((CTrafficEventData*)layer.m_dataControl.GetBufferData(DATA_CONTROL_FRONT))->GetEvent();
    ASSERT_EQ(shown->arrElements.GetSize(), 3);
    for (int i = 0; i < shown->arrElements.GetSize(); ++i) {
        const CGeoElement3D& e = shown->arrElements[i];
        EXPECT_EQ(std::string(e.m_attr.m_szID).substr(0, 4), "132_");
        EXPECT_FALSE(e.m_strTextrue.IsEmpty());
        const _VPoint3 p = e.m_geo.GetPartPt(0, 0);
        CVPoint at(p.x, p.y);
        CLayerObjID hit;
        ASSERT_EQ(layer.GetNearlyObjID(hit, at, 0), 1);
        EXPECT_STREQ(hit.m_element.m_attr.m_szID, e.m_attr.m_szID);
        // The generated event icons: 28 pixels high, the closure's 32.
        EXPECT_EQ(hit.m_nIconHeight, e.m_attr.m_nSecondIconStyle == 652 ? 32u : 28u) << e.m_attr.m_nSecondIconStyle;
    }
    layer.ClearLayer();
}

}  // namespace
