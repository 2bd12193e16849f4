// The map view on a real GL driver: a pbuffer context current on the test's thread, which acts as
// the GL thread (every GL call elsewhere fails the test), loads on other threads, frames through
// the GL wrapper's render callback, and the pixels read back.
#include <gtest/gtest.h>
#include <png.h>

#include <GLES/gl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CMapCore.h"
#include "CMapResMan.h"
#include "CVMainGlobalMan.h"
#include "CVString.h"
#include "CVZGL.h"
#include "GLBench.h"
#include "GLThreadCheck.h"
#include "RenderPeer.h"
#include "StyleFixtures.h"
#include "VTime.h"
#include "TestTempDir.h"

using renderpeer::MessageSink;
using renderpeer::Posted;
using renderpeer::RenderEnv;
using renderpeer::Square;
using renderpeer::SquareLayer;

namespace {

const int kWidth = 320;
const int kHeight = 240;
const uint32_t kGreen = 0xFF00FF00u;
const uint32_t kRed = 0xFF0000FFu;
const uint32_t kBlue = 0xFFFF0000u;

CMapCore* g_core = nullptr;
void Render() { g_core->Draw(); }

class MapGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(bench.Open(kWidth, kHeight, &error)) << error;
        glcheck::ResetViolations();
        glcheck::SetGLThread();
        CVZGL::ResetViewState();
        CVZGL::VZGLInit(&wrapper);
        CVZGL::VZGLResize(kWidth, kHeight, 100, 5000, 400);
        wrapper.VZGLSetRender(Render);
        g_core = &core;
        CMapStatus s;
        s.fLevel = 18;
        s.ptCenter = {5000, 7000, 0};
        s.rcScreen = CVRect(0, 0, kWidth, kHeight);
        {
            CVMutexHold hold(CMapCore::StatusLock());
            CMapCore::m_mapStatus = s;
        }
    }
    void TearDown() override
    {
        core.UnInit();
        core.ResetOpenGLRes();  // the context goes with the bench
        for (auto& l : layers)
            core.DetachLayer(l.get());
        glcheck::ClearGLThread();
        EXPECT_EQ(glcheck::Violations(), 0) << glcheck::FirstViolation();
        g_core = nullptr;
    }
    // A layer listed in the view until the fixture ends.
    SquareLayer& NewLayer(ELAYERTYPE type, uint32_t rgba)
    {
        layers.push_back(std::make_unique<SquareLayer>(type, rgba));
        core.AttachLayer(layers.back().get());
        return *layers.back();
    }
    // One frame, finished the way a buffer swap finishes it.
    void Frame()
    {
        CVZGL::RenderThread(&wrapper);
        glFinish();
    }
    // A load on another thread, the way the loader runs it.
    int LoadElsewhere(SquareLayer& layer, const Square& q)
    {
        layer.SetSquare(q);
        int loaded = 0;
        CMapStatus s = CMapCore::GetMapStatus();
        std::thread([&] { loaded = layer.Req(s); }).join();
        return loaded;
    }
    glbench::GLBench bench;
    RenderEnv env;
    MessageSink sink;
    CVZGL wrapper;
    CMapCore core;
    std::vector<std::unique_ptr<SquareLayer>> layers;
};

Square At(int32_t x, int32_t y, int32_t half, int generation, bool textured = false)
{
    Square q;
    q.x = x;
    q.y = y;
    q.half = half;
    q.generation = generation;
    q.textured = textured;
    return q;
}

TEST_F(MapGLTest, ATextureGoesWithTheSwapAfterItsLastRelease)
{
    SquareLayer& layer = NewLayer(LAYER_POI, kGreen);
    ASSERT_EQ(LoadElsewhere(layer, At(5000, 7000, 10, 1, true)), 1);
    Frame();
    const unsigned int name = layer.TextrueName();
    ASSERT_NE(name, 0u);
    EXPECT_TRUE(glIsTexture(name));

    // Shown data 2 has no texture; the retired buffer 1 still holds its reference.
    ASSERT_EQ(LoadElsewhere(layer, At(5000, 7000, 10, 2)), 1);
    Frame();
    EXPECT_EQ(layer.drawnGeneration, 2);
    EXPECT_TRUE(glIsTexture(name));
    // Loading 3 releases buffer 1, the last reference; the texture lives until the next swap.
    ASSERT_EQ(LoadElsewhere(layer, At(5000, 7000, 10, 3)), 1);
    EXPECT_TRUE(glIsTexture(name));
    Frame();
    EXPECT_EQ(layer.drawnGeneration, 3);
    EXPECT_FALSE(glIsTexture(name));
    CVString key("square");
    EXPECT_EQ(layer.GetImageFromGroup(key), nullptr);

    // Two references released once keep the texture.
    ASSERT_EQ(LoadElsewhere(layer, At(5000, 7000, 10, 4, true)), 1);
    Frame();
    ASSERT_EQ(LoadElsewhere(layer, At(5000, 7000, 10, 5, true)), 1);
    Frame();
    const unsigned int second = layer.TextrueName();
    ASSERT_NE(second, 0u);
    ASSERT_EQ(LoadElsewhere(layer, At(5000, 7000, 10, 6)), 1);  // releases 4's reference
    Frame();
    EXPECT_TRUE(glIsTexture(second));
    ASSERT_EQ(LoadElsewhere(layer, At(5000, 7000, 10, 7)), 1);  // releases 5's
    Frame();
    EXPECT_FALSE(glIsTexture(second));
}

TEST_F(MapGLTest, ABusyDataLockKeepsTheOldFrontUntilTheFirstFrameAfter)
{
    SquareLayer& layer = NewLayer(LAYER_POI, kGreen);
    ASSERT_EQ(LoadElsewhere(layer, At(5000, 7000, 10, 1)), 1);
    Frame();
    ASSERT_EQ(layer.drawnGeneration, 1);
    ASSERT_EQ(LoadElsewhere(layer, At(5000, 7000, 20, 2)), 1);

    std::atomic<int> state{0};  // 1 held, 2 asked to let go, 3 let go
    std::thread holder([&] {
        layer.HoldDataLock();
        state = 1;
        while (state != 2)
            usleep(1000);
        layer.ReleaseDataLock();
        state = 3;
    });
    while (state != 1)
        usleep(1000);
    const uint32_t start = V_GetTickCount();
    int frames = 0;
    while (V_GetTickCount() - start < 500 || frames < 5) {
        Frame();
        ++frames;
        ASSERT_EQ(layer.drawnGeneration, 1) << "frame " << frames;
    }
    glbench::Image held = bench.Read();
    state = 2;
    holder.join();
    Frame();
    EXPECT_EQ(layer.drawnGeneration, 2);
    // The old square (20 px wide) was on screen all along; the new one is 40 px wide.
    glbench::Image after = bench.Read();
    EXPECT_NE(held.Pixel(kWidth / 2 + 15, kHeight / 2)[1], 255);
    EXPECT_EQ(after.Pixel(kWidth / 2 + 15, kHeight / 2)[1], 255);
}

TEST_F(MapGLTest, IconsComeFromTheResourcePackAndTheFrameMakesTheDefaultTextures)
{
    stylefix::TempDir dir;
    const stylefix::Bytes png = stylefix::GeneratorPng(5, 3, 32);
    ASSERT_FALSE(png.empty());
    const std::string image(png.begin(), png.end());
    std::vector<std::pair<std::string, std::string>> files = {{"icon.png", image}};
    const char* defaults[] = {"background_grid.png", "roadhat.png", "road.png", "roadhalo.png", "roadhalohat.png"};
    for (const char* name : defaults)
        files.push_back({name, image});
    ASSERT_TRUE(stylefix::WriteFile(dir + "ResPack.rs", stylefix::MakePackOf(files, 0, 1)));
    CMapResMan resources;
    ASSERT_EQ(resources.InitResPackFile(stylefix::Text(dir.Path())), 1);

    // Without map resources nothing is made, and the frame tries again later.
    Frame();
    EXPECT_EQ(CMapCore::m_iRoadMipmapDefaultTextrue, 0u);
    GetGlobalMan()->m_pMapResMan = &resources;
    Frame();
    const std::atomic<uint32_t>* made[] = {&CMapCore::m_iBackGroudMipmapTextrue, &CMapCore::m_iRoadHatMipmapDefaultTextrue,
                                           &CMapCore::m_iRoadMipmapDefaultTextrue, &CMapCore::m_iRoadHaloMipmapDefaultTextrue,
                                           &CMapCore::m_iRoadHaloHatMipmapDefaultTextrue};
    for (const auto* name : made) {
        EXPECT_NE(name->load(), 0u);
        EXPECT_TRUE(glIsTexture(name->load()));
    }

    // The loader side names the icon with its sizes; the GL side makes its texture.
    SquareLayer& layer = NewLayer(LAYER_POI, kGreen);
    tagMapDisIconStyle icon, missing;
    icon.strName = "icon.png";
    missing.strName = "none.png";
    CVString name("icon"), other("other");
    tagImageTextrueRes* record = nullptr;
    std::thread([&] {
        record = layer.AddTextrueToGroup(name, &icon, nullptr);
        EXPECT_EQ(layer.AddTextrueToGroup(other, &missing, nullptr), nullptr);
    }).join();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->nWidth, 5u);
    EXPECT_EQ(record->nHeight, 3u);
    EXPECT_EQ(record->nTexWidth, 8u);
    EXPECT_EQ(record->nTexHeight, 4u);
    EXPECT_EQ(record->nTextrueID, 0u);
    EXPECT_EQ(layer.AttachTextrueToGroup(name, &icon, nullptr), record);
    EXPECT_TRUE(glIsTexture(record->nTextrueID));
    EXPECT_EQ(layer.AttachTextrueToGroup(other, &icon, nullptr), nullptr);  // never named by the loader

    // A lost context: the names are forgotten, not deleted, and made again on later frames.
    const unsigned int old = record->nTextrueID;
    core.ResetOpenGLRes();
    EXPECT_EQ(record->nTextrueID, 0u);
    EXPECT_EQ(CMapCore::m_iRoadMipmapDefaultTextrue, 0u);
    EXPECT_TRUE(glIsTexture(old));
    Frame();
    EXPECT_NE(CMapCore::m_iRoadMipmapDefaultTextrue, 0u);
    GetGlobalMan()->m_pMapResMan = nullptr;
}

bool ReadPng(const std::string& path, std::vector<unsigned char>& rgb, int& width, int& height)
{
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    width = (int)image.width;
    height = (int)image.height;
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

TEST_F(MapGLTest, AScreenshotHasTheSquareWhereTheViewPutsItAndLeavesOutSharedPositions)
{
    ASSERT_EQ(core.Init(CMapCore::GetMapStatus(), nullptr), 1);
    SquareLayer& square = NewLayer(LAYER_POI, kGreen);
    SquareLayer& shared = NewLayer(LAYER_SHARED_LOCATION, kRed);
    SquareLayer& sharedPopup = NewLayer(LAYER_SHARED_POPUP, kBlue);
    square.SetSquare(At(5040, 7030, 6, 1));
    shared.SetSquare(At(4960, 6970, 6, 1));
    sharedPopup.SetSquare(At(4960, 7030, 6, 1));
    core.SetLoaderStates(1);
    ASSERT_TRUE(MessageSink::WaitFor([&] { return square.loads > 0 && shared.loads > 0 && sharedPopup.loads > 0; }));
    core.SetLoaderStates(0);

    Frame();
    glbench::Image normal = bench.Read();
    int32_t sx = 0, sy = 0, rx = 0, ry = 0, bx = 0, by = 0;
    ASSERT_TRUE(CVZGL::World2Screen(40, 30, 0, sx, sy));
    ASSERT_TRUE(CVZGL::World2Screen(-40, -30, 0, rx, ry));
    ASSERT_TRUE(CVZGL::World2Screen(-40, 30, 0, bx, by));
    EXPECT_EQ(sx, kWidth / 2 + 40);  // one pixel a metre at level 18
    EXPECT_EQ(sy, kHeight / 2 - 30);
    EXPECT_EQ(normal.Pixel(sx, sy)[1], 255);
    EXPECT_EQ(normal.Pixel(rx, ry)[0], 255);
    EXPECT_EQ(normal.Pixel(bx, by)[2], 255);

    std::string dirPath = TestTempDir::Template("mapshot");
    char* dir = &dirPath[0];
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/verozero.ruv";
    CVString cpath(path.c_str());
    core.SaveScreenToLocal(cpath);
    Frame();
    std::vector<Posted> shots = sink.Of(4000);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].wParam, 0u);
    EXPECT_EQ(shots[0].lParam, 1);
    std::vector<unsigned char> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPng(path, rgb, w, h));
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    auto px = [&](int x, int y) { return &rgb[((size_t)y * w + x) * 3]; };
    EXPECT_EQ(px(sx, sy)[0], 0);
    EXPECT_EQ(px(sx, sy)[1], 255);
    EXPECT_NE(px(rx, ry)[0], 255);  // shared positions left out
    EXPECT_NE(px(bx, by)[2], 255);  // and their popup
    // The request is used up: the next frame draws everything again and writes nothing.
    Frame();
    EXPECT_EQ(sink.Of(4000).size(), 1u);
    EXPECT_EQ(bench.Read().Pixel(rx, ry)[0], 255);

    CVString nowhere((std::string(dir) + "/missing/verozero.ruv").c_str());
    core.SaveScreenToLocal(nowhere);
    Frame();
    shots = sink.Of(4000);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[1].lParam, 0);
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace
