// Texture memory over a long zoom, on the real data engine: the map and label layers load the
// generated demo city from the local map service and draw it for real (GL pbuffer, the phone's
// projection) for 1000 frames while the view zooms from level 15 up to 18, down to 13 and back to
// 15, five times over.
// Every zoom step brings new tiles, road textures, images, icons and level-bound label texts and
// lets the old ones go; the number of live GL textures (every name the driver has handed out,
// asked with glIsTexture) must come back to the same count at the end of each zoom.
#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <math.h>

#include <vector>

#include "CGridLayer.h"
#include "CMapResMan.h"
#include "CPoiMarkLayer.h"
#include "CTileQuery.h"
#include "CVMainGlobalMan.h"
#include "CVZGL.h"
#include "EnginePeer.h"
#include "GLBench.h"
#include "LabelPeer.h"
#include "RenderPeer.h"
#include "GeneratedStyles.h"
#include "TileFixture.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

CGridLayer* g_grid = nullptr;
CPoiMarkLayer* g_labels = nullptr;
CMapStatus g_status;

void Render()
{
    glRotatef(g_status.fOverlook, 1.0f, 0.0f, 0.0f);
    glRotatef(g_status.fRotation, 0.0f, 0.0f, 1.0f);
    glPushMatrix();
    g_grid->Draw(g_status);
    glPopMatrix();
    glPushMatrix();
    g_labels->Draw(g_status);
    glPopMatrix();
}

// Live textures among the names a driver hands out first.
int LiveTextures()
{
    int n = 0;
    for (GLuint name = 1; name < 20000; ++name)
        n += glIsTexture(name) ? 1 : 0;
    return n;
}

TEST(TexturesOverAZoom, ThousandFramesKeepTheLiveTexturesFlat)
{
    ASSERT_EQ(CTileQuery::GetSource(), nullptr) << "the queries reach the data engine";
    GeneratedStyles styles(true);
    ASSERT_EQ(styles.Failure(), "");
    renderpeer::FakeClock clock{600000};
    labelpeer::FakeTextRasteriser raster;  // the phone's text drawing stands in Java

    const int W = 1080, H = 1920;
    glbench::GLBench bench;
    ASSERT_TRUE(bench.Open(W, H));
    CVZGL gl;
    CVZGL::VZGLInit(&gl);
    CVZGL::VZGLResize(W, H, 100, 5000, 400);
    // No pixel is looked at here: the rasteriser is kept to one corner of the screen, so that the
    // frames cost little (the software one most of all, on one thread under the thread checker).
    // Every texture is still made, bound and drawn with, all the same.
    glScissor(0, 0, 16, 16);
    gl.VZGLSetRender(Render);
    glClearColor(0, 0, 0, 1);

    {
        CGridLayer grid;
        grid.SetLayerType(LAYER_MAP, LAYER_ALIGN_CENTER);
        grid.SetDataUpdataType(UPDATA_CHANGED, 0);
        CPoiMarkLayer labels;
        labels.SetLayerType(LAYER_LABEL, LAYER_ALIGN_CENTER);
        labels.SetDataUpdataType(UPDATA_CHANGED, 0);
        g_grid = &grid;
        g_labels = &labels;
        int cx = 0, cy = 0;
        SampleCityCentre(cx, cy);

        // One zoom is 200 frames: 15 to 18 in 60, down to 13 in 100, back to 15 in 40.
        const int kFrames = 1000, kZoom = 200;
        auto levelAt = [](int t) {
            if (t < 60)
                return 15.0f + 3.0f * (float)t / 60.0f;
            if (t < 160)
                return 18.0f - 5.0f * (float)(t - 60) / 100.0f;
            return 13.0f + 2.0f * (float)(t - 160) / 40.0f;
        };
        std::vector<int> atEnd;
        int peak = 0;
        for (int frame = 0; frame < kFrames; ++frame) {
            const int t = frame % kZoom;
            const float level = t == kZoom - 1 ? 15.0f : levelAt(t);
            g_status = labelpeer::LabelStatus(level, cx + (frame % 7) * 3, cy, W, H);
            labelpeer::ApplyView(g_status);
            grid.Req(g_status);
            labels.Req(g_status);
            CVZGL::RenderThread(&gl);
            clock.Advance(50);
            if (frame % 25 == 0)
                peak = std::max(peak, LiveTextures());
            if (t == kZoom - 1) {
                // The view of the zoom's end, settled: its tiles arrived and were built.
                ASSERT_TRUE(EngineEnv::WaitIdle());
                for (int i = 0; i < 60; ++i) {
                    if (i % 20 == 0)
                        labels.m_nReloadReason = UPDATA_FORCE;  // the labels of the tiles now stored
                    grid.Req(g_status);
                    labels.Req(g_status);
                    CVZGL::RenderThread(&gl);
                    clock.Advance(50);
                }
                // Textures whose last user went in the last builds are deleted at a layer's next
                // buffer switch, which a settled view may not have had yet: let them go now, as
                // that switch would, so the count is what the shown view holds.
                grid.ReleaseGLRes();
                labels.ReleaseGLRes();
                atEnd.push_back(LiveTextures());
                {
                    CPOIData* f = static_cast<CPOIData*>(labels.m_dataControl.m_pFront);
                    CGridData* g = static_cast<CGridData*>(grid.m_dataControl.m_pFront);
                    printf("zoom end: %d point labels, %d line labels, %d tiles, %d missing\n",
                           f ? f->m_poiMarks.GetCount() : -1, f ? f->m_arcMarks.GetCount() : -1,
                           g ? g->m_arTiles.GetSize() : -1, g ? g->m_arMissing.GetSize() : -1);
                }
            }
        }
        ASSERT_EQ(atEnd.size(), 5u);
        printf("live textures at the end of each zoom:");
        for (int n : atEnd)
            printf(" %d", n);
        printf("; at most %d during the zooms\n", peak);
        EXPECT_GT(atEnd[0], 3) << "the view draws textured roads, icons and texts";
        for (size_t i = 1; i < atEnd.size(); ++i)
            EXPECT_EQ(atEnd[i], atEnd[0]) << "zoom " << i + 1;
        EXPECT_LT(peak, 4 * atEnd[0] + 200);

        grid.ClearLayer();
        labels.ClearLayer();
        grid.ReleaseGLRes();
        labels.ReleaseGLRes();
        g_grid = nullptr;
        g_labels = nullptr;
    }
    EXPECT_EQ(LiveTextures(), 0) << "the layers let go of every texture they made";
    CPOIData::FreeMask();
}

}  // namespace
