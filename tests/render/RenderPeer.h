// Shared helpers of the renderer's tests: a fake tick source, a sink that records the UI messages
// the engine posts (with the fake tick at which each arrived), the global record with an engine
// window, and SquareLayer, a layer that loads one coloured square (optionally naming a texture)
// through the double buffer and can hold its data lock on behalf of a test.
#ifndef TESTS_RENDER_RENDERPEER_H
#define TESTS_RENDER_RENDERPEER_H

#include <stdint.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "CBaseLayer.h"
#include "CBaseLayerData.h"
#include "CDataControl.h"
#include "CGeoElement.h"
#include "CMapStatus.h"

namespace renderpeer {

// The engine's tick while installed: starts at start and moves only when told.
class FakeClock {
public:
    explicit FakeClock(uint32_t start = 100000);
    ~FakeClock();
    void Advance(uint32_t ms);
    void Set(uint32_t tick);
    static uint32_t Now();
};

struct Posted {
    unsigned int message;
    unsigned int wParam;
    int32_t lParam;
    uint32_t tick;
    int heldLocks = 0;  // engine locks the posting thread held when the message left
};

// Records every message posted through the engine window while it lives. Thread-safe.
class MessageSink {
public:
    MessageSink();
    ~MessageSink();
    std::vector<Posted> Messages();
    std::vector<Posted> Of(unsigned int message);
    void Clear();
    // Polls (real time, 10 ms steps) until pred holds or timeoutMs passed; pred's last answer.
    static bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 20000);
};

// The global record with an engine window whose posts reach the sink.
class RenderEnv {
public:
    RenderEnv();
    ~RenderEnv();
};

struct Square {
    int32_t x = 0;
    int32_t y = 0;
    int32_t half = 0;  // map units
    int generation = 0;
    bool textured = false;
};

class SquareLayer;

class SquareData : public CBaseLayerData {
public:
    void Release() override;
    Square square;
    bool has = false;
    CVString textrue;  // the group name it references, empty when none
};

// Draws its square in colour rgba at the map point; hit tests measure from the square's centre.
class SquareLayer : public CBaseLayer {
public:
    SquareLayer(ELAYERTYPE type, uint32_t rgba);
    ~SquareLayer() override;

    // What the next load takes; also forces that load.
    void SetSquare(const Square& square);
    int Draw(CMapStatus& status) override;
    int Req(CMapStatus& status) override;
    void SetFocus(unsigned long, int, CLayerObjID*) override {}
    int GetNearlyObjID(CLayerObjID& result, CVPoint& point, unsigned long radius) override;
    int GetNearlyObjID(CVArray<CLayerObjID, CLayerObjID&>& results, CVPoint& point, unsigned long radius) override;
    void ClearLayer() override;

    void HoldDataLock() { m_control.m_mutex.Lock(); }
    void ReleaseDataLock() { m_control.m_mutex.Unlock(); }
    // The GL name of the square's texture, 0 when none.
    unsigned int TextrueName();

    std::atomic<int> drawnGeneration{-1};
    std::atomic<int> loads{0};
    std::atomic<uint32_t> lastLoadTick{0};
    // Called with every status Req (loader thread) and Draw (GL thread) get; settable at any time.
    void SetHooks(std::function<void(const CMapStatus&)> onReq, std::function<void(const CMapStatus&)> onDraw);
    uint32_t hitDistance = 0;  // reported distance; the real one when 0

private:
    void Hook(bool draw, const CMapStatus& status);

    std::mutex m_hookLock;
    std::function<void(const CMapStatus&)> m_onReq;
    std::function<void(const CMapStatus&)> m_onDraw;
    std::mutex m_sourceLock;
    Square m_source;
    uint32_t m_rgba;
    SquareData m_data[2];
    CDataControl m_control;
    tagImageRes m_image;
    unsigned char m_pixels[4 * 4 * 4];
};

}  // namespace renderpeer

#endif
