// Shared helpers of the overlay layers' tests: overlay point and line styles with real icons in a
// resource pack (PNG icons written here pixel by pixel, read back by the real CMapResMan, which is
// installed as the global map resources while it lives), a GL view over a pbuffer whose frame
// draws one layer under the draw cycle's camera, and element builders in the controls' units
// (hundredths of a map unit).
#ifndef TESTS_RENDER_OVERLAYPEER_H
#define TESTS_RENDER_OVERLAYPEER_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "CBaseLayer.h"
#include "CGeoElement.h"
#include "CMapResMan.h"
#include "CMapStatus.h"
#include "CVZGL.h"
#include "GLBench.h"
#include "StyleFixtures.h"

namespace overlaypeer {

// An icon: w x h pixels, the top `split` rows in colour top, the rest in colour bottom (RGBA).
struct Icon {
    int id;  // point style id
    int w;
    int h;
    uint32_t top;
    uint32_t bottom;
    int split;
};
// Line styles are looked up by position from 60: ids between those listed get grey fillers.
struct Line {
    int id;  // line style id (from 60)
    unsigned r, g, b;
    unsigned weight;
    unsigned dash = 0;  // point style id of an image repeated along the line; 0 for flat
};

class OverlayStyles {
public:
    OverlayStyles(const std::vector<Icon>& icons, const std::vector<Line>& lines);
    ~OverlayStyles();
    CMapResMan res;
    bool ok = false;

private:
    stylefix::TempDir m_dir;
    CMapResMan* m_saved;
};

// The view: W x H pixels, one GL unit a pixel on the map plane; Frame draws the layer with the
// draw cycle's camera and reads the picture back.
class OverlayView {
public:
    enum { W = 320, H = 320 };
    OverlayView();
    ~OverlayView();
    bool ok = false;
    // Sets the status everywhere it is read (the map view's target and render status, the GL
    // wrapper's matrices).
    void SetStatus(float level, float rotation, float overlook, int32_t cx, int32_t cy);
    glbench::Image Frame(CBaseLayer& layer);
    CMapStatus status;

private:
    glbench::GLBench m_bench;
    CVZGL m_gl;
};

// Plain white textures as the map view's five default road and background textures, each its
// own GL name, so that a ribbon shows its key's colour and a test can tell the passes apart by
// what they bind. Install needs the current GL context; the destructor gives them back.
class WhiteRoadTextures {
public:
    WhiteRoadTextures() = default;
    ~WhiteRoadTextures();
    void Install();
    unsigned int road = 0, roadHat = 0, halo = 0, haloHat = 0, background = 0;
};

uint8_t R(uint32_t c);
uint8_t G(uint32_t c);
uint8_t B(uint32_t c);
bool Near(const uint8_t* px, uint32_t rgb, int tolerance = 8);

// Elements in map units (stored as hundredths).
CGeoElement Point(int32_t x, int32_t y, int style, int focusStyle, int index = 0);
CGeoElement Polyline(const std::vector<std::vector<std::pair<int32_t, int32_t>>>& parts, int style, int focusStyle = 0);

}  // namespace overlaypeer

#endif
