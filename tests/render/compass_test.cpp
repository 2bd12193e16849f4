// The compass layer drawn into a pbuffer under a fake clock: it loads once, shows while the map is
// turned or tilted, fades out from 0.8 over about 800 ms after the map is north-up again, comes
// back at full opacity when turned during the fade, and answers presses on its icon's square.
#include <gtest/gtest.h>

#include <functional>

#include "CCompassLayer.h"
#include "CMapCore.h"
#include "CMapUtil.h"
#include "OverlayPeer.h"
#include "RenderPeer.h"

using namespace overlaypeer;

namespace {

const uint32_t RED = 0xFF2020E0;
const int STYLE = 30, PX = 80, PY = 60;
int g_calls = 0;

int Fill(CCompassParamArray& params, uint32_t&)
{
    ++g_calls;
    tagCompassDrawParam p;
    p.ptPosition = CVPoint(PX, PY);
    p.strFirstIcon = "IconCompass";
    p.strIcon = "IconCompass";
    p.nPointStyle = STYLE;
    p.nDelay = 2000;
    params.Add(p);
    return 1;
}

class CompassTest : public ::testing::Test {
protected:
    renderpeer::RenderEnv env;
    renderpeer::FakeClock clock{500000};
    OverlayStyles styles{{{STYLE, 30, 40, RED, RED, 0}}, {}};
    OverlayView view;
    CCompassLayer layer;

    void SetUp() override
    {
        ASSERT_TRUE(styles.ok);
        ASSERT_TRUE(view.ok);
        g_calls = 0;
        layer.SetLayerType(LAYER_COMPASS, LAYER_ALIGN_CENTER);
        layer.m_bShow = 0;
        layer.m_bClickable = 1;
        layer.SetDataCallBackFunc(Fill);
        view.SetStatus(18, 0, 0, 0, 0);
        ASSERT_EQ(layer.Req(view.status), 1);
    }
    void TearDown() override
    {
        layer.ClearLayer();
        layer.ReleaseGLRes();
    }
    // Red channel at the icon's centre after a frame at that rotation.
    int Frame(float rotation)
    {
        view.SetStatus(18, rotation, 0, 0, 0);
        return view.Frame(layer).Pixel(PX, PY)[0];
    }
};

TEST_F(CompassTest, LoadsOnceEvenWhenForced)
{
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(layer.Req(view.status), 0);
    layer.m_nReloadReason = UPDATA_FORCE;  // what UpdataLayers(18) leaves
    EXPECT_EQ(layer.Req(view.status), 0);
    EXPECT_EQ(g_calls, 1);
}

TEST_F(CompassTest, ShownOutsideTheZeroBandAndFadedAfter)
{
    EXPECT_EQ(Frame(0.0000005f), 0) << "north-up";
    EXPECT_EQ(layer.m_bShow.load(), 0);
    EXPECT_EQ(Frame(0.00001f), 0xE0) << "turned: full opacity";
    EXPECT_EQ(layer.m_bShow.load(), 1);
    // Back to north-up: the first frame already 200 ms into the fade.
    EXPECT_NEAR(Frame(0), 0.8 * 0xE0, 2);
    clock.Advance(300);
    EXPECT_NEAR(Frame(0), 0.5 * 0xE0, 2);
    // Turned during the fade: full opacity again, and the fade starts over.
    EXPECT_EQ(Frame(10), 0xE0);
    EXPECT_NEAR(Frame(0), 0.8 * 0xE0, 2);
    clock.Advance(790);
    EXPECT_LT(Frame(0), 8);
    clock.Advance(20);
    EXPECT_EQ(Frame(0), 0);
    EXPECT_EQ(layer.m_bShow.load(), 0);
    clock.Advance(1000);
    EXPECT_EQ(Frame(0), 0) << "stays hidden";
}

TEST_F(CompassTest, PressesOnTheIconSquare)
{
    Frame(20);  // shown and swapped in
    view.SetStatus(18, 0, 0, 0, 0);
    struct Case {
        int dx, dy;
        int hit;
    } cases[] = {{0, 0, 1}, {10, 0, 1}, {-20, 0, 1}, {20, 0, 0}, {0, 19, 1}, {0, 20, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx * 100 + c.dy);
        CVPoint geo;
        ASSERT_TRUE(CMapUtil::ScrPtToGeoPoint(CVPoint(PX + c.dx, PY + c.dy), geo));
        CLayerObjID hit;
        hit.m_nDistance = 77;
        ASSERT_EQ(layer.GetNearlyObjID(hit, geo, 0), c.hit);
        if (!c.hit)
            continue;
        EXPECT_EQ(hit.m_nDistance, 0u);
        EXPECT_EQ(hit.m_nLayerType, LAYER_COMPASS);
        EXPECT_EQ(hit.m_element.m_attr.m_nDrawStyle, 19);
        EXPECT_EQ(hit.m_nIconHeight, 40u);
    }
    CVArray<CLayerObjID, CLayerObjID&> all;
    CVPoint geo;
    ASSERT_TRUE(CMapUtil::ScrPtToGeoPoint(CVPoint(PX, PY), geo));
    EXPECT_EQ(layer.GetNearlyObjID(all, geo, 0), 1);
    EXPECT_EQ(all.GetSize(), 1);
}

}  // namespace
