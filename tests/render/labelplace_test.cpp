// Label placement on scripted label sets: spacing on the collision mask, the screen edge, the far
// band of a tilted map, text sides and their fade, duplicates and keys, reuse when the view moves;
// road names along lines and road shields.
#include <gtest/gtest.h>

#include <math.h>

#include "LabelFixture.h"

using namespace labelfix;
using labelpeer::Poi;
using labelpeer::Road;

namespace {

class LabelPlaceTest : public LabelFixture {
protected:
    CMapStatus flat = labelpeer::LabelStatus(18.0f, CX, CY, W, H);

    static unsigned char MaskAt(int x, int y)
    {
        return CPOIData::m_LoaderMask.pBits[(size_t)y * CPOIData::m_LoaderMask.nWidth + x];
    }
};

TEST_F(LabelPlaceTest, SecondLabelNeedsFourFreePixels)
{
    // Text "AB" at font 16 is a 32 x 16 box centred on its point.
    const struct {
        int gap;
        bool second;
    } cases[] = {{3, false}, {4, true}, {0, false}, {20, true}};
    for (const auto& c : cases) {
        query.Set({At(100, 300, TEXT, "AB", flat), At(100 + 32 + c.gap, 300, TEXT, "CD", flat)}, {});
        CPOIData& d = Place(flat);
        EXPECT_NE(FindPoi(d, "AB"), nullptr) << c.gap;
        EXPECT_EQ(FindPoi(d, "CD") != nullptr, c.second) << "gap " << c.gap;
    }
}

TEST_F(LabelPlaceTest, LabelAtTheEdgeMarksOnlyItsVisiblePart)
{
    query.Set({At(1, 300, TEXT, "AB", flat)}, {});
    CPOIData& d = Place(flat);
    ASSERT_NE(FindPoi(d, "AB"), nullptr);
    // Box [-15, 17) x [292, 308) visible from 0, marked 4 more around what is visible.
    EXPECT_EQ(MaskAt(0, 300), 1);
    EXPECT_EQ(MaskAt(20, 300), 1);
    EXPECT_EQ(MaskAt(21, 300), 0);
    EXPECT_EQ(MaskAt(5, 287), 0);
    EXPECT_EQ(MaskAt(5, 288), 1);
    EXPECT_EQ(MaskAt(5, 311), 1);
    EXPECT_EQ(MaskAt(5, 312), 0);
    // A point off the screen is never placed, even when its text would show.
    query.Set({At(-3, 300, TEXT, "AB", flat)}, {});
    EXPECT_EQ(FindPoi(Place(flat), "AB"), nullptr);
}

TEST_F(LabelPlaceTest, TiltedMapKeepsTheFarBandFree)
{
    const CMapStatus tilted = labelpeer::LabelStatus(18.0f, CX, CY, W, H, -45.0f);
    // trunc(800 (1 - cos 45) / 2) = 117: rows 0 to 116 take no label.
    for (int row : {60, 110, 116, 117, 118, 125, 400}) {
        const Poi p = At(240, row, TEXT, "AB", tilted);
        query.Set({p}, {});
        CPOIData& d = Place(tilted);
        const CVPoint at = Screen(p.x, p.y, tilted);
        EXPECT_EQ(FindPoi(d, "AB") != nullptr, at.y >= 117) << "row " << row << " lands on " << at.y;
    }
}

TEST_F(LabelPlaceTest, HorizonRowsOfASteepViewAreSkipped)
{
    // With the eye this close, rows above 200 lie beyond the horizon of a -45 degree tilt: their
    // 2D scale is 0 or below and a label there would be drawn inverted.
    Resize(W, H, 100, 400);
    const CMapStatus tilted = labelpeer::LabelStatus(18.0f, CX, CY, W, H, -45.0f);
    // Row 150 shows no ground: the line of its pixel meets the map plane only behind the eye, at
    // t = 400 / (100 - 250) times its near-plane point (0, 250, -100), map y = t 250 / (4 cos 45).
    Poi far = At(240, 600, TEXT, "FAR", tilted);
    const double t = 400.0 / (100.0 - (H / 2 - 150));
    far.x = CX;
    far.y = CY + (int32_t)lround(t * (H / 2 - 150) / (4 * cos(M_PI / 4)));
    query.Set({At(240, 600, TEXT, "NEAR", tilted), far}, {});
    CPOIData& d = Place(tilted);
    EXPECT_NE(FindPoi(d, "NEAR"), nullptr);
    EXPECT_EQ(FindPoi(d, "FAR"), nullptr);
}

TEST_F(LabelPlaceTest, PlacementLeavesTheCallersStatusAlone)
{
    const CMapStatus tilted = labelpeer::LabelStatus(18.0f, CX, CY, W, H, -45.0f);
    query.Set({At(240, 400, TEXT, "AB", tilted)}, {});
    CMapStatus given = tilted;
    labelpeer::ApplyView(given);
    data[0].SetData(nullptr, query.Labels(), given, MAPSTYLE_VECTOR, 0);
    EXPECT_TRUE(given.SameView(tilted));
    EXPECT_EQ(given.rcScreen.top, 0);
}

TEST_F(LabelPlaceTest, TakenSideMovesTheTextAndFadesItAgain)
{
    const Poi label = At(240, 400, POI, "AB", flat, POIPOS_BOTTOM);
    query.Set({label}, {});
    sPOIMark* m = FindPoi(Place(flat), "AB");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ePos, POIPOS_BOTTOM);
    m->fade.fAlpha = 1.0f;  // shown meanwhile
    // A higher ranked label takes the space below the icon.
    query.Set({At(240, 425, TEXT, "XY", flat), label}, {});
    m = FindPoi(Place(flat), "AB");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ePos, POIPOS_TOP);
    EXPECT_EQ(m->fade.fAlpha.load(), 0.0f);
}

// A label placed while a tile of the view was missing took its upper side beside a label that the
// whole view does not show (a higher ranked one of the late tile takes that one's place): once the
// view is whole it stands where a placement of the whole view puts it, on its own side below.
TEST_F(LabelPlaceTest, SideChosenWhileTilesWereMissingIsChosenAgainOnTheWholeView)
{
    const Poi label = At(240, 400, POI, "AB", flat, POIPOS_BOTTOM);
    const Poi below = At(240, 425, TEXT, "XY", flat);
    query.Set({below, label}, {}, 1);
    sPOIMark* m = FindPoi(Place(flat), "AB");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ePos, POIPOS_TOP);
    m->fade.fAlpha = 1.0f;
    const std::vector<Poi> whole = {At(240, 437, TEXT, "ZZ", flat), below, label};
    query.Set(whole, {});
    m = FindPoi(Place(flat), "AB");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(FindPoi(Current(), "XY"), nullptr) << "the late tile's label took its place";
    EXPECT_EQ(m->ePos, POIPOS_BOTTOM);
    EXPECT_EQ(m->fade.fAlpha.load(), 0.0f) << "it moved, so it fades in again";
    Fresh();
    m = FindPoi(Place(flat), "AB");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ePos, POIPOS_BOTTOM);

    // One whose side stays as it was keeps its fade.
    query.Set({label}, {}, 1);
    Place(flat);
    FindPoi(Current(), "AB")->fade.fAlpha = 1.0f;
    query.Set({label}, {});
    EXPECT_EQ(FindPoi(Place(flat), "AB")->fade.fAlpha.load(), 1.0f);
}

// A road whose eastern tile was missing ends at 200: its name went onto the stretch it had, from
// 20 on. The whole road puts its name on its middle stretch, from 200 on, as a placement of the
// whole view does; a name that lands where it was keeps its fade.
TEST_F(LabelPlaceTest, RoadNamePlacedOnACutRoadIsLaidOutAgainOnTheWholeRoad)
{
    const Road cut = Line(ROAD, "ABCDEF", {{-100, 400}, {20, 400}, {200, 400}}, flat);
    const Road whole =
        Line(ROAD, "ABCDEF", {{-100, 400}, {20, 400}, {200, 400}, {360, 400}, {420, 400}, {580, 400}}, flat);
    query.Set({}, {cut}, 1);
    sArcMark* a = FindArc(Place(flat), "ABCDEF");
    ASSERT_NE(a, nullptr);
    EXPECT_LT(Screen(a->ptOrigin.x, a->ptOrigin.y, flat).x, 100);
    a->fade.fAlpha = 1.0f;
    query.Set({}, {whole});
    a = FindArc(Place(flat), "ABCDEF");
    ASSERT_NE(a, nullptr);
    const _VPoint3 settled = a->ptOrigin;
    EXPECT_EQ(a->fade.fAlpha.load(), 0.0f);
    Fresh();
    a = FindArc(Place(flat), "ABCDEF");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ptOrigin.x, settled.x);
    EXPECT_EQ(a->ptOrigin.y, settled.y);
    EXPECT_GE(Screen(settled.x, settled.y, flat).x, 199);

    query.Set({}, {whole}, 1);
    Place(flat);
    FindArc(Current(), "ABCDEF")->fade.fAlpha = 1.0f;
    query.Set({}, {whole});
    a = FindArc(Place(flat), "ABCDEF");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ptOrigin.x, settled.x);
    EXPECT_EQ(a->fade.fAlpha.load(), 1.0f);
}

TEST_F(LabelPlaceTest, TextPositionsFromTheDataOutsideTheKnownSidesCountAsAutomatic)
{
    for (uint8_t cls : {6, 7, 255}) {
        query.Set({At(240, 400, POI, "AB", flat, cls)}, {});
        sPOIMark* m = FindPoi(Place(flat), "AB");
        ASSERT_NE(m, nullptr) << (int)cls;
        EXPECT_EQ(m->ePos, POIPOS_BOTTOM) << (int)cls;
        EXPECT_FALSE(m->strIconKey.IsEmpty());
        EXPECT_FALSE(m->strTextKey.IsEmpty());
    }
}

TEST_F(LabelPlaceTest, DuplicatesOnceAndKeys)
{
    EXPECT_EQ(CPOIData::PointKey(1200, 3400, 17, labelpeer::U16("AB")).Compare("1200_3400_17AB"), 0);
    EXPECT_EQ(CPOIData::TextKey(17, 15, 0, labelpeer::U16("AB")).Compare("17_15_0AB"), 0);

    const CMapStatus s15 = labelpeer::LabelStatus(15.0f, 1200, 3400, W, H);
    Poi p;
    p.x = 1200;
    p.y = 3400;
    p.style = POI;
    p.name = "AB";
    query.Set({p, p}, {});
    CPOIData& d = Place(s15);
    EXPECT_EQ(d.m_poiMarks.GetCount(), 1);
    void* v = nullptr;
    ASSERT_TRUE(d.m_poiMarks.Lookup(labelpeer::U16("1200_3400_17AB").GetBuffer(), v));
    EXPECT_EQ(((sPOIMark*)v)->strTextKey.Compare("17_15_0AB"), 0);
}

TEST_F(LabelPlaceTest, MovingWithoutZoomKeepsLabelsAndTheirFade)
{
    query.Set({At(100, 200, POI, "A", flat), At(300, 500, TEXT, "B", flat), At(200, 700, POI, "C", flat)}, {});
    CPOIData& first = Place(flat);
    ASSERT_EQ(first.m_poiMarks.GetCount(), 3);
    FindPoi(first, "A")->fade.fAlpha = 1.0f;
    FindPoi(first, "B")->fade.fAlpha = 0.6f;
    const int sideC = FindPoi(first, "C")->ePos;
    CMapStatus moved = labelpeer::LabelStatus(18.0f, CX + 40, CY - 30, W, H);
    CPOIData& second = Place(moved);
    ASSERT_EQ(second.m_poiMarks.GetCount(), 3);
    EXPECT_EQ(FindPoi(second, "A")->fade.fAlpha.load(), 1.0f);
    EXPECT_FLOAT_EQ(FindPoi(second, "B")->fade.fAlpha.load(), 0.6f);
    EXPECT_EQ(FindPoi(second, "C")->ePos, sideC);
    // The old buffer's release leaves one reference per mark of the new one.
    data[1 - current].Release();
    tagImageTextrueRes* t = layer.GetImageFromGroup(FindPoi(second, "A")->strTextKey);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->nRef, 1);
}

// Road names.

TEST_F(LabelPlaceTest, StraightRoadGetsItsGlyphsOneFontApart)
{
    query.Set({}, {Line(ROAD, "ABCDEF", {{-100, 400}, {580, 400}}, flat)});
    sArcMark* a = FindArc(Place(flat), "ABCDEF");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->arrPos.GetSize(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(a->arrPos[i].x, 16.0f * (i + 1), 0.01f) << i;
        EXPECT_NEAR(a->arrPos[i].y, 0.0f, 0.01f);
        EXPECT_NEAR(a->arrAngle[i], 0.0f, 0.01f);
    }
    EXPECT_EQ(a->fade.fAlpha.load(), 0.0f);
    EXPECT_EQ(a->nFontSize, 16u);
}

TEST_F(LabelPlaceTest, SharpBendsAreNeverCrossed)
{
    // Two legs of 60 px, each too short for 96 px of text: the name must cross the bend.
    const struct {
        double bend;
        bool placed;
    } cases[] = {{20.0, false}, {10.0, true}, {16.0, false}, {0.0, true}};
    for (const auto& c : cases) {
        const double r = c.bend * M_PI / 180.0;
        const int ex = 240 + (int)lround(60 * cos(r)), ey = 400 - (int)lround(60 * sin(r));
        Fresh();
        query.Set({}, {Line(ROAD, "ABCDEF", {{180, 400}, {240, 400}, {ex, ey}}, flat)});
        sArcMark* a = FindArc(Place(flat), "ABCDEF");
        EXPECT_EQ(a != nullptr, c.placed) << "bend " << c.bend;
        if (a && c.bend > 0) {
            EXPECT_NEAR(a->arrAngle[0], 0.0f, 0.5f);
            EXPECT_NEAR(a->arrAngle[5], (float)c.bend, 1.0f);
        }
    }
}

TEST_F(LabelPlaceTest, GlyphBoxMayEndOnTheScreenEdgeButNotBeyond)
{
    query.Set({}, {});
    Place(flat);  // the mask for this screen
    for (int shift : {0, 1}) {
        sArcMark m;
        m.strName = labelpeer::U16("ABCDEF");
        m.nFontSize = 16;
        // Glyph centres from x = 8 + shift: the box starts at shift - 0 and ends at the right
        // edge exactly when the last centre is W - 8.
        const CVPoint o = Map(0, 400, flat);
        m.ptOrigin = _VPoint3{o.x, o.y, 0};
        const float step = (float)(W - 16) / 5.0f;
        m.arrPos.SetSize(6);
        for (int i = 0; i < 6; ++i)
            m.arrPos[i] = _VPointF3{8.0f + shift + step * i, 0.0f, 0.0f};
        CMapStatus s = flat;
        EXPECT_EQ(Current().ArcMask(&m, s), shift == 0 ? 1 : 0) << shift;
        CPOIData::FreeMask();
        Place(flat);
    }
}

TEST_F(LabelPlaceTest, OneLabelPerName)
{
    query.Set({}, {Line(ROAD, "ABCDEF", {{-10, 300}, {490, 300}}, flat),
                   Line(ROAD, "ABCDEF", {{-10, 600}, {490, 600}}, flat)});
    CPOIData& d = Place(flat);
    ASSERT_EQ(d.m_arcMarks.GetCount(), 1);
    // The first one got it (from the left end of its visible stretch); the second row stays free.
    EXPECT_EQ(MaskAt(50, 300), 1);
    EXPECT_EQ(MaskAt(50, 600), 0);
}

TEST_F(LabelPlaceTest, AtLevel15OnlyPiecesOfThreePointsCarryNames)
{
    const CMapStatus s15 = labelpeer::LabelStatus(15.0f, CX, CY, W, H);
    const struct {
        std::vector<std::pair<int, int>> pts;
        bool placed;
    } cases[] = {{{{20, 400}, {460, 400}}, false}, {{{20, 400}, {240, 400}, {460, 400}}, true}};
    for (const auto& c : cases) {
        Fresh();
        query.Set({}, {Line(ROAD, "ABCDEF", c.pts, s15)});
        EXPECT_EQ(FindArc(Place(s15), "ABCDEF") != nullptr, c.placed) << c.pts.size();
    }
}

TEST_F(LabelPlaceTest, NameFitsAStraightStretchOnScreenAtEveryLevel)
{
    // At level 16 the 96 px of text are 384 map units; a two-point stretch of 192 px carries it.
    const CMapStatus s16 = labelpeer::LabelStatus(16.0f, CX, CY, W, H);
    query.Set({}, {Line(ROAD, "ABCDEF", {{140, 400}, {332, 400}}, s16)});
    sArcMark* a = FindArc(Place(s16), "ABCDEF");
    ASSERT_NE(a, nullptr);
    EXPECT_NEAR(a->arrPos[1].x - a->arrPos[0].x, 64.0f, 0.5f);
}

TEST_F(LabelPlaceTest, SmallFontAtHighLevelStillEnds)
{
    EXPECT_EQ(CPOIData::Step(20.0f, 3), 1);
    EXPECT_EQ(CPOIData::Step(18.0f, 16), 16);
    EXPECT_EQ(CPOIData::Step(16.0f, 16), 64);
    // No start along this bent line fits; the walk must still come to an end.
    const CMapStatus s20 = labelpeer::LabelStatus(20.0f, CX, CY, W, H);
    query.Set({}, {Line(TINY, "ABCDEFGHIJ", {{100, 400}, {110, 400}, {120, 390}, {130, 400}}, s20),
                   Line(TINY, "XY", {{100, 500}, {300, 500}}, s20)});
    CPOIData& d = Place(s20);
    EXPECT_EQ(FindArc(d, "ABCDEFGHIJ"), nullptr);
    EXPECT_NE(FindArc(d, "XY"), nullptr);
}

TEST_F(LabelPlaceTest, ShieldNeedsOnlyItsIconFree)
{
    // A label beside the road's start takes the space the shield's text would cover.
    query.Set({At(70, 400, TEXT, "AB", flat)}, {Line(SHIELD, "LONGNAME", {{40, 400}, {440, 400}}, flat)});
    CPOIData& d = Place(flat);
    sArcMark* a = FindArc(d, "LONGNAME");
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->strIconKey.IsEmpty());
    EXPECT_EQ(a->arrPos.GetSize(), 0);
    const CVPoint p = Screen(a->ptOrigin.x, a->ptOrigin.y, flat);
    EXPECT_NEAR(p.x, 40, 1);
    EXPECT_NEAR(p.y, 400, 1);
}

TEST_F(LabelPlaceTest, PointLabelsWinOverRoadNames)
{
    query.Set({At(240, 400, TEXT, "ABCDEFGHIJKLMN", flat)}, {Line(ROAD, "ROADNAME", {{100, 400}, {380, 400}}, flat)});
    CPOIData& d = Place(flat);
    EXPECT_NE(FindPoi(d, "ABCDEFGHIJKLMN"), nullptr);
    EXPECT_EQ(FindArc(d, "ROADNAME"), nullptr);
}

TEST_F(LabelPlaceTest, RoadNameKeptAtTheSameLevelKeepsItsPlaceAndFade)
{
    query.Set({}, {Line(ROAD, "ABCDEF", {{-100, 400}, {580, 400}}, flat)});
    sArcMark* a = FindArc(Place(flat), "ABCDEF");
    ASSERT_NE(a, nullptr);
    a->fade.fAlpha = 1.0f;
    const _VPoint3 origin = a->ptOrigin;
    CMapStatus moved = labelpeer::LabelStatus(18.0f, CX - 20, CY, W, H);
    sArcMark* b = FindArc(Place(moved), "ABCDEF");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->ptOrigin.x, origin.x);
    EXPECT_EQ(b->fade.fAlpha.load(), 1.0f);
}

}  // namespace
