// Texture memory over a long zoom, on the real data engine: the map and label layers load the
// generated demo city from the local map service and draw it for real (GL pbuffer, the phone's
// projection) for 1000 frames while the view zooms from level 15 up to 18, down to 13 and back to
// 15, five times over.
// Every zoom step brings new tiles, road textures, images, icons and level-bound label texts and
// lets the old ones go; the number of live GL textures (every name the driver has handed out,
// asked with glIsTexture) must come back to the same count at the end of each zoom, leaving out
// only those of tiles kept in the map's pool for reuse (whose references are checked instead).
#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <math.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CGridLayer.h"
#include "GridDrawObj.h"
#include "CMapCore.h"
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

// Who holds a live texture: the layer's group record it belongs to (key, sizes, references), one
// of the engine's shared road and background textures, or nobody (a name no record knows).
std::string Text(const CVString& s)
{
    CVString copy(s);
    std::string out;
    for (const unsigned short* u = copy.GetBuffer(); u && *u; ++u) {
        char b[8];
        if (*u >= 32 && *u < 127)
            out += (char)*u;
        else
            snprintf(b, sizeof b, "\\u%04x", *u), out += b;
    }
    return out;
}

// The map layer's texture references by record name, as its built tiles hold them (one a road or
// pattern key that names a texture, one an image), counting the tiles a buffer shows (shown) and
// every tile the layer keeps, shown or only pooled for reuse (all).
struct TileRefs {
    std::map<std::string, int> shown, all;
};

TileRefs MapTileRefs(CGridLayer& grid)
{
    TileRefs refs;
    for (int p = 0; p < grid.m_arPool.GetSize(); ++p) {
        GridDrawLayerMan* tile = grid.m_arPool[p];
        if (!tile)
            continue;
        auto count = [&](const CVString& name) {
            ++refs.all[Text(name)];
            if (tile->m_nRef > 0)
                ++refs.shown[Text(name)];
        };
        for (int o = 0; o < tile->m_arObjs.GetSize(); ++o) {
            GridDrawObj* obj = tile->m_arObjs[o];
            if (!obj)
                continue;
            for (int k = 0; k < obj->m_arRoadKeys.GetSize(); ++k)
                if (!obj->m_arRoadKeys[k].strTextrue.IsEmpty())
                    count(obj->m_arRoadKeys[k].strTextrue);
            for (int k = 0; k < obj->m_arPatternKeys.GetSize(); ++k)
                count(obj->m_arPatternKeys[k].strTextrue);
            for (int k = 0; k < obj->m_arImages.GetSize(); ++k)
                if (obj->m_arImages[k])
                    count(obj->m_arImages[k]->strName);
        }
    }
    return refs;
}

// Calls f(key, record) for every texture record of the layer, under its group lock.
template <class F>
void ForEachRecord(CBaseLayer& layer, F f)
{
    CVMutexHold hold(layer.m_groupLock);
    void* pos = layer.m_textrueGroup.GetStartPosition();
    while (pos) {
        CVString key;
        void* value = nullptr;
        layer.m_textrueGroup.GetNextAssoc(pos, key, value);
        f(Text(key), (const tagImageTextrueRes*)value);
    }
}

void Owners(CBaseLayer& layer, const char* which, std::map<GLuint, std::string>& owners, const TileRefs* tiles)
{
    ForEachRecord(layer, [&](const std::string& key, const tagImageTextrueRes* r) {
        if (!r || !r->nTextrueID)
            return;
        char b[96];
        snprintf(b, sizeof b, " %ux%u (texture %ux%u), %d refs", r->nWidth, r->nHeight, r->nTexWidth, r->nTexHeight,
                 (int)r->nRef);
        std::string held;
        if (tiles) {
            auto it = tiles->shown.find(key);
            held = " (" + std::to_string(it == tiles->shown.end() ? 0 : it->second) + " from shown tiles)";
        }
        owners[r->nTextrueID] = std::string(which) + " '" + key + "'" + b + held;
    });
}

// The live textures by holder, one line each (GL names left out: they differ between runs).
std::multiset<std::string> Census(CGridLayer& grid, CBaseLayer& labels)
{
    std::map<GLuint, std::string> owners;
    const TileRefs tiles = MapTileRefs(grid);
    Owners(grid, "map", owners, &tiles);
    Owners(labels, "labels", owners, nullptr);
    const std::pair<GLuint, const char*> shared[] = {
        {CMapCore::m_iBackGroudMipmapTextrue.load(), "background"},
        {CMapCore::m_iRoadHatMipmapDefaultTextrue.load(), "road cap"},
        {CMapCore::m_iRoadMipmapDefaultTextrue.load(), "road"},
        {CMapCore::m_iRoadHaloMipmapDefaultTextrue.load(), "road halo"},
        {CMapCore::m_iRoadHaloHatMipmapDefaultTextrue.load(), "road halo cap"}};
    for (const auto& s : shared)
        if (s.first)
            owners[s.first] = std::string("engine ") + s.second;
    std::multiset<std::string> live;
    for (GLuint name = 1; name < 20000; ++name)
        if (glIsTexture(name)) {
            auto it = owners.find(name);
            live.insert(it != owners.end() ? it->second : "unowned");
        }
    return live;
}

// The lines of one list missing from the other, both ways.
std::string Diff(const std::multiset<std::string>& first, const std::multiset<std::string>& now,
                 const char* firstName = "only at the first end: ", const char* nowName = "only here:             ")
{
    std::string out;
    std::multiset<std::string> a(first), b(now);
    for (const std::string& s : first) {
        auto it = b.find(s);
        if (it != b.end())
            b.erase(it), a.erase(a.find(s));
    }
    for (const std::string& s : a)
        out += std::string("\n  ") + firstName + s;
    for (const std::string& s : b)
        out += std::string("\n  ") + nowName + s;
    return out;
}

// What a label buffer shows: each mark's texts and icon and where it stands.
std::multiset<std::string> Layout(const CPOIData* data)
{
    std::multiset<std::string> out;
    CPOIData* d = const_cast<CPOIData*>(data);
    CPOIData::ForEach<sPOIMark>(d->m_poiMarks, [&](sPOIMark* m) {
        char b[64];
        snprintf(b, sizeof b, " %d,%d side %d", (int)m->pt.x, (int)m->pt.y, (int)m->ePos);
        out.insert("point '" + Text(m->strTextKey) + "' '" + Text(m->strIconKey) + "'" + b);
    });
    CPOIData::ForEach<sArcMark>(d->m_arcMarks, [&](sArcMark* m) {
        std::string at;
        for (int i = 0; i < m->arrPos.GetSize(); ++i)
            at += " " + std::to_string((int)m->arrPos[i].x) + "," + std::to_string((int)m->arrPos[i].y);
        out.insert("line '" + Text(m->strTextKey) + "' '" + Text(m->strIconKey) + "'" + at);
    });
    return out;
}

// Draws the view of g_status, its labels placed again every 20 frames, until the state a count
// needs: no tile of the view missing in the map's shown buffer, and the labels' shown buffer
// placed on the complete view the same as the one before it, which was complete too (so both
// buffers hold the same textures). At least 60 frames, so that every shown label has been drawn
// and has its texture; false with the state left after a minute or 3000 frames.
bool Settle(CGridLayer& grid, CPoiMarkLayer& labels, CVZGL& gl, renderpeer::FakeClock& clock, std::string& why)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60); ++i) {
        if (i % 20 == 0) {
            CPOIData* f = static_cast<CPOIData*>(labels.m_dataControl.m_pFront);
            CPOIData* b = static_cast<CPOIData*>(labels.m_dataControl.m_pBack);
            CGridData* g = static_cast<CGridData*>(grid.m_dataControl.m_pFront);
            const bool tiles = g && g->m_arMissing.GetSize() == 0 && !grid.m_dataControl.GetSwapStatus();
            const bool complete = f && b && !labels.m_dataControl.GetSwapStatus() && !f->m_bPartial && !b->m_bPartial &&
                                  f->m_nLevel == b->m_nLevel;
            const std::string moved = complete ? Diff(Layout(b), Layout(f), "before: ", "now:    ") : "";
            const bool placed = complete && moved.empty();
            if (i >= 60 && tiles && placed)
                return true;
            why = std::string(tiles ? "" : "tiles of the view missing; ") +
                  (complete ? "" : "labels placed on a part of the view") +
                  (placed || !complete ? "" : "labels placed differently twice:" + moved);
            if (!tiles)
                EngineEnv::WaitIdle();
            labels.m_nReloadReason = UPDATA_FORCE;  // the labels of the tiles now stored
        }
        grid.Req(g_status);
        labels.Req(g_status);
        CVZGL::RenderThread(&gl);
        clock.Advance(50);
    }
    return false;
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
        std::vector<std::multiset<std::string>> census;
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
                // The view of the zoom's end, settled: every tile of the view stored and built,
                // and the labels placed on the whole view, twice alike (the last placement made
                // from a complete one, so the layout shown is the one the whole view gives). An
                // idle tile client alone is not that state: a tile whose answer broke off or was
                // left unread is asked again by a later frame, so under load a tile or a label can
                // still arrive during the frames after it. The count is only taken then.
                ASSERT_TRUE(EngineEnv::WaitIdle());
                std::string unsettled;
                ASSERT_TRUE(Settle(grid, labels, gl, clock, unsettled)) << "zoom " << frame / kZoom + 1 << ": "
                                                                       << unsettled;
                // Textures whose last user went in the last builds are deleted at a layer's next
                // buffer switch, which a settled view may not have had yet: let them go now, as
                // that switch would, so the count is what the shown view holds.
                grid.ReleaseGLRes();
                labels.ReleaseGLRes();
                // A tile the view no longer shows stays pooled for reuse, with its textures, until
                // newer tiles push it out; which tiles are still pooled at a zoom end depends on
                // the frames the tiles first arrived in (the first zoom's, on a loaded machine).
                // Those textures are not the view's: counted apart, each of them accounted for
                // by the pooled tiles' references, as is every reference of the map's records.
                int pooledOnly = 0;
                const TileRefs tiles = MapTileRefs(grid);
                ForEachRecord(grid, [&](const std::string& key, const tagImageTextrueRes* r) {
                    auto all = tiles.all.find(key);
                    EXPECT_EQ(r->nRef, all == tiles.all.end() ? 0 : all->second)
                        << "zoom " << frame / kZoom + 1 << ": the references of map record '" << key
                        << "' are the ones its tiles hold";
                    if (r->nTextrueID && tiles.shown.find(key) == tiles.shown.end())
                        ++pooledOnly;
                });
                atEnd.push_back(LiveTextures() - pooledOnly);
                census.push_back(Census(grid, labels));
                {
                    CPOIData* f = static_cast<CPOIData*>(labels.m_dataControl.m_pFront);
                    CGridData* g = static_cast<CGridData*>(grid.m_dataControl.m_pFront);
                    printf("zoom end: %d point labels, %d line labels%s, %d tiles, %d missing\n",
                           f ? f->m_poiMarks.GetCount() : -1, f ? f->m_arcMarks.GetCount() : -1,
                           f && f->m_bPartial ? " (partial)" : "", g ? g->m_arTiles.GetSize() : -1,
                           g ? g->m_arMissing.GetSize() : -1);
                }
            }
        }
        ASSERT_EQ(atEnd.size(), 5u);
        printf("live textures of the view at the end of each zoom:");
        for (int n : atEnd)
            printf(" %d", n);
        printf("; at most %d during the zooms\n", peak);
        EXPECT_GT(atEnd[0], 3) << "the view draws textured roads, icons and texts";
        for (size_t i = 1; i < atEnd.size(); ++i)
            EXPECT_EQ(atEnd[i], atEnd[0]) << "zoom " << i + 1 << Diff(census[0], census[i]);
        for (size_t i = 0; i < census.size(); ++i)
            EXPECT_EQ(census[i].count("unowned"), 0u) << "zoom " << i + 1 << ": live textures no layer's record knows";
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
