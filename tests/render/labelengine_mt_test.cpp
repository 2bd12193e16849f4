// The label layer on the real data engine: the generated demo city's labels (Chinese names) come
// from the local map service through the data engine and are placed on a 1080 x 1920 view at levels 15 and 16; the boxes
// of what was placed, worked out from the marks themselves rather than read from the mask, keep at
// least 4 pixels apart.
#include <gtest/gtest.h>

#include <vector>

#include "CMapResMan.h"
#include "CPoiMarkLayer.h"
#include "CTileQuery.h"
#include "CVMainGlobalMan.h"
#include "CVZGL.h"
#include "CZVDBEntiySet.h"
#include "EnginePeer.h"
#include "GLBench.h"
#include "LabelPeer.h"
#include "GeneratedStyles.h"
#include "TileFixture.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

struct Box {
    CVRect r;
    std::string what;
};

// Apart by at least 4 free pixels in x or in y.
bool Apart(const CVRect& a, const CVRect& b)
{
    // One axis is enough. The right and bottom edges are exclusive, so a box ending at 100 and one
    // starting at 104 leave pixels 100 to 103 free and pass; a start at 103 fails.
    return a.right + 4 <= b.left || b.right + 4 <= a.left || a.bottom + 4 <= b.top || b.bottom + 4 <= a.top;
}

// For each level the view's tiles are fetched, the layer is loaded once, and a screen box is
// rebuilt for each placed mark from its position and image sizes. All boxes, of points, shields
// and road names together, are then compared pair by pair.
TEST(LabelsOnTheDataEngine, DemoCityLabelsKeepFourPixelsApart)
{
    ASSERT_EQ(CTileQuery::GetSource(), nullptr) << "the queries reach the data engine";
    GeneratedStyles styles;
    ASSERT_EQ(styles.Failure(), "");
    glbench::GLBench bench;
    ASSERT_TRUE(bench.Open(1080, 1920));
    CVZGL gl;
    CVZGL::VZGLInit(&gl);
    CVZGL::VZGLResize(1080, 1920, 400, 5000, 1200);

    // Level 15 has the most place names of the demo city, level 16 the most road names.
    for (const float LEVEL : {15.0f, 16.0f}) {
        int cx = 0, cy = 0;
        SampleCityCentre(cx, cy);
        CMapStatus status = labelpeer::LabelStatus(LEVEL, cx, cy, 1080, 1920);
        labelpeer::ApplyView(status);
        tagQuadrangle quad;
        for (int i = 0; i < 4; ++i)
            quad.pt[i] = status.ptBound[i];
        // The label query only reads stored tiles: ask for the view's tiles first.
        ASSERT_TRUE(labelpeer::FetchView((unsigned short)LEVEL, quad));

        CPoiMarkLayer layer;
        layer.SetLayerType(LAYER_LABEL, LAYER_ALIGN_CENTER);
        layer.m_nReloadReason = UPDATA_FORCE;
        ASSERT_EQ(layer.Req(status), 1);
        // No frame is drawn in this test, so the switch that makes the loaded buffer the front one
        // is called directly; the marks are read from there.
        layer.m_dataControl.SwitchData(status);
        CPOIData* front = static_cast<CPOIData*>(layer.m_dataControl.m_pFront);
        // Guards the pair check below, which would pass without comparing anything if hardly any
        // label had been placed.
        ASSERT_GT(front->m_poiMarks.GetCount() + front->m_arcMarks.GetCount(), 3);

        std::vector<Box> boxes;
        bool wide = false;  // a name beyond the basic Latin range
        void* pos = front->m_poiMarks.GetStartPosition();
        while (pos) {
            CVString key;
            void* v = nullptr;
            front->m_poiMarks.GetNextAssoc(pos, key, v);
            sPOIMark* m = (sPOIMark*)v;
            for (int i = 0; i < m->strName.GetLength(); ++i)
                wide = wide || m->strName.GetBuffer()[i] > 0x2E80;
            CVPoint p;
            // The projection takes positions relative to the view's centre, hence the subtraction.
            ASSERT_TRUE(CVZGL::World2Screen(m->pt.x - cx, m->pt.y - cy, 0, p.x, p.y));
            // An empty key means the label has no such part. A part without an image gets size 0
            // and adds nothing to the box.
            tagImageTextrueRes* icon = m->strIconKey.IsEmpty() ? nullptr : layer.GetImageFromGroup(m->strIconKey);
            tagImageTextrueRes* text = m->strTextKey.IsEmpty() ? nullptr : layer.GetImageFromGroup(m->strTextKey);
            const int iw = icon ? (int)icon->nWidth : 0, ih = icon ? (int)icon->nHeight : 0;
            const int tw = text ? (int)text->nWidth : 0, th = text ? (int)text->nHeight : 0;
            CVRect r;
            // The far edge is the near edge plus the full size, so odd sizes lose no pixel to the
            // halving: a width of 15 runs from p.x - 7 to p.x + 8.
            const CVRect ib(p.x - iw / 2, p.y - ih / 2, p.x - iw / 2 + iw, p.y - ih / 2 + ih);
            // Three cases: text alone is centred on the point; an icon without text, or with its
            // text in the centre, counts as the icon's box; otherwise the text stands on one side
            // of the icon and both are joined.
            if (!icon) {
                r = CVRect(p.x - tw / 2, p.y - th / 2, p.x - tw / 2 + tw, p.y - th / 2 + th);
            } else if (!text || m->ePos == POIPOS_CENTER) {
                r = ib;
            } else {
                // Half the icon's height is the text's distance on all four sides, left and right
                // included. With an icon 16 high, a text of 32 x 16 on the right spans p.x + 8 to
                // p.x + 40.
                const int q = ih / 2;
                CVRect t;
                switch (m->ePos) {
                case POIPOS_BOTTOM: t = CVRect(p.x - tw / 2, p.y + q, p.x - tw / 2 + tw, p.y + q + th); break;
                case POIPOS_TOP: t = CVRect(p.x - tw / 2, p.y - th - q, p.x - tw / 2 + tw, p.y - q); break;
                case POIPOS_RIGHT: t = CVRect(p.x + q, p.y - th / 2, p.x + q + tw, p.y - th / 2 + th); break;
                default: t = CVRect(p.x - tw - q, p.y - th / 2, p.x - q, p.y - th / 2 + th); break;
                }
                r.UnionRect(&ib, &t);
            }
            CVRect visible;
            // Only the visible part of a point label is marked as taken when it is placed, so the
            // parts beyond the screen edge are left out of the comparison too.
            visible.IntersectRect(&r, &status.rcScreen);
            boxes.push_back({visible, "point"});
        }
        pos = front->m_arcMarks.GetStartPosition();
        int names = 0;
        while (pos) {
            CVString key;
            void* v = nullptr;
            front->m_arcMarks.GetNextAssoc(pos, key, v);
            sArcMark* a = (sArcMark*)v;
            CVRect r;
            // A line mark without glyph positions is a road shield: its icon alone, centred on the
            // origin, makes the box.
            if (a->arrPos.GetSize() == 0) {
                tagImageTextrueRes* icon = layer.GetImageFromGroup(a->strIconKey);
                ASSERT_NE(icon, nullptr);
                CVPoint p;
                ASSERT_TRUE(CVZGL::World2Screen(a->ptOrigin.x - cx, a->ptOrigin.y - cy, 0, p.x, p.y));
                r = CVRect(p.x - (int)icon->nWidth / 2, p.y - (int)icon->nHeight / 2,
                           p.x - (int)icon->nWidth / 2 + (int)icon->nWidth, p.y - (int)icon->nHeight / 2 + (int)icon->nHeight);
            } else {
                ++names;
                std::vector<_VPoint> pts((size_t)a->arrPos.GetSize());
                // Glyph positions are relative to the label's origin, not to the view's centre, so
                // the reference is the centre seen from that origin. With the origin at 1000 and
                // the centre at 900 it is -100, and a glyph at 16 lies 16 + 100 = 116 from the
                // centre.
                const _VPoint3 ref = {cx - a->ptOrigin.x, cy - a->ptOrigin.y, 0};
                ASSERT_TRUE(CVZGL::World2ScreenExF(pts.data(), a->arrPos.GetData(), a->arrPos.GetSize(), ref));
                // The box starts at the first glyph rather than at zero, which would stretch it to
                // the screen's corner.
                r = CVRect(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
                for (const _VPoint& p : pts) {
                    r.left = std::min(r.left, p.x), r.right = std::max(r.right, p.x);
                    r.top = std::min(r.top, p.y), r.bottom = std::max(r.bottom, p.y);
                }
                // The points are glyph centres, so half a font size is added on each side: at font
                // 16 a single glyph gives a box of 16 x 16.
                r.InflateRect((int)a->nFontSize / 2, (int)a->nFontSize / 2);
            }
            boxes.push_back({r, a->arrPos.GetSize() ? "road name" : "shield"});
        }
        EXPECT_TRUE(wide) << "the demo city's names are Chinese";
        // Each pair is checked once, and EXPECT rather than ASSERT lets one run list all the pairs
        // that are too close.
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_TRUE(Apart(boxes[i].r, boxes[j].r))
                    << boxes[i].what << " (" << boxes[i].r.left << "," << boxes[i].r.top << ")-(" << boxes[i].r.right
                    << "," << boxes[i].r.bottom << ") and " << boxes[j].what << " (" << boxes[j].r.left << ","
                    << boxes[j].r.top << ")-(" << boxes[j].r.right << "," << boxes[j].r.bottom << ")";
        printf("level %g: placed %d point labels, %d line labels (%d road names)\n", (double)LEVEL, front->m_poiMarks.GetCount(),
               front->m_arcMarks.GetCount(), names);
        // The textures are released while the bench's GL context is still open. The collision mask
        // is static, shared by all label buffers, and so outlives the layer unless it is freed
        // here before the next level.
        layer.ClearLayer();
        layer.ReleaseGLRes();
        CPOIData::FreeMask();
    }
}

}  // namespace
