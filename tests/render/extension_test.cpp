// The extension layer and its data: ribbon keys over real line styles, texture references, hit
// tests, focus, and real GL pictures read back from a pbuffer: icon placement and turning, ribbon
// width, level-change rebuilds, a long route cut into 16-bit chunks and a route far from the map
// origin drawn where the view matrices put it.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <functional>
#include <thread>

#include "CExtensionLayer.h"
#include "CMapCore.h"
#include "OverlayPeer.h"
#include "RenderPeer.h"
#include "Textrue.h"

using namespace overlaypeer;

namespace {

// Drives the extension layer along its real path: a test puts elements into g_fill, Load forces
// Req to fetch them through Callback, and SwitchData brings the filled buffer to the front. From
// there a test either reads the built data through Front or draws frames with Show and checks
// single pixels. ExtensionTest covers data, hits and focus without drawing; ExtensionPixels adds
// the GL view and the ribbon texture. The tests share g_fill and the level kept by CMapCore, so
// SetUp sets the level and TearDown empties the callback.
const uint32_t RED = 0xFF2020E0, GREEN = 0xFF20E020, BLUE = 0xFFE02020, YELLOW = 0xFF20E0E0;
const int ICON = 1, FOCUS_ICON = 2, TALL_ICON = 3, LINE = 60, FOCUS_LINE = 61, WIDE_LINE = 62;

// The layer is given a plain function, which cannot capture anything, so each test's own elements
// travel through this global. While it is empty Callback answers 0, which means nothing new.
std::function<int(tagDataset&, uint32_t&)> g_fill;
int Callback(tagDataset& d, uint32_t& id)
{
    return g_fill ? g_fill(d, id) : 0;
}

// A route that runs round one triangle again and again: every point survives the simplification
// and every corner is a sharp turn (two vertex pairs a point).
std::vector<std::pair<int, int>> Triangles(int n)
{
    const std::pair<int, int> corners[3] = {{900, 900}, {1100, 950}, {900, 1000}};
    std::vector<std::pair<int, int>> route;
    for (int i = 0; i < n; ++i)
        route.push_back(corners[i % 3]);
    return route;
}

// Members are destroyed in reverse order, so the layer goes before the styles and the environment
// it was used with.
class ExtensionTest : public ::testing::Test {
protected:
    renderpeer::RenderEnv env;
    // TALL_ICON has two colours so that a picture tells which end is up. The last number of a line
    // style is its width in pixels.
    OverlayStyles styles{{{ICON, 16, 16, RED, RED, 0},
                          {FOCUS_ICON, 16, 16, GREEN, GREEN, 0},
                          {TALL_ICON, 20, 40, BLUE, YELLOW, 20}},
                         {{LINE, 0xE0, 0x20, 0x20, 4}, {FOCUS_LINE, 0x20, 0xE0, 0x20, 4}, {WIDE_LINE, 0x20, 0x20, 0xE0, 9}}};
    CExtensionLayer layer;
    CMapStatus status;

    void SetUp() override
    {
        ASSERT_TRUE(styles.ok);
        layer.SetLayerType(LAYER_POI, LAYER_ALIGN_BOTTOM);
        layer.SetDataCallBackFunc(Callback);
        layer.m_bClickable = 1;
        status.fLevel = 18;
        // Hit tests get no status and go by this shared level, so it is set afresh in case an
        // earlier test left another one.
        CMapCore::SetLevel(18);
    }
    void TearDown() override { g_fill = nullptr; }

    // Loads elements through the callback and swaps them in as the shown buffer.
    void Load(const std::vector<CGeoElement>& elements, int answer = 1)
    {
        // The elements are captured by value because g_fill stays set after Load returns, when a
        // caller's temporary list is gone.
        g_fill = [elements, answer](tagDataset& d, uint32_t&) {
            for (CGeoElement e : elements)
                d.arrElements.Add(e);
            return answer;
        };
        // The status is the same from one Load to the next, so the forced reason is what asks for
        // another load.
        layer.m_nReloadReason = UPDATA_FORCE;
        // 1 tells that the load ran, not that it brought data: it is also expected when the
        // callback answers 0.
        ASSERT_EQ(layer.Req(status), 1);
        layer.m_dataControl.SwitchData(status);
    }
    // Ask again after each Load: the buffers swap, so a reference kept from before then names the
    // one no longer shown.
    CExtensionData& Front() { return *(CExtensionData*)layer.m_dataControl.GetBufferData(DATA_CONTROL_FRONT); }
    // An image without a record counts as zero references, so a test need not care whether a
    // released record is removed or kept.
    int Refs(const char* name)
    {
        CVString n(name);
        tagImageTextrueRes* r = layer.GetImageFromGroup(n);
        return r ? r->nRef : 0;
    }
};

TEST_F(ExtensionTest, KeysFollowTheLineElements)
{
    const std::vector<std::pair<int, int>> a = {{0, 0}, {100, 0}}, b = {{0, 50}, {100, 50}};
    // Style 99 is not among the line styles. Building ends there, so the known line after it gets
    // no key either: 1 key, not 2. A line of one point still gets its key, with zero indices.
    struct Case {
        const char* what;
        std::vector<CGeoElement> elements;
        int keys;
        std::vector<int> counts;  // -1: any positive count
    } cases[] = {
        {"no lines", {Point(0, 0, ICON, 0)}, 0, {}},
        {"same style twice", {Polyline({a}, LINE), Polyline({b}, LINE)}, 2, {-1, -1}},
        {"two parts", {Polyline({a, b}, LINE)}, 1, {-1}},
        {"unknown style stops", {Polyline({a}, LINE), Polyline({b}, 99), Polyline({a}, LINE)}, 1, {-1}},
        {"one point", {Polyline({{{5, 5}}}, LINE)}, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(c.elements);
        CExtensionData& d = Front();
        ASSERT_EQ(d.m_arrDrawKeys.GetSize(), c.keys);
        // The keys must tile the index array: each starts where the one before ended, and the last
        // ends at the array's size.
        int next = 0;
        for (int k = 0; k < c.keys; ++k) {
            const tagDrawKey& key = d.m_arrDrawKeys[k];
            EXPECT_EQ(key.nStart, next);
            if (c.counts[k] < 0)
                EXPECT_GT(key.nCount, 0);
            else
                EXPECT_EQ(key.nCount, c.counts[k]);
            EXPECT_EQ(key.nCount % 3, 0);
            next += key.nCount;
        }
        EXPECT_EQ(next, d.m_arrIndices.GetSize());
        EXPECT_EQ(d.m_arrTexCoords.GetSize(), 2 * d.m_arrVertices.GetSize());
    }
    // Two parts: one key wider than a one-part line's.
    Load({Polyline({a}, LINE)});
    const int one = Front().m_arrDrawKeys[0].nCount;
    Load({Polyline({a, b}, LINE)});
    // Both parts have the same length, so exactly twice the count means that no triangles were
    // added to join them.
    EXPECT_EQ(Front().m_arrDrawKeys[0].nCount, 2 * one);
}

TEST_F(ExtensionTest, TextureReferencesBalance)
{
    // Icon style 99 does not exist but the focus style does, so this element takes a reference on
    // the focus image alone: 3 there against 2 for the icon.
    CGeoElement halfKnown = Point(10, 10, 99, FOCUS_ICON);
    Load({Point(0, 0, ICON, FOCUS_ICON), Point(5, 5, ICON, FOCUS_ICON), halfKnown});
    CExtensionData& d = Front();
    CVString icon = styles.res.GetPointDrawParam(ICON)->strName, focus = styles.res.GetPointDrawParam(FOCUS_ICON)->strName;
    EXPECT_EQ(Refs("MapRes/i101.png"), 2);
    EXPECT_EQ(Refs("MapRes/i102.png"), 3);
    EXPECT_TRUE(d.GetData().arrElements[2].m_strTextrue.IsEmpty());
    EXPECT_EQ(d.GetData().arrElements[2].m_strFocusTextrue.Compare((const unsigned short*)focus), 0);
    // A rebuild keeps the names; reloads and a clear give every reference back.
    d.CalculateLine(status);
    // Repeated loads overwrite both buffers, so a reference that is not given back would push the
    // count above 2.
    for (int i = 0; i < 10; ++i)
        Load({Point(0, 0, ICON, FOCUS_ICON)});
    EXPECT_EQ(Refs("MapRes/i101.png"), 2);  // one a buffer
    layer.ClearLayer();
    EXPECT_EQ(Refs("MapRes/i101.png"), 0);
    EXPECT_EQ(Refs("MapRes/i102.png"), 0);
}

TEST_F(ExtensionTest, CallbackAnswerZeroKeepsWhatIsShown)
{
    Load({Point(0, 0, ICON, 0)}, 0);
    EXPECT_EQ(Front().GetData().arrElements.GetSize(), 0);
    Load({Point(0, 0, ICON, 0)});
    // The callback adds two elements but answers 0, so the single element of the load before must
    // stay in front.
    Load({Point(1, 1, ICON, 0), Point(2, 2, ICON, 0)}, 0);
    EXPECT_EQ(Front().GetData().arrElements.GetSize(), 1);
    layer.m_pfnDataCallBack = nullptr;
    layer.m_nReloadReason = UPDATA_FORCE;
    EXPECT_EQ(layer.Req(status), 0);
}

TEST_F(ExtensionTest, HitTests)
{
    CGeoElement late = Point(0, 10, ICON, 0, 2);  // no focus style: no icon height
    CGeoElement hidden = Point(0, -10, ICON, FOCUS_ICON, 3);
    hidden.m_attr.m_nDrawStyle = 20;
    Load({Point(10, 0, ICON, FOCUS_ICON, 1), late, hidden});
    // No frame is drawn in this test, so the focus icon is loaded by hand; the icon height of 16
    // checked below belongs to that style.
    styles.res.LoadIconImage(styles.res.GetPointDrawParam(FOCUS_ICON));
    // From (0, 0) all three points are 10 away, so order decides. From (10, 5) the first is 5
    // away, and a radius of 5 still includes it. From (9, 1) it is about 1.41 away, reported as
    // the whole number 1.
    struct Case {
        const char* what;
        int x, y;
        unsigned long radius;
        float level;
        int index;  // -1: no hit
        uint32_t distance;
    } cases[] = {
        {"tie goes to the later", 0, 0, 10, 18, 3, 10},
        {"tie at level 13 skips style 20", 0, 0, 10, 13, 2, 10},
        {"exactly at the radius", 10, 5, 5, 18, 1, 5},
        {"beyond the radius", 10, 5, 4, 18, -1, 0},
        {"nearest", 9, 1, 100, 18, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMapCore::SetLevel(c.level);
        CLayerObjID hit;
        CVPoint p(c.x, c.y);
        ASSERT_EQ(layer.GetNearlyObjID(hit, p, c.radius), c.index >= 0 ? 1 : 0);
        if (c.index < 0)
            continue;
        EXPECT_EQ(hit.m_element.m_attr.m_nIndex, c.index);
        EXPECT_EQ(hit.m_nDistance, c.distance);
        EXPECT_EQ(hit.m_nLayerType, LAYER_POI);
        EXPECT_EQ(hit.m_nAlignment, LAYER_ALIGN_BOTTOM);
    }
    // Back at 18 the style 20 point counts again, which gives the three hits expected next.
    CMapCore::SetLevel(18);
    // Every hit its own record: the one without a focus style has no icon height of the one before.
    CVArray<CLayerObjID, CLayerObjID&> all;
    CVPoint origin(0, 0);
    // The answer only says that something was hit; the number of hits is the array's size.
    ASSERT_EQ(layer.GetNearlyObjID(all, origin, 10), 1);
    ASSERT_EQ(all.GetSize(), 3);
    EXPECT_EQ(all[0].m_nIconHeight, 16u);
    EXPECT_EQ(all[1].m_nIconHeight, 0u);
    EXPECT_EQ(all[1].m_element.m_attr.m_ptAnchor.y, 10);
    // Not clickable (the distance tool) or hidden: nothing.
    CLayerObjID hit;
    layer.m_bClickable = 0;
    EXPECT_EQ(layer.GetNearlyObjID(hit, origin, 10), 0);
    layer.m_bClickable = 1;
    layer.m_bShow = 0;
    EXPECT_EQ(layer.GetNearlyObjID(hit, origin, 10), 0);
}

TEST_F(ExtensionTest, FocusOfPointsAndLines)
{
    Load({Point(0, 0, ICON, FOCUS_ICON, 4), Polyline({{{0, 0}, {9, 0}}}, LINE, FOCUS_LINE), Point(1, 1, ICON, 0, 4),
          Polyline({{{0, 0}, {0, 9}}}, LINE, FOCUS_LINE)});
    CLayerObjID result;
    // The argument is a position in the element list, points and lines together. A focused line
    // reports its number among the lines, here 1, while a point reports its own index, 4.
    layer.SetFocus(3, 1, &result);
    EXPECT_EQ(layer.m_focus.m_attr.m_nKind, 2);
    EXPECT_EQ(layer.m_focus.m_attr.m_nIndex, 1);  // the second line: its key's number
    layer.SetFocus(0, 1, &result);
    EXPECT_EQ(layer.m_focus.m_attr.m_nIndex, 4);
    // Two points share index 4; the anchor at 0 shows that the first was taken and not its twin at
    // (1, 1).
    EXPECT_EQ(result.m_element.m_attr.m_ptAnchor.x, 0);
    // Only positions 0 to 3 exist, so the focus is emptied, which shows as a negative index.
    layer.SetFocus(9, 1, &result);
    EXPECT_LT(layer.m_focus.m_attr.m_nIndex, 0);
}

TEST_F(ExtensionTest, LongRouteIsCutIntoChunksThatShareTheirEnds)
{
    // Every corner is a sharp turn: two vertex pairs a point, far beyond one chunk.
    std::vector<std::pair<int, int>> route = Triangles(30000);
    // Four vertices a point make about 120000, while a 16-bit index reaches only 65536 of them, so
    // at least two chunks are needed.
    Load({Polyline({route}, LINE)});
    CExtensionData& d = Front();
    ASSERT_GE(d.m_arrChunks.GetSize(), 2);
    ASSERT_EQ(d.m_arrDrawKeys.GetSize(), 1);
    EXPECT_GE(d.m_arrSpillKeys.GetSize(), 1);
    // The line keeps one ordinary key and its further pieces become spill keys. Their counts
    // together must equal the whole index array, or part of the route would be missing or drawn
    // twice.
    int covered = d.m_arrDrawKeys[0].nCount;
    for (int k = 0; k < d.m_arrSpillKeys.GetSize(); ++k) {
        EXPECT_EQ(d.m_arrSpillKeys[k].nStyleId, 0);
        covered += d.m_arrSpillKeys[k].nCount;
    }
    EXPECT_EQ(covered, d.m_arrIndices.GetSize());
    // Each chunk's indices stay inside the chunk.
    auto check = [&](const tagDrawKey& key) {
        // Finds the end of the key's chunk: the smallest chunk base above its own, or the vertex
        // total for the last chunk. With bases 0 and 60000, a key of base 0 may reach vertex 59999
        // at most. Indices count from nBase, so it is added before comparing.
        int next = d.m_arrVertices.GetSize();
        for (int c = 0; c < d.m_arrChunks.GetSize(); ++c)
            if (d.m_arrChunks[c].nBase > key.nBase && d.m_arrChunks[c].nBase < next)
                next = d.m_arrChunks[c].nBase;
        for (int i = key.nStart; i < key.nStart + key.nCount; ++i)
            ASSERT_LT(key.nBase + d.m_arrIndices[i], next);
    };
    check(d.m_arrDrawKeys[0]);
    for (int k = 0; k < d.m_arrSpillKeys.GetSize(); ++k)
        check(d.m_arrSpillKeys[k]);
}

// The view belongs to the derived class and is destroyed before the layer, so TearDown has to free
// the layer's GL resources while the view is still there.
class ExtensionPixels : public ExtensionTest {
protected:
    OverlayView view;
    WhiteRoadTextures white;
    void SetUp() override
    {
        ExtensionTest::SetUp();
        ASSERT_TRUE(view.ok);
        view.SetStatus(18, 0, 0, 1000, 1000);
        // Load hands this status to Req and SwitchData, so it must match the view before the first
        // Show.
        status = view.status;
        // The ribbon texture: plain white, so a ribbon shows its key's colour.
        white.Install();
    }
    void TearDown() override
    {
        // Clearing comes first because it gives back the texture references; only then are the GL
        // resources released.
        layer.ClearLayer();
        layer.ReleaseGLRes();
        ExtensionTest::TearDown();
    }
    glbench::Image Show(float level, float rotation = 0, int32_t cx = 1000, int32_t cy = 1000)
    {
        view.SetStatus(level, rotation, 0, cx, cy);
        // View, fixture status and CMapCore each hold a level. They are moved together so that
        // drawing, later loads and Screen agree.
        status = view.status;
        CMapCore::SetLevel(level);
        return view.Frame(layer);
    }
    // Use it after Show: the point is taken relative to the centre of the last shown status.
    bool Screen(int32_t x, int32_t y, int& sx, int& sy)
    {
        return CVZGL::World2Screen(x - status.ptCenter.x, y - status.ptCenter.y, 0, sx, sy) != 0;
    }
};

TEST_F(ExtensionPixels, IconsStandByAlignmentAndTurnByHeading)
{
    CGeoElement arrow = Point(1000, 1000, TALL_ICON, 0, 1);
    const int cx = OverlayView::W / 2, cy = OverlayView::H / 2;
    // Alignment 1: the icon stands on the point (its blue top 30 px above); 2: centred on it.
    Load({arrow});
    // Rows count downwards. The 40 px pin covers cy - 40 to cy with its colours meeting halfway,
    // so cy - 30 is blue and cy - 10 yellow. Centred, it covers cy - 20 to cy + 20.
    glbench::Image pin = Show(18);
    EXPECT_TRUE(Near(pin.Pixel(cx, cy - 30), BLUE)) << "pin top";
    EXPECT_TRUE(Near(pin.Pixel(cx, cy - 10), YELLOW)) << "pin bottom";
    EXPECT_TRUE(Near(pin.Pixel(cx, cy + 10), 0)) << "nothing below a pin";
    layer.SetLayerType(LAYER_POI, LAYER_ALIGN_CENTER);
    glbench::Image centred = Show(18);
    EXPECT_TRUE(Near(centred.Pixel(cx, cy - 10), BLUE));
    EXPECT_TRUE(Near(centred.Pixel(cx, cy + 10), YELLOW));
    // Style 8, heading 90, map turned by 30: the icon's top points to map east. 361: upright.
    arrow.m_attr.m_nDrawStyle = 8;
    // For style 8 this field carries the heading in degrees; a value such as 361 lies outside the
    // circle and leaves the icon upright on the screen even when the map is turned.
    arrow.m_attr.m_nSecondIndex = 90;
    Load({arrow});
    glbench::Image turned = Show(18, 30);
    int ex = 0, ey = 0;
    // The icon reaches 20 px from its centre along its height, so 15 units at level 18 land well
    // inside one coloured half.
    ASSERT_TRUE(Screen(1015, 1000, ex, ey));
    EXPECT_TRUE(Near(turned.Pixel(ex, ey), BLUE)) << "east of the point";
    ASSERT_TRUE(Screen(985, 1000, ex, ey));
    EXPECT_TRUE(Near(turned.Pixel(ex, ey), YELLOW)) << "west of the point";
    arrow.m_attr.m_nSecondIndex = 361;
    Load({arrow});
    glbench::Image upright = Show(18, 30);
    EXPECT_TRUE(Near(upright.Pixel(cx, cy - 10), BLUE));
}

TEST_F(ExtensionPixels, FocusedPointsAndLevelHiddenPoints)
{
    const int cx = OverlayView::W / 2, cy = OverlayView::H / 2;
    CGeoElement twin = Point(1040, 1000, ICON, FOCUS_ICON, 5);
    // A pixel is one unit at level 18 and doubles with each level down: 32 units at 13 put this
    // point 50 px left of the centre, 16 units at 14 put it 100 px left.
    CGeoElement late = Point(1000 - 1600, 1000, ICON, FOCUS_ICON, 6);
    late.m_attr.m_nDrawStyle = 20;
    layer.SetLayerType(LAYER_POI, LAYER_ALIGN_CENTER);
    Load({Point(1000, 1000, ICON, FOCUS_ICON, 5), twin, late});
    glbench::Image at13 = Show(13);
    EXPECT_TRUE(Near(at13.Pixel(cx, cy), RED));
    EXPECT_TRUE(Near(at13.Pixel(cx - 50, cy), 0)) << "style 20 hidden at 13";
    glbench::Image at14 = Show(14);
    EXPECT_TRUE(Near(at14.Pixel(cx - 100, cy), RED)) << "style 20 shows at 14";
    // Focus on the first index-5 point: its twin vanishes, the focus icon is drawn once on top.
    Show(18);
    layer.SetFocus(0, 1, nullptr);
    glbench::Image focused = Show(18);
    EXPECT_TRUE(Near(focused.Pixel(cx, cy), GREEN));
    EXPECT_TRUE(Near(focused.Pixel(cx + 40, cy), 0)) << "twin hidden";
    // A focused point of negative index: neither form of it, nor of its twins.
    CGeoElement a = Point(1000, 1000, ICON, FOCUS_ICON, -1), b = Point(1040, 1000, ICON, FOCUS_ICON, -1);
    Load({a, b});
    // Focus is set after the load because it names a position in the list now shown.
    layer.SetFocus(0, 1, nullptr);
    glbench::Image negative = Show(18);
    EXPECT_TRUE(Near(negative.Pixel(cx, cy), 0));
    EXPECT_TRUE(Near(negative.Pixel(cx + 40, cy), 0));
}

TEST_F(ExtensionPixels, RibbonsAreWeightPixelsWideAndFollowTheRoundedLevel)
{
    Load({Polyline({{{0, 1000}, {2000, 1000}}}, WIDE_LINE)});
    // Map scale changes eightfold over these levels while the ribbon must stay 9 px wide. The
    // count runs down the centre column, which the level line crosses at a right angle.
    for (float level : {16.0f, 18.0f, 19.0f}) {
        SCOPED_TRACE(level);
        glbench::Image img = Show(level);
        int lit = 0;
        for (int y = 0; y < OverlayView::H; ++y)
            lit += img.Pixel(OverlayView::W / 2, y)[2] > 128 ? 1 : 0;
        EXPECT_NEAR(lit, 9, 1);
    }
    // Ribbons are built for the nearest whole level: 12.4 gives 12, 12.6 gives 13, and 13.4 stays
    // at 13.
    struct Step {
        float level;
        int built;
    } steps[] = {{12.4f, 12}, {12.6f, 13}, {13.4f, 13}};
    for (const Step& s : steps) {
        Show(s.level);
        EXPECT_EQ(Front().m_nLevel, s.built) << s.level;
    }
    // With the data lock held elsewhere the old ribbons are drawn, not rebuilt.
    layer.m_dataControl.m_mutex.Lock();
    // The frame runs on a second thread so that the lock is held by someone other than the drawer.
    // Drawing must not wait for it, or join would never return.
    std::thread([&] { Show(15); }).join();
    layer.m_dataControl.m_mutex.Unlock();
    EXPECT_EQ(Front().m_nLevel, 13);
}

TEST_F(ExtensionPixels, LongRouteIsDrawnToItsEnd)
{
    // 29999 points end on the corner (1100, 950), so the last leg runs from there to (1000, 1100).
    // Nine tenths along is (1100 - 90, 950 + 135), outside the triangle and so lit by this leg
    // alone.
    std::vector<std::pair<int, int>> route = Triangles(29999);
    route.push_back({1000, 1100});
    Load({Polyline({route}, WIDE_LINE)});
    ASSERT_GE(Front().m_arrChunks.GetSize(), 2);
    glbench::Image img = Show(18);
    int sx = 0, sy = 0;
    ASSERT_TRUE(Screen(1010, 1085, sx, sy));  // nine tenths along the last leg
    EXPECT_TRUE(Near(img.Pixel(sx, sy), 0xFFE02020, 40)) << "the last leg";
}

TEST_F(ExtensionPixels, FarRouteStaysOnItsPointAtLevelTwenty)
{
    // Both the odd X and its size matter: above 16777216 a float holds only even numbers, so a
    // plain float X would be one unit off. At level 20 that is 4 px, well over the 1 px allowed
    // below.
    const int32_t X = 20000001, Y = 10000001;
    Load({Polyline({{{X, Y - 200}, {X, Y + 200}}}, WIDE_LINE)});
    glbench::Image img = Show(20, 0, X - 23, Y);
    int sx = 0, sy = 0;
    ASSERT_TRUE(Screen(X, Y, sx, sy));
    int first = -1, last = -1;
    for (int x = 0; x < OverlayView::W; ++x)
        if (img.Pixel(x, sy)[2] > 128) {
            if (first < 0)
                first = x;
            last = x;
        }
    ASSERT_GE(first, 0);
    // The middle between the first and last lit pixel is the ribbon's centre line, whatever its
    // width.
    EXPECT_NEAR((first + last) / 2.0, sx, 1.0);
}

TEST_F(ExtensionPixels, FocusedLineTakesItsFocusColour)
{
    Load({Polyline({{{0, 1000}, {2000, 1000}}}, LINE, FOCUS_LINE), Polyline({{{1000, 0}, {1000, 2000}}}, LINE, FOCUS_LINE)});
    const int cx = OverlayView::W / 2, cy = OverlayView::H / 2;
    glbench::Image plain = Show(18);
    // The lines cross at the centre, so each is sampled 50 px away from the crossing, where only
    // one of them is drawn.
    EXPECT_TRUE(Near(plain.Pixel(cx + 50, cy), RED));
    EXPECT_TRUE(Near(plain.Pixel(cx, cy + 50), RED));
    layer.SetFocus(1, 1, nullptr);
    glbench::Image focused = Show(18);
    EXPECT_TRUE(Near(focused.Pixel(cx + 50, cy), RED));
    EXPECT_TRUE(Near(focused.Pixel(cx, cy + 50), GREEN)) << "the second line";
}

}  // namespace
