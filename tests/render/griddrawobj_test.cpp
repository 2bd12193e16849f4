// Tile draw objects: the road ribbon geometry (joins, caps, texture rows, the pattern ceiling), the
// builders over real geo objects and real style records (thin lines against ribbons, caps by the
// option bytes, buildings, images), and the 16-bit chunks that keep dense tiles drawable.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "CGridLayer.h"
#include "GridDrawObj.h"
#include "GridPeer.h"
#include "RenderPeer.h"

using namespace gridpeer;

namespace {

// Each character is cast to one byte, so the result matches only text whose characters fit in a
// char, as the style and tile names compared here do.
std::string Str(const CVString& s)
{
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i)
        out += (char)s[i];
    return out;
}

// The casts to int16_t would wrap anything outside -32768 to 32767, so test coordinates must stay
// inside that range. Height is set to 0; a test that needs another height writes it into the
// result afterwards.
std::vector<_VPointS3> Pts(const std::vector<std::pair<int, int>>& p)
{
    std::vector<_VPointS3> out;
    for (const auto& q : p)
        out.push_back({(int16_t)q.first, (int16_t)q.second, 0});
    return out;
}

// Only x and y are compared, to a thousandth of a unit; a test that cares about height checks z
// itself.
void ExpectNear(const _VPointF3& v, double x, double y, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-3) << what;
    EXPECT_NEAR(v.y, y, 1e-3) << what;
}

// Every index of every key points into the array, below 65535, counted from the key's chunk.
template <class V>
void ExpectKeysInRange(const GridDrawKeys& keys, const CVArray<V, V&>& vertices, const GridIndices& indices)
{
    // An ASSERT in this helper leaves the helper only, so the calling test is marked as failed but
    // runs on.
    for (int k = 0; k < keys.GetSize(); ++k) {
        const tagDrawKey& key = keys[k];
        // The key's range is checked against the index array first, so the loop below cannot read
        // past its end.
        ASSERT_LE(key.nStart + key.nCount, indices.GetSize());
        for (int i = key.nStart; i < key.nStart + key.nCount; ++i) {
            // Indices are 16 bits wide and relative to the chunk, so the true position in the
            // vertex array is nBase plus the index. The value 65535 itself is not allowed, only
            // those below it.
            ASSERT_LT(indices[i], 65535);
            ASSERT_LT(key.nBase + indices[i], vertices.GetSize()) << "key " << k;
        }
    }
}

// The counts follow from pairs of vertices, one on each side of the line. Consecutive pairs make a
// quad of 6 indices, so three points with a mitre give 3 pairs, 6 vertices and 2 quads. A bevel
// puts two pairs on the corner, which gives 4 pairs, 8 vertices and 3 quads, the extra quad
// filling the join.
TEST(RoadRibbon, ShapesOfJoinsAndCaps)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> points;
        int caps;
        int ribbonVertices, ribbonIndices, capVertices;
    };
    // The turns at 90 and about 91 degrees pin the limit between the two joins: exactly 90 still
    // gets a mitre, and anything from the last two rows on gets a bevel. The left, right and
    // north-first turns show that the choice depends neither on the side nor on the heading.
    const Case cases[] = {
        {"one point builds nothing", {{5, 5}}, 1, 0, 0, 0},
        {"two points: one quad and two caps", {{0, 0}, {100, 0}}, 1, 4, 6, 8},
        {"two points without caps", {{0, 0}, {100, 0}}, 0, 4, 6, 0},
        {"straight inner point: one pair", {{0, 0}, {50, 0}, {100, 0}}, 0, 6, 12, 0},
        {"right turn of 90 degrees: mitre", {{0, 0}, {100, 0}, {100, -100}}, 0, 6, 12, 0},
        {"left turn of 90 degrees: mitre", {{0, 0}, {100, 0}, {100, 100}}, 0, 6, 12, 0},
        {"north then east, 90 degrees: mitre", {{0, 100}, {0, 0}, {100, 0}}, 0, 6, 12, 0},
        {"turn of 89.4 degrees: mitre", {{0, 0}, {100, 0}, {101, -100}}, 0, 6, 12, 0},
        {"turn of 91 degrees: bevel", {{0, 0}, {100, 0}, {98, -100}}, 0, 8, 18, 0},
        {"hairpin: bevel", {{0, 0}, {100, 0}, {0, 5}}, 0, 8, 18, 0},
    };
    for (const Case& c : cases) {
        GridDrawObj obj;
        std::vector<_VPointS3> p = Pts(c.points);
        // The last three arguments are the length of one texture repetition, half the ribbon's
        // width, and whether to build caps.
        obj.CreatePolyLineCropListS(p.data(), (unsigned)p.size(), 32.0f, 10.0f, c.caps);
        EXPECT_EQ(obj.m_arRibbon.GetSize(), c.ribbonVertices) << c.name;
        EXPECT_EQ(obj.m_arRibbonCoord.GetSize(), 2 * c.ribbonVertices) << c.name;
        EXPECT_EQ(obj.m_arRibbonIndex.GetSize(), c.ribbonIndices) << c.name;
        EXPECT_EQ(obj.m_arCap.GetSize(), c.capVertices) << c.name;
        // Each cap is a quad of four vertices and six indices, so the integer division is exact: 8
        // vertices give 12 indices.
        EXPECT_EQ(obj.m_arCapIndex.GetSize(), c.capVertices / 4 * 6) << c.name;
        for (int i = 0; i < obj.m_arRibbon.GetSize(); ++i)
            ASSERT_TRUE(std::isfinite(obj.m_arRibbon[i].x) && std::isfinite(obj.m_arRibbon[i].y)) << c.name;
    }
}

TEST(RoadRibbon, VerticesCoordinatesAndIndices)
{
    // East along y = 0, half width 10: the right side (u = 0) is y = -10.
    GridDrawObj obj;
    std::vector<_VPointS3> p = Pts({{0, 0}, {100, 0}});
    // A height other than 0 shows that the points' z is carried into the ribbon's vertices.
    p[0].z = p[1].z = 7;
    obj.CreatePolyLineCropListS(p.data(), 2, 40.0f, 10.0f, 1);
    ASSERT_EQ(obj.m_arRibbon.GetSize(), 4);
    ExpectNear(obj.m_arRibbon[0], 0, -10, "start right");
    ExpectNear(obj.m_arRibbon[1], 0, 10, "start left");
    ExpectNear(obj.m_arRibbon[2], 100, -10, "end right");
    ExpectNear(obj.m_arRibbon[3], 100, 10, "end left");
    EXPECT_EQ(obj.m_arRibbon[3].z, 7.0f);
    // Coordinates are stored as u, v for each vertex. The line is 100 long and the texture repeats
    // every 40, so v ends at 100 / 40 = 2.5 on both sides.
    const float uv[8] = {0, 0, 1, 0, 0, 2.5f, 1, 2.5f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(obj.m_arRibbonCoord[i], uv[i]) << i;
    // Two triangles, 1-0-2 and 1-2-3, share the diagonal from the start's left vertex to the end's
    // right one.
    const unsigned short quad[6] = {1, 0, 2, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(obj.m_arRibbonIndex[i], quad[i]);
    // Caps reach half the width beyond each end, with the upper half of the cap texture.
    ASSERT_EQ(obj.m_arCap.GetSize(), 8);
    ExpectNear(obj.m_arCap[2], -10, -10, "start cap far right");
    ExpectNear(obj.m_arCap[3], -10, 10, "start cap far left");
    ExpectNear(obj.m_arCap[4], 110, -10, "end cap far right");
    ExpectNear(obj.m_arCap[5], 110, 10, "end cap far left");
    // In both caps v is 0.5 where the cap touches the line's end and 1 at its far edge. The start
    // cap stores the touching pair first and the end cap the far pair first, which is why the far
    // vertices above are 2, 3 and 4, 5.
    const float capUv[16] = {0, 0.5f, 1, 0.5f, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0.5f, 1, 0.5f};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(obj.m_arCapCoord[i], capUv[i]) << i;
    // The second cap uses the same triangle pattern moved on by the four vertices of the first.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(obj.m_arCapIndex[6 + i], quad[i] + 4);
}

TEST(RoadRibbon, MitreCornersLieOnBothOffsetLines)
{
    struct Case {
        std::vector<std::pair<int, int>> points;
        double rx, ry, lx, ly;  // right (u 0) and left corner
    };
    // With half width 10, the eastward segment has its right side on y = -10 and its left side on
    // y = 10. After the right turn the line runs south, with its right side on x = 90 and its left
    // on x = 110, so the sides cross at (90, -10) and (110, 10). The left turn swaps the two x
    // values.
    const Case cases[] = {
        {{{0, 0}, {100, 0}, {100, -100}}, 90, -10, 110, 10},   // right turn
        {{{0, 0}, {100, 0}, {100, 100}}, 110, -10, 90, 10},    // left turn
        {{{0, 0}, {50, 0}, {100, 0}}, 50, -10, 50, 10},        // straight
    };
    for (const Case& c : cases) {
        GridDrawObj obj;
        std::vector<_VPointS3> p = Pts(c.points);
        obj.CreatePolyLineCropListS(p.data(), 3, 32.0f, 10.0f, 0);
        ASSERT_EQ(obj.m_arRibbon.GetSize(), 6);
        // Vertices 0 and 1 belong to the first point, so 2 and 3 are the single pair at the
        // corner.
        ExpectNear(obj.m_arRibbon[2], c.rx, c.ry, "right corner");
        ExpectNear(obj.m_arRibbon[3], c.lx, c.ly, "left corner");
    }
    // A bevel puts both pairs on the corner point, on the normals of the two segments.
    GridDrawObj bevel;
    std::vector<_VPointS3> p = Pts({{0, 0}, {100, 0}, {0, 5}});
    bevel.CreatePolyLineCropListS(p.data(), 3, 32.0f, 10.0f, 0);
    ASSERT_EQ(bevel.m_arRibbon.GetSize(), 8);
    // The incoming segment runs east, so its normal is vertical and the pair sits straight below
    // and above the corner. Moving it along the bisector instead would throw the points far out on
    // so sharp a turn.
    ExpectNear(bevel.m_arRibbon[2], 100, -10, "incoming right");
    ExpectNear(bevel.m_arRibbon[3], 100, 10, "incoming left");
    // Entries 5 and 7 are the v of vertices 2 and 3. Both sides of a pair must lie on the same
    // texture row, or the texture would be skewed across the ribbon.
    EXPECT_FLOAT_EQ(bevel.m_arRibbonCoord[5], bevel.m_arRibbonCoord[7]);
}

TEST(RoadRibbon, DegenerateSegmentsStayFinite)
{
    GridDrawObj obj;
    // Three equal points make both segments zero long, so dividing by the length to get a
    // direction would give values that are not finite.
    std::vector<_VPointS3> p = Pts({{10, 10}, {10, 10}, {10, 10}});
    obj.CreatePolyLineCropListS(p.data(), 3, 32.0f, 4.0f, 1);
    obj.CreatePolyLineCropArrowListS(p.data(), 3, 32.0f, 4.0f, 1);
    // Without this check the loops below would pass on an empty array and prove nothing.
    ASSERT_GT(obj.m_arRibbon.GetSize(), 0);
    for (int i = 0; i < obj.m_arRibbon.GetSize(); ++i)
        ASSERT_TRUE(std::isfinite(obj.m_arRibbon[i].x) && std::isfinite(obj.m_arRibbon[i].y));
    for (int i = 0; i < obj.m_arRibbonCoord.GetSize(); ++i)
        ASSERT_TRUE(std::isfinite(obj.m_arRibbonCoord[i]));
}

TEST(RoadRibbon, PatternRowsStopAtTheLastWholeRepetition)
{
    struct Case {
        std::vector<std::pair<int, int>> points;
        std::vector<float> v;  // v of each pair
    };
    // Three results come from the length divided by 20: 50 gives 2.5, which is kept, while 48
    // gives 2.4, which is cut back to 2. In the third case the middle point at 30 gives 1.5, below
    // the ceiling, and so stays as it is.
    const Case cases[] = {
        {{{0, 0}, {50, 0}}, {0, 2.5f}},                 // R = 2.5: vmax 2.5
        {{{0, 0}, {48, 0}}, {0, 2.0f}},                 // R = 2.4: vmax 2
        {{{0, 0}, {30, 0}, {48, 0}}, {0, 1.5f, 2.0f}},  // held only past the last whole row
        {{{0, 0}, {10, 10}}, {0, 0.7f}},                // 14.14 truncated to 14; R = 0.707: vmax 0.707
    };
    for (const Case& c : cases) {
        GridDrawObj obj;
        std::vector<_VPointS3> p = Pts(c.points);
        obj.CreatePolyLineCropArrowListS(p.data(), (unsigned)p.size(), 20.0f, 5.0f, 0);
        // Every point of these lines adds one pair, that is two vertices with two coordinates
        // each, or four floats. The v values of pair i are therefore at offsets 1 and 3 from i *
        // 4.
        ASSERT_EQ(obj.m_arRibbonCoord.GetSize(), (int)c.v.size() * 4);
        for (size_t i = 0; i < c.v.size(); ++i) {
            EXPECT_FLOAT_EQ(obj.m_arRibbonCoord[(int)i * 4 + 1], c.v[i]) << "pair " << i;
            EXPECT_FLOAT_EQ(obj.m_arRibbonCoord[(int)i * 4 + 3], c.v[i]) << "pair " << i;
        }
    }
}

TEST(RoadRibbon, LongLineIsCutIntoChunkedPiecesSharingEndPoints)
{
    // 40 000 points back and forth: far more vertices than one 16-bit chunk holds.
    std::vector<_VPointS3> p;
    // x jumps between 0 and 1000 while y rises by one every second point, so each inner point is a
    // hairpin and gets a bevel of four vertices. That makes about 160 000 vertices. The largest y
    // is 19999, which still fits in int16_t.
    for (int i = 0; i < 40000; ++i)
        p.push_back({(int16_t)(i % 2 ? 1000 : 0), (int16_t)(i / 2), 0});
    GridDrawObj obj;
    obj.CreatePolyLineCropListS(p.data(), (unsigned)p.size(), 32.0f, 3.0f, 1);
    ASSERT_GT(obj.m_ribbonChunks.aBase.GetSize(), 0) << "more than one chunk";
    GridDrawKeys keys;
    tagDrawKey proto;
    // AppendKeys splits the index range where the chunks change and adds one key for each piece,
    // based on the prototype.
    GridDrawObj::AppendKeys(keys, obj.m_ribbonChunks, 0, obj.m_arRibbonIndex.GetSize(), proto);
    // aBase lists only the chunks after the first, whose base is 0, hence one key more than it has
    // entries.
    EXPECT_EQ(keys.GetSize(), obj.m_ribbonChunks.aBase.GetSize() + 1);
    ExpectKeysInRange(keys, obj.m_arRibbon, obj.m_arRibbonIndex);
    // The range check alone would not notice a gap between keys, so the counts are summed and must
    // give the whole index array.
    int covered = 0;
    for (int k = 0; k < keys.GetSize(); ++k)
        covered += keys[k].nCount;
    EXPECT_EQ(covered, obj.m_arRibbonIndex.GetSize());
    // Both ends are built and capped; the far end is the last point.
    const _VPointF3& last = obj.m_arRibbon[obj.m_arRibbon.GetSize() - 1];
    EXPECT_NEAR(last.y, p.back().y, 3.5);
    EXPECT_EQ(obj.m_arCap.GetSize(), 8);
    // The pieces meet: some pair of a later chunk lies on the point where the previous one ended.
    const int base1 = obj.m_ribbonChunks.aBase[0];
    const _VPointF3& endOfFirst = obj.m_arRibbon[base1 - 1];
    // The line turns back at every point, so its left side changes over there. The two left
    // vertices may then lie two half widths, 6 units, apart around the shared point, which the
    // tolerance of 6.5 allows.
    const _VPointF3& startOfNext = obj.m_arRibbon[base1 + 1];
    EXPECT_NEAR(endOfFirst.x, startOfNext.x, 6.5);
    EXPECT_NEAR(endOfFirst.y, startOfNext.y, 6.5);
}

// Builders over styles: the fixture owns a global record, styles and an owner layer.
class GridBuilderTest : public ::testing::Test {
protected:
    renderpeer::RenderEnv env;
    std::unique_ptr<StyleEnv> styles;
    CGridLayer layer;

    // Every id has its own style record below, so a tile picks the look of a geometry simply by
    // the id it is added under.
    enum { THIN = 10, ROAD = 11, NOLINE = 12, AREA = 20, HOUSE = 30, PATTERNED = 40, TEXTURED = 41 };

    void SetUp() override
    {
        // The first book becomes the vector style and the second the satellite style. Only the
        // road is in both.
        StyleBook v, s;
        LineRec thin;
        thin.width = 1;
        thin.fill = MapClr(10, 20, 30, 255);
        v.Line(THIN, thin);
        LineRec road;
        road.width = 6;
        road.flags = 0x10;
        road.fill = MapClr(200, 100, 50, 255);
        v.Line(ROAD, road);
        LineRec none;
        v.Line(NOLINE, none);
        v.Surface(AREA, MapClr(1, 2, 3, 255));
        HouseRec house;
        house.height = 40;
        house.clr1 = MapClr(1, 1, 1, 255);
        house.clr2 = MapClr(2, 2, 2, 255);
        house.clr3 = MapClr(3, 3, 3, 255);
        v.House(HOUSE, house);
        LineRec patterned;
        patterned.width = 4;
        patterned.fill = MapClr(0, 0, 255, 255);
        v.Line(PATTERNED, patterned);
        v.Pattern(PATTERNED, "arrow", MapClr(9, 8, 7, 6));
        LineRec textured;
        textured.width = 4;
        // No image of this name is provided, so the record tests the path where registering a
        // texture fails.
        textured.tex1 = "nosuch";
        v.Line(TEXTURED, textured);
        // The satellite style knows the road with another colour.
        road.fill = MapClr(0, 255, 0, 255);
        // The record is reused, so width and flags stay the same as in the vector style and only
        // the fill differs.
        s.Line(ROAD, road);
        styles.reset(new StyleEnv(v, s));
    }

    // Members are destroyed in reverse order, which would drop the layer before the styles;
    // resetting here makes the styles go first.
    void TearDown() override { styles.reset(); }

    // The caller owns the object. The owner layer must be set before a builder runs, because the
    // texture references the builders take are counted in that layer's image group.
    GridDrawObj* NewObj()
    {
        GridDrawObj* obj = new GridDrawObj;
        obj->m_pOwner = &layer;
        return obj;
    }
};

TEST_F(GridBuilderTest, LineWidthsChooseThinLinesRibbonsOrNothing)
{
    CZVDBID key = MapKey(0, 0);
    std::unique_ptr<CZVDBEntiy> tile = TileMaker(key)
                                           .Layer(ZVDB_GEO_BARC)
                                           .Add(THIN, *Arc({{0, 0}, {100, 0}, {100, 100}}))
                                           .Add(ROAD, *Arc({{0, 500}, {1024, 500}}))
                                           .Add(NOLINE, *Arc({{0, 900}, {1024, 900}}))
                                           .Make();
    std::unique_ptr<GridDrawObj> obj(NewObj());
    // Both builders walk the same tile data and each leaves the other's widths alone, so the pair
    // can be called on any tile without drawing a line twice.
    obj->CalculateGridSimpleLine(&key, tile->GetData()[0], 18, MAPSTYLE_VECTOR);
    obj->CalculateGridLine(&key, tile->GetData()[0], 18, MAPSTYLE_VECTOR);
    // Width 1: GL_LINES pairs of the one thin line.
    ASSERT_EQ(obj->m_arSimpleLineKeys.GetSize(), 1);
    // Three points make two segments of two indices each. The middle point is stored once and used
    // by both, hence 4 indices over 3 points.
    EXPECT_EQ(obj->m_arSimpleLineKeys[0].nCount, 4);
    EXPECT_FLOAT_EQ(obj->m_arSimpleLineKeys[0].fWidth, 1.0f);
    EXPECT_NEAR(obj->m_arSimpleLineKeys[0].fGreen, 20 / 255.0, 1e-6);
    const unsigned short pairs[4] = {0, 1, 1, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(obj->m_arPointIndex[i], pairs[i]);
    EXPECT_EQ(obj->m_arPoints.GetSize(), 3);
    // Width 6: one ribbon, half width 3 at scale 1, with caps (option byte 1 is 0).
    ASSERT_EQ(obj->m_arRoadKeys.GetSize(), 1);
    EXPECT_EQ(obj->m_arRoadKeys[0].nCount, 6);
    EXPECT_TRUE(obj->m_arRoadKeys[0].strTextrue.IsEmpty());
    // The road runs east along y = 500, so its right side is at 500 - 3 = 497.
    ExpectNear(obj->m_arRibbon[0], 0, 497, "ribbon right side");
    EXPECT_EQ(obj->m_arCapKeys.GetSize(), 1);
    EXPECT_EQ(obj->m_arRoadBorderKeys.GetSize(), 0);
    // Width 0 builds nothing anywhere.
    EXPECT_EQ(obj->m_arRibbon.GetSize(), 4);
}

TEST_F(GridBuilderTest, ScaleFollowsTheDataLevelAgainstTheKeyLevel)
{
    // Requested for level 17 from data of level 18: a pixel is two tile units.
    CZVDBID key = MapKey(0, 0, 17, 18);
    std::unique_ptr<CZVDBEntiy> tile =
        TileMaker(key).Layer(ZVDB_GEO_BARC).Add(ROAD, *Arc({{0, 500}, {1024, 500}})).Make();
    std::unique_ptr<GridDrawObj> obj(NewObj());
    obj->CalculateGridLine(&key, tile->GetData()[0], 17, MAPSTYLE_VECTOR);
    ASSERT_EQ(obj->m_arRibbon.GetSize(), 4);
    // Half of width 6 is 3 pixels, which at two units a pixel is 6 units: 500 - 6 = 494.
    ExpectNear(obj->m_arRibbon[0], 0, 494, "half width 6 units");
    // The same object in the satellite style takes that style's colour.
    std::unique_ptr<GridDrawObj> sat(NewObj());
    sat->CalculateGridLine(&key, tile->GetData()[0], 17, MAPSTYLE_SATELLITE);
    ASSERT_EQ(sat->m_arRoadKeys.GetSize(), 1);
    // Green is 255 / 255 here, against 100 / 255 in the vector record, so a mix-up of the two
    // styles would show.
    EXPECT_FLOAT_EQ(sat->m_arRoadKeys[0].fGreen, 1.0f);
}

TEST_F(GridBuilderTest, OptionBytesDecideCapFillsAndCapBorders)
{
    struct Case {
        unsigned char flags, opt1, opt2;
        int capVertices, capFill, capBorder, borders;
    };
    // The first option byte set to 1 drops the cap fill and the second drops the cap border. The
    // cap's vertices are shared, so they are built as long as either key needs them. With flags
    // 0x10 there is no border at all, so the second byte has no effect and the first alone
    // decides.
    const Case cases[] = {
        {1, 0, 0, 8, 1, 1, 1}, {1, 1, 0, 8, 0, 1, 1}, {1, 0, 1, 8, 1, 0, 1},
        {1, 1, 1, 0, 0, 0, 1}, {0x10, 0, 1, 8, 1, 0, 0}, {0x10, 1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        StyleBook v, s;
        LineRec r;
        r.flags = c.flags;
        r.width = 4;
        r.width2 = 8;
        r.opt1 = c.opt1;
        r.opt2 = c.opt2;
        v.Line(ROAD, r);
        StyleEnv local(v, s);
        CZVDBID key = MapKey(0, 0);
        std::unique_ptr<CZVDBEntiy> tile =
            TileMaker(key).Layer(ZVDB_GEO_BARC).Add(ROAD, *Arc({{0, 500}, {1024, 500}})).Make();
        std::unique_ptr<GridDrawObj> obj(NewObj());
        obj->CalculateGridLine(&key, tile->GetData()[0], 18, MAPSTYLE_VECTOR);
        const std::string name = "flags " + std::to_string(c.flags) + " options " + std::to_string(c.opt1) +
                                 "," + std::to_string(c.opt2);
        EXPECT_EQ(obj->m_arCap.GetSize(), c.capVertices) << name;
        EXPECT_EQ(obj->m_arCapKeys.GetSize(), c.capFill) << name;
        EXPECT_EQ(obj->m_arCapBorderKeys.GetSize(), c.capBorder) << name;
        EXPECT_EQ(obj->m_arRoadBorderKeys.GetSize(), c.borders) << name;
        // The right side of the ribbon lies at 500 - 8 / 2 = 496 when the road has a border and at
        // 500 - 4 / 2 = 498 when it has none.
        ASSERT_EQ(obj->m_arRoadKeys.GetSize(), 1) << name;
        // Bordered roads are as wide as the second width.
        ExpectNear(obj->m_arRibbon[0], 0, c.flags & 1 ? 496 : 498, name.c_str());
    }
}

TEST_F(GridBuilderTest, PatternKeysAndTextureReferences)
{
    // This has to happen before the builder runs, because the builder takes the length of a
    // texture row from the pattern's image.
    styles->FillPattern(PATTERNED, 18, MAPSTYLE_VECTOR, 16, 20, 0xFFFFFFFF);
    CZVDBID key = MapKey(0, 0);
    std::unique_ptr<CZVDBEntiy> tile = TileMaker(key)
                                           .Layer(ZVDB_GEO_BARC)
                                           .Add(PATTERNED, *Arc({{0, 0}, {50, 0}}))
                                           .Add(TEXTURED, *Arc({{0, 100}, {50, 100}}))
                                           .Make();
    std::unique_ptr<GridDrawObj> obj(NewObj());
    obj->CalculateGridLine(&key, tile->GetData()[0], 18, MAPSTYLE_VECTOR);
    ASSERT_EQ(obj->m_arPatternKeys.GetSize(), 1);
    const tagDrawKey& k = obj->m_arPatternKeys[0];
    // The colour is the pattern's own, not the blue fill of the line record.
    EXPECT_NEAR(k.fRed, 9 / 255.0, 1e-6);
    EXPECT_NEAR(k.fAlpha, 6 / 255.0, 1e-6);
    EXPECT_EQ(k.nStyleId, PATTERNED);
    EXPECT_EQ(k.nStyleLevel, 18);
    EXPECT_EQ(k.cStyleVariant, MAPSTYLE_VECTOR);
    EXPECT_NE(Str(k.strTextrue).find("arrow"), std::string::npos);
    // The pattern's image height is its length: 50 units at 20 a row end at v 2.5.
    EXPECT_FLOAT_EQ(obj->m_arRibbonCoord[obj->m_arRibbonCoord.GetSize() - 1], 2.5f);
    // A texture that cannot be registered adds nothing; the pattern road also has its fill key.
    EXPECT_EQ(obj->m_arRoadKeys.GetSize(), 1);
    // Four vertices in all show that the fill key and the pattern key share one ribbon, and that
    // the line with the failed texture left no geometry behind.
    EXPECT_EQ(obj->m_arRibbon.GetSize(), 4);
    tagImageTextrueRes* entry = layer.GetImageFromGroup(obj->m_arPatternKeys[0].strTextrue);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->nRef, 1);
    // A copy of the name, so that the entry can still be looked up once ReleaseData has dealt with
    // the keys. The entry stays in the group with a count of 0.
    CVString name = obj->m_arPatternKeys[0].strTextrue;
    obj->ReleaseData();
    EXPECT_EQ(layer.GetImageFromGroup(name)->nRef, 0);

    // A pattern whose lines add no ribbon gives its reference back at once.
    std::unique_ptr<CZVDBEntiy> dot =
        TileMaker(key).Layer(ZVDB_GEO_BARC).Add(PATTERNED, *Arc({{5, 5}})).Make();
    std::unique_ptr<GridDrawObj> none(NewObj());
    none->CalculateGridLine(&key, dot->GetData()[0], 18, MAPSTYLE_VECTOR);
    // With no key there is nothing that would later release the reference, so a count left at 1
    // would keep the texture for good.
    EXPECT_EQ(none->m_arPatternKeys.GetSize(), 0);
    EXPECT_EQ(layer.GetImageFromGroup(name)->nRef, 0);
}

TEST_F(GridBuilderTest, BuildingsFromLevel18InThirdsWithoutBorderOutlines)
{
    CZVDBID key = MapKey(0, 0, 18);
    // A square on the tile's south-west corner: its south edge and its closing west edge lie on
    // the tile border. A second building stands free.
    std::unique_ptr<CZVDBEntiy> tile = TileMaker(key)
                                           .Layer(ZVDB_GEO_BREGION3D)
                                           .Add(HOUSE, *Building({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 40))
                                           .Add(HOUSE, *Building({{300, 300}, {400, 300}, {400, 400}}, 40))
                                           .Make();
    std::unique_ptr<GridDrawObj> low(NewObj());
    low->CalculateGridHouse(tile->GetData()[0], 17, MAPSTYLE_VECTOR);
    EXPECT_EQ(low->m_arHouseKeys.GetSize(), 0);
    EXPECT_EQ(low->m_arWalls.GetSize(), 0);

    std::unique_ptr<GridDrawObj> obj(NewObj());
    obj->CalculateGridHouse(tile->GetData()[0], 18, MAPSTYLE_VECTOR);
    // The order of the keys is fixed: walls, then roofs, then outlines. They take the record's
    // third, second and first colour.
    ASSERT_EQ(obj->m_arHouseKeys.GetSize(), 3);
    const tagDrawKey& walls = obj->m_arHouseKeys[0];
    const tagDrawKey& roofs = obj->m_arHouseKeys[1];
    const tagDrawKey& outline = obj->m_arHouseKeys[2];
    EXPECT_NEAR(walls.fRed, 3 / 255.0, 1e-6);
    EXPECT_NEAR(roofs.fRed, 2 / 255.0, 1e-6);
    EXPECT_NEAR(outline.fRed, 1 / 255.0, 1e-6);
    // The walls are counted in vertices, not indices, and each vertex has its own entry in the
    // colour array.
    EXPECT_EQ(walls.nCount, obj->m_arWalls.GetSize());
    EXPECT_EQ(obj->m_arWallColours.GetSize(), obj->m_arWalls.GetSize());
    EXPECT_GT(roofs.nCount, 0);
    EXPECT_EQ(roofs.nCount % 3, 0);
    // Four edges and three edges at two indices each make 14. Edges on the tile border still
    // count: their two indices are both set to 0, a line without length, so the positions of the
    // other edges do not shift.
    ASSERT_EQ(outline.nCount, 2 * 4 + 2 * 3);
    const unsigned short* idx = obj->m_arPointIndex.GetData() + outline.nStart;
    EXPECT_EQ(idx[0], 0);  // south edge, on the border
    EXPECT_EQ(idx[1], 0);
    EXPECT_EQ(idx[3], idx[2] + 1);  // east edge
    EXPECT_EQ(idx[5], idx[4] + 1);  // north edge
    EXPECT_EQ(idx[6], 0);  // closing west edge, on the border
    EXPECT_EQ(idx[7], 0);
    // The second building starts at entry 8, after the four edges of the first. Its last edge runs
    // from its third corner, idx[8] + 2, back to its first.
    EXPECT_EQ(idx[13], idx[8]);  // the free building's closing edge is kept
    EXPECT_EQ(idx[12], idx[8] + 2);
}

TEST_F(GridBuilderTest, ImagesArePaddedToPowersOfTwoAndNamedByTheirTile)
{
    CZVDBID key = MapKey(3, 5, 18, 18, 256);
    std::unique_ptr<CZVDBEntiy> tile = TileMaker(key)
                                           .Layer(ZVDB_GEO_IMAGE)
                                           .Add(0, *Image(256, 256, 24))
                                           .Add(0, *Image(200, 100, 32, 4, 6))
                                           .Add(0, *Image(0, 100, 32))
                                           .Make();
    std::unique_ptr<GridDrawObj> obj(NewObj());
    obj->CalculateGridImage(&key, tile->GetData()[0], 18);
    ASSERT_EQ(obj->m_arImages.GetSize(), 2) << "a 0-wide image builds nothing";
    const tagGridImage* same = obj->m_arImages[0];
    EXPECT_EQ(same->nTexWidth, 256u);
    EXPECT_EQ(same->nTexHeight, 256u);
    // The helper gives the same pixels for the same arguments, so a second call serves as the
    // reference for the copied bits.
    std::unique_ptr<CZVDBGeoImage> source = Image(256, 256, 24);
    EXPECT_EQ(memcmp(same->pBits, source->m_pPixels, 256 * 256 * 3), 0);
    const tagGridImage* padded = obj->m_arImages[1];
    EXPECT_EQ(padded->nWidth, 200u);
    EXPECT_EQ(padded->nHeight, 100u);
    EXPECT_EQ(padded->nTexWidth, 256u);
    EXPECT_EQ(padded->nTexHeight, 128u);
    EXPECT_EQ(padded->sX, 4);
    EXPECT_EQ(padded->sY, 6);
    std::unique_ptr<CZVDBGeoImage> rows = Image(200, 100, 32);
    // Rows are compared one by one because their lengths differ: a padded row takes 256 * 4 = 1024
    // bytes and a source row 200 * 4 = 800. What the padding holds is not checked.
    for (int r = 0; r < 100; ++r)
        ASSERT_EQ(memcmp(padded->pBits + r * 256 * 4, rows->m_pPixels + r * 200 * 4, 200 * 4), 0) << r;
    // The numbers follow from the key with a tile 1024 units wide: column 3 spans 3072 to 4096 and
    // row 5 spans 5120 to 6144, the larger value written first.
    EXPECT_EQ(Str(same->strName), "18_256_3072_4096_6144_5120");
    tagImageTextrueRes* entry = layer.GetImageFromGroup(obj->m_arImages[0]->strName);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->nTexHeight, 256u);
    // Each image of the tile has its own entry, so each shows its own picture.
    EXPECT_NE(Str(padded->strName), Str(same->strName));
    tagImageTextrueRes* second = layer.GetImageFromGroup(obj->m_arImages[1]->strName);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, entry);
    EXPECT_EQ(second->nWidth, 200u);
    EXPECT_EQ(second->nTexHeight, 128u);
    // The same tile built again (the next load's copy) names its images alike and shares them.
    std::unique_ptr<GridDrawObj> again(NewObj());
    // The first object is still alive here, so both hold the images at the same time and must
    // share the entries.
    again->CalculateGridImage(&key, tile->GetData()[0], 18);
    ASSERT_EQ(again->m_arImages.GetSize(), 2);
    EXPECT_EQ(Str(again->m_arImages[0]->strName), Str(same->strName));
    EXPECT_EQ(Str(again->m_arImages[1]->strName), Str(padded->strName));
    EXPECT_EQ(layer.GetImageFromGroup(again->m_arImages[1]->strName), second);
}

TEST_F(GridBuilderTest, DenseTileIsSplitIntoChunksThatEachKeyNames)
{
    // 20 000 separate squares (each four vertices and two triangles after triangulation) and a
    // thin line net of 40 000 points: both pass one 16-bit chunk.
    CZVDBID key = MapKey(0, 0);
    TileMaker areas(key);
    areas.Layer(ZVDB_GEO_BREGION2D);
    for (int i = 0; i < 20000; ++i) {
        // Squares of side 4 on a grid of step 5 never touch, so no corner is shared. The largest
        // coordinates are 199 * 5 + 4 = 999 and 99 * 5 + 4 = 499, inside the tile.
        const int x = (i % 200) * 5, y = (i / 200) * 5;
        areas.Add(AREA, *Area({{x, y}, {x + 4, y}, {x + 4, y + 4}, {x, y + 4}}));
    }
    std::unique_ptr<CZVDBEntiy> tile = areas.Make();
    std::unique_ptr<GridDrawObj> obj(NewObj());
    obj->CalculateGridSurface(&key, tile->GetData()[0], 18, MAPSTYLE_VECTOR);
    // 20 000 squares of four corners give about 80 000 points, more than one chunk can address, so
    // a single style has to be split over several keys.
    ASSERT_GT(obj->m_arPoints.GetSize(), 65534);
    ASSERT_GT(obj->m_arSurfaceKeys.GetSize(), 1);
    ExpectKeysInRange(obj->m_arSurfaceKeys, obj->m_arPoints, obj->m_arPointIndex);
    int covered = 0;
    for (int k = 0; k < obj->m_arSurfaceKeys.GetSize(); ++k) {
        covered += obj->m_arSurfaceKeys[k].nCount;
        // The first key has none before it to compare with. From the second on the base must grow,
        // since each chunk begins after the vertices of the last.
        if (k) {
            EXPECT_GT(obj->m_arSurfaceKeys[k].nBase, obj->m_arSurfaceKeys[k - 1].nBase);
        }
    }
    // Every index belongs to exactly one key, so no triangle is lost or drawn twice at a split.
    EXPECT_EQ(covered, obj->m_arPointIndex.GetSize());

    std::vector<std::pair<int, int>> net;
    for (int i = 0; i < 40000; ++i)
        net.push_back({i % 1000, i / 1000});
    // Either line alone, with 40 000 points, fits in one chunk, but both together do not, so the
    // second must open a new one.
    std::unique_ptr<CZVDBEntiy> lines =
        TileMaker(key).Layer(ZVDB_GEO_BARC).Add(THIN, *Arc(net)).Add(THIN, *Arc(net)).Make();
    std::unique_ptr<GridDrawObj> thin(NewObj());
    thin->CalculateGridSimpleLine(&key, lines->GetData()[0], 18, MAPSTYLE_VECTOR);
    ASSERT_EQ(thin->m_arSimpleLineKeys.GetSize(), 2);
    EXPECT_GT(thin->m_arSimpleLineKeys[1].nBase, 0);
    ExpectKeysInRange(thin->m_arSimpleLineKeys, thin->m_arPoints, thin->m_arPointIndex);
    // Each line has 39 999 segments of two indices, so the two have 4 * 39 999 = 159 996. The
    // number of indices may pass 65535; only their values are limited.
    EXPECT_EQ(thin->m_arSimpleLineKeys[0].nCount + thin->m_arSimpleLineKeys[1].nCount, 4 * 39999);
}

}  // namespace
