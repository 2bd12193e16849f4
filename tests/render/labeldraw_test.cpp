// The label layer on the GL bench: labels drawn where the view projects them, the fade-in over a
// known background, the texture budget, level changes, the reading direction of road names, the
// satellite style set, and hit tests on the shown labels.
#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <math.h>
#include <string.h>

#include <algorithm>

#include "CZVDBEntiySet.h"
#include "Fcrypt.h"
#include "LabelFixture.h"

using namespace labelfix;
using labelpeer::Poi;
using labelpeer::Road;

namespace {

// The palette index nearest to a pixel, -1 for black.
int GlyphOf(const uint8_t* px)
{
    // The starting distance is also the cut-off: a pixel whose squared distance to each of the
    // eight colours is 10800 or more, such as 60 off in all three channels, keeps -1, so other
    // background colours count as no glyph too.
    int best = -1, bestD = 3 * 60 * 60;
    for (int i = 0; i < 8; ++i) {
        unsigned char c[3];
        labelpeer::GlyphColour(i, c);
        int d = 0;
        for (int k = 0; k < 3; ++k)
            d += ((int)px[k] - c[k]) * ((int)px[k] - c[k]);
        // Strictly less, so on a tie the lower index stays.
        if (d < bestD)
            best = i, bestD = d;
    }
    return best;
}

// Load places the scripted labels for a status and Frame draws one frame for a status, which may
// be another one. Both set the projection and g_status first, so a test can load at one level and
// draw at another without placing again.
class LabelDrawTest : public LabelFixture {
protected:
    void SetUp() override
    {
        LabelFixture::SetUp();
        DrawThroughGL();
    }
    // Loads the scripted labels for the status.
    void Load(const CMapStatus& s)
    {
        labelpeer::ApplyView(s);
        g_status = s;
        layer.m_nReloadReason = UPDATA_FORCE;
        ASSERT_EQ(layer.Req(g_status), 1);
    }
    glbench::Image Frame(const CMapStatus& s)
    {
        labelpeer::ApplyView(s);
        g_status = s;
        CVZGL::RenderThread(&gl);
        return bench.Read();
    }
    CMapStatus flat = labelpeer::LabelStatus(18.0f, CX, CY, W, H);
};

TEST_F(LabelDrawTest, LabelsStandWhereTheViewProjectsThem)
{
    const Poi text = At(120, 300, TEXT, "AB", flat), icon = At(360, 500, POI, "C", flat, POIPOS_BOTTOM);
    query.Set({text, icon}, {});
    Load(flat);
    Frame(flat);
    // The first frame starts the fade and this runs past its end, so the second frame shows the
    // labels at full opacity and their colours can be matched to the palette.
    clock.Advance(600);
    const glbench::Image img = Frame(flat);
    const CVPoint t = Screen(text.x, text.y, flat), i = Screen(icon.x, icon.y, flat);
    // "AB" is 32 x 16 pixels centred on its point, so the glyph centres lie 8 left and 8 right of
    // it, and 12 above is already outside the text.
    EXPECT_EQ(GlyphOf(img.Pixel(t.x - 8, t.y)), 0);
    EXPECT_EQ(GlyphOf(img.Pixel(t.x + 8, t.y)), 1);
    EXPECT_EQ(GlyphOf(img.Pixel(t.x, t.y - 12)), -1);
    const uint8_t* centre = img.Pixel(i.x, i.y);
    EXPECT_GT(centre[0] + centre[1] + centre[2], 740) << "icon";
    // The palette index follows the glyph's position in its text, not its letter: "C" is the first
    // glyph here and reads 0. The icon reaches 8 below its centre and the text is 16 high, so the
    // text's middle is at 8 + 8 = 16.
    EXPECT_EQ(GlyphOf(img.Pixel(i.x, i.y + 16)), 0) << "text below the icon";
    EXPECT_EQ(GlyphOf(img.Pixel(i.x, i.y - 16)), -1);
}

TEST_F(LabelDrawTest, NewLabelsFadeIn)
{
    const Poi p = At(240, 400, TEXT, "AB", flat);
    query.Set({p}, {});
    Load(flat);
    const CVPoint s = Screen(p.x, p.y, flat);
    // Each advance adds to the earlier ones, so the frames fall at 0, 100, 300 and 1300. Opacity
    // starts at 0.4 and reaches 0.6 and then 1: red is 0.4 x 255 = 102, 0.6 x 255 = 153, then 255,
    // where it stays.
    const struct {
        uint32_t advance;
        int red;
    } frames[] = {{0, 102}, {100, 153}, {200, 255}, {1000, 255}};
    for (const auto& f : frames) {
        clock.Advance(f.advance);
        const glbench::Image img = Frame(flat);
        EXPECT_NEAR(img.Pixel(s.x - 8, s.y)[0], f.red, 3) << "after " << f.advance;
    }
}

TEST_F(LabelDrawTest, AtMostSixNewTexturesAFrame)
{
    std::vector<Poi> pois;
    const char* names[7] = {"AA", "BB", "CC", "DD", "EE", "FF", "GG"};
    for (int k = 0; k < 7; ++k)
        pois.push_back(At(60 + 60 * (k % 4), 200 + 200 * (k / 4), TEXT, names[k], flat));
    query.Set(pois, {});
    Load(flat);
    auto shown = [&](const glbench::Image& img) {
        int n = 0;
        for (const Poi& p : pois) {
            const CVPoint s = Screen(p.x, p.y, flat);
            // The limit of 60 lies below the 102 a label shows in its very first frame, so a label
            // counts as soon as it is drawn at all.
            n += img.Pixel(s.x - 8, s.y)[0] > 60;  // glyph 0 is red, still fading in
        }
        return n;
    };
    EXPECT_EQ(shown(Frame(flat)), 6);
    EXPECT_EQ(raster.created.load(), 6);
    // The seventh label got no texture in the first frame and must get it in this one without
    // another load. The clock has not moved, so it is counted at its starting opacity.
    EXPECT_EQ(shown(Frame(flat)), 7);
    EXPECT_EQ(raster.created.load(), 7);
}

TEST_F(LabelDrawTest, LabelsShowOnlyAtTheLevelTheyWerePlacedFor)
{
    const CMapStatus at146 = labelpeer::LabelStatus(14.6f, CX, CY, W, H);
    query.Set({At(240, 400, TEXT, "AB", at146)}, {});
    Load(at146);
    const Poi& p = At(240, 400, TEXT, "AB", at146);
    // The cases agree with rounding to a whole level: 14.6 and 15.2 both give 15, while 15.6 gives
    // 16 and 14.4 gives 14. The labels are loaded once, before the loop; only the drawn level
    // changes.
    const struct {
        float level;
        bool drawn;
    } cases[] = {{14.6f, true}, {15.2f, true}, {15.6f, false}, {14.4f, false}};
    for (const auto& c : cases) {
        const CMapStatus s = labelpeer::LabelStatus(c.level, CX, CY, W, H);
        Frame(s);
        clock.Advance(600);
        const glbench::Image img = Frame(s);
        const CVPoint q = Screen(p.x, p.y, s);
        bool any = false;
        for (int dx = -12; dx <= 12; ++dx)
            any = any || GlyphOf(img.Pixel(q.x + dx, q.y)) >= 0;
        EXPECT_EQ(any, c.drawn) << c.level;
    }
}

TEST_F(LabelDrawTest, RoadNamesReadLeftToRightAndTopToBottom)
{
    const struct {
        std::pair<int, int> from, to;
        bool vertical;
    } cases[] = {{{60, 400}, {420, 400}, false},
                 {{420, 400}, {60, 400}, false},
                 {{240, 150}, {240, 650}, true},
                 {{240, 650}, {240, 150}, true}};
    for (const auto& c : cases) {
        // All four cases use the same name at the same level, and a name that is already placed
        // keeps its place on the next load. Clearing the layer makes each case lay its road out
        // anew.
        layer.ClearLayer();
        query.Set({}, {Line(ROAD, "ABCDEF", {c.from, c.to}, flat)});
        Load(flat);
        Frame(flat);
        clock.Advance(600);
        const glbench::Image img = Frame(flat);
        CPOIData* front = Front();
        ASSERT_NE(front, nullptr);
        ASSERT_EQ(front->m_arcMarks.GetCount(), 1);
        sArcMark* a = FindArc(*front, "ABCDEF");
        ASSERT_EQ(a->arrPos.GetSize(), 6);
        // Glyph positions are map offsets from the label's origin, so the origin is added before
        // projecting.
        std::vector<CVPoint> centres;
        for (int i = 0; i < 6; ++i)
            centres.push_back(Screen((int32_t)lround(a->ptOrigin.x + a->arrPos[i].x),
                                     (int32_t)lround(a->ptOrigin.y + a->arrPos[i].y), flat));
        // Sorted into reading order on the screen, by x or downward by y. Glyph i of the name must
        // then be i-th, whichever way the road's points run.
        std::sort(centres.begin(), centres.end(), [&](const CVPoint& p, const CVPoint& q) {
            return c.vertical ? p.y < q.y : p.x < q.x;
        });
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(GlyphOf(img.Pixel(centres[i].x, centres[i].y)), i)
                << "case " << (&c - cases) << " glyph " << i;
    }
}

TEST_F(LabelDrawTest, SatelliteLabelsUseTheSatelliteStylesButVectorData)
{
    layer.SetLayerType(LAYER_SATELLITE_LABEL, LAYER_ALIGN_CENTER);
    query.Set({At(240, 400, TEXT, "AB", flat)}, {});
    Load(flat);
    EXPECT_EQ(query.lastType.load(), 1);
    EXPECT_EQ(query.lastKind.load(), 0);
    EXPECT_EQ(query.lastLevel.load(), 18);
    Frame(flat);
    CPOIData* front = Front();
    ASSERT_EQ(front->m_poiMarks.GetCount(), 1);
    // The number before the name is 2 for the satellite styles and 0 for the vector ones, as in
    // 17_15_0AB. Text images are looked up by this key, so the two styles cannot share one.
    EXPECT_EQ(FindPoi(*front, "AB")->strTextKey.Compare("18_18_2AB"), 0);
}

TEST_F(LabelDrawTest, HitTests)
{
    // Two labels 50 m either side of the touch point, one nearer without an id.
    Poi left = At(190, 400, POI, "LEFT", flat), right = At(290, 400, POI, "RIGHT", flat);
    left.uidA = 11, left.uidB = 12, right.uidA = 21, right.uidB = 22;
    Poi anonymous = At(240, 430, TEXT, "NOID", flat);
    anonymous.uidA = anonymous.uidB = 0;
    query.Set({left, right, anonymous}, {});
    Load(flat);
    Frame(flat);
    layer.m_bClickable = 1;
    // The touch point is midway, so both labels with an id are exactly d away, while the one
    // without an id is only 30 pixels below it.
    CVPoint touch((left.x + right.x) / 2, left.y);
    const uint32_t d = (uint32_t)((right.x - left.x) / 2);
    // The one visited later wins a tie.
    const char* later = nullptr;
    // The order in which the map hands out its marks is not assumed: the walk finds which of the
    // two comes last, and that one is expected as the hit.
    CPOIData::ForEach<sPOIMark>(Front()->m_poiMarks, [&](sPOIMark* m) {
        if (m->nUidA == 11 || m->nUidA == 21)
            later = m->nUidA == 11 ? "LEFT" : "RIGHT";
    });
    CLayerObjID hit;
    ASSERT_EQ(layer.GetNearlyObjID(hit, touch, d), 1);
    EXPECT_EQ(hit.m_element.m_attr.m_strName.Compare(later), 0);
    EXPECT_EQ(hit.m_nDistance, d);
    EXPECT_EQ(hit.m_nLayerType, LAYER_LABEL);
    EXPECT_EQ(hit.m_element.m_attr.m_nDrawStyle, 17);
    EXPECT_EQ(hit.m_element.m_attr.m_nKind, 1);
    EXPECT_EQ(hit.m_nIconHeight, 16u);
    sPOIMark* m = FindPoi(*Front(), later);
    char id[32];
    // The hit carries the two id numbers as encoded text, so the expected string is made with the
    // same codec; a negative result means it failed.
    ASSERT_GE(FcryptUidCodec_encode(id, 32, m->nUidA, m->nUidB), 0);
    EXPECT_STREQ(hit.m_element.m_attr.m_szID, id);
    EXPECT_EQ(hit.m_element.m_attr.m_ptAnchor.x, m->pt.x);

    CLayerObjID none;
    // The search distance is inclusive: d finds a label, d - 1 finds none.
    EXPECT_EQ(layer.GetNearlyObjID(none, touch, d - 1), 0) << "the id-less label is nearer but never hit";
    CVArray<CLayerObjID, CLayerObjID&> all;
    // The array form returns 1 for success, not a count; the two labels with an id are both in the
    // array.
    EXPECT_EQ(layer.GetNearlyObjID(all, touch, 1000), 1);
    EXPECT_EQ(all.GetSize(), 2);
    layer.m_bClickable = 0;
    EXPECT_EQ(layer.GetNearlyObjID(none, touch, 1000), 0);
}

}  // namespace
