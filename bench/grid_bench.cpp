// Tile drawing and tile building of the grid layer on a synthetic dense city (blocks, parks, a
// street grid with bordered roads, thin paths, buildings), level 18, 480 x 800, llvmpipe with a
// fixed thread count.
//  - Frame: CGridLayer::Draw of a full screen of tiles against the raw GL draw of the very same
//    arrays, each as often and with the same primitive as the engine draws it, in the fewest calls
//    (one colour, one call an array family, primitive and tile, texturing only where the engine
//    textures) with the same glFlush calls as the engine makes (a flush lets the rasteriser
//    threads start early, so a reference without them would be timed differently); also both
//    with glFlush turned into nothing. The figure is the CPU time of the GL thread (the benchmark's thread), which the
//    rasteriser's own threads do not blur; wall time is printed beside it.
//  - Frame with overlays: the same city with traffic on every road, a 2 000-point route with
//    traffic (flat and textured pieces), 50 traffic events and the own and a shared position,
//    every layer's Draw against the raw GL draw of the same arrays.
//  - Build: CGridData::AddData (tiles/s, vertices/s) against the bare triangulation and ribbon
//    calls over the same geometry.
// Each figure is printed as a ratio against its reference of the same run, the median of
// interleaved repetitions with its range. A set-up that is not complete (no GL, the icons of the
// overlays not generated, an event off the screen) or a reference whose flushes differ from the
// engine's fails the bench.
#include <GLES/gl.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <string>
#include <random>
#include <vector>

#include "CGridLayer.h"
#include "CITSRouteLayer.h"
#include "CLocationLayer.h"
#include "CTrafficEventLayer.h"
#include "CTrafficLayer.h"
#include "CZVDBGeoMEventLable.h"
#include "CMapCore.h"
#include "CMapResMan.h"
#include "CVMainGlobalMan.h"
#include "CVZGL.h"
#include "CZVDBGeoBArc.h"
#include "CZVDBGeoBRegion2D.h"
#include "GLBench.h"
#include "RatioReporter.h"
#include "StyleFixtures.h"
#include "Textrue.h"
#include "ZGLPolygon.h"

namespace {

bool g_flush = true;
long g_flushes = 0;  // glFlush calls so far, forwarded or not

}  // namespace

// The benchmark's own glFlush: counts the call and forwards it to the driver unless the run
// measures without flushes.
extern "C" GL_API void GL_APIENTRY glFlush()
{
    static auto real = reinterpret_cast<void(GL_APIENTRY*)()>(dlsym(RTLD_NEXT, "glFlush"));
    ++g_flushes;
    if (g_flush && real)
        real();
}

namespace {

using stylefix::Bytes;
using stylefix::PutLE16;
using stylefix::PutLE32;

const int W = 480, H = 800;
enum { BLOCK = 1, PARK = 2, ROAD = 3, PATH = 4, HOUSE = 5 };

Bytes StyleFile(bool traffic = false)
{
    stylefix::StyleSection section;
    section.background[0] = 230;
    section.background[1] = 230;
    section.background[2] = 220;
    section.background[3] = 255;
    auto surface = [](uint32_t c) {
        Bytes b;
        PutLE32(b, c);
        return b;
    };
    auto line = [](uint32_t fill, uint32_t border, unsigned char flags, unsigned char w, unsigned char w2) {
        Bytes b;
        PutLE32(b, border);
        PutLE32(b, fill);
        b.insert(b.end(), {flags, w, w2, 0, 0});
        b.insert(b.end(), 22, 0);
        return b;
    };
    Bytes house;
    PutLE16(house, 20);
    PutLE16(house, 100);
    house.insert(house.end(), {0, 0});
    PutLE32(house, MapClr(90, 90, 90, 255));
    PutLE32(house, MapClr(180, 170, 160, 255));
    PutLE32(house, MapClr(200, 190, 180, 255));
    section.records = {{MAPDIS_SURFACE, surface(MapClr(240, 235, 225, 255)), 1},
                       {MAPDIS_SURFACE, surface(MapClr(170, 220, 150, 255)), 2},
                       {MAPDIS_LINE, line(MapClr(255, 255, 255, 255), MapClr(150, 150, 150, 255), 1, 8, 12), 3},
                       {MAPDIS_LINE, line(MapClr(120, 120, 120, 255), 0, 0, 1, 1), 4},
                       {MAPDIS_HOUSE, house, 5}};
    stylefix::StyleLevel level;
    for (uint16_t t = 1; t <= 5; ++t)
        level.entries.push_back({t, {t}});
    if (traffic) {
        // The traffic style: the same lines, and the icon of the events (type 6).
        Bytes icon(1, 0);
        const char name[24] = "event";
        icon.insert(icon.end(), name, name + 24);
        section.records.push_back({MAPDIS_POINT, icon, 6});
        level.entries.push_back({6, {6}});
    }
    section.levels.assign(20, level);
    return stylefix::BuildStyleFile({section});
}

std::vector<unsigned char> Points(const std::vector<std::pair<int, int>>& pts, int height = -1)
{
    std::vector<unsigned char> b;
    if (height >= 0)
        PutLE16(b, (uint16_t)height);
    b.push_back(255);
    for (const auto& p : pts) {
        PutLE16(b, (uint16_t)p.first);
        PutLE16(b, (uint16_t)p.second);
    }
    return b;
}

template <class T>
void AddObj(CZVDBGeoLayer& layer, uint32_t style, const std::vector<unsigned char>& bytes)
{
    T obj;
    obj.Read((const char*)bytes.data(), (uint32_t)bytes.size());
    layer.Add((EZVDBGeoObjType)obj.GetType(), style, &obj);
}

// A dense city tile: 8 x 8 blocks of 128 units, each a block area with four buildings, parks with
// wobbly outlines, bordered streets between the blocks and thin paths through them.
std::unique_ptr<CZVDBEntiy> CityTile(int col, int row, std::mt19937& rng)
{
    CZVDBID key;
    key.m_ulType = 1;
    key.m_ucRecType = 4;
    key.m_cClass = 1;
    key.m_cDataLevel = key.m_cReqLevel = key.m_cViewLevel = key.m_cRow = 18;
    key.m_nBlock = col;
    key.m_nParcel = row;
    key.m_rcBound = CVRect(col * 1024, (row + 1) * 1024, (col + 1) * 1024, row * 1024);
    CZVDBGeoLayer areas, roads, houses;
    areas.SetType(ZVDB_GEO_BREGION2D);
    roads.SetType(ZVDB_GEO_BARC);
    houses.SetType(ZVDB_GEO_BREGION3D);
    std::uniform_real_distribution<double> jitter(0.75, 1.0);
    for (int by = 0; by < 8; ++by)
        for (int bx = 0; bx < 8; ++bx) {
            const int x = bx * 128 + 10, y = by * 128 + 10;
            if ((bx + by) % 5 == 0) {
                std::vector<std::pair<int, int>> park;
                for (int k = 0; k < 40; ++k) {
                    const double a = 2 * M_PI * k / 40, r = 50 * jitter(rng);
                    park.push_back({x + 54 + (int)(r * cos(a)), y + 54 + (int)(r * sin(a))});
                }
                AddObj<CZVDBGeoBRegion2D>(areas, PARK, Points(park));
            } else {
                AddObj<CZVDBGeoBRegion2D>(areas, BLOCK, Points({{x, y}, {x + 108, y}, {x + 108, y + 108}, {x, y + 108}}));
                for (int h = 0; h < 4; ++h) {
                    const int hx = x + 8 + (h % 2) * 52, hy = y + 8 + (h / 2) * 52;
                    AddObj<CZVDBGeoBRegion3D>(
                        houses, HOUSE,
                        Points({{hx, hy}, {hx + 40, hy}, {hx + 40, hy + 25}, {hx + 25, hy + 40}, {hx, hy + 40}}, 20));
                }
            }
            std::vector<std::pair<int, int>> path;
            for (int k = 0; k <= 8; ++k)
                path.push_back({x + k * 13, y + 54 + (k % 2) * 6});
            AddObj<CZVDBGeoBArc>(roads, PATH, Points(path));
        }
    for (int k = 0; k <= 8; ++k) {
        std::vector<std::pair<int, int>> h, v;
        for (int s = 0; s <= 16; ++s) {
            h.push_back({s * 64, k * 128 + (s % 3)});
            v.push_back({k * 128 + (s % 3), s * 64});
        }
        AddObj<CZVDBGeoBArc>(roads, ROAD, Points(h));
        AddObj<CZVDBGeoBArc>(roads, ROAD, Points(v));
    }
    std::unique_ptr<CZVDBEntiy> e(new CZVDBEntiy);
    e->SetID(key);
    e->Add(areas);
    e->Add(roads);
    e->Add(houses);
    return e;
}

// The shared scene: styles, GL bench, textures and a layer whose front shows a 3 x 3 city.
struct Scene {
    glbench::GLBench bench;
    CMapResMan res;
    CGridLayer layer;
    CVZGL gl;
    CMapStatus status;
    std::vector<std::unique_ptr<CZVDBEntiy>> tiles;
    CZVDBEntiySet set;
    bool ok = false;

    Scene()
    {
        setenv("LP_NUM_THREADS", "4", 1);
        if (!bench.Open(W, H))
            return;
        InitGlobalData();
        const Bytes style = StyleFile();
        res.LoadMapStyle(MAPSTYLE_VECTOR, style.data(), (uint32_t)style.size(), 0);
        GetGlobalMan()->m_pMapResMan = &res;
        CVZGL::VZGLInit(&gl);
        CVZGL::VZGLResize(W, H, 400, 5000, 1200);
        unsigned char white[64];
        for (unsigned char& c : white)
            c = 255;
        std::atomic<uint32_t>* textures[] = {&CMapCore::m_iRoadMipmapDefaultTextrue, &CMapCore::m_iRoadHatMipmapDefaultTextrue,
                                             &CMapCore::m_iRoadHaloMipmapDefaultTextrue,
                                             &CMapCore::m_iRoadHaloHatMipmapDefaultTextrue, &CMapCore::m_iBackGroudMipmapTextrue};
        for (std::atomic<uint32_t>* t : textures) {
            unsigned int name = 0;
            CreateTextrue(name, 4, 4, 32, (char*)white);
            *t = name;
        }
        layer.SetLayerType(LAYER_MAP, LAYER_ALIGN_CENTER);
        std::mt19937 rng(7);
        for (int i = 0; i < 9; ++i)
            tiles.push_back(CityTile(i % 3, i / 3, rng));
        for (auto& t : tiles)
            set.Attach(t.get());
        CGridData* front = static_cast<CGridData*>(layer.m_dataControl.m_pFront);
        front->AddData(&set, 1, 0);
        status.fLevel = 18;
        status.fRotation = 0;
        status.fOverlook = 0;
        status.ptCenter = {1536, 1536, 0};
        status.rcScreen = CVRect(0, 0, W, H);
        // The view's matrix, as the map core keeps it for the layers that place icons on screen.
        CVZGL::SaveMatrix(status.fOverlook, status.fRotation, 1.0f);
        ok = true;
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void FrameStart(const Scene& s)
{
    CVZGL::RenderThread(const_cast<CVZGL*>(&s.gl));
    glRotatef(s.status.fOverlook, 1, 0, 0);
    glRotatef(s.status.fRotation, 0, 0, 1);
}

// The index range [first, last) that a run of keys covers (one chunk: the scene's tiles are far
// below a chunk's size), and the chunk it counts from.
struct KeySpan {
    int32_t first = 0, last = 0, base = 0;
};
KeySpan Span(const GridDrawKeys& keys, int from, int to)
{
    KeySpan s;
    for (int k = from; k < to; ++k) {
        const tagDrawKey& key = keys[k];
        if (key.nCount <= 0)
            continue;
        if (s.last == s.first) {
            s.first = key.nStart;
            s.base = key.nBase;
        }
        s.last = key.nStart + key.nCount;
    }
    return s;
}

// The raw draw of a tile set's arrays: per tile and array family one call over all its indices
// (per primitive where a family holds triangles and lines, as the roofs and outlines of
// buildings do), every array the engine draws as often as the engine draws it: the background
// quad of a vector tile, areas, thin lines, caps and ribbons in two passes, and walls, roofs and
// outlines in the depth and the colour pass, the walls of the colour pass with their colours.
// Texturing is on for the caps and ribbons only, as in the engine.
void RawTiles(const Scene& s, GridTileList& tiles, bool mapTiles = true)
{
    const float* back = const_cast<Scene&>(s).res.GetBackGroundDefaultClr(MAPSTYLE_VECTOR);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (int t = 0; t < tiles.GetSize(); ++t) {
        GridDrawLayerMan* tile = tiles[t];
        glPushMatrix();
        glTranslatef((float)(tile->m_id.m_rcBound.left - s.status.ptCenter.x),
                     (float)(tile->m_id.m_rcBound.bottom - s.status.ptCenter.y), 0);
        if (mapTiles && back) {
            const float w = (float)(tile->m_id.m_rcBound.right - tile->m_id.m_rcBound.left);
            const float h = (float)(tile->m_id.m_rcBound.top - tile->m_id.m_rcBound.bottom);
            const float quad[12] = {0, 0, 0, 0, h, 0, w, h, 0, w, 0, 0};
            glColor4f(back[0], back[1], back[2], back[3]);
            glVertexPointer(3, GL_FLOAT, 0, quad);
            glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        }
        for (int i = 0; i < tile->m_arObjs.GetSize(); ++i) {
            GridDrawObj* o = tile->m_arObjs[i];
            glColor4f(0.5f, 0.5f, 0.5f, 1);
            if (o->m_arPointIndex.GetSize() && o->m_cKind != ZVDB_GEO_BREGION3D) {
                glVertexPointer(3, GL_SHORT, 0, o->m_arPoints.GetData());
                glDrawElements(o->m_cKind == ZVDB_GEO_BARC ? GL_LINES : GL_TRIANGLES, o->m_arPointIndex.GetSize(),
                               GL_UNSIGNED_SHORT, o->m_arPointIndex.GetData());
            }
            // The map's layer flushes after the thin roads of each road object that has points.
            if (mapTiles && o->m_cKind == ZVDB_GEO_BARC && o->m_arPoints.GetSize() > 0)
                glFlush();
            if (o->m_arRibbonIndex.GetSize()) {
                glEnable(GL_TEXTURE_2D);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glBindTexture(GL_TEXTURE_2D, CMapCore::m_iRoadMipmapDefaultTextrue);
                // Border and fill: caps and ribbon are drawn twice, as the engine does, and each
                // pass of a road is flushed, as the engine's halo and road steps are.
                for (int pass = 0; pass < 2; ++pass) {
                    if (o->m_arCapIndex.GetSize()) {
                        glVertexPointer(3, GL_FLOAT, 0, o->m_arCap.GetData());
                        glTexCoordPointer(2, GL_FLOAT, 0, o->m_arCapCoord.GetData());
                        glDrawElements(GL_TRIANGLES, o->m_arCapIndex.GetSize(), GL_UNSIGNED_SHORT,
                                       o->m_arCapIndex.GetData());
                    }
                    glVertexPointer(3, GL_FLOAT, 0, o->m_arRibbon.GetData());
                    glTexCoordPointer(2, GL_FLOAT, 0, o->m_arRibbonCoord.GetData());
                    glDrawElements(GL_TRIANGLES, o->m_arRibbonIndex.GetSize(), GL_UNSIGNED_SHORT,
                                   o->m_arRibbonIndex.GetData());
                    if (o->m_cKind == ZVDB_GEO_BARC && o->m_arRibbon.GetSize() > 0)
                        glFlush();
                }
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                glDisable(GL_TEXTURE_2D);
            } else if (o->m_cKind == ZVDB_GEO_BARC && o->m_arRibbon.GetSize() > 0) {
                glFlush();
                glFlush();
            }
            if (o->m_cKind == ZVDB_GEO_BREGION3D && o->m_arHouseKeys.GetSize()) {
                const int n = o->m_arHouseKeys.GetSize(), third = n / 3;
                const KeySpan walls = Span(o->m_arHouseKeys, 0, third), roofs = Span(o->m_arHouseKeys, third, 2 * third),
                              outlines = Span(o->m_arHouseKeys, 2 * third, n);
                glEnable(GL_DEPTH_TEST);
                for (int pass = 0; pass < 2; ++pass) {
                    if (walls.last > walls.first) {
                        glVertexPointer(3, GL_SHORT, 0, o->m_arWalls.GetData());
                        if (pass == 1) {
                            glEnableClientState(GL_COLOR_ARRAY);
                            glColorPointer(4, GL_UNSIGNED_BYTE, 0, o->m_arWallColours.GetData());
                        }
                        glDrawArrays(GL_TRIANGLES, walls.first, walls.last - walls.first);
                        if (pass == 1)
                            glDisableClientState(GL_COLOR_ARRAY);
                    }
                    glVertexPointer(3, GL_SHORT, 0, o->m_arPoints.GetData() + roofs.base);
                    if (roofs.last > roofs.first)
                        glDrawElements(GL_TRIANGLES, roofs.last - roofs.first, GL_UNSIGNED_SHORT,
                                       o->m_arPointIndex.GetData() + roofs.first);
                    if (outlines.last > outlines.first)
                        glDrawElements(GL_LINES, outlines.last - outlines.first, GL_UNSIGNED_SHORT,
                                       o->m_arPointIndex.GetData() + outlines.first);
                }
                glDisable(GL_DEPTH_TEST);
            }
        }
        glPopMatrix();
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

void BM_FrameEngine(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no GL");
        return;
    }
    g_flush = state.range(0) != 0;
    const long flushesBefore = g_flushes;
    for (auto _ : state) {
        FrameStart(s);
        s.layer.Draw(s.status);
        glFinish();
    }
    g_flush = true;
    state.counters["flushes"] = (double)(g_flushes - flushesBefore) / (double)state.iterations();
}
BENCHMARK(BM_FrameEngine)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same arrays drawn raw: per tile and array family one call over all its indices.
void BM_FrameRaw(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no GL");
        return;
    }
    CGridData* front = static_cast<CGridData*>(s.layer.m_dataControl.m_pFront);
    g_flush = state.range(0) != 0;
    const long flushesBefore = g_flushes;
    for (auto _ : state) {
        FrameStart(s);
        RawTiles(s, front->m_arTiles);
        glFinish();
    }
    g_flush = true;
    state.counters["flushes"] = (double)(g_flushes - flushesBefore) / (double)state.iterations();
}
BENCHMARK(BM_FrameRaw)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The overlays over the same city, in the scene's styles (extended by a resource pack of icons
// and overlay lines, and a traffic style with the city's lines): traffic tiles of every road, a
// 2 000-point route, 50 events and two positions, each layer's front filled as its loader would.
enum { EVENT = 6, LOC_ICON = 1, DASH_ICON = 2, FLAT_LINE = 60, DASH_LINE = 61, FOCUS_LINE = 62 };

tagLocationDrawParam Position(int32_t x, int32_t y, float heading)
{
    tagLocationDrawParam m;
    m.x = x;
    m.y = y;
    m.fAccuracy = 40;
    m.fHeading = heading;
    m.nNormalStyle = m.nAltStyle = m.nArrowStyle = m.nAltArrowStyle = LOC_ICON;
    m.nFillClr = FLAT_LINE;
    m.nOutlineClr = FOCUS_LINE;
    return m;
}

tagDataset* g_route = nullptr;
int RouteData(tagDataset& d, uint32_t&)
{
    if (!g_route)
        return 0;
    d.arrElements.Copy(g_route->arrElements);
    return 1;
}

struct Overlays {
    Scene& s;
    stylefix::TempDir dir;
    CTrafficLayer traffic;
    CITSRouteLayer route;
    CTrafficEventLayer events;
    CLocationLayer own, shared;
    std::unique_ptr<CZVDBEntiy> eventTile;
    CZVDBEntiySet eventSet;
    bool ok = false;

    // 50 events spread over the screen.
    void TileEvents()
    {
        CZVDBID key;
        key.m_cDataLevel = key.m_cReqLevel = key.m_cViewLevel = 18;
        key.m_rcBound = CVRect(0, 3072, 3072, 0);
        CZVDBGeoLayer labels;
        labels.SetType(ZVDB_GEO_MEVENTLABLE);
        for (int i = 0; i < 50; ++i) {
            CZVDBGeoMEventLable e;
            e.m_lX = 1536 - 200 + (i % 10) * 45;
            e.m_lY = 1536 - 350 + (i / 10) * 150;
            e.m_nStyle = EVENT;
            e.m_szKey[0] = (char)('A' + i % 26);
            labels.Add(ZVDB_GEO_MEVENTLABLE, EVENT, &e);
        }
        eventTile.reset(new CZVDBEntiy);
        eventTile->SetID(key);
        eventTile->Add(labels);
        eventSet.SetLevel(18);
        eventSet.Attach(eventTile.get());
    }

    explicit Overlays(Scene& scene) : s(scene)
    {
        if (!s.ok)
            return;
        const Bytes png = stylefix::GeneratorPng(16, 16, 32), dash = stylefix::GeneratorPng(8, 16, 32);
        if (png.empty() || dash.empty()) {
            fprintf(stderr, "grid_bench: the overlay icons could not be generated (tools/mapgen under %s)\n",
                    stylefix::MapgenDir().c_str());
            return;
        }
        const std::string pngText(png.begin(), png.end()), dashText(dash.begin(), dash.end());
        const std::vector<std::pair<std::string, std::string>> files = {
            {"point.sty", "[{\"id\":1,\"srcID\":101,\"width\":16,\"height\":16},"
                          "{\"id\":2,\"srcID\":102,\"width\":8,\"height\":16}]"},
            {"line.sty", "[{\"id\":60,\"r\":220,\"g\":40,\"b\":40,\"weight\":6,\"opacity\":1},"
                         "{\"id\":61,\"r\":90,\"g\":90,\"b\":90,\"weight\":6,\"dashstyle\":2,\"opacity\":1},"
                         "{\"id\":62,\"r\":40,\"g\":200,\"b\":40,\"weight\":6,\"opacity\":1}]"},
            {"imgres.cfg", "[{\"id\":101,\"src\":\"/MapRes/loc.png\"},{\"id\":102,\"src\":\"/MapRes/dash.png\"}]"},
            {"MapRes/loc.png", pngText},
            {"MapRes/dash.png", dashText},
            {"TrafficRes/event.png", pngText}};
        if (!stylefix::WriteFile(dir + "ResPack.rs", stylefix::MakePackOf(files, 0, 1)) ||
            s.res.InitResPackFile(stylefix::Text(dir.Path())) != 1 || s.res.LoadExtensionRes() != 1)
            return;
        const Bytes style = StyleFile(true);
        s.res.LoadMapStyle(MAPSTYLE_TRAFFIC, style.data(), (uint32_t)style.size(), 0);
        CMapCore::SetLevel(18);

        traffic.SetLayerType(LAYER_TRAFFIC, LAYER_ALIGN_CENTER);
        static_cast<CTrafficData*>(traffic.m_dataControl.m_pFront)->AddData(&s.set);

        // The route: 20 pieces of 100 points winding through the city, flat and textured in turn,
        // each starting where the one before ended.
        tagDataset route;
        int32_t x = 200, y = 200;
        for (int piece = 0; piece < 20; ++piece) {
            CGeoElement e;
            e.m_attr.m_nKind = 2;
            e.m_attr.m_nIndex = piece;
            e.m_attr.m_nIconStyle = (int16_t)(piece % 2 ? DASH_LINE : FLAT_LINE);
            e.m_attr.m_nSecondIconStyle = FOCUS_LINE;
            CVPointArray pts;
            for (int k = 0; k < 100; ++k) {
                if (k > 0) {
                    x += 14;
                    y += (k % 2 ? 9 : -5);
                }
                _VPoint p = {x * 100, y * 100};
                pts.Add(p);
            }
            e.m_geo.AddPart(&pts);
            e.m_geo.m_type = 2;
            route.arrElements.Add(e);
        }
        g_route = &route;
        this->route.SetLayerType(LAYER_ITS_ROUTE, LAYER_ALIGN_CENTER);
        this->route.SetDataCallBackFunc(RouteData);
        this->route.m_nReloadReason = UPDATA_FORCE;
        CMapStatus at18 = s.status;
        this->route.Req(at18);
        this->route.m_dataControl.SwitchData(at18);
        g_route = nullptr;

        TileEvents();
        this->events.SetLayerType(LAYER_TRAFFIC_EVENT, LAYER_ALIGN_CENTER);
        static_cast<CTrafficEventData*>(this->events.m_dataControl.m_pFront)->AddEvent(&eventSet);

        own.SetLayerType(LAYER_LOCATION, LAYER_ALIGN_CENTER);
        shared.SetLayerType(LAYER_SHARED_LOCATION, LAYER_ALIGN_CENTER);
        CLocationParamArray mine, friends;
        tagLocationDrawParam me = Position(1536, 1536, 45), pal = Position(1700, 1400, -1);
        mine.Add(me);
        friends.Add(pal);
        static_cast<CLocationData*>(own.m_dataControl.m_pFront)->SetData(mine, at18);
        static_cast<CLocationData*>(shared.m_dataControl.m_pFront)->SetData(friends, at18);
        CBaseLayer* all[5] = {&traffic, &this->route, &this->events, &own, &shared};
        for (CBaseLayer* l : all)
            l->m_bShow = 1;
        // Every event must land on the screen, or the engine would skip icons the raw draw draws.
        CDataset3D* shown = static_cast<CTrafficEventData*>(this->events.m_dataControl.m_pFront)->GetEvent();
        for (int i = 0; i < shown->arrElements.GetSize(); ++i) {
            const _VPoint3 p = shown->arrElements[i].m_geo.GetPartPt(0, 0);
            int32_t sx = 0, sy = 0;
            if (!CVZGL::World2Screen(p.x - s.status.ptCenter.x, p.y - s.status.ptCenter.y, 0, sx, sy) ||
                !s.status.rcScreen.PtInRect(sx, sy)) {
                fprintf(stderr, "grid_bench: event %d lies off the screen\n", i);
                return;
            }
        }
        ok = true;
    }
};

Overlays& TheOverlays()
{
    static Overlays overlays(TheScene());
    return overlays;
}

void BM_FrameOverlaysEngine(benchmark::State& state)
{
    Scene& s = TheScene();
    Overlays& o = TheOverlays();
    if (!o.ok) {
        state.SkipWithError("no GL or styles");
        return;
    }
    CBaseLayer* layers[6] = {&s.layer, &o.traffic, &o.events, &o.route, &o.own, &o.shared};
    const long flushesBefore = g_flushes;
    for (auto _ : state) {
        FrameStart(s);
        for (CBaseLayer* l : layers)
            l->Draw(s.status);
        glFinish();
    }
    state.counters["flushes"] = (double)(g_flushes - flushesBefore) / (double)state.iterations();
}
BENCHMARK(BM_FrameOverlaysEngine)->Unit(benchmark::kMillisecond);

// The overlays' arrays raw: the route one call a chunk, each event and position icon one quad,
// each circle its fan and outline.
void BM_FrameOverlaysRaw(benchmark::State& state)
{
    Scene& s = TheScene();
    Overlays& o = TheOverlays();
    if (!o.ok) {
        state.SkipWithError("no GL or styles");
        return;
    }
    CGridData* grid = static_cast<CGridData*>(s.layer.m_dataControl.m_pFront);
    CTrafficData* traffic = static_cast<CTrafficData*>(o.traffic.m_dataControl.m_pFront);
    CITSRouteData* route = static_cast<CITSRouteData*>(o.route.m_dataControl.m_pFront);
    CDataset3D* events = static_cast<CTrafficEventData*>(o.events.m_dataControl.m_pFront)->GetEvent();
    CLocationData* positions[2] = {static_cast<CLocationData*>(o.own.m_dataControl.m_pFront),
                                   static_cast<CLocationData*>(o.shared.m_dataControl.m_pFront)};
    CVString icon = s.res.GetPointDrawParam(LOC_ICON)->strName;
    const float quad[12] = {-8, -8, 0, -8, 8, 0, 8, 8, 0, 8, -8, 0};
    const float uv[8] = {0, 1, 0, 0, 1, 0, 1, 1};
    const long flushesBefore = g_flushes;
    for (auto _ : state) {
        FrameStart(s);
        RawTiles(s, grid->m_arTiles);
        RawTiles(s, traffic->m_arTiles, false);
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glBindTexture(GL_TEXTURE_2D, CMapCore::m_iRoadMipmapDefaultTextrue);
        for (int c = 0; c < route->m_arrChunks.GetSize(); ++c) {
            const int32_t base = route->m_arrChunks[c].nBase;
            int32_t first = route->m_arrIndices.GetSize(), last = 0;
            auto span = [&](const tagDrawKey& k) {
                if (k.nBase == base && k.nCount > 0) {
                    first = k.nStart < first ? k.nStart : first;
                    last = k.nStart + k.nCount > last ? k.nStart + k.nCount : last;
                }
            };
            for (int k = 0; k < route->m_arrDrawKeys.GetSize(); ++k)
                span(route->m_arrDrawKeys[k]);
            for (int k = 0; k < route->m_arrSpillKeys.GetSize(); ++k)
                span(route->m_arrSpillKeys[k]);
            if (last <= first)
                continue;
            glPushMatrix();
            glTranslatef((float)(route->m_arrChunks[c].x - s.status.ptCenter.x),
                         (float)(route->m_arrChunks[c].y - s.status.ptCenter.y), 0);
            glVertexPointer(3, GL_FLOAT, 0, route->m_arrVertices.GetData() + base);
            glTexCoordPointer(2, GL_FLOAT, 0, route->m_arrTexCoords.GetData() + 2 * base);
            glDrawElements(GL_TRIANGLES, last - first, GL_UNSIGNED_SHORT, route->m_arrIndices.GetData() + first);
            glPopMatrix();
        }
        glFlush();  // the route layer flushes once after its ribbons
        tagImageTextrueRes* rec = o.own.GetImageFromGroup(icon);
        glBindTexture(GL_TEXTURE_2D, rec ? rec->nTextrueID : 0);
        glVertexPointer(3, GL_FLOAT, 0, quad);
        glTexCoordPointer(2, GL_FLOAT, 0, uv);
        for (int i = 0; i < events->arrElements.GetSize(); ++i) {
            const _VPoint3 p = events->arrElements[i].m_geo.GetPartPt(0, 0);
            glPushMatrix();
            glTranslatef((float)(p.x - s.status.ptCenter.x), (float)(p.y - s.status.ptCenter.y), 0);
            glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
            glPopMatrix();
        }
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_2D);
        for (CLocationData* d : positions)
            for (int i = 0; i < d->GetData().GetSize(); ++i) {
                tagLocationDrawParam& m = d->GetData()[i];
                glPushMatrix();
                glTranslatef((float)(m.x - s.status.ptCenter.x), (float)(m.y - s.status.ptCenter.y), 0);
                glVertexPointer(3, GL_FLOAT, 0, m.arrCircle.GetData());
                glDrawArrays(GL_TRIANGLES, 0, m.arrCircle.GetSize());
                glVertexPointer(3, GL_FLOAT, 0, m.arrOutline.GetData());
                glDrawArrays(GL_LINE_LOOP, 0, m.arrOutline.GetSize());
                glEnable(GL_TEXTURE_2D);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glVertexPointer(3, GL_FLOAT, 0, quad);
                glTexCoordPointer(2, GL_FLOAT, 0, uv);
                glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                glDisable(GL_TEXTURE_2D);
                glPopMatrix();
            }
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
    }
    state.counters["flushes"] = (double)(g_flushes - flushesBefore) / (double)state.iterations();
}
BENCHMARK(BM_FrameOverlaysRaw)->Unit(benchmark::kMillisecond);

// Building: AddData over the nine dense tiles into a fresh buffer of a fresh layer.
void BM_BuildEngine(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no GL");
        return;
    }
    double vertices = 0;
    for (auto _ : state) {
        CGridLayer layer;
        CGridData* back = static_cast<CGridData*>(layer.m_dataControl.m_pBack);
        back->AddData(&s.set, 1, 0);
        for (int t = 0; t < back->m_arTiles.GetSize(); ++t)
            for (int i = 0; i < back->m_arTiles[t]->m_arObjs.GetSize(); ++i) {
                GridDrawObj* o = back->m_arTiles[t]->m_arObjs[i];
                vertices += o->m_arPoints.GetSize() + o->m_arRibbon.GetSize() + o->m_arCap.GetSize() +
                            o->m_arWalls.GetSize();
            }
        layer.ClearLayer();
    }
    state.counters["tiles/s"] = benchmark::Counter(9.0 * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["vertices/s"] = benchmark::Counter(vertices, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildEngine)->Unit(benchmark::kMillisecond);

// The bare calls over the same geometry: the triangulation of every area and roof, the walls, and
// a ribbon of every road (with caps) through the draw object's builder alone.
void BM_BuildBare(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no GL");
        return;
    }
    for (auto _ : state) {
        for (auto& tile : s.tiles) {
            CVArray<_VPointS3, _VPointS3&> v, walls;
            CVArray<unsigned short, unsigned short> idx;
            CVArray<uint32_t, uint32_t> colours;
            GridDrawObj ribbons;
            CZVDBGeoLayerList& layers = tile->GetData();
            for (int l = 0; l < layers.GetSize(); ++l) {
                CZVDBGeoObjSetList& sets = layers[l]->GetData();
                for (int k = 0; k < sets.GetSize(); ++k) {
                    CZVDBGeoObjList& objs = sets[k]->GetData();
                    for (int i = 0; i < objs.GetSize(); ++i) {
                        CZVDBGeoObj* o = objs[i];
                        if (o->GetType() == ZVDB_GEO_BARC) {
                            CZVDBGeoBArc* a = (CZVDBGeoBArc*)o;
                            if (sets[k]->GetStyle() == ROAD)
                                ribbons.CreatePolyLineCropListS(a->GetData(), a->GetCount(), 32, 6, 1);
                        } else {
                            CZVDBGeoBRegion2D* r = (CZVDBGeoBRegion2D*)o;
                            if (o->GetType() == ZVDB_GEO_BREGION3D) {
                                ZGLCreatePolyHouseSideList(walls, colours, r->GetData(), r->GetCount(), 0xFF000000u, 20);
                                ZGLCreatePolySurfaceList(v, idx, r->GetData(), r->GetCount(), 20);
                            } else {
                                ZGLCreatePolySurfaceList(v, idx, r->GetData(), r->GetCount(), 0);
                            }
                        }
                    }
                }
            }
            benchmark::DoNotOptimize(v.GetData());
        }
    }
    state.counters["tiles/s"] = benchmark::Counter(9.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BuildBare)->Unit(benchmark::kMillisecond);

}  // namespace

// The flushes per frame of two benchmarks, which must be equal for their times to compare.
bool SameFlushes(const RatioReporter& reporter, const char* engine, const char* raw)
{
    const double e = reporter.Counter(engine, "flushes"), r = reporter.Counter(raw, "flushes");
    printf("  glFlush per frame: %s %.0f, %s %.0f\n", engine, e, raw, r);
    return e == r;
}

int main(int argc, char** argv)
{
    // The fixtures generate the overlay icons with the source tree's tools, wherever this runs.
    setenv("ME_SOURCE_DIR", ME_SOURCE_DIR, 0);
    InitializeInterleaved(argc, argv, 5, "0.5");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Failed())
        return 1;
    printf("\n");
    if (!SameFlushes(reporter, "BM_FrameEngine/1", "BM_FrameRaw/1") ||
        !SameFlushes(reporter, "BM_FrameOverlaysEngine", "BM_FrameOverlaysRaw")) {
        fprintf(stderr, "grid_bench: the raw draw does not flush as the engine does; no figure\n");
        return 1;
    }
    printf("CPU time of the GL thread, engine / raw GL (goal at most 1.2):\n");
    reporter.PrintRatio("frame", "BM_FrameEngine/1", "BM_FrameRaw/1", true);
    reporter.PrintRatio("frame, glFlush turned off in both", "BM_FrameEngine/0", "BM_FrameRaw/0", true);
    reporter.PrintRatio("frame with overlays", "BM_FrameOverlaysEngine", "BM_FrameOverlaysRaw", true);
    printf("wall time, engine / raw GL:\n");
    reporter.PrintRatio("frame", "BM_FrameEngine/1", "BM_FrameRaw/1");
    reporter.PrintRatio("frame with overlays", "BM_FrameOverlaysEngine", "BM_FrameOverlaysRaw");
    printf("build, wall time:\n");
    reporter.PrintRatio("build / bare calls (goal at most 1.2)", "BM_BuildEngine", "BM_BuildBare");
    benchmark::Shutdown();
    return 0;
}
