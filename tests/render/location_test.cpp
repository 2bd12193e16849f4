// The position layers: accuracy circles, icon registration and its references over reloads, the
// load answers, first-marker hits, and real GL pictures read back from a pbuffer: the blink cycle
// under a fake clock, the heading arrow, and the circle's fill and outline colours.
#include <gtest/gtest.h>

#include <math.h>

#include <functional>

#include "CLocationLayer.h"
#include "CMapCore.h"
#include "OverlayPeer.h"
#include "RenderPeer.h"

using namespace overlaypeer;

namespace {

// Colours are written with red in the lowest byte: FILL_RGB 0x00C08040 is the fill style's 0x40,
// 0x80, 0xC0 read backwards. A constant typed in the usual RRGGBB order would swap red and blue.
const uint32_t RED = 0xFF2020E0, GREEN = 0xFF20E020, BLUE = 0xFFE02020, YELLOW = 0xFF20E0E0;
const uint32_t FILL_RGB = 0x00C08040, OUTLINE_RGB = 0x0030F0F0;
const int NORMAL = 1, ALT = 2, ARROW = 3, ALT_ARROW = 4, FILL = 69, OUTLINE = 71;

// The layer is given the plain function Callback, which cannot capture anything, so each test puts
// its own lambda here. Callback answers 0 while this is empty.
std::function<int(CLocationParamArray&, uint32_t&)> g_fill;
int Callback(CLocationParamArray& m, uint32_t& id)
{
    return g_fill ? g_fill(m, id) : 0;
}
// Any value but -1 is returned as it stands, so 0 makes even a load with markers count as off
// screen.
int g_valid = -1;  // -1: count the markers
int Valid(CLocationParamArray& m, CMapStatus&)
{
    return g_valid < 0 ? m.GetSize() > 0 : g_valid;
}

// The defaults leave out heading and blinking: with heading -1 the tests find the plain 16 x 16
// icon, while 0 is a real heading, north. The icon names given here survive a load only where the
// style id is unknown.
tagLocationDrawParam Marker(int32_t x, int32_t y, float accuracy, float heading = -1, uint32_t period = 0)
{
    tagLocationDrawParam m;
    m.x = x;
    m.y = y;
    m.fAccuracy = accuracy;
    m.fHeading = heading;
    m.nBlinkPeriod = period;
    m.strLabel = "Location";
    m.strNormalIcon = "NormalLoc";
    m.strAltIcon = "FocusLoc";
    m.strArrowIcon = "NormalLocArrow";
    m.strAltArrowIcon = "FocusLocArrow";
    m.nNormalStyle = NORMAL;
    m.nAltStyle = ALT;
    m.nArrowStyle = ARROW;
    m.nAltArrowStyle = ALT_ARROW;
    m.nFillClr = FILL;
    m.nOutlineClr = OUTLINE;
    return m;
}

class LocationTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the layer goes before the styles, clock and
    // environment declared above it. Keep it below them.
    renderpeer::RenderEnv env;
    renderpeer::FakeClock clock;
    // The arrow is the one icon with two different colours, so a picture shows which way it
    // points. The others are plain, so one pixel tells which icon was drawn.
    OverlayStyles styles{{{NORMAL, 16, 16, RED, RED, 0},
                          {ALT, 16, 16, GREEN, GREEN, 0},
                          {ARROW, 16, 32, BLUE, YELLOW, 16},
                          {ALT_ARROW, 16, 32, GREEN, GREEN, 0}},
                         {{FILL, 0x40, 0x80, 0xC0, 1}, {OUTLINE, 0xF0, 0xF0, 0x30, 1}}};
    CLocationLayer layer;
    CMapStatus status;

    void SetUp() override
    {
        ASSERT_TRUE(styles.ok);
        layer.SetLayerType(LAYER_LOCATION, LAYER_ALIGN_CENTER);
        layer.SetDataCallBackFunc(Callback);
        layer.SetValidLocationFunc(Valid);
        layer.m_bClickable = 1;
        layer.m_bShow = 1;
        status.fLevel = 18;
    }
    void TearDown() override
    {
        // Both globals outlive the fixture; without the reset the next test would start with this
        // one's markers and forced validity.
        g_fill = nullptr;
        g_valid = -1;
    }
    // Loads the markers through the callback and swaps them in; Req's answer.
    int Load(const std::vector<tagLocationDrawParam>& markers, int answer = 1)
    {
        // The markers are captured by value because g_fill stays set after Load returns, when a
        // braced list passed by the caller is already gone.
        g_fill = [markers, answer](CLocationParamArray& m, uint32_t& id) {
            for (tagLocationDrawParam p : markers)
                m.Add(p);
            id = 77;
            return answer;
        };
        layer.m_nReloadReason = UPDATA_FORCE;
        const int r = layer.Req(status);
        // The swap follows whatever Req answered, so a test can tell a load that answers 0 but is
        // installed from one that leaves the shown markers alone.
        layer.m_dataControl.SwitchData(status);
        return r;
    }
    // The front buffer is looked up on each call. Call this again after a Load, as a reference
    // kept from before may name the other buffer.
    CLocationParamArray& Shown() { return ((CLocationData*)layer.m_dataControl.GetBufferData(DATA_CONTROL_FRONT))->GetData(); }
    // An image that is not registered counts as 0 references, the same as one fully released.
    int Refs(int style)
    {
        tagImageTextrueRes* r = layer.GetImageFromGroup(styles.res.GetPointDrawParam(style)->strName);
        return r ? r->nRef : 0;
    }
};

TEST_F(LocationTest, CircleSegmentsFollowTheAccuracy)
{
    struct Case {
        float accuracy;
        int segments;
    } cases[] = {{2.5f, 4}, {30, 30}, {200, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accuracy);
        CVArray<_VPointF3, _VPointF3> fan, outline;
        CLocationData::MakeCircle(c.accuracy, fan, outline);
        // The fan is a list of separate triangles: 4 segments give 3 triangles, so 9 vertices,
        // against 5 outline points because the first point is repeated to close the ring.
        EXPECT_EQ(fan.GetSize(), 3 * (c.segments - 1));
        ASSERT_EQ(outline.GetSize(), c.segments + 1);
        // Closed, starting at (r, 0), every point on the circle.
        EXPECT_FLOAT_EQ(outline[0].x, c.accuracy);
        EXPECT_FLOAT_EQ(outline[0].y, 0);
        EXPECT_FLOAT_EQ(outline[c.segments].x, outline[0].x);
        for (int i = 0; i < outline.GetSize(); ++i)
            EXPECT_NEAR(hypot(outline[i].x, outline[i].y), c.accuracy, 1e-3);
        for (int t = 0; t < c.segments - 1; ++t)
            EXPECT_FLOAT_EQ(fan[3 * t].x, c.accuracy) << "fan around point 0";
    }
}

TEST_F(LocationTest, LoadNamesIconsFillsColoursAndBalancesReferences)
{
    // Accuracy 0 means no circle is made, which is why the fill id 98 is still there after the
    // load.
    tagLocationDrawParam noStyle = Marker(5, 5, 0);
    noStyle.nNormalStyle = 99;  // unknown: the callback's name stays and nothing is registered
    noStyle.nFillClr = 98;
    ASSERT_EQ(Load({Marker(0, 0, 30), noStyle}), 1);
    CLocationParamArray& m = Shown();
    ASSERT_EQ(m.GetSize(), 2);
    EXPECT_EQ(m[0].strNormalIcon.Compare((const unsigned short*)styles.res.GetPointDrawParam(NORMAL)->strName), 0);
    // The field changes meaning in the load: it goes in as style id 69 and comes out as that
    // style's colour.
    EXPECT_EQ(m[0].nFillClr, styles.res.GetLineDrawParam(FILL)->nColor);
    EXPECT_EQ(m[0].nOutlineClr, styles.res.GetLineDrawParam(OUTLINE)->nColor);
    EXPECT_EQ(m[0].nBlinkStart, renderpeer::FakeClock::Now());
    EXPECT_EQ(m[1].strNormalIcon.Compare(CVString("NormalLoc")), 0);
    EXPECT_EQ(m[1].nFillClr, 98u) << "no circle: the style id stays";
    EXPECT_EQ(m[1].arrCircle.GetSize(), 0);
    EXPECT_EQ(Refs(NORMAL), 1);
    // Both markers use the alternate style, but only the first has a known normal style, hence 2
    // here and 1 above.
    EXPECT_EQ(Refs(ALT), 2);
    // Five more loads would bring the count to 6 if replaced markers kept their references; it
    // must stop at one for each of the two buffers.
    for (int i = 0; i < 5; ++i)
        Load({Marker(0, 0, 30)});
    EXPECT_EQ(Refs(NORMAL), 2) << "one a buffer";
    layer.ClearLayer();
    for (int s : {NORMAL, ALT, ARROW, ALT_ARROW})
        EXPECT_EQ(Refs(s), 0) << s;
}

TEST_F(LocationTest, LoadAnswers)
{
    EXPECT_EQ(Load({Marker(0, 0, 10)}), 1);
    EXPECT_EQ(layer.m_nDataID, 77u);
    g_valid = 0;  // off screen
    EXPECT_EQ(Load({Marker(0, 0, 10)}), 0);
    EXPECT_EQ(Shown().GetSize(), 1) << "installed all the same";
    g_valid = -1;
    EXPECT_EQ(Load({Marker(1, 1, 10), Marker(2, 2, 10)}, 0), 0);
    EXPECT_EQ(Shown().GetSize(), 1) << "answer 0 keeps what is shown";
    // The callback answers 1 here, so the empty list is installed; the 0 comes from Valid, which
    // finds no markers.
    EXPECT_EQ(Load({}), 0);
    EXPECT_EQ(Shown().GetSize(), 0) << "answer 1 without markers empties";
    layer.m_pfnDataCallBack = nullptr;
    layer.m_nReloadReason = UPDATA_FORCE;
    EXPECT_EQ(layer.Req(status), 0);
}

// Two loader cycles before a frame, the second with nothing new: the next frame shows the markers
// of the first.
TEST_F(LocationTest, NothingNewBeforeAFrameKeepsTheMarkersNotYetShown)
{
    // The lambda tells the cycles apart by the id it is handed: the second call must bring back
    // the 78 that the first one stored. Load is not used, since it would swap between the two
    // requests.
    g_fill = [](CLocationParamArray& m, uint32_t& id) {
        if (id == 78)
            return 0;
        tagLocationDrawParam marker = Marker(5, 5, 10);
        m.Add(marker);
        id = 78;
        return 1;
    };
    layer.m_nReloadReason = UPDATA_FORCE;
    EXPECT_EQ(layer.Req(status), 1);
    layer.m_nReloadReason = UPDATA_FORCE;
    EXPECT_EQ(layer.Req(status), 0);
    layer.m_dataControl.SwitchData(status);
    ASSERT_EQ(Shown().GetSize(), 1);
    EXPECT_EQ(Shown()[0].x, 5);
}

TEST_F(LocationTest, HitTests)
{
    // From x = 4 the markers are 4 and 1 away. Radius 4 takes the first, so the limit is
    // inclusive; radius 3 leaves only the second.
    Load({Marker(0, 0, 0), Marker(3, 0, 0)});
    CLayerObjID hit;
    CVPoint p(4, 0);
    ASSERT_EQ(layer.GetNearlyObjID(hit, p, 4), 1);
    EXPECT_EQ(hit.m_element.m_attr.m_ptAnchor.x, 0) << "the first within the radius, not the nearest";
    EXPECT_EQ(hit.m_nDistance, 4u);
    EXPECT_EQ(hit.m_nObjID, 77u);
    EXPECT_EQ(hit.m_nLayerType, LAYER_LOCATION);
    EXPECT_EQ(hit.m_nAlignment, LAYER_ALIGN_CENTER);
    EXPECT_EQ(hit.m_element.m_attr.m_nDrawStyle, 18);
    EXPECT_EQ(hit.m_element.m_attr.m_strName.Compare(CVString("Location")), 0);
    EXPECT_EQ(hit.m_nIconHeight, 16u);
    ASSERT_EQ(layer.GetNearlyObjID(hit, p, 3), 1);
    EXPECT_EQ(hit.m_element.m_attr.m_ptAnchor.x, 3);
    CVArray<CLayerObjID, CLayerObjID&> all;
    // The array form answers 1 for success, not the number of hits; the count is in the array.
    ASSERT_EQ(layer.GetNearlyObjID(all, p, 4), 1);
    EXPECT_EQ(all.GetSize(), 2);
    CVPoint far(100, 0);
    EXPECT_EQ(layer.GetNearlyObjID(hit, far, 4), 0);
    // The shared positions are not clickable; a hidden layer answers nothing either.
    layer.SetLayerType(LAYER_SHARED_LOCATION, LAYER_ALIGN_CENTER);
    layer.m_bClickable = 0;
    EXPECT_EQ(layer.GetNearlyObjID(hit, p, 4), 0);
    // Clickable is restored first, so that only the hidden state can cause the next 0.
    layer.m_bClickable = 1;
    layer.m_bShow = 0;
    EXPECT_EQ(layer.GetNearlyObjID(hit, p, 4), 0);
}

class LocationPixels : public LocationTest {
protected:
    OverlayView view;
    const int cx = OverlayView::W / 2, cy = OverlayView::H / 2;
    void SetUp() override
    {
        LocationTest::SetUp();
        ASSERT_TRUE(view.ok);
        view.SetStatus(18, 0, 0, 1000, 1000);
        status = view.status;
    }
    void TearDown() override
    {
        // The view belongs to this derived class and is destroyed before the base's layer, so the
        // layer's GL resources are released here, while the view still exists.
        layer.ClearLayer();
        layer.ReleaseGLRes();
        LocationTest::TearDown();
    }
};

TEST_F(LocationPixels, BlinkCycleUnderAFakeClock)
{
    Load({Marker(1000, 1000, 4, -1, 500)});  // the cycle starts when the circle is made
    const uint32_t start = renderpeer::FakeClock::Now();
    struct Step {
        uint32_t at;  // ms after the cycle start
        uint32_t colour;
        // The order matters, as drawing a frame can restart the cycle. At 1001 ms, more than twice
        // 500, the frame still shows the alternate icon and sets a new start; a second frame at
        // the same time is therefore normal, and 1502 is 501 ms into the new cycle.
        const char* what;
    } steps[] = {{0, RED, "normal at the start"},
                 {500, RED, "normal through the period"},
                 {501, GREEN, "alternate after it"},
                 {1001, GREEN, "past twice the period: alternate once more"},
                 {1001, RED, "then the cycle restarted"},
                 {1502, GREEN, "the new cycle alternates in its turn"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        clock.Set(start + s.at);
        glbench::Image img = view.Frame(layer);
        EXPECT_TRUE(Near(img.Pixel(cx, cy), s.colour));
    }
}

TEST_F(LocationPixels, HeadingTurnsTheArrowClockwiseOnTheMap)
{
    // The arrow's blue half points north without a turn; heading 90 points it east.
    Load({Marker(1000, 1000, 0, 0)});
    glbench::Image north = view.Frame(layer);
    EXPECT_TRUE(Near(north.Pixel(cx, cy - 10), BLUE));
    EXPECT_TRUE(Near(north.Pixel(cx, cy + 10), YELLOW));
    Load({Marker(1000, 1000, 0, 90)});
    glbench::Image east = view.Frame(layer);
    EXPECT_TRUE(Near(east.Pixel(cx + 10, cy), BLUE));
    EXPECT_TRUE(Near(east.Pixel(cx - 10, cy), YELLOW));
    // The arrow is 16 wide and 32 long: upright it reaches 16 px above the centre, lying east only
    // 8, so 12 px up must be empty.
    EXPECT_TRUE(Near(east.Pixel(cx, cy - 12), 0)) << "nothing left where the tip was";
}

TEST_F(LocationPixels, AccuracyCircleHasItsFillAndOutline)
{
    // Radius 40 map units: 40 px at level 18, 20 px at level 17.
    Load({Marker(1000, 1000, 40)});
    glbench::Image img = view.Frame(layer);
    EXPECT_TRUE(Near(img.Pixel(cx, cy), RED)) << "the icon on its circle";
    // The samples lie about 25 px from the centre, outside the icon's 8 px half width and inside
    // the 40 px radius.
    EXPECT_TRUE(Near(img.Pixel(cx + 25, cy + 5), FILL_RGB, 10)) << "fill";
    EXPECT_TRUE(Near(img.Pixel(cx - 5, cy - 25), FILL_RGB, 10)) << "fill";
    // The outline is thin and its exact pixel may shift, so one match anywhere in a short stretch
    // across the right or upper edge is enough.
    bool outline = false;
    for (int dx = 38; dx <= 41; ++dx)
        outline = outline || Near(img.Pixel(cx + dx, cy - 10 * 0), OUTLINE_RGB, 10) ||
                  Near(img.Pixel(cx - 10, cy - dx), OUTLINE_RGB, 20);
    EXPECT_TRUE(outline) << "outline";
    EXPECT_TRUE(Near(img.Pixel(cx + 46, cy), 0)) << "nothing outside";
    // Nothing is loaded again: the same circle is redrawn at half size. The pixel 26 px out,
    // inside the circle at level 18, is now beyond its 20 px radius.
    view.SetStatus(17, 0, 0, 1000, 1000);
    status = view.status;
    glbench::Image half = view.Frame(layer);
    EXPECT_TRUE(Near(half.Pixel(cx + 15, cy + 2), FILL_RGB, 10));
    EXPECT_TRUE(Near(half.Pixel(cx + 26, cy), 0));
}

}  // namespace
