// The map view without a GL driver: status clamps, the fit level, the animation on a fake clock,
// the reload rule, the texture group's loader side, the overlay value types and the layer list's
// structure. GL calls (the view set-up of the conversions, a layer's swap) go to the GL stub.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "CGeoElement.h"
#include "CMapCore.h"
#include "CVZGL.h"
#include "GLThreadCheck.h"
#include "MapDataWords.h"
#include "RenderPeer.h"

using renderpeer::FakeClock;
using renderpeer::MessageSink;
using renderpeer::RenderEnv;
using renderpeer::Square;
using renderpeer::SquareLayer;

namespace {

// Builds a status from the parts these tests vary. Rotation and overlook keep the values a fresh
// CMapStatus has, so a test that needs others sets them on the result.
CMapStatus Status(float level, int32_t x, int32_t y, int width, int height)
{
    CMapStatus s;
    s.fLevel = level;
    s.ptCenter = {x, y, 0};
    s.rcScreen = CVRect(0, 0, width, height);
    return s;
}

// Writes the shared status directly, past the setters: nothing is clamped, no message is posted
// and a running animation is not stopped. The lock is the one that guards m_mapStatus against
// other threads.
void SetStatus(const CMapStatus& s)
{
    CVMutexHold hold(CMapCore::StatusLock());
    CMapCore::m_mapStatus = s;
}

// The view's status and GL state are static and outlive a test, so SetUp puts both back to a known
// start instead of relying on what the test before left.
class MapViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stub has to be in place first, because the two CVZGL calls below may already reach
        // GL.
        glcheck::SetStub(true);
        CVZGL::ResetViewState();
        // The surface gets the same 480x800 as the status below, so that pixel conversions and the
        // status agree on the screen.
        CVZGL::VZGLResize(480, 800, 100, 5000, 400);
        SetStatus(Status(15, 0, 0, 480, 800));
    }
    void TearDown() override { glcheck::SetStub(false); }
    RenderEnv env;
    MessageSink sink;
};

TEST_F(MapViewTest, SettersClampAsTheViewNeeds)
{
    CMapCore core;
    // NAN compares false with every limit, so a clamp written the wrong way round would let it
    // through; the table pins it to the upper end, 20, while minus infinity ends at the lower one,
    // 3.
    const struct {
        float in, level;
    } levels[] = {{25, 20}, {20, 20}, {19.5f, 19.5f}, {NAN, 20}, {1, 3}, {-INFINITY, 3}};
    for (const auto& c : levels) {
        CMapCore::SetLevel(c.in);
        EXPECT_EQ(CMapCore::GetLevel(), c.level) << c.in;
    }
    const struct {
        float in, overlook;
    } overlooks[] = {{10, 0}, {-60, -45}, {-30, -30}};
    for (const auto& c : overlooks) {
        CMapCore::SetOverlook(c.in);
        EXPECT_EQ(CMapCore::GetOverlook(), c.overlook) << c.in;
    }
    // A rotation is neither clamped nor wrapped into one turn: 400 is read back as 400, not 40.
    CMapCore::SetRotate(400);
    EXPECT_EQ(CMapCore::GetRotate(), 400);
    core.MoveTo(_VPoint{30000000, -30000000});
    EXPECT_EQ(CMapCore::GetCenterGeoPt(), CVPoint(20037508, -20037508));
    // ChangeStatus clamps only the centre.
    core.ChangeStatus(-30000000, 5, 25, 720, 10);
    // The level 25 and the overlook 10 lie outside what SetLevel and SetOverlook let through (20
    // and 0), yet come back unchanged; x alone was beyond its limit.
    CMapStatus s = CMapCore::GetMapStatus();
    EXPECT_EQ(s.ptCenter.x, -20037508);
    EXPECT_EQ(s.ptCenter.y, 5);
    EXPECT_EQ(s.fLevel, 25);
    EXPECT_EQ(s.fRotation, 720);
    EXPECT_EQ(s.fOverlook, 10);
    CMapCore::SetLevel(18);
    // Metres per pixel double with each level below 18, as 2^(18 - level): level 18 gives 1 and
    // level 16 gives 2^2 = 4.
    EXPECT_EQ(CMapCore::GetZoomUnits(), 1.0f);
    CMapCore::SetLevel(16);
    EXPECT_EQ(CMapCore::GetZoomUnits(), 4.0f);
}

// The fit level starts at 20 and loses one for each halving the extent needs to fit the screen's
// limit, with the result held to 3..19. For 1000000 m across 480 pixels the limit is 115: 13
// halvings leave 122, 14 leave 61, so 20 - 14 = 6. The axis that needs more halvings decides.
TEST_F(MapViewTest, FitLevelTable)
{
    // On the 0x0 screen the limit is 0, and integer halving still reaches it: 100, 50, 25, 12, 6,
    // 3, 1, 0 is seven steps, hence 20 - 7 = 13. The 16x16 case needs 20 halvings, which would be
    // level 0, and is raised to 3.
    const struct {
        int width, height;
        CVRect rect;
        float level;
    } cases[] = {
        {480, 800, CVRect(5, 0, 5, 1000), 15},            // no width: the current level
        {480, 800, CVRect(0, 0, 100, 100), 19},           // fits at 20, capped at 19
        {480, 800, CVRect(0, 0, 116, 0 + 1), 19},         // 116 > 115 once halved
        {480, 800, CVRect(0, 0, 1000000, 500000), 6},     // 14 halvings across, 12 down
        {480, 800, CVRect(1000000, 500000, 0, 0), 6},      // reversed corners measure the same
        {480, 800, CVRect(-20037508, -20037508, 20037508, 20037508), 3},
        {0, 0, CVRect(0, 0, 100, 100), 13},               // a 0x0 screen fits nothing but ends
        {16, 16, CVRect(0, 0, 1000000, 1000000), 3},      // negative limits count as 0
    };
    for (const auto& c : cases) {
        // GetZoomToBound takes the screen size from the shared status, so it is set anew for each
        // case; its level 15 is also the answer expected for the rectangle without width.
        SetStatus(Status(15, 0, 0, c.width, c.height));
        EXPECT_EQ(CMapCore::GetZoomToBound(c.rect), c.level)
            << c.width << "x" << c.height << " " << c.rect.right << "," << c.rect.bottom;
    }
}

// Plays the render loop by hand: a test starts a move, then RunAt puts the fake clock at a chosen
// time and runs one frame. The animation is a static object that is given this fixture's core, so
// it must be detached again before the core is destroyed.
class AnimationTest : public MapViewTest {
protected:
    void SetUp() override
    {
        MapViewTest::SetUp();
        CMapCore::m_Animation.InitAnimation(&core);
    }
    void TearDown() override
    {
        // Stopped first and detached second, so that no animation is left running without a core;
        // the fixture's members are destroyed only after TearDown.
        CMapCore::m_Animation.StopAnimation();
        CMapCore::m_Animation.InitAnimation(nullptr);
        MapViewTest::TearDown();
    }
    // The time is counted from the start and not from the last call. A frame's result follows from
    // the elapsed time alone, so a test may also step backwards while the animation still runs, as
    // the long move does from 1000 to 500.
    CMapStatus RunAt(uint32_t ms)
    {
        clock.Set(start + ms);
        CMapCore::m_Animation.Run();
        return CMapCore::GetMapStatus();
    }
    FakeClock clock{500000};
    // Must equal the value the clock is built with, or the times given to RunAt would not count
    // from the moment the move began.
    const uint32_t start = 500000;
    CMapCore core;
};

// From 10 to 350 the direct way is 340 degrees, so the turn goes -20 instead and passes 0 at half
// time. The motion speeds up for the first half and slows down for the second: after a quarter of
// the time 2 x 0.25^2 = 1/8 of the way is done, 10 - 2.5 = 7.5, and after three quarters 7/8, 10 -
// 17.5 = -7.5.
TEST_F(AnimationTest, TurnsTheShortWayAndEndsExactly)
{
    CMapStatus from = Status(15, 0, 0, 480, 800);
    from.fRotation = 10;
    SetStatus(from);
    CMapStatus to = from;
    to.fRotation = 350;
    core.MoveTo(to, 1000);
    // Starting the move has told the UI once that the view is busy, before any frame has run.
    EXPECT_EQ(sink.Of(39).size(), 1u);
    EXPECT_EQ(sink.Of(39)[0].wParam, 1u);
    EXPECT_EQ(core.GetReportedBusy(), 1);
    EXPECT_NEAR(RunAt(250).fRotation, 7.5f, 1e-4);  // a quarter of the first half turn
    EXPECT_NEAR(RunAt(500).fRotation, 0.0f, 1e-4);
    EXPECT_NEAR(RunAt(750).fRotation, -7.5f, 1e-4);
    EXPECT_TRUE(CMapCore::m_Animation.IsRunning());
    // The last frame takes over the target itself and not the sum of the turn, which would be the
    // equivalent -10. That is why equality is tested here and a tolerance before.
    EXPECT_EQ(RunAt(1000).fRotation, 350.0f);
    EXPECT_FALSE(CMapCore::m_Animation.IsRunning());
    // Stopped: a further frame changes nothing.
    core.ChangeStatus(0, 0, 15, 123, 0);
    EXPECT_EQ(RunAt(1200).fRotation, 123.0f);

    // Half turns both ways go to -180.
    for (float end : {190.0f, -170.0f}) {
        from.fRotation = 10;
        SetStatus(from);
        to.fRotation = end;
        // The clock goes back to the start before MoveTo, since the animation takes its starting
        // time from it.
        clock.Set(start);
        core.MoveTo(to, 1000);
        // The differences are +180 for 190 and -180 for -170. Both are turned as -180, so half
        // time is 10 - 90 = -80 in either case, while the last frame still gives the angle as it
        // was asked for.
        EXPECT_NEAR(RunAt(500).fRotation, -80.0f, 1e-3) << end;
        EXPECT_EQ(RunAt(1000).fRotation, end);
    }
}

// The same 1000000 x 500000 extent has fit level 6 in FitLevelTable. The level sinks from 15 to
// that 6 by half time, so that both ends are in view, and is back at 15 when the move ends.
TEST_F(AnimationTest, LongMoveDipsToTheFitLevelAtHalfTime)
{
    SetStatus(Status(15, 0, 0, 480, 800));
    CMapStatus to = Status(15, 1000000, 500000, 480, 800);
    to.fOverlook = -60;  // taken clamped
    core.MoveTo(to, 2000);
    CMapStatus half = RunAt(1000);
    EXPECT_FLOAT_EQ(half.fLevel, 6.0f);
    // The centre is held in whole metres, so the middle of the way is compared with a little room
    // for rounding; the end below has to be exact.
    EXPECT_NEAR(half.ptCenter.x, 500000, 2);
    EXPECT_NEAR(half.ptCenter.y, 250000, 2);
    CMapStatus quarter = RunAt(500);
    EXPECT_GT(quarter.fLevel, 6.0f);
    EXPECT_LT(quarter.fLevel, 15.0f);
    CMapStatus end = RunAt(2000);
    EXPECT_EQ(end.fLevel, 15.0f);
    EXPECT_EQ(end.fOverlook, -45.0f);
    EXPECT_EQ(end.ptCenter.x, 1000000);
    EXPECT_EQ(end.ptCenter.y, 500000);

    // A short move keeps the level; a duration of 50 runs for 100 ms.
    SetStatus(Status(15, 0, 0, 480, 800));
    // At level 15 a pixel is 8 m and 480 pixels span 3840 m, so both ends of a 1000 m move are in
    // view without zooming out.
    CMapStatus near = Status(15, 1000, 0, 480, 800);
    clock.Set(start);
    core.MoveTo(near, 50);
    EXPECT_EQ(RunAt(50).fLevel, 15.0f);
    // With 100 ms in all, each half covers 500 m in 50 ms, so the acceleration is 2 x 500 / 50^2 =
    // 0.4 m/ms^2 and the top speed 20 m/ms. The sum is 500 + 980 - 480.2 = 999.8, and the centre
    // shows 999 because the fraction is cut off, not rounded.
    EXPECT_EQ(RunAt(99).ptCenter.x, 999);  // 500 + 0.4 x 50 x 49 - 0.4 x 49 x 49 / 2
    EXPECT_TRUE(CMapCore::m_Animation.IsRunning());
    EXPECT_EQ(RunAt(100).ptCenter.x, 1000);
    EXPECT_FALSE(CMapCore::m_Animation.IsRunning());
}

// A fling has just the slowing half of the motion: a duration of 1000 runs for 500 ms. From 1 m/ms
// down to 0 it covers 1 x 500 / 2 = 250 m. The drag went right, so the centre moves left, from
// 1000 to 750.
TEST_F(AnimationTest, FlingCarriesTheDragOnAndStops)
{
    SetStatus(Status(18, 1000, 2000, 480, 800));
    CMapCore::m_Animation.StartAnimation(CVPoint(0, 0), CVPoint(100, 0), 1000, 1000);
    EXPECT_TRUE(CMapCore::m_Animation.IsRunning());
    // The first frame already decelerates: at once the speed is 1 m/ms and falls to 0.
    EXPECT_EQ(RunAt(0).ptCenter.x, 1000);
    // After 250 ms the way is 250 - 0.002 x 250^2 / 2 = 187.5 m, which counts as 187 whole metres.
    EXPECT_EQ(RunAt(250).ptCenter.x, 1000 - 187);
    CMapStatus end = RunAt(500);
    EXPECT_EQ(end.ptCenter.x, 1000 - 250);
    EXPECT_EQ(end.ptCenter.y, 2000);
    EXPECT_FALSE(CMapCore::m_Animation.IsRunning());
    EXPECT_EQ(RunAt(900).ptCenter.x, 750);

    // Nothing starts without speed, movement or duration; none of them tells the UI.
    sink.Clear();
    // Each of the three calls has one input that leaves nothing to do: the speed, the distance
    // between the points, then the duration.
    CMapCore::m_Animation.StartAnimation(CVPoint(0, 0), CVPoint(100, 0), 0, 1000);
    CMapCore::m_Animation.StartAnimation(CVPoint(7, 7), CVPoint(7, 7), 1000, 1000);
    CMapCore::m_Animation.StartAnimation(CVPoint(0, 0), CVPoint(100, 0), 1000, 0);
    EXPECT_FALSE(CMapCore::m_Animation.IsRunning());
    EXPECT_TRUE(sink.Of(39).empty());
    // A fling too slow to move a metre has told the UI but runs nothing.
    SetStatus(Status(20, 0, 0, 480, 800));
    // At level 20 a pixel is a quarter of a metre, so a speed of 1 over 50 ms gives far less than
    // one metre. The message is posted before this is found out, hence one message and no running
    // animation.
    CMapCore::m_Animation.StartAnimation(CVPoint(0, 0), CVPoint(1, 0), 1, 100);
    EXPECT_FALSE(CMapCore::m_Animation.IsRunning());
    EXPECT_EQ(sink.Of(39).size(), 1u);
    // A setter stops a running animation.
    SetStatus(Status(18, 0, 0, 480, 800));
    CMapCore::m_Animation.StartAnimation(CVPoint(0, 0), CVPoint(100, 0), 1000, 1000);
    CMapCore::SetLevel(17);
    EXPECT_FALSE(CMapCore::m_Animation.IsRunning());
}

TEST_F(AnimationTest, DragMovesTheMapPointUnderTheFinger)
{
    SetStatus(Status(18, 1000, 1000, 480, 800));
    // No frame has been drawn in this test, so it saves the view itself for the conversion from
    // pixels to map points that the drag relies on.
    CVZGL::SaveMatrix(0, 0, 1);
    // The finger goes 10 pixels right and 20 up. To keep the map point under it, the centre goes
    // the other way: x from 1000 to 990, and y from 1000 to 980. The speed of 0 means that no
    // fling follows.
    core.MoveTo(CVPoint(240, 400), CVPoint(250, 380), 0, 1000);
    CMapStatus s = CMapCore::GetMapStatus();
    // One pixel is one metre at level 18; screen y runs down, map y up.
    EXPECT_EQ(s.ptCenter.x, 990);
    EXPECT_EQ(s.ptCenter.y, 980);
    EXPECT_FALSE(CMapCore::m_Animation.IsRunning());
    // The same drag with a speed above zero goes on as a fling after the finger's own movement.
    core.MoveTo(CVPoint(240, 400), CVPoint(250, 380), 1000, 1000);
    EXPECT_TRUE(CMapCore::m_Animation.IsRunning());
}

// Reload decisions along a timeline. Each step moves the clock, optionally changes the view, and
// expects a reason; a nonzero reason is taken as a load (the reason cleared).
TEST_F(MapViewTest, ReloadRuleTable)
{
    struct Step {
        uint32_t advance;
        bool change;
        int reason;
    };
    // The flags are bits that add up: 2 for a changed view, 4 for a settled one, 8 for an
    // interval, so 6 asks for both a load at once and one after the rest. Times must be exceeded,
    // not just reached: 500 ms of rest give nothing and 600 give 4; 180000 ms since the last load
    // give nothing and 180001 give 8.
    const struct {
        const char* name;
        int flags;
        uint32_t interval;
        std::vector<Step> steps;
    } cases[] = {
        {"settled", 4, 500,
         {{0, true, 0}, {100, true, 0}, {100, true, 0}, {100, true, 0}, {500, false, 0}, {100, false, 4},
          {100, false, 0}, {5000, false, 0}}},
        {"changed and settled", 6, 500, {{0, true, 2}, {100, false, 0}, {401, false, 4}, {600, false, 0}}},
        {"interval", 8, 180000, {{0, false, 8}, {1000, true, 0}, {179000, false, 0}, {1, false, 8}}},
        {"changed", 2, 0, {{0, true, 2}, {10, false, 0}, {10, true, 2}}},
        {"none", 0, 0, {{0, true, 0}, {100000, false, 0}}},
    };
    // The layer remembers the last view it saw and its times, so every case gets a new layer and a
    // new clock. The clock comes first, for the layer to see the fake time from its construction
    // on.
    for (const auto& c : cases) {
        FakeClock clock(400000);
        SquareLayer layer(LAYER_POI, 0);
        layer.SetDataUpdataType((EEXTENSIONUPDATATYPE)c.flags, c.interval);
        CMapStatus s = Status(15, 0, 0, 480, 800);
        int n = 0;
        for (const Step& step : c.steps) {
            // The clock moves before the view does, so a change counts as made at the step's new
            // time and the rest is timed from there.
            clock.Advance(step.advance);
            if (step.change)
                s.ptCenter.x += 10;
            EXPECT_EQ(layer.IsNeedLoad(s), step.reason) << c.name << " step " << n;
            layer.m_nReloadReason = 0;
            ++n;
        }
    }
    // A forced reload of a hidden layer waits until it is shown; it restarts the interval.
    FakeClock clock(400000);
    SquareLayer layer(LAYER_POI, 0);
    layer.SetDataUpdataType(UPDATA_INTERVAL, 1000);
    CMapStatus s = Status(15, 0, 0, 480, 800);
    layer.m_bShow = 0;
    // The mark stays on the hidden layer: it answers 0 now and gives the forced reason once
    // m_bShow is set.
    layer.m_nReloadReason = UPDATA_FORCE;
    EXPECT_EQ(layer.IsNeedLoad(s), 0);
    layer.m_bShow = 1;
    // A new interval layer would answer 8 on its first call, as the table shows; here the forced
    // reason comes out instead. The interval then counts from this load, so 1000 ms later nothing
    // is due and 1 ms after that it is.
    EXPECT_EQ(layer.IsNeedLoad(s), 1);
    layer.m_nReloadReason = 0;
    clock.Advance(1000);
    EXPECT_EQ(layer.IsNeedLoad(s), 0);
    clock.Advance(1);
    EXPECT_EQ(layer.IsNeedLoad(s), 8);
}

TEST_F(MapViewTest, TextureGroupCountsReferencesAndEstimatesTexts)
{
    // A backslash splits the text into lines. The width is the longest line times the font size
    // and the height is the number of lines times the font size; with more than one line, half a
    // font size is added to both, once. For "a\\bcdef" at 20 that is 5 x 20 + 10 = 110 by 2 x 20 +
    // 10 = 50.
    const struct {
        const char* text;
        int font;
        uint32_t width, height;
    } texts[] = {
        {"ab", 20, 40, 20},
        {"ab\\cd", 20, 50, 50},
        {"a\\bcdef", 20, 110, 50},  // the last line counts too
        {"abc\\d\\ef", 10, 35, 35},
        {"", 20, 0, 20},
    };
    for (const auto& t : texts) {
        // Starting from 1 and not 0 shows that the empty text's width of 0 is really written.
        uint32_t w = 1, h = 1;
        CBaseLayer::EstimateTextSize(CVString(t.text), t.font, w, h);
        EXPECT_EQ(w, t.width) << t.text;
        EXPECT_EQ(h, t.height) << t.text;
    }

    SquareLayer layer(LAYER_POI, 0);
    tagMapDisTextStyle style;
    style.nFontSize = 20;
    CVString name("label"), text("ab\\cd"), none;
    // The loader side only makes the record: its size is the estimate for the text, 50x50 as in
    // the table above, and the caller holds the first reference.
    tagImageTextrueRes* record = layer.AddTextrueToGroup(name, &style, &text);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->nWidth, 50u);
    EXPECT_EQ(record->nHeight, 50u);
    EXPECT_EQ(record->nRef, 1);
    // A present name gains a reference even without a style.
    EXPECT_EQ(layer.AddTextrueToGroup(name, nullptr, nullptr), record);
    EXPECT_EQ(record->nRef, 2);
    // From here on every call is refused with null: an empty name, a line style, no style for a
    // name not yet present, and an icon style that names no icon. The lookup at the end shows that
    // no half-made record stays in the group.
    EXPECT_EQ(layer.AddTextrueToGroup(none, &style, &text), nullptr);
    CVString other("other");
    tagMapDisStyle line(MAPDIS_LINE);
    EXPECT_EQ(layer.AddTextrueToGroup(other, &line, nullptr), nullptr);
    EXPECT_EQ(layer.AddTextrueToGroup(other, nullptr, nullptr), nullptr);
    tagMapDisIconStyle missingIcon;
    EXPECT_EQ(layer.AddTextrueToGroup(other, &missingIcon, nullptr), nullptr);
    EXPECT_EQ(layer.GetImageFromGroup(other), nullptr);

    // A release merely lowers the count, here from 2 to 1; ReleaseGLRes is the later pass that
    // looks at the counts, and it leaves a record that is still referenced.
    layer.ReleaseTextrueFromGroup(name);
    layer.ReleaseGLRes();
    EXPECT_EQ(layer.GetImageFromGroup(name), record);
    // Both releases come before the next pass, so the count goes from 1 through 0 to -1 and the
    // pass never meets it at 0.
    layer.ReleaseTextrueFromGroup(name);
    layer.ReleaseTextrueFromGroup(name);  // one more than added: kept with a negative count
    layer.ReleaseGLRes();
    EXPECT_EQ(layer.GetImageFromGroup(name), record);
    EXPECT_EQ(record->nRef, -1);
}

TEST(OverlayValues, AttributeCopiesKeepTheTargetsMiddleNameAndBoundTheId)
{
    Attribute a;
    EXPECT_EQ(a.m_nSecondIndex, -1);
    EXPECT_EQ(a.m_nIndex + a.m_nDrawStyle + a.m_nKind + a.m_nIconStyle + a.m_nSecondIconStyle + a.m_nMarker, 0);
    EXPECT_EQ(a.m_szID[0], 0);
    a.SetID("uid-1");
    a.m_nIndex = 4;
    a.m_strName = "name";
    a.m_strMiddleName = "mine";
    a.m_ptAnchor = CVPoint(3, 4);
    // The copy constructor takes the id, index, name and anchor but leaves the middle name empty.
    // Assignment differs in that the target keeps the middle name it had.
    Attribute copy(a);
    EXPECT_STREQ(copy.m_szID, "uid-1");
    EXPECT_EQ(copy.m_nIndex, 4);
    EXPECT_EQ(copy.m_strName.Compare("name"), 0);
    EXPECT_TRUE(copy.m_strMiddleName.IsEmpty());
    Attribute target;
    target.m_strMiddleName = "theirs";
    target = a;
    EXPECT_EQ(target.m_strMiddleName.Compare("theirs"), 0);
    EXPECT_EQ(target.m_ptAnchor, CVPoint(3, 4));
    // Assigning an object to itself must not wipe its fields before they are read.
    target = target;
    EXPECT_EQ(target.m_nIndex, 4);

    // An id of 32 bytes with no terminator arrives as 31 bytes and a zero.
    Attribute full;
    // Fills the whole array and leaves no terminator, so a copy that looked for the end of the
    // string would read beyond it. The copy has to be bounded by the size of the array.
    memset(full.m_szID, 'x', sizeof full.m_szID);
    Attribute bounded(full);
    EXPECT_EQ(strlen(bounded.m_szID), 31u);
    std::string longId(40, 'y');
    bounded.SetID(longId.c_str());
    EXPECT_EQ(std::string(bounded.m_szID), std::string(31, 'y'));
}

TEST(OverlayValues, ElementsCopyDeeplyAndBecome3D)
{
    CGeoElement line;
    line.m_attr.m_nKind = 2;
    line.m_attr.m_strMiddleName = "dropped";
    line.m_geo.m_type = VECTOR_TYPE_LINE;
    CVPointArray pts;
    pts.Add(_VPoint{100, 200});
    pts.Add(_VPoint{-300, 400});
    line.m_geo.AddPart(&pts);
    // Cleaning the original right after the copy shows that the copy owns its points and does not
    // share them.
    CGeoElement copy(line);
    line.m_geo.Clean();
    ASSERT_EQ(copy.m_geo.GetPartSize(), 1);
    EXPECT_EQ(copy.m_geo.GetPartContentSize(0), 2);

    CGeoElement3D e3;
    e3.m_strTextrue = "normal";
    e3.m_strFocusTextrue = "focus";
    e3.m_attr.m_strMiddleName = "kept";
    // Assigning a 2D element fills in the attributes and the shape but leaves alone what the 2D
    // one has no say in: both texture names and the middle name stay. The coordinates go from
    // hundredths to whole units, so -300 becomes -3 and 400 becomes 4, with z set to 0.
    e3 = copy;
    EXPECT_EQ(e3.m_strTextrue.Compare("normal"), 0);
    EXPECT_EQ(e3.m_strFocusTextrue.Compare("focus"), 0);
    EXPECT_EQ(e3.m_attr.m_strMiddleName.Compare("kept"), 0);
    EXPECT_EQ(e3.m_attr.m_nKind, 2);
    EXPECT_EQ(e3.m_geo.GetType(), VECTOR_TYPE_LINE);
    ASSERT_EQ(e3.m_geo.GetPartContentSize(0), 2);
    // The shapes' own unit rule: a 2D shape holds hundredths, the 3D copy whole units.
    EXPECT_EQ(e3.m_geo.GetPartPt(0, 1).x, -3);
    EXPECT_EQ(e3.m_geo.GetPartPt(0, 1).y, 4);
    EXPECT_EQ(e3.m_geo.GetPartPt(0, 1).z, 0);

    CLayerObjID hit;
    EXPECT_EQ(hit.m_nLayerType + hit.m_nObjID + hit.m_nDistance + hit.m_nIconHeight + hit.m_nAlignment, 0u);
    hit.m_nLayerType = 12;
    hit.m_nDistance = 7;
    hit.m_element = e3;
    CLayerObjID other;
    other = hit;
    // The same proof of a deep copy, one level further up: the hit's element is emptied and the
    // assigned one must keep its two points.
    hit.m_element.m_geo.Clean();
    EXPECT_EQ(other.m_nDistance, 7u);
    EXPECT_EQ(other.m_element.m_geo.GetPartContentSize(0), 2);
    EXPECT_EQ(other.m_element.m_strFocusTextrue.Compare("focus"), 0);

    tagDataset one;
    CGeoElement point;
    point.m_geo = CComplexPt(_VPoint{5, 6});
    one.arrElements.Add(point);
    one.rcBound = CVRect(5, 6, 5, 6);
    EXPECT_EQ(one.arrElements[0].m_geo.GetMBR().xmin, 5);
    EXPECT_EQ(one.arrElements[0].m_geo.GetMBR().ymax, 6);
    CDataset3D kept;
    EXPECT_EQ(kept.rcBound.left + kept.rcBound.bottom, 0);
}

// ---- Layer list --------------------------------------------------------------------------------

int Callback(tagDataset&, uint32_t&) { return 0; }

// Lists the layer types from head to tail, which is the order of drawing. GetNext returns the
// layer and moves the position on. No lock is taken, so no other thread may be changing the list
// meanwhile.
std::vector<int> Order(CMapCore& core)
{
    std::vector<int> types;
    for (VPOSITION pos = core.m_layerList.GetHeadPosition(); pos;)
        types.push_back(core.m_layerList.GetNext(pos)->m_nType);
    return types;
}

// The application core's start-up: built-in layers, seven extension layers, then the popups.
void StartUp(CMapCore& core, const CMapStatus& status)
{
    // Init has to come first: the route layer below is placed relative to the location layer,
    // which Init has put into the list.
    ASSERT_EQ(core.Init(status, nullptr), 1);
    const struct {
        ELAYERTYPE type;
        ELAYEROBJALIGNMENT align;
        int flags;
        uint32_t interval;
    } ext[] = {{LAYER_POI_BKG, LAYER_ALIGN_BOTTOM, 6, 500}, {LAYER_BUS_LINE, LAYER_ALIGN_CENTER, 0, 0},
               {LAYER_ROUTE, LAYER_ALIGN_CENTER, 0, 0},     {LAYER_FAV_POI, LAYER_ALIGN_CENTER, 0, 0},
               {LAYER_POI, LAYER_ALIGN_BOTTOM, 0, 0},       {LAYER_FOCUS_RGC, LAYER_ALIGN_BOTTOM, 0, 0},
               {LAYER_CAL_DIS, LAYER_ALIGN_CENTER, 0, 0}};
    for (const auto& e : ext) {
        // The route must be drawn below the location mark, so it takes the mark's place, index 5,
        // and pushes the mark up by one. The other layers are simply appended, and the two calls
        // report differently: a position here, 1 for success there.
        if (e.type == LAYER_ROUTE && core.GetLayerPos(LAYER_LOCATION) != -1) {
            ASSERT_EQ(core.InsertLayerAt(core.GetLayerPos(LAYER_LOCATION), e.type, LAYER_DRAW_VECTOR, e.align,
                                         Callback, (EEXTENSIONUPDATATYPE)e.flags, e.interval),
                      5);
        } else {
            ASSERT_EQ(core.AddLayer(e.type, LAYER_DRAW_VECTOR, e.align, Callback, (EEXTENSIONUPDATATYPE)e.flags,
                                    e.interval),
                      1);
        }
        // A new extension layer starts out shown, so the start-up hides each one until it has
        // something to show.
        core.ShowLayers(e.type, 0);
    }
    // Called last so that the popups end up behind the extension layers in the list and are drawn
    // over them.
    core.InitPopupLayer();
}

TEST_F(MapViewTest, StartUpListsTheLayersInDrawOrder)
{
    CMapCore core;
    StartUp(core, Status(15, 0, 0, 480, 800));
    // The 10 at index 5 is the inserted route, right before 7, the location layer; the popups
    // close the list.
    EXPECT_EQ(Order(core), (std::vector<int>{1, 3, 4, 6, 11, 10, 7, 8, 18, 14, 15, 13, 12, 16, 17, 19, 20, 21}));
    EXPECT_EQ(core.Init(Status(15, 0, 0, 480, 800), nullptr), 0);  // the loader exists
    EXPECT_EQ(core.GetLoaderStates(), 0);
    // The flags are the reload bits of ReloadRuleTable: 10 is 2 + 8, a load on a changed view and
    // another every 180000 ms.
    const struct {
        ELAYERTYPE type;
        int shown, clickable, flags;
        uint32_t interval;
    } built[] = {{LAYER_MAP, 1, 0, 2, 0},           {LAYER_TRAFFIC, 0, 0, 10, 180000},
                 {LAYER_LABEL, 1, 1, 4, 500},       {LAYER_TRAFFIC_EVENT, 0, 1, 10, 180000},
                 {LAYER_ITS_ROUTE, 0, 1, 8, 180000}, {LAYER_LOCATION, 1, 1, 8, 1000},
                 {LAYER_SHARED_LOCATION, 1, 0, 2, 0}, {LAYER_COMPASS, 0, 1, 0, 0},
                 {LAYER_POPUP, 0, 1, 0, 0},         {LAYER_POI, 0, 0, 0, 0}};
    for (const auto& b : built) {
        CBaseLayer* layer = core.GetLayer(b.type);
        ASSERT_NE(layer, nullptr) << b.type;
        EXPECT_EQ(layer->m_bShow, b.shown) << b.type;
        EXPECT_EQ(layer->m_bClickable, b.clickable) << b.type;
        EXPECT_EQ(layer->m_nUpdataFlags, b.flags) << b.type;
        EXPECT_EQ(layer->m_nInterval, b.interval) << b.type;
    }
    EXPECT_EQ(core.GetLayer(LAYER_POI)->m_nDrawType, LAYER_DRAW_VECTOR);
    EXPECT_EQ(core.m_gridLayer.m_nQueryType, 1u);
    EXPECT_EQ(core.LayersIsShow(LAYER_SATELLITE), 0);
    EXPECT_EQ(core.GetLayer(LAYER_SATELLITE), nullptr);
    EXPECT_EQ(core.GetLayerPos(LAYER_SATELLITE), -1);
    EXPECT_EQ(core.GetLayerPos(LAYER_LOCATION_POPUP), 17);

    // Showing the traffic layer tells the traffic data and the UI.
    g_bItsSwitchToShow = 0;
    // Start-up may have posted messages of its own; without clearing, the count of one below would
    // not belong to ShowLayers.
    sink.Clear();
    core.ShowLayers(LAYER_TRAFFIC, 1);
    EXPECT_EQ(g_bItsSwitchToShow, 1);
    EXPECT_EQ(sink.Of(39).size(), 1u);
    // The satellite layer is not in the list, so nothing is shown and the count of messages stays
    // at 1.
    core.ShowLayers(LAYER_SATELLITE, 1);
    EXPECT_EQ(sink.Of(39).size(), 1u);
    EXPECT_EQ(core.UnInit(), 1);
}

TEST_F(MapViewTest, CompassStartsShownOnlyForATurnedOrTiltedView)
{
    // The second case has angles of half a millionth of a degree, one positive and one negative:
    // they count as zero, so rounding noise in a saved view does not bring the compass up.
    const struct {
        float rotation, overlook;
        int shown;
    } cases[] = {{0, 0, 0}, {0.0000005f, -0.0000005f, 0}, {0, -30, 1}, {90, 0, 1}};
    for (const auto& c : cases) {
        // A second Init on the same core is refused with 0, so each case needs a core of its own.
        CMapCore core;
        CMapStatus s = Status(15, 0, 0, 480, 800);
        s.fRotation = c.rotation;
        s.fOverlook = c.overlook;
        ASSERT_EQ(core.Init(s, nullptr), 1);
        EXPECT_EQ(core.LayersIsShow(LAYER_COMPASS), c.shown) << c.rotation << " " << c.overlook;
    }
}

TEST_F(MapViewTest, ExtensionSlotsAreRefusedReusedAndMoved)
{
    CMapCore core;
    StartUp(core, Status(15, 0, 0, 480, 800));
    // POI is refused because its type is already in the list, and LAYER_FREE because it marks an
    // empty slot and is no type of its own. Adding reports a refusal as 0 but inserting as -1,
    // since 0 is a valid position there.
    EXPECT_EQ(core.AddLayer(LAYER_POI, LAYER_DRAW_VECTOR, LAYER_ALIGN_BOTTOM, Callback, UPDATA_NONE, 0), 0);
    EXPECT_EQ(core.AddLayer(LAYER_FREE, LAYER_DRAW_VECTOR, LAYER_ALIGN_BOTTOM, Callback, UPDATA_NONE, 0), 0);
    EXPECT_EQ(core.InsertLayerAt(0, LAYER_POI, LAYER_DRAW_VECTOR, LAYER_ALIGN_BOTTOM, Callback, UPDATA_NONE, 0), -1);
    // Built-in types stay.
    EXPECT_EQ(core.RemoveLayer(LAYER_LOCATION), -1);
    EXPECT_EQ(core.RemoveLayer(LAYER_COMPASS), -1);
    EXPECT_EQ(Order(core), (std::vector<int>{1, 3, 4, 6, 11, 10, 7, 8, 18, 14, 15, 13, 12, 16, 17, 19, 20, 21}));

    CBaseLayer* slot = core.GetLayer(LAYER_POI);
    slot->m_bShow = 1;
    // Removing an extension layer keeps the object and its place in the list: the position 12 is
    // returned and the type there turns to 0, free. The slot is also hidden and its alignment goes
    // back to the centre, so its next user inherits neither.
    EXPECT_EQ(core.RemoveLayer(LAYER_POI), 12);
    EXPECT_EQ(core.RemoveLayer(LAYER_POI), -1);
    EXPECT_EQ(Order(core), (std::vector<int>{1, 3, 4, 6, 11, 10, 7, 8, 18, 14, 15, 13, 0, 16, 17, 19, 20, 21}));
    EXPECT_EQ(slot->m_bShow, 0);
    EXPECT_EQ(core.GetLayer(LAYER_FREE), slot);
    EXPECT_EQ(slot->m_nAlignment, LAYER_ALIGN_CENTER);
    // The free slot is reused and goes to the end, shown.
    ASSERT_EQ(core.AddLayer((ELAYERTYPE)9, LAYER_DRAW_VECTOR, LAYER_ALIGN_BOTTOM, Callback, UPDATA_CHANGED, 7), 1);
    // The same object serves the new type, which is why the extension array still has seven
    // entries below.
    EXPECT_EQ(core.GetLayer((ELAYERTYPE)9), slot);
    EXPECT_EQ(slot->m_bShow, 1);
    EXPECT_EQ(slot->m_nUpdataFlags, UPDATA_CHANGED);
    EXPECT_EQ(Order(core), (std::vector<int>{1, 3, 4, 6, 11, 10, 7, 8, 18, 14, 15, 13, 16, 17, 19, 20, 21, 9}));
    EXPECT_EQ(core.m_arrExtension.GetSize(), 7);

    // The moves run one after another on the same list, so each expected order builds on the one
    // before. The place is the index the layer has after the move; 100 is beyond the end and
    // becomes 17, the last of 18.
    const struct {
        ELAYERTYPE type;
        int pos, result;
        std::vector<int> order;
    } moves[] = {
        {LAYER_MAP, 100, 17, {3, 4, 6, 11, 10, 7, 8, 18, 14, 15, 13, 16, 17, 19, 20, 21, 9, 1}},
        {LAYER_MAP, 0, 0, {1, 3, 4, 6, 11, 10, 7, 8, 18, 14, 15, 13, 16, 17, 19, 20, 21, 9}},
        {LAYER_COMPASS, 2, 2, {1, 3, 18, 4, 6, 11, 10, 7, 8, 14, 15, 13, 16, 17, 19, 20, 21, 9}},
        {LAYER_COMPASS, 8, 8, {1, 3, 4, 6, 11, 10, 7, 8, 18, 14, 15, 13, 16, 17, 19, 20, 21, 9}},
        {LAYER_COMPASS, 8, 8, {1, 3, 4, 6, 11, 10, 7, 8, 18, 14, 15, 13, 16, 17, 19, 20, 21, 9}},
        {LAYER_SATELLITE, 3, -1, {1, 3, 4, 6, 11, 10, 7, 8, 18, 14, 15, 13, 16, 17, 19, 20, 21, 9}},
    };
    for (const auto& m : moves) {
        EXPECT_EQ(core.MoveLayerTo(m.type, m.pos), m.result) << m.type << " to " << m.pos;
        EXPECT_EQ(Order(core), m.order) << m.type << " to " << m.pos;
    }

    // A new layer inserted past the end is appended; a negative place creates nothing.
    EXPECT_EQ(core.InsertLayerAt(-1, LAYER_POI, LAYER_DRAW_VECTOR, LAYER_ALIGN_BOTTOM, Callback, UPDATA_NONE, 0), -1);
    EXPECT_EQ(core.InsertLayerAt(100, LAYER_POI, LAYER_DRAW_VECTOR, LAYER_ALIGN_BOTTOM, Callback, UPDATA_NONE, 0), 18);
    // The one free slot went to type 9 above, so this insertion had to make an eighth layer.
    EXPECT_EQ(core.m_arrExtension.GetSize(), 8);
    EXPECT_EQ(Order(core), (std::vector<int>{1, 3, 4, 6, 11, 10, 7, 8, 18, 14, 15, 13, 16, 17, 19, 20, 21, 9, 12}));
    // A reused slot takes the asked place; a new one is inserted before the layer there.
    EXPECT_EQ(core.RemoveLayer(LAYER_POI), 18);
    // The slot just freed at index 18 is taken over and moved to index 3, so the array does not
    // grow here. The next insertion finds no free slot and makes the ninth layer.
    EXPECT_EQ(core.InsertLayerAt(3, LAYER_SATELLITE, LAYER_DRAW_VECTOR, LAYER_ALIGN_BOTTOM, Callback, UPDATA_NONE, 0),
              3);
    EXPECT_EQ(core.InsertLayerAt(1, LAYER_POI, LAYER_DRAW_VECTOR, LAYER_ALIGN_BOTTOM, Callback, UPDATA_NONE, 0), 1);
    EXPECT_EQ(core.m_arrExtension.GetSize(), 9);
    // Inserting 12 at index 1 came last and pushed everything behind it up by one, so type 2 now
    // stands at index 4 instead of 3.
    EXPECT_EQ(Order(core),
              (std::vector<int>{1, 12, 3, 4, 2, 6, 11, 10, 7, 8, 18, 14, 15, 13, 16, 17, 19, 20, 21, 9}));
}

TEST_F(MapViewTest, SatelliteSwitchChangesTheLayersOnce)
{
    CMapCore core;
    StartUp(core, Status(15, 0, 0, 480, 800));
    core.ShowMapSatellite(0);  // already the map
    EXPECT_EQ(core.m_gridLayer.m_nType, LAYER_MAP);
    // No layer is added or removed by the switch: the grid and label layers change their types in
    // place, and the grid is marked for a forced reload because its data is for the other kind of
    // map.
    core.ShowMapSatellite(1);
    EXPECT_EQ(core.m_gridLayer.m_nType, LAYER_SATELLITE);
    EXPECT_EQ(core.m_poiMarkLayer.m_nType, LAYER_SATELLITE_LABEL);
    EXPECT_EQ(core.m_gridLayer.m_nQueryType, 257u);
    EXPECT_EQ(core.m_poiMarkLayer.m_nMapStyle, 2u);
    EXPECT_EQ(core.m_gridLayer.m_nReloadReason, 1);
    // Takes the mark away as a load would, so that a second switch to the same state can be seen
    // not to set it again.
    core.m_gridLayer.m_nReloadReason = 0;
    core.ShowMapSatellite(1);
    EXPECT_EQ(core.m_gridLayer.m_nReloadReason, 0);
    EXPECT_EQ(core.m_gridLayer.m_nType, LAYER_SATELLITE);
    core.ShowMapSatellite(0);
    EXPECT_EQ(core.m_gridLayer.m_nType, LAYER_MAP);
    EXPECT_EQ(core.m_poiMarkLayer.m_nType, LAYER_LABEL);
    EXPECT_EQ(core.m_poiMarkLayer.m_nMapStyle, 0u);
    EXPECT_EQ(Order(core)[0], 1);
}

TEST_F(MapViewTest, HitTestsPickTheNearestAndLeavePopupsToTheirOwnType)
{
    CMapCore core;  // no loader: the test loads the layers itself
    SetStatus(Status(18, 0, 0, 480, 800));
    CVZGL::SaveMatrix(0, 0, 1);
    SquareLayer a(LAYER_POI, 0), b(LAYER_FAV_POI, 0), popup(LAYER_POPUP, 0);
    a.hitDistance = 5;
    b.hitDistance = 5;
    popup.hitDistance = 1;
    CMapStatus s = CMapCore::GetMapStatus();
    // Hit tests look at the square that is in use, not at one still waiting. Req loads it and Draw
    // swaps it in, both on this thread since there is no loader.
    for (SquareLayer* l : {&a, &b, &popup}) {
        Square q;
        q.half = 10;
        q.generation = l->m_nType;
        l->SetSquare(q);
        ASSERT_EQ(l->Req(s), 1);
        l->Draw(s);  // swaps the loaded square in
        ASSERT_EQ(core.AttachLayer(l), 1);
    }
    EXPECT_EQ(core.AttachLayer(&a), 0);
    CVPoint centre(240, 400);
    CLayerObjID hit;
    // LAYER_FREE asks the layers in general but leaves popups out: the popup's distance of 1 would
    // otherwise win over the two at 5.
    ASSERT_EQ(core.GetNearlyObjID(LAYER_FREE, centre, hit, 10), 1);
    EXPECT_EQ(hit.m_nLayerType, LAYER_FAV_POI);  // equal distances: the later layer
    b.hitDistance = 6;
    ASSERT_EQ(core.GetNearlyObjID(LAYER_FREE, centre, hit, 10), 1);
    EXPECT_EQ(hit.m_nLayerType, LAYER_POI);
    CVArray<CLayerObjID, CLayerObjID&> all;
    // The array form collects a hit from each layer that has one, without picking the nearest. Its
    // result says whether there was a hit, and the number is in the array.
    EXPECT_EQ(core.GetNearlyObjID(LAYER_FREE, centre, all, 10), 1);
    EXPECT_EQ(all.GetSize(), 2);
    // The popup answers its own type, with the screen point: (240, 400) is 400 m from its square.
    EXPECT_EQ(core.GetNearlyObjID(LAYER_POPUP, centre, hit, 10), 0);
    // The popup's square reaches 10 around the origin, and (3, 4) taken as it stands lies inside
    // it.
    CVPoint nearOrigin(3, 4);
    ASSERT_EQ(core.GetNearlyObjID(LAYER_POPUP, nearOrigin, hit, 10), 1);
    EXPECT_EQ(hit.m_nLayerType, LAYER_POPUP);
    // A given type asks only that layer; an absent one answers 0.
    ASSERT_EQ(core.GetNearlyObjID(LAYER_FAV_POI, centre, hit, 10), 1);
    EXPECT_EQ(hit.m_nLayerType, LAYER_FAV_POI);
    EXPECT_EQ(core.GetNearlyObjID(LAYER_ROUTE, centre, hit, 10), 0);
    // Far away (radius in pixels times metres a pixel), or not clickable: no hit.
    CVPoint far(240 + 100, 400);
    // At level 18 the 100 pixels are 100 m, well beyond the square's 10 m plus the radius of 10.
    EXPECT_EQ(core.GetNearlyObjID(LAYER_FREE, far, hit, 10), 0);
    a.m_bClickable = 0;
    b.m_bClickable = 0;
    EXPECT_EQ(core.GetNearlyObjID(LAYER_FREE, centre, hit, 10), 0);
    // The layers are declared after the core and so are destroyed before it; detaching them keeps
    // the core from being left with pointers to dead layers.
    for (SquareLayer* l : {&a, &b, &popup})
        core.DetachLayer(l);
    EXPECT_EQ(core.m_layerList.GetCount(), 0);
}

// With no loader thread there is nothing to stop or join, and UnInit still reports success, also
// when called again.
TEST_F(MapViewTest, UnInitWithoutLoaderReturnsAtOnce)
{
    CMapCore core;
    EXPECT_EQ(core.UnInit(), 1);
    EXPECT_EQ(core.UnInit(), 1);
}

}  // namespace
