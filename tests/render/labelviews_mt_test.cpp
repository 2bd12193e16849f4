// Label placement over the views a user makes, on the real data engine: the generated demo city's
// labels come from the local map service and are placed and drawn for real (GL pbuffer) at
// 480 x 800, 1080 x 1920 and 1440 x 2560, turned by 0, 45, 90, 180 and 270 degrees and tilted by
// 0, -20 and -45 degrees, with the phone's projection. The text rasteriser draws like a real font:
// its images are taller and wider than the engine's font-size estimate (line height and halo).
// Checked from the shown buffer's marks and the sizes their textures are drawn with: no two placed
// labels intersect once drawn, and two runs of the same view, one whose textures were drawn between
// its loads and one whose were not, place the same labels on the same sides and draw the same picture.
// Texts centred on their icons (the schools of some screens) count with their icon as one label.
#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <math.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CMapResMan.h"
#include "CPoiMarkLayer.h"
#include "CTileQuery.h"
#include "CVMainGlobalMan.h"
#include "CVZGL.h"
#include "EnginePeer.h"
#include "GeneratedStyles.h"
#include "GLBench.h"
#include "LabelPeer.h"
#include "RenderPeer.h"
#include "StyleFixtures.h"
#include "Textrue.h"
#include "TileFixture.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// Text images of n units at font f: n * f + 6 wide and f * 5 / 4 + 4 high, drawn as solid boxes.
class TallTextRasteriser : public CTextRasteriser {
public:
    TallTextRasteriser() { m_saved = CTextRasteriser::Install(this); }
    ~TallTextRasteriser() override { CTextRasteriser::Install(m_saved); }

    static void Size(unsigned short* text, unsigned f, unsigned& w, unsigned& h)
    {
        unsigned n = 0;
        while (text[n])
            ++n;
        w = n * f + 6;
        h = f * 5 / 4 + 4;
    }
    unsigned int CreateFontTextrue(unsigned int& texture, unsigned short* text, unsigned int f, unsigned int,
                                   unsigned int& width, unsigned int& height, unsigned int& texWidth,
                                   unsigned int& texHeight, uint32_t value1, uint32_t, uint32_t, unsigned int) override
    {
        texture = 0;
        if (!text || !text[0] || f == 0)
            return 0;
        Size(text, f, width, height);
        texWidth = CMapResMan::Next2Pow(width);
        texHeight = CMapResMan::Next2Pow(height);
        std::vector<uint32_t> px((size_t)texWidth * texHeight, 0);
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
                px[(size_t)y * texWidth + x] = value1 | 0xFF000000u;
        return CreateTextrue(texture, texWidth, texHeight, 32, (char*)px.data());
    }
    int MeasureFontTextrue(unsigned short* text, unsigned int f, unsigned int, unsigned int& width,
                           unsigned int& height, unsigned int& texWidth, unsigned int& texHeight, uint32_t, uint32_t,
                           uint32_t, unsigned int) override
    {
        if (!text || !text[0] || f == 0)
            return 0;
        Size(text, f, width, height);
        texWidth = CMapResMan::Next2Pow(width);
        texHeight = CMapResMan::Next2Pow(height);
        return 1;
    }
    int GetFontTextrueSize(unsigned short* text, unsigned int f, unsigned short* widths) override
    {
        if (!text || !widths)
            return 0;
        for (unsigned i = 0; text[i]; ++i)
            widths[i] = (unsigned short)((i + 1) * f + 3);
        return 1;
    }

private:
    CTextRasteriser* m_saved;
};

CPoiMarkLayer* g_layer = nullptr;
CMapStatus g_status;

void RenderLabels()
{
    glRotatef(g_status.fOverlook, 1.0f, 0.0f, 0.0f);
    glRotatef(g_status.fRotation, 0.0f, 0.0f, 1.0f);
    g_layer->Draw(g_status);
}

struct Box {
    CVRect r;
    std::string what;
    int label;  // the icon and text of one label share it (a centred text lies over its icon)
};

bool Intersect(const CVRect& a, const CVRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Text(const CVRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// Float box from its corner and size, truncated the way the layer draws it.
CVRect Rect(float x0, float y0, float w, float h)
{
    return CVRect((int32_t)x0, (int32_t)y0, (int32_t)(x0 + w), (int32_t)(y0 + h));
}

// The screen boxes of the shown buffer's labels, with the sizes their textures are drawn at.
std::vector<Box> DrawnBoxes(CPoiMarkLayer& layer, CPOIData* front, const CMapStatus& status, int& centred,
                            int& untextured)
{
    std::vector<Box> boxes;
    int label = 0;
    auto size = [&](CVString& key, float s, float& w, float& h) {
        tagImageTextrueRes* r = key.IsEmpty() ? nullptr : layer.GetImageFromGroup(key);
        untextured += r && r->nTextrueID == 0;
        w = r ? (float)(int32_t)(s * (float)r->nWidth) : 0;
        h = r ? (float)(int32_t)(s * (float)r->nHeight) : 0;
        return r != nullptr;
    };
    CPOIData::ForEach<sPOIMark>(front->m_poiMarks, [&](sPOIMark* m) {
        CVPoint p;
        if (!CVZGL::World2Screen(m->pt.x - status.ptCenter.x, m->pt.y - status.ptCenter.y, 0, p.x, p.y))
            return;
        const float s = CVZGL::Get2DScale(p, status.fOverlook);
        float iw, ih, tw, th;
        const bool icon = size(m->strIconKey, s, iw, ih), text = size(m->strTextKey, s, tw, th);
        const float x = (float)p.x, y = (float)p.y, q = ih * 0.5f;
        const std::string what = "label " + std::to_string(m->nStyle);
        ++label;
        if (icon)
            boxes.push_back({Rect(x - iw * 0.5f, y - ih * 0.5f, iw, ih), what + " icon", label});
        if (!text)
            return;
        CVRect t;
        centred += icon && m->ePos == POIPOS_CENTER;
        if (!icon || m->ePos == POIPOS_CENTER)
            t = Rect(x - tw * 0.5f, y - th * 0.5f, tw, th);
        else if (m->ePos == POIPOS_BOTTOM)
            t = Rect(x - tw * 0.5f, y + q, tw, th);
        else if (m->ePos == POIPOS_TOP)
            t = Rect(x - tw * 0.5f, y - th - q, tw, th);
        else if (m->ePos == POIPOS_RIGHT)
            t = Rect(x + q, y - th * 0.5f, tw, th);
        else
            t = Rect(x - tw - q, y - th * 0.5f, tw, th);
        boxes.push_back({t, what + " text", label});
    });
    CPOIData::ForEach<sArcMark>(front->m_arcMarks, [&](sArcMark* a) {
        if (a->arrPos.GetSize() != 0)
            return;  // road names along their lines are placed glyph by glyph (their own tests)
        CVPoint p;
        if (!CVZGL::World2Screen(a->ptOrigin.x - status.ptCenter.x, a->ptOrigin.y - status.ptCenter.y, 0, p.x, p.y))
            return;
        const float s = CVZGL::Get2DScale(p, status.fOverlook);
        float iw, ih;
        if (size(a->strIconKey, s, iw, ih))
            boxes.push_back({Rect((float)p.x - iw * 0.5f, (float)p.y - ih * 0.5f, iw, ih), "shield", ++label});
    });
    return boxes;
}

// Key, text side and texture keys of every placed point label.
std::map<std::string, std::string> Placed(CPOIData* front)
{
    std::map<std::string, std::string> out;
    CPOIData::ForEach<sPOIMark>(front->m_poiMarks, [&](sPOIMark* m) {
        out[stylefix::Narrow(CPOIData::PointKey(m->pt.x, m->pt.y, m->nStyle, m->strName))] =
            std::to_string(m->ePos) + stylefix::Narrow(m->strIconKey) + "|" + stylefix::Narrow(m->strTextKey);
    });
    CPOIData::ForEach<sArcMark>(front->m_arcMarks, [&](sArcMark* a) {
        out["arc " + stylefix::Narrow(a->strTextKey)] = std::to_string(a->ptOrigin.x) + "," + std::to_string(a->ptOrigin.y);
    });
    return out;
}

class LabelViewTest : public ::testing::Test {
protected:
    renderpeer::FakeClock clock{800000};
    TallTextRasteriser raster;
    std::unique_ptr<GeneratedStyles> styles;

    void SetUp() override
    {
        ASSERT_EQ(CTileQuery::GetSource(), nullptr) << "the queries reach the data engine";
        styles.reset(new GeneratedStyles(true));  // with the icons
        ASSERT_EQ(styles->Failure(), "");
    }
    void TearDown() override
    {
        CPOIData::FreeMask();
        styles.reset();
    }

    // The status of a w x h view, with a bound wide enough for any turn and tilt of it.
    static CMapStatus View(float level, int w, int h, float rotation, float overlook)
    {
        int cx = 0, cy = 0;
        SampleCityCentre(cx, cy);
        CMapStatus s = labelpeer::LabelStatus(level, cx, cy, w, h, overlook, rotation);
        const int32_t r = (int32_t)(std::max(w, h) * pow(2.0, 18.0 - level));
        s.ptBound[0] = CVPoint(cx - r, cy - r);
        s.ptBound[1] = CVPoint(cx - r, cy + r);
        s.ptBound[2] = CVPoint(cx + r, cy + r);
        s.ptBound[3] = CVPoint(cx + r, cy - r);
        return s;
    }

    // Asks the data engine for the view's tiles and waits until they are stored.
    static void Fetch(const CMapStatus& s)
    {
        tagQuadrangle quad;
        for (int i = 0; i < 4; ++i)
            quad.pt[i] = s.ptBound[i];
        ASSERT_TRUE(labelpeer::FetchView((unsigned short)CPOIData::RoundLevel(s.fLevel), quad));
    }

    // One load of the layer for the status, made the shown buffer.
    static CPOIData* Load(CPoiMarkLayer& layer, CMapStatus status)
    {
        layer.m_nReloadReason = UPDATA_FORCE;
        EXPECT_EQ(layer.Req(status), 1);
        layer.m_dataControl.SwitchData(status);
        return static_cast<CPOIData*>(layer.m_dataControl.m_pFront);
    }

    // Frames with the clock moving; the layer makes at most six new textures a frame, and a view
    // here has fewer than 70 to make.
    void Frames(CVZGL& gl, int n)
    {
        for (int i = 0; i < n; ++i) {
            CVZGL::RenderThread(&gl);
            clock.Advance(600);
        }
    }
};

// One case a screen size, level and turn, over the three tilts, so that the cases run side by side
// (the executable is sharded).
struct LabelView {
    int width, height;
    float level, rotation;
};

std::vector<LabelView> LabelViews()
{
    std::vector<LabelView> views;
    for (const auto& size : {std::make_pair(480, 800), std::make_pair(1080, 1920), std::make_pair(1440, 2560)})
        for (const float level : {15.0f, 16.0f})
            for (const float rotation : {0.0f, 45.0f, 90.0f, 180.0f, 270.0f})
                views.push_back({size.first, size.second, level, rotation});
    return views;
}

class LabelViewsTest : public LabelViewTest, public ::testing::WithParamInterface<LabelView> {};

TEST_P(LabelViewsTest, NoPlacedLabelsIntersectAndTheSameViewPlacesTheSame)
{
    const float overlooks[] = {0, -20, -45};
    const int W = GetParam().width, H = GetParam().height;
    const float level = GetParam().level, rotation = GetParam().rotation;
    int checked = 0, placed = 0, centred = 0;
    glbench::GLBench bench;
    ASSERT_TRUE(bench.Open(W, H));
    CVZGL gl;
    CVZGL::VZGLInit(&gl);
    CVZGL::VZGLResize(W, H, 100, 5000, 400);
    gl.VZGLSetRender(RenderLabels);
    for (const float overlook : overlooks) {
        const CMapStatus status = View(level, W, H, rotation, overlook);
        labelpeer::ApplyView(status);
        if (overlook == overlooks[0])
            Fetch(status);  // every turn and tilt of the size and level has this bound
        const std::string view = std::to_string(W) + "x" + std::to_string(H) + " level " +
                                 std::to_string((int)level) + " rotation " + std::to_string((int)rotation) +
                                 " overlook " + std::to_string((int)overlook);
        g_status = status;
        glClearColor(0, 0, 0, 1);

        // Run one: its textures are drawn between its two loads.
        glbench::Image first;
        std::map<std::string, std::string> firstPlaced;
        {
            CPoiMarkLayer layer;
            layer.SetLayerType(LAYER_LABEL, LAYER_ALIGN_CENTER);
            g_layer = &layer;
            // Both loads are checked once their textures are drawn: the first was
            // placed before any of its texts had a texture.
            CPOIData* front = nullptr;
            for (int pass = 0; pass < 2; ++pass) {
                front = Load(layer, status);
                Frames(gl, 12);
                int untextured = 0;
                const std::vector<Box> boxes = DrawnBoxes(layer, front, status, centred, untextured);
                EXPECT_EQ(untextured, 0) << view << " load " << pass + 1 << ": drawn without a texture yet";
                for (size_t i = 0; i < boxes.size(); ++i)
                    for (size_t j = i + 1; j < boxes.size(); ++j)
                        EXPECT_FALSE(boxes[i].label != boxes[j].label && Intersect(boxes[i].r, boxes[j].r))
                            << view << " load " << pass + 1 << ": " << boxes[i].what << " "
                            << Text(boxes[i].r) << " and " << boxes[j].what << " " << Text(boxes[j].r);
            }
            first = bench.Read();
            if (const char* keep = getenv("ME_KEEP_PICTURES"))
                if (level == 15.0f && rotation == 45 && overlook == -45)
                    glbench::WritePPM(first, std::string(keep) + "/labels_" + std::to_string(W) + ".ppm");
            firstPlaced = Placed(front);
            placed += front->m_poiMarks.GetCount();
            layer.ClearLayer();
            layer.ReleaseGLRes();
        }
        // Run two: both loads before any frame.
        {
            CPoiMarkLayer layer;
            layer.SetLayerType(LAYER_LABEL, LAYER_ALIGN_CENTER);
            g_layer = &layer;
            Load(layer, status);
            CPOIData* front = Load(layer, status);
            Frames(gl, 24);
            EXPECT_EQ(Placed(front), firstPlaced) << view;
            EXPECT_EQ(glbench::CountDifferentPixels(first, bench.Read(), 0), 0u) << view;
            layer.ClearLayer();
            layer.ReleaseGLRes();
        }
        g_layer = nullptr;
        ++checked;
        if (HasFailure())
            return;
    }
    EXPECT_EQ(checked, 3);
    // Every case of level 15 places labels, some with a text centred on the icon, at least one for
    // each 24 pixels of the screen's width over its three tilts: the 15 of them more than 500
    // together. At level 16 some turns of the big screens rightly place none (past the city's edge).
    if (level == 15.0f) {
        EXPECT_GT(placed, W / 24) << "point labels placed over the tilts";
        EXPECT_GT(centred, 0) << "labels whose text is centred on their icon";
    }
    printf("%dx%d level %d rotation %d: %d views, %d point labels placed, %d with a text centred on the icon\n", W, H,
           (int)level, (int)rotation, checked, placed, centred);
}

INSTANTIATE_TEST_SUITE_P(Views, LabelViewsTest, ::testing::ValuesIn(LabelViews()),
                         [](const ::testing::TestParamInfo<LabelView>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                    "_level" + std::to_string((int)info.param.level) + "_rotation" +
                                    std::to_string((int)info.param.rotation);
                         });

}  // namespace
