// The sample city's buildings drawn for real: the generated city's own tile of a block with
// buildings, decoded by the tile reader and drawn by the grid layer into a 480 x 800 pbuffer with
// the phone's projection (near 100, far 5000, mid 400), at level 18 where buildings appear. Every
// building whose footprint lies inside the view must show its roof colour inside the roof's
// projected outline, for most of them (a taller neighbour may hide a few), and walls must be
// drawn: a city whose heights are too tall for the camera draws walls rushing off the screen with
// their roofs beyond it.
#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <math.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "CGridLayer.h"
#include "CVZGL.h"
#include "CZVDBEntiy.h"
#include "GLBench.h"
#include "GridPeer.h"
#include "MapgenPeer.h"
#include "OverlayPeer.h"
#include "RenderPeer.h"
#include "TileFixture.h"

using namespace gridpeer;

namespace {

const int W = 480, H = 800, NEAR = 100, FAR = 5000, MID = 400;
const int BUILDING = 301, TOWER = 302;  // the city's building feature types
const unsigned char BG[3] = {240, 236, 228}, ROOF[3] = {200, 40, 40}, TOWER_ROOF[3] = {40, 40, 200};

CGridLayer* g_layer = nullptr;
CMapStatus g_status;

void RenderLayer()
{
    glRotatef(g_status.fOverlook, 1.0f, 0.0f, 0.0f);
    glRotatef(g_status.fRotation, 0.0f, 0.0f, 1.0f);
    g_layer->Draw(g_status);
}

struct Building {
    int feature;
    int metres;
    std::vector<std::pair<int, int>> points;
};

struct Tile {
    std::string cid;
    int left, top, right, bottom;
};

bool Near(const uint8_t* px, const unsigned char* rgb, int tolerance)
{
    for (int i = 0; i < 3; ++i)
        if (abs((int)px[i] - (int)rgb[i]) > tolerance)
            return false;
    return true;
}

bool Inside(const std::vector<std::pair<double, double>>& poly, double x, double y)
{
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const double xi = poly[i].first, yi = poly[i].second, xj = poly[j].first, yj = poly[j].second;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

class CityBuildingTest : public ::testing::Test {
protected:
    glbench::GLBench bench;
    renderpeer::RenderEnv env;
    renderpeer::FakeClock clock{900000};
    std::unique_ptr<StyleEnv> styles;
    std::unique_ptr<FakeTileQuery> query;
    CGridLayer layer;
    CVZGL gl;
    std::vector<Building> buildings;
    std::vector<Tile> tiles;

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(bench.Open(W, H, &error)) << error;
        CVZGL::VZGLInit(&gl);
        CVZGL::VZGLResize(W, H, NEAR, FAR, MID);
        glClearColor(0, 0, 0, 1);
        gl.VZGLSetRender(RenderLayer);

        StyleBook v, s;
        memcpy(v.background, BG, 3);
        v.background[3] = 255;
        HouseRec house;
        house.clr1 = MapClr(60, 60, 60, 255);
        house.clr2 = MapClr(ROOF[0], ROOF[1], ROOF[2], 255);
        house.clr3 = MapClr(200, 200, 200, 255);
        v.House(BUILDING, house);
        house.clr2 = MapClr(TOWER_ROOF[0], TOWER_ROOF[1], TOWER_ROOF[2], 255);
        v.House(TOWER, house);
        styles.reset(new StyleEnv(v, s));
        query.reset(new FakeTileQuery);

        ASSERT_FALSE(SampleCityDir().empty());
        // The city's buildings and row-0 tiles as plain lines, read from its city.json.
        const std::string cmd = "python3 -c 'import json,sys\n"
                                "d = json.load(open(sys.argv[1]))\n"
                                "for b in d[\"buildings\"]: print(\"B\", b[\"feature\"], b[\"height\"], "
                                "*[v for p in b[\"points\"] for v in p])\n"
                                "for t in d[\"tiles\"]:\n"
                                " if t[\"row\"] == 0: print(\"T\", t[\"cid\"], *t[\"bound\"])' '" +
                                SampleCityDir() + "/city.json'";
        FILE* f = popen(cmd.c_str(), "r");
        ASSERT_NE(f, nullptr);
        char line[4096];
        while (fgets(line, sizeof line, f)) {
            std::istringstream in(line);
            std::string tag;
            in >> tag;
            if (tag == "B") {
                Building one;
                in >> one.feature >> one.metres;
                int x, y;
                while (in >> x >> y)
                    one.points.push_back({x, y});
                buildings.push_back(one);
            } else if (tag == "T") {
                Tile t;
                in >> t.cid >> t.left >> t.top >> t.right >> t.bottom;
                tiles.push_back(t);
            }
        }
        ASSERT_EQ(pclose(f), 0) << cmd;
        ASSERT_FALSE(buildings.empty());
        ASSERT_FALSE(tiles.empty());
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

    // The buildings whose whole footprint lies inside the screen of a view at level 18 around c.
    std::vector<const Building*> InView(int cx, int cy) const
    {
        std::vector<const Building*> out;
        for (const Building& b : buildings) {
            bool in = true;
            for (const auto& p : b.points)
                in = in && abs(p.first - cx) < W / 2 && abs(p.second - cy) < H / 2;
            if (in)
                out.push_back(&b);
        }
        return out;
    }
};

TEST_F(CityBuildingTest, Level18BlockShowsRoofsAndWallsOfTheBuildingsInView)
{
    // The row-0 tile (data level 18, 1024 m) whose central 480 x 800 m hold the most buildings.
    const Tile* best = nullptr;
    size_t most = 0;
    for (const Tile& t : tiles) {
        const size_t n = InView((t.left + t.right) / 2, (t.top + t.bottom) / 2).size();
        if (n > most) {
            most = n;
            best = &t;
        }
    }
    ASSERT_NE(best, nullptr);
    ASSERT_GE(most, 20u);
    const int cx = (best->left + best->right) / 2, cy = (best->top + best->bottom) / 2;
    const CZVDBID key = MapKey(best->left / 1024, best->bottom / 1024);
    ASSERT_EQ(key.m_rcBound.left, best->left);
    ASSERT_EQ(key.m_rcBound.bottom, best->bottom);
    std::unique_ptr<CZVDBEntiy> tile(new CZVDBEntiy);
    tile->SetID(key);
    const std::vector<unsigned char> bytes = ReadFileVector(SampleCityDir() + "/tiles/" + best->cid + ".bin");
    ASSERT_FALSE(bytes.empty());
    ASSERT_NE(tile->Read((const char*)bytes.data(), (uint32_t)bytes.size()), 0u);
    query->view = {key};
    query->Hold(std::move(tile));

    g_status = StatusAt(18.0f, cx, cy);
    CVZGL::SaveMatrix(0, 0, 1.0f);
    ASSERT_EQ(layer.Req(g_status), 1);
    for (int frame = 0; frame < 3; ++frame) {  // the buildings rise to full height
        CVZGL::RenderThread(&gl);
        clock.Advance(600);
    }
    const glbench::Image got = bench.Read();
    if (const char* keep = getenv("ME_KEEP_PICTURES"))
        glbench::WritePPM(got, std::string(keep) + "/city_buildings_l18.ppm");

    // A roof at z tile units (one a metre at data level 18, drawn at a quarter of the city's
    // metres) stands z / near of the way up to the eye: its corners are enlarged by 1 / (1 - z / near).
    size_t roofs = 0, walls = 0;
    std::string missing;
    const std::vector<const Building*> inView = InView(cx, cy);
    for (const Building* b : inView) {
        const double z = std::max(1, (b->metres + 2) / 4);
        const double f = 1.0 / (1.0 - z / NEAR);
        std::vector<std::pair<double, double>> roof;
        for (const auto& p : b->points)
            roof.push_back({W / 2 + (p.first - cx) * f, H / 2 - (p.second - cy) * f});
        const unsigned char* colour = b->feature == TOWER ? TOWER_ROOF : ROOF;
        size_t own = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (Inside(roof, x + 0.5, y + 0.5) && Near(got.Pixel(x, y), colour, 8))
                    ++own;
        if (own >= 8)
            ++roofs;
        else
            missing += " (" + std::to_string(b->points[0].first - cx) + "," + std::to_string(b->points[0].second - cy) +
                       " " + std::to_string(b->metres) + "m)";
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t* px = got.Pixel(x, y);
            walls += px[0] == px[1] && px[1] == px[2] && px[0] >= 100 && px[0] <= 200;  // walls are grey
        }
    EXPECT_GE(roofs * 10, inView.size() * 8) << roofs << " of " << inView.size() << " roofs shown; missing:" << missing;
    EXPECT_GT(walls, 0u) << "no wall pixels";
}

}  // namespace
