// The traffic event layer: events from the scripted data engine's labels with icons of the
// traffic style, their texture references over reloads, the query and the swap of every reload,
// hit tests, and real GL frames: icons where the view matrices put their events at two levels,
// the texture coordinates of an icon in a larger texture, icons upright in a turned and tilted
// view, and the icons of one frame, which share their states, each with its own picture.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <string.h>

#include "CMapCore.h"
#include "CTrafficEventLayer.h"
#include "CZVDBGeoMEventLable.h"
#include "GLRecorder.h"
#include "GridPeer.h"
#include "OverlayPeer.h"
#include "RenderPeer.h"

using namespace gridpeer;

namespace {

// NO_ICON gets no entry in the traffic style book, which makes an event that carries it one
// without an icon.
const uint16_t ACCIDENT = 3, WORKS = 4, NO_ICON = 5;
// The first and second bytes swap 0xE0 and 0x20 between the two, far more than the tolerance of 10
// in the pixel checks, so an icon with the other's picture is noticed.
const uint32_t ACCIDENT_RGBA = 0xFF2020E0, WORKS_RGBA = 0xFF20E020;

struct Event {
    int32_t x, y;
    uint16_t style;
    const char* key;
};

// Builds one tile of event labels under a single key. Labels are added under their style and come
// back grouped by it, so the order in the layer's buffer can differ from the order given here. All
// share one title; the key tells them apart.
std::unique_ptr<CZVDBEntiy> Events(const std::vector<Event>& events)
{
    TileMaker tile(MapKey(0, 0));
    tile.Layer(ZVDB_GEO_MEVENTLABLE);
    for (const Event& e : events) {
        CZVDBGeoMEventLable label;
        label.m_lX = e.x;
        label.m_lY = e.y;
        label.m_nStyle = e.style;
        label.m_strTitle = "Accident";
        // Copies at most one byte less than the array holds, so the last byte stays as the
        // constructor left it.
        strncpy(label.m_szKey, e.key, sizeof label.m_szKey - 1);
        tile.Add(e.style, label);
    }
    return tile.Make();
}

class TrafficEventTest : public ::testing::Test {
protected:
    renderpeer::RenderEnv env;
    std::unique_ptr<StyleEnv> styles;
    FakeTileQuery query;
    CTrafficEventLayer layer;
    CMapStatus status;

    void SetUp() override
    {
        StyleBook v, s, t;
        t.Icon(ACCIDENT, "accident.png");
        t.Icon(WORKS, "works.png");
        styles.reset(new StyleEnv(v, s));
        const std::vector<unsigned char> file = t.File();
        ASSERT_EQ(styles->res.LoadMapStyle(MAPSTYLE_TRAFFIC, file.data(), (uint32_t)file.size(), 0), 1);
        // These are the levels the tests draw or look up. A test at another level needs its icons
        // filled here too. The sizes differ, 24 and 16, so that a height or a box also tells which
        // icon was used.
        for (unsigned level : {16u, 18u, 19u}) {
            styles->FillIcon(ACCIDENT, level, MAPSTYLE_TRAFFIC, 24, 24, ACCIDENT_RGBA);
            styles->FillIcon(WORKS, level, MAPSTYLE_TRAFFIC, 16, 16, WORKS_RGBA);
        }
        layer.SetLayerType(LAYER_TRAFFIC_EVENT, LAYER_ALIGN_CENTER);
        layer.SetDataUpdataType(UPDATA_CHANGED, 0);
        layer.m_bShow = 1;
        layer.m_bClickable = 1;
        SetView(18, 0, 0, 1000, 1000);
    }
    // Fills the status that requests and hit tests use, and sets the level of CMapCore, which is
    // static and so not part of the status. The corners run left bottom, left top, right top,
    // right bottom: around 1000, 1000 they span 500 to 1500. They are not turned with the
    // rotation.
    void SetView(float level, float rotation, float overlook, int32_t cx, int32_t cy)
    {
        status.fLevel = level;
        status.fRotation = rotation;
        status.fOverlook = overlook;
        status.ptCenter.x = cx;
        status.ptCenter.y = cy;
        status.rcScreen = CVRect(0, 0, 320, 320);
        for (int i = 0; i < 4; ++i)
            status.ptBound[i] = CVPoint(cx + (i == 2 || i == 3 ? 500 : -500), cy + (i == 1 || i == 2 ? 500 : -500));
        CMapCore::SetLevel(level);
    }
    // Replaces what the query answers, then runs one forced cycle and switches the buffers
    // whatever Req returned. An empty list becomes a null answer, not a tile without labels.
    int Load(const std::vector<Event>& events)
    {
        query.labels = events.empty() ? nullptr : Events(events);
        layer.m_nReloadReason = UPDATA_FORCE;
        const int r = layer.Req(status);
        layer.m_dataControl.SwitchData(status);
        return r;
    }
    // The reference belongs to the buffer in front at the time of the call, so fetch it again
    // after each Load.
    CVArray<CGeoElement3D, CGeoElement3D&>& Shown()
    {
        return ((CTrafficEventData*)layer.m_dataControl.GetBufferData(DATA_CONTROL_FRONT))->GetEvent()->arrElements;
    }
    // Finds the icon's name through the style at level 18 and then its image in the layer's group.
    // An image that is not in the group counts as 0, the same as one without references.
    int Refs(uint16_t style)
    {
        tagMapDisIconStyle* icon = (tagMapDisIconStyle*)styles->res.GetResParam(style, 18, MAPDIS_POINT, MAPSTYLE_TRAFFIC);
        tagImageTextrueRes* r = layer.GetImageFromGroup(icon->strName);
        return r ? r->nRef : 0;
    }
};

TEST_F(TrafficEventTest, EventsBecomePointElementsAndEveryReloadSwaps)
{
    ASSERT_EQ(Load({{1000, 1000, ACCIDENT, "k1"}, {1100, 1000, NO_ICON, "k2"}, {1200, 1000, WORKS, "k3"}}), 1);
    EXPECT_EQ(query.lastLableType, 16);
    EXPECT_EQ(query.lastLableKind, 256);
    // Used only up to the reloads below, which refill the buffers.
    CVArray<CGeoElement3D, CGeoElement3D&>& e = Shown();
    ASSERT_EQ(e.GetSize(), 2) << "an event without an icon is left out";
    EXPECT_STREQ(e[0].m_attr.m_szID, "k1");
    EXPECT_EQ(e[0].m_attr.m_nDrawStyle, 21);
    EXPECT_EQ(e[0].m_attr.m_nKind, 1);
    EXPECT_EQ(e[1].m_attr.m_nSecondIconStyle, WORKS);
    EXPECT_EQ(e[0].m_attr.m_strName.Compare(CVString("Accident")), 0);
    EXPECT_EQ(e[1].m_geo.GetPartPt(0, 0).x, 1200);
    // References: one a buffer that holds the event, none after a clear.
    for (int i = 0; i < 4; ++i)
        Load({{1000, 1000, ACCIDENT, "k1"}});
    // The reloads alternate between two buffers, so the count settles at 2 however many follow.
    // Both have been refilled without the works event by then, hence its 0.
    EXPECT_EQ(Refs(ACCIDENT), 2);
    EXPECT_EQ(Refs(WORKS), 0);
    // Nothing comes back: the empty buffer is swapped in all the same.
    EXPECT_EQ(Load({}), 1);
    EXPECT_EQ(Shown().GetSize(), 0);
    // After one empty load the other buffer may still hold the accident, so it takes the clear to
    // bring the count to 0.
    layer.ClearLayer();
    EXPECT_EQ(Refs(ACCIDENT), 0);
}

TEST_F(TrafficEventTest, HitTests)
{
    // Labels come in sets by style: the buffer holds a, b, d (accidents), then c (works).
    Load({{0, 0, ACCIDENT, "a"}, {10, 0, ACCIDENT, "b"}, {10, 0, WORKS, "c"}, {0, 30, ACCIDENT, "d"}});
    // From (10, 0) both b and c are at 0, and c comes later in the buffer. From (0, 20) d is
    // exactly 10 away and still counts. From (0, 19) d is 11 away and a is 19, both over 8. The
    // nearest events lie straight along an axis, so the distances are whole numbers.
    struct Case {
        const char* what;
        int x, y;
        unsigned long max;
        const char* key;  // null: no hit
        uint32_t distance;
    } cases[] = {
        {"nearest", 1, 0, 100, "a", 1},
        {"a tie goes to the later", 10, 0, 100, "c", 0},
        {"exactly at the maximum", 0, 20, 10, "d", 10},
        {"beyond it", 0, 19, 8, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLayerObjID hit;
        CVPoint p(c.x, c.y);
        ASSERT_EQ(layer.GetNearlyObjID(hit, p, c.max), c.key ? 1 : 0);
        if (!c.key)
            continue;
        EXPECT_STREQ(hit.m_element.m_attr.m_szID, c.key);
        EXPECT_EQ(hit.m_nDistance, c.distance);
        EXPECT_EQ(hit.m_nLayerType, LAYER_TRAFFIC_EVENT);
        EXPECT_EQ(hit.m_element.m_attr.m_nDrawStyle, 21);
        // Only c is a works event with the icon 16 high; the others are accidents with 24.
        EXPECT_EQ(hit.m_nIconHeight, c.key[0] == 'c' ? 16u : 24u);
    }
    CVArray<CLayerObjID, CLayerObjID&> all;
    CVPoint p(5, 0);
    // a, b and c are each 5 away, exactly the maximum, and d is more than 30 away, so the list
    // form returns every event in range and not just the nearest.
    ASSERT_EQ(layer.GetNearlyObjID(all, p, 5), 1);
    EXPECT_EQ(all.GetSize(), 3);
    CLayerObjID hit;
    layer.m_bClickable = 0;
    EXPECT_EQ(layer.GetNearlyObjID(hit, p, 100), 0) << "not clickable";
    all.SetSize(0);
    EXPECT_EQ(layer.GetNearlyObjID(all, p, 100), 0);
    // Switched back on so that the last 0 can only come from the layer being hidden.
    layer.m_bClickable = 1;
    layer.m_bShow = 0;
    EXPECT_EQ(layer.GetNearlyObjID(hit, p, 100), 0) << "hidden";
}

class TrafficEventPixels : public TrafficEventTest {
protected:
    overlaypeer::OverlayView view;
    void SetUp() override
    {
        TrafficEventTest::SetUp();
        ASSERT_TRUE(view.ok);
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, so the textures are released while the view and
        // env still exist.
        layer.ClearLayer();
        layer.ReleaseGLRes();
    }
    // Draws without loading: events have to come from Load before. The view and the fixture's
    // status get the same values, centred on 1000, 1000, which is why the tests subtract 1000 to
    // get offsets for World2Screen.
    glbench::Image Show(float level, float rotation = 0, float overlook = 0)
    {
        view.SetStatus(level, rotation, overlook, 1000, 1000);
        SetView(level, rotation, overlook, 1000, 1000);
        return view.Frame(layer);
    }
    // The bounding box of the pixels near rgba.
    static void Box(const glbench::Image& img, uint32_t rgba, int& w, int& h)
    {
        // The start values lie outside any image, so the first match sets all four. Without a
        // match the width comes out as -1 - 1048576 + 1, negative, and the size checks fail. Both
        // ends count: columns 10 to 33 give 24. Two icons of one colour would merge into one box.
        int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
        for (int y = 0; y < overlaypeer::OverlayView::H; ++y)
            for (int x = 0; x < overlaypeer::OverlayView::W; ++x)
                if (overlaypeer::Near(img.Pixel(x, y), rgba, 10)) {
                    x0 = x < x0 ? x : x0;
                    x1 = x > x1 ? x : x1;
                    y0 = y < y0 ? y : y0;
                    y1 = y > y1 ? y : y1;
                }
        w = x1 - x0 + 1;
        h = y1 - y0 + 1;
    }
};

TEST_F(TrafficEventPixels, IconSitsWhereTheViewPutsItsEvent)
{
    Load({{1060, 1030, ACCIDENT, "a"}});
    // Both levels draw the elements of the one load above. The icon keeps its 24 pixels while its
    // place on the screen changes with the level.
    for (float level : {16.0f, 19.0f}) {
        SCOPED_TRACE(level);
        glbench::Image img = Show(level);
        int sx = 0, sy = 0;
        // Comes after Show, because the conversion uses the view state that Show has set up.
        ASSERT_TRUE(CVZGL::World2Screen(60, 30, 0, sx, sy));
        EXPECT_TRUE(overlaypeer::Near(img.Pixel(sx, sy), ACCIDENT_RGBA, 10));
        int w = 0, h = 0;
        Box(img, ACCIDENT_RGBA, w, h);
        EXPECT_NEAR(w, 24, 1);
        EXPECT_NEAR(h, 24, 1);
    }
}

// The icons of a frame share their texture states: each still shows its own picture, and the frame
// leaves GL as a single icon leaves it.
TEST_F(TrafficEventPixels, IconsOfAFrameShowTheirOwnPicturesAndLeaveNoStateBehind)
{
    // Grouped by style the buffer holds a, c, b, d, so the frame has icons that repeat the picture
    // before them and one that changes it.
    const std::vector<Event> events = {
        {1060, 1030, ACCIDENT, "a"}, {940, 970, WORKS, "b"}, {1000, 1080, ACCIDENT, "c"}, {1080, 920, WORKS, "d"}};
    Load(events);
    glbench::Image img = Show(18);
    for (const Event& e : events) {
        SCOPED_TRACE(e.key);
        int sx = 0, sy = 0;
        ASSERT_TRUE(CVZGL::World2Screen(e.x - 1000, e.y - 1000, 0, sx, sy));
        EXPECT_TRUE(overlaypeer::Near(img.Pixel(sx, sy), e.style == ACCIDENT ? ACCIDENT_RGBA : WORKS_RGBA, 10));
    }
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    // Starts at 0 so that a query that writes nothing fails the check; opaque white is GL's
    // initial colour.
    float colour[4] = {0, 0, 0, 0};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    for (float c : colour)
        EXPECT_FLOAT_EQ(c, 1.0f);
}

TEST_F(TrafficEventPixels, IconInALargerTextureUsesItsCorner)
{
    Load({{1000, 1000, ACCIDENT, "a"}});
    glrec::GLRecorder rec;
    Show(18);
    float most = 0;
    bool drawn = false;
    // Takes the largest coordinate of either axis. The icon is 24 wide and high, so both should
    // end at 24 / 32 = 0.75; a value of 1 would mean that the empty part of the texture is drawn
    // too.
    for (const glrec::Call& c : rec.Of("glDrawArrays"))
        for (float t : c.texcoords) {
            most = t > most ? t : most;
            drawn = true;
        }
    // Without a recorded draw, the largest value would stay 0 and say nothing about the icon.
    ASSERT_TRUE(drawn);
    EXPECT_FLOAT_EQ(most, 0.75f) << "24 of 32 texels";
}

TEST_F(TrafficEventPixels, IconsStandUprightInATurnedAndTiltedView)
{
    Load({{1000, 1000, ACCIDENT, "a"}});
    glbench::Image img = Show(18, 30, -40);
    int w = 0, h = 0;
    Box(img, ACCIDENT_RGBA, w, h);
    // A square turned by 30 degrees would span about 33 pixels each way.
    EXPECT_NEAR(w, 24, 2);
    // An icon lying on the tilted ground would be flattened to about 24 * cos 40 = 18 pixels, also
    // outside the tolerance.
    EXPECT_NEAR(h, 24, 2);
}

}  // namespace
