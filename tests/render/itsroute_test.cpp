// The route-with-traffic layer and its data: key ranges of flat and textured pieces over real line
// styles (joined, with gaps, single points, flat after textured), texture references over
// rebuilds, focus by attribute index, the traffic stamp, and real GL pictures read back from a
// pbuffer: each piece in its colour or texture, the texture period in pixels at two levels, and
// the focus colour of a textured piece without a focus image.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>

#include "CITSRouteLayer.h"
#include "CMapCore.h"
#include "OverlayPeer.h"
#include "RenderPeer.h"
#include "Textrue.h"

using namespace overlaypeer;

namespace {

// Packed colours keep red in the lowest byte: RED is 0xFF2020E0, the same colour as the FLAT
// style's 0xE0, 0x20, 0x20.
const uint32_t RED = 0xFF2020E0, GREEN = 0xFF20E020, BLUE = 0xFFE02020, YELLOW = 0xFF20E0E0;
// UNKNOWN_IMAGE must stay out of the point styles that the fixture registers, because the NO_IMAGE
// line style depends on its lookup failing.
const int DASH = 1, FOCUS_DASH = 2, UNKNOWN_IMAGE = 3, ICON = 4;
// Flat red; textured (focus: textured green); textured (focus: flat green); focus styles; a
// textured style whose image is unknown.
const int FLAT = 60, TEXTURED = 61, TEXTURED_FLAT_FOCUS = 62, FOCUS_TEXTURED = 63, FOCUS_FLAT = 64, NO_IMAGE = 65;

// The layer takes a plain function as its callback, which cannot capture anything, so each test
// puts its data source here and Callback forwards to it. While it is empty the answer is 0,
// meaning nothing new.
std::function<int(tagDataset&, uint32_t&)> g_fill;
int Callback(tagDataset& d, uint32_t& id)
{
    return g_fill ? g_fill(d, id) : 0;
}

typedef std::vector<std::pair<int32_t, int32_t>> Pts;

// The index is stored in the element's attribute and is what SetFocus searches for; it need not
// match the element's position in the route.
CGeoElement Piece(const std::vector<Pts>& parts, int style, int focusStyle, int index)
{
    CGeoElement e = Polyline(parts, style, focusStyle);
    e.m_attr.m_nIndex = index;
    return e;
}

class ItsRouteTest : public ::testing::Test {
protected:
    renderpeer::RenderEnv env;
    // The two textured styles have a grey line colour that no pixel check accepts, so a piece that
    // lost its texture cannot pass as textured. FOCUS_DASH is green in both of its colours, so a
    // focused piece looks the same at whatever point of the period it is probed.
    OverlayStyles styles{{{DASH, 8, 16, BLUE, YELLOW, 8}, {FOCUS_DASH, 8, 16, GREEN, GREEN, 0}, {ICON, 16, 16, RED, RED, 0}},
                         {{FLAT, 0xE0, 0x20, 0x20, 4},
                          {TEXTURED, 0x80, 0x80, 0x80, 4, DASH},
                          {TEXTURED_FLAT_FOCUS, 0x80, 0x80, 0x80, 4, DASH},
                          {FOCUS_TEXTURED, 0x20, 0x20, 0x20, 4, FOCUS_DASH},
                          {FOCUS_FLAT, 0x20, 0xE0, 0x20, 4},
                          {NO_IMAGE, 0x80, 0x80, 0x80, 4, UNKNOWN_IMAGE}}};
    CITSRouteLayer layer;
    CMapStatus status;
    // The one-argument Load increments this before use, so each such load in a test carries a new
    // stamp and is taken as new data.
    uint32_t stamp = 1;

    void SetUp() override
    {
        ASSERT_TRUE(styles.ok);
        layer.SetLayerType(LAYER_ITS_ROUTE, LAYER_ALIGN_CENTER);
        layer.SetDataCallBackFunc(Callback);
        layer.m_bClickable = 1;
        layer.m_bShow = 1;
        status.fLevel = 18;
        CMapCore::SetLevel(18);
    }
    // g_fill is global and outlives the fixture; clearing it keeps one test's route from being
    // served to the next.
    void TearDown() override { g_fill = nullptr; }

    // Loads the route under a traffic stamp as the callback does: nothing new when the layer's
    // word already holds it.
    void Load(const std::vector<CGeoElement>& elements, uint32_t answerStamp)
    {
        // The elements are captured by value because g_fill stays installed after Load returns and
        // may be called again by a later Req, when the caller's temporary list is gone.
        g_fill = [elements, answerStamp](tagDataset& d, uint32_t& id) {
            if (id == answerStamp)
                return 0;
            // Writing the stamp into the layer's word is what makes a later call with the same
            // stamp return 0 above.
            id = answerStamp;
            for (CGeoElement e : elements)
                d.arrElements.Add(e);
            return 1;
        };
        // The status is often unchanged between two loads, so the reload is forced before each
        // Req.
        layer.m_nReloadReason = UPDATA_FORCE;
        ASSERT_EQ(layer.Req(status), 1);
        // Req fills the buffer that is not shown; only after this switch does Front() give the new
        // route. Call Front() again after each Load, since a reference taken earlier may then
        // belong to the other buffer.
        layer.m_dataControl.SwitchData(status);
    }
    void Load(const std::vector<CGeoElement>& elements) { Load(elements, ++stamp); }
    CITSRouteData& Front() { return *(CITSRouteData*)layer.m_dataControl.GetBufferData(DATA_CONTROL_FRONT); }
    // Gives 0 both for an image that is not in the group and for one whose count has dropped to
    // zero.
    int Refs(int pointStyle)
    {
        tagImageTextrueRes* r = layer.GetImageFromGroup(styles.res.GetPointDrawParam(pointStyle)->strName);
        return r ? r->nRef : 0;
    }
};

// Zigzags keep every point through the simplification.
const Pts A3 = {{0, 0}, {100, 60}, {200, 0}};
// B4 starts at the last point of A3, and C2 at the last point of B4. Joined, they share those
// points: 3 + 3 + 1 = 7 points, not 9.
const Pts B4 = {{200, 0}, {300, 60}, {400, 0}, {500, 60}};
const Pts C2 = {{500, 60}, {600, 0}};

TEST_F(ItsRouteTest, KeyRangesAreTheTrianglesOfEachPiece)
{
    // A textured polyline of N points takes 12 * N - 18 indices: 6 for two points and 12 more for
    // each further point. The piece that opens the polyline bears the -18; a later one pays 12 for
    // each point it adds. For the three joined pieces that is 18 + 36 + 12 = 66 = 12 * 7 - 18.
    // After a gap the next piece shares no point, so its two points cost 24.
    struct Case {
        const char* what;
        std::vector<CGeoElement> elements;
        std::vector<int> counts;  // -1: any positive count
        int joinedPoints;          // N of the joined polyline
    } cases[] = {
        {"three joined pieces", {Piece({A3}, TEXTURED, FOCUS_TEXTURED, 0), Piece({B4}, TEXTURED, FOCUS_TEXTURED, 1),
                                 Piece({C2}, TEXTURED, FOCUS_TEXTURED, 2)},
         {12 * 3 - 18, 12 * 3, 12 * 1}, 7},
        {"a gap", {Piece({A3}, TEXTURED, FOCUS_TEXTURED, 0), Piece({{{900, 0}, {1000, 60}}}, TEXTURED, FOCUS_TEXTURED, 1)},
         {12 * 3 - 18, 12 * 2}, 5},
        {"single-point first piece", {Piece({{{0, 0}}}, TEXTURED, FOCUS_TEXTURED, 0), Piece({A3}, TEXTURED, FOCUS_TEXTURED, 1)},
         {0, 12 * 3 - 18}, 3},
        {"flat after textured", {Piece({A3}, TEXTURED, FOCUS_TEXTURED, 0), Piece({{{0, 500}, {100, 560}}}, FLAT, FOCUS_FLAT, 1),
                                 Piece({B4}, TEXTURED, FOCUS_TEXTURED, 2)},
         {12 * 3 - 18, -1, 12 * 3}, 6},
        {"image unknown", {Piece({A3}, NO_IMAGE, FOCUS_TEXTURED, 0), Piece({B4}, TEXTURED, FOCUS_TEXTURED, 1)},
         {0, 12 * 4 - 18}, 4},
        {"unknown style stops the build", {Piece({A3}, TEXTURED, FOCUS_TEXTURED, 0), Piece({B4}, 99, FOCUS_TEXTURED, 1)},
         {0}, 0},
        {"unknown focus style stops it too", {Piece({A3}, TEXTURED, FOCUS_TEXTURED, 0), Piece({B4}, TEXTURED, 99, 1)},
         {0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(c.elements);
        CITSRouteData& d = Front();
        ASSERT_EQ(d.m_arrDrawKeys.GetSize(), (int)c.counts.size());
        EXPECT_EQ(d.m_arrSpillKeys.GetSize(), 0);
        // Records which key claimed each index. No index claimed twice, together with the total
        // checked after the loop, proves that the keys divide the index array without overlap or
        // holes.
        std::vector<int> owner(d.m_arrIndices.GetSize(), -1);
        int total = 0;
        for (int k = 0; k < d.m_arrDrawKeys.GetSize(); ++k) {
            const tagDrawKey& key = d.m_arrDrawKeys[k];
            // The index count of a flat piece is not fixed by this test, only that it has some
            // triangles.
            if (c.counts[k] < 0)
                EXPECT_GT(key.nCount, 0) << k;
            else
                EXPECT_EQ(key.nCount, c.counts[k]) << k;
            EXPECT_EQ(d.m_arrKeyElement[k], k);
            for (int i = key.nStart; i < key.nStart + key.nCount; ++i) {
                ASSERT_LT(i, (int)owner.size());
                EXPECT_EQ(owner[i], -1) << "index " << i << " in two keys";
                owner[i] = k;
                // Indices are relative to the key's base vertex, so the sum is what must stay
                // inside the vertex array.
                ASSERT_LT(key.nBase + d.m_arrIndices[i], d.m_arrVertices.GetSize());
            }
            total += key.nCount;
        }
        EXPECT_EQ(total, d.m_arrIndices.GetSize()) << "every triangle in a key";
        int textured = 0;
        for (int k = 0; k < d.m_arrDrawKeys.GetSize(); ++k)
            textured += d.m_arrDrawKeys[k].strTextrue.IsEmpty() ? 0 : d.m_arrDrawKeys[k].nCount;
        // Fewer than two joined points make no segment, so the formula, which would go negative,
        // is not applied.
        EXPECT_EQ(textured, c.joinedPoints >= 2 ? 12 * c.joinedPoints - 18 : 0);
    }
}

TEST_F(ItsRouteTest, TextureNamesAndReferencesOverRebuilds)
{
    Load({Piece({A3}, TEXTURED, FOCUS_TEXTURED, 0), Piece({B4}, TEXTURED_FLAT_FOCUS, FOCUS_FLAT, 1),
          Piece({C2}, FLAT, FOCUS_FLAT, 2)});
    CITSRouteData& d = Front();
    const CVString dash = styles.res.GetPointDrawParam(DASH)->strName, focus = styles.res.GetPointDrawParam(FOCUS_DASH)->strName;
    CVArray<CGeoElement3D, CGeoElement3D&>& e = d.GetData().arrElements;
    EXPECT_EQ(e[0].m_attr.m_strName.Compare((const unsigned short*)dash), 0);
    EXPECT_EQ(e[0].m_attr.m_strMiddleName.Compare((const unsigned short*)focus), 0);
    // Element 1 has a flat focus style, so it has no focus image and takes no reference on one.
    EXPECT_TRUE(e[1].m_attr.m_strMiddleName.IsEmpty());
    EXPECT_EQ(d.m_arrDrawKeys[0].strFocusTextrue.Compare((const unsigned short*)focus), 0);
    EXPECT_TRUE(d.m_arrDrawKeys[2].strTextrue.IsEmpty());
    EXPECT_EQ(Refs(DASH), 2);
    EXPECT_EQ(Refs(FOCUS_DASH), 1);
    // Each CalculateLine takes references on the images again. If the earlier ones were not given
    // back, the two would grow to eight over these three rebuilds.
    for (float level : {17.0f, 16.0f, 18.0f}) {
        status.fLevel = level;
        d.CalculateLine(status);
    }
    EXPECT_EQ(Refs(DASH), 2) << "a rebuild gives back what the one before took";
    // The second piece loses its image: its old names are not given back a second time.
    Load({Piece({A3}, TEXTURED, FOCUS_TEXTURED, 0), Piece({B4}, FLAT, FOCUS_FLAT, 1)});
    EXPECT_EQ(Refs(DASH), 3) << "one buffer holds two, the other one";
    // It takes two flat loads to drop all references, one for each buffer: after the first, the
    // other buffer still holds its textured route.
    Load({Piece({A3}, FLAT, FOCUS_FLAT, 0)});
    Load({Piece({A3}, FLAT, FOCUS_FLAT, 0)});
    EXPECT_EQ(Refs(DASH), 0);
    EXPECT_EQ(Refs(FOCUS_DASH), 0);
}

TEST_F(ItsRouteTest, FocusFindsTheAttributeIndex)
{
    std::vector<CGeoElement> route;
    const int indexes[6] = {10, 11, 4, 13, 14, 15};
    // Element 1 is an icon, which has no line key. The element with index 4 is at position 2, but
    // its key is number 1, so attribute index, position and key number all differ.
    for (int i = 0; i < 6; ++i)
        route.push_back(i == 1 ? Point(i * 10, 0, ICON, ICON, indexes[i])
                               : Piece({{{i * 100, 0}, {i * 100 + 50, 60}}}, TEXTURED, FOCUS_TEXTURED, indexes[i]));
    Load(route);
    CLayerObjID result;
    layer.SetFocus(4, 1, &result);
    EXPECT_EQ(layer.m_focus.m_attr.m_nKind, 2);
    EXPECT_EQ(layer.m_focus.m_attr.m_nIndex, 1) << "the key of the element found, one line before it";
    EXPECT_EQ(result.m_nLayerType, LAYER_ITS_ROUTE);
    layer.SetFocus(5, 1, &result);
    EXPECT_EQ(layer.m_focus.m_attr.m_nKind, 2);
    EXPECT_EQ(layer.m_focus.m_attr.m_nIndex, 0) << "no element of index 5: element 0";
    // The route has six elements, so 6 is the first number past the end, while 5 above is still in
    // range and falls back to element 0.
    layer.SetFocus(6, 1, &result);
    EXPECT_LT(layer.m_focus.m_attr.m_nIndex, 0) << "beyond the shown elements: no focus";
}

TEST_F(ItsRouteTest, StampKeepsTheRouteAndIsTheHitId)
{
    Load({Piece({A3}, FLAT, FOCUS_FLAT, 0), Point(0, 0, ICON, ICON, 1)}, 40);
    const int keys = Front().m_arrDrawKeys.GetSize();
    // The same stamp again: the callback has nothing new and the route stays.
    g_fill = [](tagDataset&, uint32_t& id) { return id == 40 ? 0 : 1; };
    layer.m_nReloadReason = UPDATA_FORCE;
    layer.Req(status);
    // Switching after an answer of nothing new must not bring an older or empty buffer to the
    // front.
    layer.m_dataControl.SwitchData(status);
    EXPECT_EQ(Front().m_arrDrawKeys.GetSize(), keys);
    EXPECT_EQ(Front().GetData().arrElements.GetSize(), 2);
    CLayerObjID hit;
    CVPoint p(0, 0);
    ASSERT_EQ(layer.GetNearlyObjID(hit, p, 5), 1);
    // A hit reports the stamp of the loaded route as its object id, not the index of the element
    // hit.
    EXPECT_EQ(hit.m_nObjID, 40u);
    EXPECT_EQ(hit.m_nLayerType, LAYER_ITS_ROUTE);
}

// Two loader cycles before a frame, the second with nothing new: the route not yet shown is the
// one the next frame shows.
TEST_F(ItsRouteTest, NothingNewBeforeAFrameKeepsTheRouteNotYetShown)
{
    g_fill = [](tagDataset& d, uint32_t& id) {
        if (id == 41)
            return 0;
        id = 41;
        CGeoElement point = Point(0, 0, ICON, ICON, 1);
        d.arrElements.Add(point);
        return 1;
    };
    // Load cannot be used here because it switches buffers after each Req. Both cycles have to run
    // before the single switch below: the first fills the hidden buffer and the second must leave
    // it alone.
    for (int cycle = 0; cycle < 2; ++cycle) {
        layer.m_nReloadReason = UPDATA_FORCE;
        layer.Req(status);
    }
    layer.m_dataControl.SwitchData(status);
    EXPECT_EQ(Front().GetData().arrElements.GetSize(), 1);
    CLayerObjID hit;
    CVPoint p(0, 0);
    ASSERT_EQ(layer.GetNearlyObjID(hit, p, 5), 1);
    EXPECT_EQ(hit.m_nObjID, 41u);
}

TEST_F(ItsRouteTest, LongTexturedRouteIsCutIntoChunks)
{
    // Two textured pieces of 20 000 points each, joined: far beyond one chunk of 16-bit indices.
    Pts first, second;
    for (int i = 0; i < 20000; ++i)
        first.push_back({i * 100, (i % 2) * 60});
    // Starts at 19999 to repeat the last point of the first piece, so that the two are joined into
    // one polyline of 40,000 points.
    for (int i = 19999; i < 40000; ++i)
        second.push_back({i * 100, (i % 2) * 60});
    Load({Piece({first}, TEXTURED, FOCUS_TEXTURED, 0), Piece({second}, TEXTURED, FOCUS_TEXTURED, 1)});
    CITSRouteData& d = Front();
    ASSERT_GE(d.m_arrChunks.GetSize(), 3);
    // There is still one draw key for each piece; what does not fit in a piece's first chunk goes
    // to the spill keys.
    ASSERT_EQ(d.m_arrDrawKeys.GetSize(), 2);
    int covered = 0;
    auto check = [&](const tagDrawKey& key) {
        // Finds where the key's chunk ends: the nearest chunk base above its own, or the end of
        // the vertices for the last chunk. An index reaching that far would draw with another
        // chunk's vertices.
        int next = d.m_arrVertices.GetSize();
        for (int c = 0; c < d.m_arrChunks.GetSize(); ++c)
            if (d.m_arrChunks[c].nBase > key.nBase && d.m_arrChunks[c].nBase < next)
                next = d.m_arrChunks[c].nBase;
        // A failed ASSERT leaves only this lambda, not the test; the key is then not added to
        // covered, so the final sum fails as well.
        ASSERT_NE(d.FindChunk(key.nBase), nullptr);
        for (int i = key.nStart; i < key.nStart + key.nCount; ++i)
            ASSERT_LT(key.nBase + d.m_arrIndices[i], next);
        covered += key.nCount;
    };
    for (int k = 0; k < 2; ++k)
        check(d.m_arrDrawKeys[k]);
    for (int k = 0; k < d.m_arrSpillKeys.GetSize(); ++k) {
        EXPECT_FALSE(d.m_arrSpillKeys[k].strTextrue.IsEmpty());
        check(d.m_arrSpillKeys[k]);
    }
    EXPECT_EQ(covered, d.m_arrIndices.GetSize());
}

class ItsRoutePixels : public ItsRouteTest {
protected:
    OverlayView view;
    WhiteRoadTextures white;
    // Show centres the view on map point (1000, 1000), so this pixel is that point. At level 18
    // one map unit is one pixel, and screen y grows southward.
    const int cx = OverlayView::W / 2, cy = OverlayView::H / 2;
    void SetUp() override
    {
        ItsRouteTest::SetUp();
        ASSERT_TRUE(view.ok);
        white.Install();
        // Draws once before any route is loaded, which also sets the status that Load passes to
        // Req.
        Show(18);
    }
    void TearDown() override
    {
        // The layer's GL resources are released while view still exists, as the members are
        // destroyed only after TearDown.
        layer.ClearLayer();
        layer.ReleaseGLRes();
        ItsRouteTest::TearDown();
    }
    glbench::Image Show(float level)
    {
        view.SetStatus(level, 0, 0, 1000, 1000);
        status = view.status;
        CMapCore::SetLevel(level);
        return view.Frame(layer);
    }
    static bool Textured(const uint8_t* px) { return Near(px, BLUE, 30) || Near(px, YELLOW, 30); }
    // The lengths of the colour runs along row y from x0 to x1 (first and last cut off).
    static std::vector<int> Runs(const glbench::Image& img, int y, int x0, int x1)
    {
        // A run is stored only when the colour changes, so the one cut off at x1 is never added.
        // The first may have begun before x0 and is erased at the end.
        std::vector<int> runs;
        int run = 0;
        bool blue = Near(img.Pixel(x0, y), BLUE, 60);
        for (int x = x0; x < x1; ++x) {
            const bool b = Near(img.Pixel(x, y), BLUE, 60);
            if (b != blue) {
                runs.push_back(run);
                run = 0;
                blue = b;
            }
            ++run;
        }
        if (!runs.empty())
            runs.erase(runs.begin());
        return runs;
    }
};

TEST_F(ItsRoutePixels, MixedPiecesEachInTheirColourOrTexture)
{
    // West: textured, then a flat piece running north, then textured again east, joined at 1000.
    Load({Piece({{{850, 1000}, {1000, 1000}}}, TEXTURED, FOCUS_TEXTURED, 0),
          Piece({{{1000, 1000}, {1000, 1150}}}, FLAT, FOCUS_FLAT, 1),
          Piece({{{1000, 1000}, {1150, 1000}}}, TEXTURED, FOCUS_TEXTURED, 2)});
    glbench::Image img = Show(18);
    EXPECT_TRUE(Textured(img.Pixel(cx - 60, cy))) << "west textured";
    EXPECT_TRUE(Textured(img.Pixel(cx + 60, cy))) << "east textured";
    // North is up, so a piece running to larger map y is found at a smaller screen y.
    EXPECT_TRUE(Near(img.Pixel(cx, cy - 60), RED)) << "the flat piece north";
    EXPECT_TRUE(Near(img.Pixel(cx, cy + 60), 0)) << "nothing south";
}

TEST_F(ItsRoutePixels, TexturePeriodIsTheImageHeightInPixels)
{
    // The line is 600 units long so that at level 17, where it shrinks to 300 pixels, it still
    // covers the 240 pixels scanned.
    Load({Piece({{{700, 1000}, {1300, 1000}}}, TEXTURED, FOCUS_TEXTURED, 0)});
    for (float level : {18.0f, 17.0f}) {
        SCOPED_TRACE(level);
        glbench::Image img = Show(level);
        std::vector<int> runs = Runs(img, cy, cx - 120, cx + 120);
        ASSERT_GE(runs.size(), 6u);
        for (size_t i = 0; i + 1 < runs.size(); ++i)
            EXPECT_NEAR(runs[i], 8, 1) << "half a 16 px period";
    }
}

TEST_F(ItsRoutePixels, FocusedTexturedPieceWithoutFocusImageTakesTheFocusColour)
{
    // The attribute indexes are the reverse of the positions: SetFocus(1) means the west piece,
    // listed first, and SetFocus(0) the east one. A lookup by position would light the wrong
    // piece.
    Load({Piece({{{800, 1000}, {1000, 1000}}}, TEXTURED_FLAT_FOCUS, FOCUS_FLAT, 1),
          Piece({{{1000, 1000}, {1200, 1000}}}, TEXTURED, FOCUS_TEXTURED, 0)});
    glbench::Image plain = Show(18);
    EXPECT_TRUE(Textured(plain.Pixel(cx - 50, cy)));
    layer.SetFocus(1, 1, nullptr);
    glbench::Image focused = Show(18);
    EXPECT_TRUE(Near(focused.Pixel(cx - 50, cy), GREEN)) << "focus colour";
    EXPECT_TRUE(Textured(focused.Pixel(cx + 50, cy))) << "the other piece as it was";
    layer.SetFocus(0, 1, nullptr);
    glbench::Image image = Show(18);
    EXPECT_TRUE(Textured(image.Pixel(cx - 50, cy)));
    // The line colour of FOCUS_TEXTURED is nearly black, so green here can come only from its
    // image.
    EXPECT_TRUE(Near(image.Pixel(cx + 50, cy), GREEN)) << "the focus image";
}

}  // namespace
