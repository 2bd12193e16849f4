// The map control as the tests' peer: a real CMapControl (its map view, overlay layers, distance
// tool and popup layers) over the GL stub, so that the view's conversions and hit tests work
// without a driver, with a fake clock for the animations, a sink of the UI messages, the location
// control whose record the test sets, and the UI overlay control attached the way the application
// manager attaches it. Overlay layers take canned elements as their shown data.
//
//   MapControlEnv e(8);                      // level 8 at the view centre (12000000, 4000000)
//   e.SetFix(12100000, 4100000);
//   EXPECT_EQ(e.map.SetMapMode(1, 1), 1);
//   EXPECT_TRUE(e.AnimatesFor(1000));
#ifndef TESTS_APP_MAPCONTROLPEER_H
#define TESTS_APP_MAPCONTROLPEER_H

#include <stdint.h>

#include <vector>

#include "CLocationControl.h"
#include "CMapControl.h"
#include "CUILayerControl.h"
#include "RenderPeer.h"

namespace mapctlpeer {

enum { W = 480, H = 800, CX = 12000000, CY = 4000000 };

class MapControlEnv {
public:
    // stub: GL answered by the stub (else the caller brings a GL context of its own); mode: the
    // mode asked for at start-up (pending until a position is known).
    explicit MapControlEnv(float level = 12, bool stub = true, int mode = 0);
    ~MapControlEnv();

    // A fix at (x, y) map units fed as the Java side feeds it (as 32-bit floats), or none.
    void SetFix(double x, double y, float speed = 0, float direction = 0);
    void NoFix();
    // The map animation on the fake clock: true when it still ran 1 ms before ms and had ended at ms.
    bool AnimatesFor(uint32_t ms);
    // The layer's shown data becomes these elements (loaded through its data callback and swapped
    // in, as a loader cycle and a frame would).
    void Show(ELAYERTYPE type, const std::vector<CGeoElement>& elements);
    // Messages posted to Java with that number since the last Clear.
    std::vector<renderpeer::Posted> Ui(unsigned int message);
    // The screen point of a map point.
    CVPoint Screen(int32_t x, int32_t y);

    renderpeer::RenderEnv env;
    renderpeer::MessageSink sink;
    renderpeer::FakeClock clock;
    CLocationControl loc;
    CUILayerControl ui;
    CMapControl map;

private:
    bool m_stub;
};

// A point element in map units (stored as hundredths) with its id text.
CGeoElement Place(int32_t x, int32_t y, const char* id, int index);

}  // namespace mapctlpeer

#endif
