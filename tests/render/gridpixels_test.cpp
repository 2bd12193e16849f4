// The grid layer drawn for real into a 480 x 800 pbuffer: a vector tile with an area, a bordered
// capped road with a pattern over it, a thin line, an image and a level-18 building. Untilted, the
// picture is compared with a Cairo drawing of the same geometry (written from the shapes, not from
// the engine's arrays); tilted by -30 degrees and turned by 20, probes at the points the view
// matrices give must show each shape's colour, and the building's visible wall must be the one in
// front, its back walls hidden by the depth pass.
#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <math.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CGridLayer.h"
#include "CMapCore.h"
#include "CVZGL.h"
#include "GLBench.h"
#include "GridPeer.h"
#include "OverlayPeer.h"
#include "RenderPeer.h"
#include "Textrue.h"
#include "TestTempDir.h"

using namespace gridpeer;

namespace {

enum { AREA = 1, ROAD = 2, THIN = 3, HOUSE = 4 };
// The camera: one GL unit is one pixel on the map plane (the map is scaled by mid / near); the
// near plane is close enough that a tilt of 30 degrees keeps the whole screen in front of it.
const int W = 480, H = 800, MID = 1200, NEAR = 400;
const unsigned char BG[3] = {230, 230, 220}, RED[3] = {220, 40, 40}, FILL[3] = {40, 160, 40},
                    BLUE[3] = {30, 30, 200}, ROOF[3] = {120, 120, 120}, EDGE[3] = {60, 60, 60};
const unsigned char PATTERN[4] = {0, 0, 255, 128};
const int ROAD_WIDTH = 12;  // the bordered road's outer width, in pixels at its own level

// The tile at (2, 2): south-west corner (2048, 2048) in metres, one metre a tile unit.
const int TILE_X = 2048, TILE_Y = 2048;
const std::vector<std::pair<int, int>> kArea = {{300, 150}, {450, 150}, {450, 300}, {300, 300}};
const std::vector<std::pair<int, int>> kRoad = {{300, 600}, {700, 600}};
const std::vector<std::pair<int, int>> kThin = {{620, 130}, {620, 880}};
const std::vector<std::pair<int, int>> kNear = {{540, 680}, {580, 680}, {580, 684}, {540, 684}};
const std::vector<std::pair<int, int>> kFar = {{540, 686}, {580, 686}, {580, 720}, {540, 720}};
const int HOUSE_HEIGHT = 20, FAR_HEIGHT = 40;
const int WALL_ALPHA = 160;
const int IMAGE_X = 520, IMAGE_Y = 180, IMAGE_SIDE = 64;

CGridLayer* g_layer = nullptr;
CMapStatus g_status;

void RenderLayer()
{
    glRotatef(g_status.fOverlook, 1.0f, 0.0f, 0.0f);
    glRotatef(g_status.fRotation, 0.0f, 0.0f, 1.0f);
    g_layer->Draw(g_status);
}

class GridPixelTest : public ::testing::Test {
protected:
    glbench::GLBench bench;
    renderpeer::RenderEnv env;
    renderpeer::FakeClock clock{700000};
    std::unique_ptr<StyleEnv> styles;
    std::unique_ptr<FakeTileQuery> query;
    CGridLayer layer;
    CVZGL gl;
    CZVDBID key = MapKey(2, 2);
    overlaypeer::WhiteRoadTextures white;

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(bench.Open(W, H, &error)) << error;
        CVZGL::VZGLInit(&gl);
        CVZGL::VZGLResize(W, H, NEAR, 5000, MID);
        glClearColor(0, 0, 0, 1);
        gl.VZGLSetRender(RenderLayer);

        StyleBook v, s;
        memcpy(v.background, BG, 3);
        v.background[3] = 255;
        v.Surface(AREA, MapClr(RED[0], RED[1], RED[2], 255));
        LineRec road;
        road.flags = 1;
        road.width = 8;
        road.width2 = ROAD_WIDTH;
        road.fill = MapClr(FILL[0], FILL[1], FILL[2], 255);
        road.border = MapClr(0, 0, 0, 255);
        v.Line(ROAD, road);
        v.Pattern(ROAD, "arrow", MapClr(PATTERN[0], PATTERN[1], PATTERN[2], PATTERN[3]));
        LineRec thin;
        thin.width = 1;
        thin.fill = MapClr(BLUE[0], BLUE[1], BLUE[2], 255);
        v.Line(THIN, thin);
        HouseRec house;
        house.height = HOUSE_HEIGHT;
        house.clr1 = MapClr(EDGE[0], EDGE[1], EDGE[2], 255);
        house.clr2 = MapClr(ROOF[0], ROOF[1], ROOF[2], 255);
        house.clr3 = MapClr(200, 180, 160, WALL_ALPHA);
        v.House(HOUSE, house);
        styles.reset(new StyleEnv(v, s));
        styles->FillPattern(ROAD, 18, MAPSTYLE_VECTOR, 16, 32, 0xFFFFFFFF);

        // The road textures are plain white: fill and border each cover the whole ribbon.
        white.Install();

        query.reset(new FakeTileQuery);
        query->view = {key};
        query->Hold(TileMaker(key)
                        .Layer(ZVDB_GEO_BREGION2D)
                        .Add(AREA, *Area(kArea))
                        .Layer(ZVDB_GEO_BARC)
                        .Add(ROAD, *Arc(kRoad))
                        .Add(THIN, *Arc(kThin))
                        .Layer(ZVDB_GEO_IMAGE)
                        .Add(0, *Image(IMAGE_SIDE, IMAGE_SIDE, 32, IMAGE_X, IMAGE_Y))
                        .Layer(ZVDB_GEO_BREGION3D)
                        .Add(HOUSE, *Building(kFar, FAR_HEIGHT))
                        .Add(HOUSE, *Building(kNear, HOUSE_HEIGHT))
                        .Make());
        layer.SetLayerType(LAYER_MAP, LAYER_ALIGN_CENTER);
        layer.SetDataUpdataType(UPDATA_CHANGED, 0);
        g_layer = &layer;
    }

    void TearDown() override
    {
        layer.ClearLayer();
        layer.ReleaseGLRes();
        g_layer = nullptr;
        query.reset();
        styles.reset();
    }

    // Loads the tile for the status and draws frames until the buildings stand at full height.
    glbench::Image Show(const CMapStatus& status)
    {
        g_status = status;
        CVZGL::SaveMatrix(status.fOverlook, status.fRotation, (float)pow(2.0, status.fLevel - 18.0));
        EXPECT_EQ(layer.Req(g_status), 1);
        for (int frame = 0; frame < 3; ++frame) {
            CVZGL::RenderThread(&gl);
            clock.Advance(600);
        }
        return bench.Read();
    }

    // Screen point of a tile point (tile units at height z) through the view matrices.
    bool Project(double u, double v, double z, int& sx, int& sy) const
    {
        const CMapStatus& s = g_status;
        return CVZGL::World2Screen((int32_t)lround(TILE_X + u - s.ptCenter.x), (int32_t)lround(TILE_Y + v - s.ptCenter.y),
                                   (int32_t)lround(z), sx, sy) != 0;
    }
};

bool Near(const uint8_t* px, const unsigned char* rgb, int tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (abs((int)px[i] - (int)rgb[i]) > tolerance)
            return false;
    return true;
}

std::string Hex(const uint8_t* px)
{
    char b[32];
    snprintf(b, sizeof b, "(%d,%d,%d)", px[0], px[1], px[2]);
    return b;
}

void Blend(const unsigned char* over, int alpha, const unsigned char* under, unsigned char* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = (unsigned char)lround((over[i] * alpha + under[i] * (255 - alpha)) / 255.0);
}

// A point inside a shape (tile units, height z) and the colour it must show.
struct Probe {
    double u, v, z;
    const unsigned char* rgb;
    const char* what;
};

std::vector<Probe> ShapeProbes(const unsigned char* patterned)
{
    return {{430, 285, 0, RED, "area"},
            {500, 600, 0, patterned, "patterned road"},
            {560, 703, FAR_HEIGHT, ROOF, "roof"},
            {380, 450, 0, BG, "background"}};
}

TEST_F(GridPixelTest, UntiltedTileMatchesACairoDrawingOfItsShapes)
{
    const CMapStatus status = StatusAt(18.0f, TILE_X + 512, TILE_Y + 512);
    glbench::Image got = Show(status);

    // Screen pixels of tile points: one pixel a metre at level 18, y downward, the centre at
    // (240, 400). The camera stands at the mid distance with the map scaled by mid / near, so a
    // point at height z is enlarged by 1 / (1 - z / near).
    auto sx = [&](double u, double z = 0) { return W / 2 + (TILE_X + u - status.ptCenter.x) / (1 - z / NEAR); };
    auto sy = [&](double v, double z = 0) { return H / 2 - (TILE_Y + v - status.ptCenter.y) / (1 - z / NEAR); };
    std::string pathPath = TestTempDir::Template("gridscene");
    char* path = &pathPath[0];
    ASSERT_NE(mkdtemp(path), nullptr);
    const std::string dir = path;
    std::ostringstream scene;
    scene << "SIZE " << W << " " << H << "\n";
    scene << "BG " << (int)BG[0] << " " << (int)BG[1] << " " << (int)BG[2] << "\n";
    scene << "POLY " << (int)RED[0] << " " << (int)RED[1] << " " << (int)RED[2] << " 255";
    for (const auto& p : kArea)
        scene << " " << sx(p.first) << " " << sy(p.second);
    scene << "\n";
    auto line = [&](const unsigned char* c, int alpha, double width, int cap, const std::vector<std::pair<int, int>>& pts) {
        scene << "LINE " << (int)c[0] << " " << (int)c[1] << " " << (int)c[2] << " " << alpha << " " << width << " "
              << cap;
        for (const auto& p : pts)
            scene << " " << sx(p.first) << " " << sy(p.second);
        scene << "\n";
    };
    line(FILL, 255, ROAD_WIDTH, 1, kRoad);
    line(PATTERN, PATTERN[3], ROAD_WIDTH, 0, kRoad);  // the pattern covers the body, not the caps
    line(BLUE, 255, 1, 0, {{kThin[0].first, kThin[0].second}, {kThin[1].first, kThin[1].second}});
    scene << "POLY " << (int)ROOF[0] << " " << (int)ROOF[1] << " " << (int)ROOF[2] << " 255";
    for (const auto& p : kNear)
        scene << " " << sx(p.first, HOUSE_HEIGHT) << " " << sy(p.second, HOUSE_HEIGHT);
    scene << "\n";
    scene << "POLY " << (int)ROOF[0] << " " << (int)ROOF[1] << " " << (int)ROOF[2] << " 255";
    for (const auto& p : kFar)
        scene << " " << sx(p.first, FAR_HEIGHT) << " " << sy(p.second, FAR_HEIGHT);
    scene << "\n";
    {
        std::unique_ptr<CZVDBGeoImage> image = Image(IMAGE_SIDE, IMAGE_SIDE, 32);
        std::ofstream raw(dir + "/image.rgba", std::ios::binary);
        raw.write(image->m_pPixels, IMAGE_SIDE * IMAGE_SIDE * 4);
        scene << "IMAGE " << lround(sx(IMAGE_X)) << " " << lround(sy(IMAGE_Y + IMAGE_SIDE)) << " " << IMAGE_SIDE << " "
              << IMAGE_SIDE << " " << dir << "/image.rgba\n";
    }
    {
        std::ofstream f(dir + "/scene.txt");
        f << scene.str();
    }
    const std::string script = std::string(getenv("ME_SOURCE_DIR") ? getenv("ME_SOURCE_DIR") : ".") +
                               "/tests/render/grid_scene.py";
    const std::string cmd = "/usr/bin/python3 " + script + " " + dir + "/want.rgba < " + dir + "/scene.txt";
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    glbench::Image want;
    want.width = W;
    want.height = H;
    want.rgba.resize((size_t)W * H * 4);
    {
        std::ifstream f(dir + "/want.rgba", std::ios::binary);
        f.read((char*)want.rgba.data(), (std::streamsize)want.rgba.size());
        ASSERT_EQ(f.gcount(), (std::streamsize)want.rgba.size());
    }
    // Colours only: GL keeps the blended alpha where Cairo paints opaque.
    for (size_t i = 3; i < got.rgba.size(); i += 4)
        got.rgba[i] = want.rgba[i] = 255;
    // Edges, the building's outline and its slivers of wall may differ; the shapes may not.
    const size_t differ = glbench::CountDifferentPixels(got, want, 40);
    if (differ > (size_t)W * H / 100) {
        glbench::WritePPM(got, dir + "/got.ppm");
        glbench::WritePPM(want, dir + "/want.ppm");
    }
    EXPECT_LE(differ, (size_t)W * H / 100) << "pictures in " << dir;

    // Probes in the middle of each shape.
    unsigned char patterned[3];
    Blend(PATTERN, PATTERN[3], FILL, patterned);
    std::vector<Probe> probes = ShapeProbes(patterned);
    probes.push_back({297, 600, 0, FILL, "road cap"});
    for (const Probe& p : probes) {
        const uint8_t* px = got.Pixel((int)lround(sx(p.u, p.z)), (int)lround(sy(p.v, p.z)));
        EXPECT_TRUE(Near(px, p.rgb, 6)) << p.what << " " << Hex(px);
    }
    // The road is as many pixels wide as its style says: count down the column through it.
    const int column = (int)lround(sx(500));
    int wide = 0;
    for (int y = 0; y < H; ++y)
        wide += Near(got.Pixel(column, y), patterned, 6);
    EXPECT_NEAR(wide, ROAD_WIDTH, 1);
    // The thin line is one pixel wide.
    const int row = (int)lround(sy(400));
    int thin = 0;
    for (int x = 0; x < W; ++x)
        thin += Near(got.Pixel(x, row), BLUE, 10);
    EXPECT_EQ(thin, 1);
    std::string rm = "rm -rf " + dir;
    if (differ <= (size_t)W * H / 100)
        (void)system(rm.c_str());
}

TEST_F(GridPixelTest, TiltedAndTurnedProbesAndTheFrontWall)
{
    glbench::Image got = Show(StatusAt(18.0f, TILE_X + 512, TILE_Y + 512, 20.0f, -30.0f));
    unsigned char patterned[3];
    Blend(PATTERN, PATTERN[3], FILL, patterned);
    std::vector<Probe> probes = ShapeProbes(patterned);
    probes.push_back({600, 300, 0, BG, "background"});
    for (const Probe& p : probes) {
        int x = 0, y = 0;
        ASSERT_TRUE(Project(p.u, p.v, p.z, x, y)) << p.what;
        ASSERT_TRUE(x >= 0 && x < W && y >= 0 && y < H) << p.what << " at " << x << "," << y;
        EXPECT_TRUE(Near(got.Pixel(x, y), p.rgb, 6)) << p.what << " at " << x << "," << y << " "
                                                     << Hex(got.Pixel(x, y));
    }
    // The image: the texel drawn at a point is the image's pixel there (first row north).
    int ix = 0, iy = 0;
    ASSERT_TRUE(Project(IMAGE_X + 20.5, IMAGE_Y + IMAGE_SIDE - 40.5, 0, ix, iy));
    const unsigned char texel[3] = {20 * 7, 40 * 5, 100};
    EXPECT_TRUE(Near(got.Pixel(ix, iy), texel, 12)) << Hex(got.Pixel(ix, iy));

    // Two buildings of one set, the taller one just behind the low one and listed first. At the
    // middle of the low one's front (south) wall the tall one's front wall lies behind it; the
    // depth pass keeps it from showing through the translucent front wall.
    GridDrawObj* house = nullptr;
    CGridData* front = static_cast<CGridData*>(layer.m_dataControl.m_pFront);
    for (int i = 0; i < front->m_arTiles[0]->m_arObjs.GetSize(); ++i)
        if (front->m_arTiles[0]->m_arObjs[i]->m_cKind == ZVDB_GEO_BREGION3D)
            house = front->m_arTiles[0]->m_arObjs[i];
    ASSERT_NE(house, nullptr);
    unsigned char wall[3] = {0, 0, 0};
    bool found = false;
    for (int i = 0; i < house->m_arWalls.GetSize() && !found; i += 6) {
        const _VPointS3& v = house->m_arWalls[i];
        if (v.x == kNear[0].first && v.y == kNear[0].second && v.z == 0) {
            const uint32_t c = house->m_arWallColours[i];
            wall[0] = MapClrR(c);
            wall[1] = MapClrG(c);
            wall[2] = MapClrB(c);
            found = true;
        }
    }
    ASSERT_TRUE(found);
    int roof[4][2];
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Project(kNear[i].first, kNear[i].second, HOUSE_HEIGHT, roof[i][0], roof[i][1]));
    int x = 0, y = 0;
    ASSERT_TRUE(Project(560, 680, HOUSE_HEIGHT - 2, x, y));
    // The south wall faces the camera: its middle lies outside its roof on screen.
    int sign = 0;
    bool inside = true;
    for (int i = 0; i < 4; ++i) {
        const int* a = roof[i];
        const int* b = roof[(i + 1) % 4];
        const long cross = (long)(b[0] - a[0]) * (y - a[1]) - (long)(b[1] - a[1]) * (x - a[0]);
        const int side = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (side && sign && side != sign)
            inside = false;
        if (side)
            sign = side;
    }
    ASSERT_FALSE(inside);
    // What lies behind the front wall is the tile's background, seen through that wall alone.
    unsigned char want[3];
    Blend(wall, WALL_ALPHA, BG, want);
    const uint8_t* px = got.Pixel(x, y);
    EXPECT_TRUE(Near(px, want, 6)) << Hex(px) << " want " << Hex(want);
}

}  // namespace
