// The distance tool over the real map control: the point and segment elements its layer (17)
// gets, the running total against the ground distance of each segment, removing points, the
// counting limit, and which commands reload the layer.
#include <gtest/gtest.h>

#include <math.h>

#include "CExtensionLayer.h"
#include "FakeMapControl.h"
#include "MapControlPeer.h"
#include "MapCoord.h"

using namespace mapctlpeer;

namespace {

class DistanceTool : public ::testing::Test {
protected:
    MapControlEnv e{12};
    CCalDisMan& tool() { return e.map.GetCalDis(); }

    void Add(int32_t x, int32_t y)
    {
        int32_t p[2] = {x, y};
        EXPECT_EQ(tool().OnCommand(7, p), 0);
    }
    // What the layer's data callback hands the loader.
    std::vector<CGeoElement> Data()
    {
        tagDataset d;
        uint32_t word = 0;
        EXPECT_EQ(CCalDisMan::GetCalDisVectorDataCallBack(d, word), 1);
        std::vector<CGeoElement> out;
        for (int i = 0; i < d.arrElements.GetSize(); ++i)
            out.push_back(d.arrElements[i]);
        return out;
    }
    static double Metres(int32_t ax, int32_t ay, int32_t bx, int32_t by)
    {
        return getDistanceByMC(_VDPoint{(double)ax, (double)ay}, _VDPoint{(double)bx, (double)by});
    }
};

TEST_F(DistanceTool, PointsSegmentsAndTheTotal)
{
    Add(CX, CY);
    EXPECT_EQ(tool().OnCommand(5, nullptr), 1);
    EXPECT_EQ(tool().OnCommand(6, nullptr), 0);
    std::vector<CGeoElement> d = Data();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].m_attr.m_nIconStyle, 34);
    EXPECT_EQ(d[0].m_attr.m_nDrawStyle, 22);
    EXPECT_EQ(d[0].m_attr.m_nKind, 1);
    EXPECT_EQ(d[0].m_geo.GetPartPt(0, 0).x, CX * 100);

    Add(CX + 3000, CY + 4000);
    Add(CX + 3000, CY - 1234);
    d = Data();
    ASSERT_EQ(d.size(), 5u);  // three points, then two segments
    EXPECT_EQ(d[0].m_attr.m_nIconStyle, 34);
    EXPECT_EQ(d[1].m_attr.m_nIconStyle, 35);
    EXPECT_EQ(d[2].m_attr.m_nIconStyle, 36);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d[i].m_attr.m_nIndex, i);
    // A segment runs from the newer point back to the previous one.
    EXPECT_EQ(d[4].m_attr.m_nKind, 2);
    EXPECT_EQ(d[4].m_attr.m_nIconStyle, 70);
    EXPECT_EQ(d[4].m_geo.GetPartPt(0, 0).y, (CY - 1234) * 100);
    EXPECT_EQ(d[4].m_geo.GetPartPt(0, 1).y, (CY + 4000) * 100);
    const double first = Metres(CX, CY, CX + 3000, CY + 4000);
    const double second = Metres(CX + 3000, CY + 4000, CX + 3000, CY - 1234);
    EXPECT_EQ(tool().OnCommand(6, nullptr), (int)(first + second));
    EXPECT_EQ(tool().OnCommand(5, nullptr), 3);

    // Removing the last point subtracts its segment and makes the new last point the end.
    EXPECT_EQ(tool().OnCommand(3, nullptr), 0);
    d = Data();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].m_attr.m_nIconStyle, 34);
    EXPECT_EQ(d[1].m_attr.m_nIconStyle, 36);
    EXPECT_EQ(tool().OnCommand(6, nullptr), (int)(first + second - second));
    tool().OnCommand(3, nullptr);
    tool().OnCommand(3, nullptr);
    EXPECT_EQ(tool().OnCommand(6, nullptr), 0);
    EXPECT_EQ(tool().OnCommand(5, nullptr), 0);
    tool().OnCommand(3, nullptr);  // nothing left: still nothing
    EXPECT_TRUE(Data().empty());
}

TEST_F(DistanceTool, PastTheLimitPointsAreNotCounted)
{
    Add(0, 0);
    Add(6000000, 0);
    const double counted = Metres(0, 0, 6000000, 0);
    ASSERT_GT(counted, 5000000.0);
    EXPECT_EQ(tool().OnCommand(6, nullptr), -5000000);
    Add(6000000, 1000000);
    Add(6000000, 2000000);
    EXPECT_EQ(tool().OnCommand(5, nullptr), 4);
    EXPECT_EQ(tool().OnCommand(6, nullptr), -5000000);
    // Removing the uncounted points subtracts nothing; then the counted one is subtracted again.
    tool().OnCommand(3, nullptr);
    tool().OnCommand(3, nullptr);
    EXPECT_EQ(tool().OnCommand(5, nullptr), 2);
    EXPECT_EQ(tool().OnCommand(6, nullptr), -5000000);
    tool().OnCommand(3, nullptr);
    EXPECT_EQ(tool().OnCommand(6, nullptr), 0);
}

TEST_F(DistanceTool, TheLayerIsHiddenAndNotClickableUntilTheToolIsOn)
{
    CExtensionLayer* layer = dynamic_cast<CExtensionLayer*>(e.map.GetLayer(LAYER_CAL_DIS));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(e.map.LayersIsShow(17), 0);
    EXPECT_EQ(layer->m_bClickable, 0);
    tool().OnCommand(1, nullptr);
    EXPECT_EQ(e.map.LayersIsShow(17), 1);
    Add(CX, CY);
    tool().OnCommand(2, nullptr);
    EXPECT_EQ(e.map.LayersIsShow(17), 0);
    EXPECT_EQ(tool().OnCommand(5, nullptr), 0);
}

TEST(DistanceToolCommands, OnlyChangesReloadTheLayer)
{
    FakeMapControl map;
    CCalDisMan tool;
    tool.SetOwner(&map);
    int32_t p[2] = {10, 20};
    const struct {
        int command;
        void* argument;
        std::vector<std::string> calls;
    } cases[] = {
        {1, nullptr, {"Show 17 1"}},
        {7, p, {"Reload 17"}},
        {7, nullptr, {}},
        {5, nullptr, {}},
        {6, nullptr, {}},
        {3, nullptr, {"Reload 17"}},
        {4, nullptr, {"Reload 17"}},
        {8, nullptr, {}},
        {2, nullptr, {"Show 17 0", "Clear 17"}},
    };
    for (const auto& c : cases) {
        tool.OnCommand(c.command, c.argument);
        EXPECT_EQ(map.Take(), c.calls) << c.command;
    }
}

}  // namespace
