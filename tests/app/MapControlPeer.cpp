/*
 * Builds a working map control for a test, wires the location and overlay controls into its static
 * pointers and takes them out again at the end. Fixes go in through the global GPS words, and
 * animations advance with the fake clock. Since the pointers, the words and the canned elements
 * are global, two environments must not be alive at once.
 */
#include "MapControlPeer.h"

#include <functional>
#include <mutex>

#include <string.h>

#include "CExtensionLayer.h"
#include "CMapUtil.h"
#include "CVZGL.h"
#include "GLThreadCheck.h"
#include "OverlayPeer.h"
#include "VJavaCall.h"

namespace mapctlpeer {

namespace {

// The data callback has no context argument, so Show hands its elements over through g_canned, and
// both sides hold this lock while touching it.
std::mutex g_cannedLock;
std::vector<CGeoElement> g_canned;

int Canned(tagDataset& data, uint32_t&)
{
    std::lock_guard<std::mutex> hold(g_cannedLock);
    for (CGeoElement e : g_canned)
        data.arrElements.Add(e);
    return 1;
}

} // namespace

MapControlEnv::MapControlEnv(float level, bool stub, int mode) : clock(1000000), m_stub(stub)
{
    if (stub) {
        glcheck::SetStub(true);
        CVZGL::ResetViewState();
        CVZGL::VZGLResize(W, H, 100, 5000, 400);
    }
    CMapControl::m_pLoc = &loc;
    CMapControl::m_pUILayerControl = &ui;
    loc.SetLocationMode(2);
    CMapStatus s;
    s.fLevel = level;
    s.ptCenter = {CX, CY, 0};
    s.rcScreen = CVRect(0, 0, W, H);
    map.Init(s, mode, nullptr);
    CVRect screen(0, 0, W, H);
    map.SetScreenSize(screen);
    CVZGL::SaveMatrix(0, 0, 1);
    // Messages posted during set-up are dropped, so Ui starts with those the test causes.
    sink.Clear();
}

MapControlEnv::~MapControlEnv()
{
    memset(g_GPSInfo, 0, sizeof g_GPSInfo);
    map.UnInit();
    ui.UnInit();
    // Cleared after both UnInit calls, because loc and ui end with this object and the static
    // pointers would outlive them.
    CMapControl::m_pLoc = nullptr;
    CMapControl::m_pUILayerControl = nullptr;
    if (m_stub)
        glcheck::SetStub(false);
}

// The Java side's position feed (x, y, direction, speed as floats in words 0 to 3, the radius in
// word 5, the source in word 7), taken by the location source as its fix.
void MapControlEnv::SetFix(double x, double y, float speed, float direction)
{
    // A 32-bit float holds whole numbers exactly up to 16777216, so coordinates near the centre's
    // 12000000 pass unchanged.
    const float words[] = {(float)x, (float)y, direction, speed};
    for (int i = 0; i < 4; ++i)
        memcpy(&g_GPSInfo[i], &words[i], 4);
    const float radius = 20;
    memcpy(&g_GPSInfo[5], &radius, 4);
    g_GPSInfo[7] = 3;
    loc.GetAppLocation().UpdateGPSData();
}

void MapControlEnv::NoFix()
{
    memset(g_GPSInfo, 0, sizeof g_GPSInfo);
    loc.GetAppLocation().UpdateGPSData();
}

bool MapControlEnv::AnimatesFor(uint32_t ms)
{
    if (!CMapCore::m_Animation.IsRunning())
        return false;
    // ms must be at least 1, as the subtraction is unsigned. For 1000 the animation is stepped at
    // 999, where it must still run, and at 1000, where it must have ended.
    clock.Advance(ms - 1);
    CMapCore::m_Animation.Run();
    const bool ran = CMapCore::m_Animation.IsRunning();
    clock.Advance(1);
    CMapCore::m_Animation.Run();
    return ran && !CMapCore::m_Animation.IsRunning();
}

void MapControlEnv::Show(ELAYERTYPE type, const std::vector<CGeoElement>& elements)
{
    CExtensionLayer* layer = dynamic_cast<CExtensionLayer*>(map.GetLayer(type));
    if (!layer)
        return;
    {
        // The lock is held for the assignment alone: Canned takes it again during the load, and a
        // std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> hold(g_cannedLock);
        g_canned = elements;
    }
    layer->SetDataCallBackFunc(Canned);
    map.ShowLayers(type, 1);
    CMapStatus s = CMapCore::GetMapStatus();
    layer->m_nReloadReason = UPDATA_FORCE;
    layer->Req(s);
    layer->m_dataControl.SwitchData(s);
}

std::vector<renderpeer::Posted> MapControlEnv::Ui(unsigned int message)
{
    return sink.Of(message);
}

CVPoint MapControlEnv::Screen(int32_t x, int32_t y)
{
    CVPoint scr(0, 0);
    CMapUtil::GeoPointToScrpt(CVPoint(x, y), scr);
    return scr;
}

CGeoElement Place(int32_t x, int32_t y, const char* id, int index)
{
    CGeoElement e = overlaypeer::Point(x, y, 0, 0, index);
    e.m_attr.SetID(id);
    return e;
}

}  // namespace mapctlpeer
