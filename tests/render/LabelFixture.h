// The label tests' fixture: a GL pbuffer with the view of a status, the map styles of the test
// labels (icons, texts, road names, shields), the fake text rasteriser, the scripted label query,
// a fake clock and a label layer; Place runs one placement into the next buffer with the other as
// the previous one, as the layer's loads alternate.
#ifndef TESTS_RENDER_LABELFIXTURE_H
#define TESTS_RENDER_LABELFIXTURE_H

#include <gtest/gtest.h>

#include <memory>

#include "CPoiMarkLayer.h"
#include "CVZGL.h"
#include "GLBench.h"
#include "GridPeer.h"
#include "LabelPeer.h"
#include "RenderPeer.h"

namespace labelfix {

// Styles: an icon of 16 x 16 with a text of font 16; a text alone of font 16; a road name of
// font 16; a shield (icon 16 x 16, text of font 12); a road name of font 3.
enum : uint32_t { POI = 17, TEXT = 18, ROAD = 30, SHIELD = 31, TINY = 32 };
const int W = 480, H = 800, NEAR = 400, MID = 1200;
const int32_t CX = 1000000, CY = 2000000;
const unsigned char ICON_RGB[3] = {255, 255, 255};

// The map styles of the test labels, installed as the global map resources while they live.
std::unique_ptr<gridpeer::StyleEnv> MakeStyles();

// The render callback of the label tests: the map plane of g_status, then the layer's Draw.
extern CPoiMarkLayer* g_layer;
extern CMapStatus g_status;
void RenderLabels();

class LabelFixture : public ::testing::Test {
protected:
    glbench::GLBench bench;
    renderpeer::RenderEnv env;
    renderpeer::FakeClock clock{500000};
    std::unique_ptr<gridpeer::StyleEnv> styles;
    labelpeer::FakeTextRasteriser raster;
    labelpeer::LabelQuery query;
    CPoiMarkLayer layer;
    CVZGL gl;
    CPOIData data[2];
    int current = 1;

    void SetUp() override;
    void TearDown() override;
    // Resizes the view.
    void Resize(int w, int h, int nearPlane, int mid);
    // Empties both buffers: the next placement has nothing to reuse.
    void Fresh()
    {
        data[0].Release();
        data[1].Release();
    }
    // Stores the status' view and places the scripted labels into the next buffer.
    CPOIData& Place(CMapStatus status);
    CPOIData& Current() { return data[current]; }
    // The layer's shown buffer.
    CPOIData* Front() { return static_cast<CPOIData*>(layer.m_dataControl.GetBufferData(DATA_CONTROL_FRONT)); }
    // The screen point of a map point under the current view.
    CVPoint Screen(int32_t x, int32_t y, const CMapStatus& s);
    // The map point under a screen point.
    CVPoint Map(int sx, int sy, const CMapStatus& s);
    // A point label whose point lies at the screen point under the status' view.
    labelpeer::Poi At(int sx, int sy, uint32_t style, const char* name, const CMapStatus& s, uint8_t cls = 5);
    // A road through the screen points.
    labelpeer::Road Line(uint32_t style, const char* name, const std::vector<std::pair<int, int>>& pts,
                         const CMapStatus& s);
    // Makes RenderLabels draw this fixture's layer with g_status.
    void DrawThroughGL();
    sPOIMark* FindPoi(CPOIData& d, const char* name);
    sArcMark* FindArc(CPOIData& d, const char* name);
};

}  // namespace labelfix

#endif
