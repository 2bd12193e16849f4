#include "MapControlPeer.h"

#include <functional>
#include <mutex>

#include "CExtensionLayer.h"
#include "CMapUtil.h"
#include "CVZGL.h"
#include "GLThreadCheck.h"
#include "OverlayPeer.h"

namespace mapctlpeer {

namespace {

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
    sink.Clear();
}

MapControlEnv::~MapControlEnv()
{
    map.UnInit();
    ui.UnInit();
    CMapControl::m_pLoc = nullptr;
    CMapControl::m_pUILayerControl = nullptr;
    if (m_stub)
        glcheck::SetStub(false);
}

void MapControlEnv::SetFix(double x, double y, float speed, float direction)
{
    tagLocationInfo info;
    info.nState = 3;
    info.x = x;
    info.y = y;
    info.fSpeed = speed;
    info.fDirection = direction;
    loc.SetLocationInfo(info);
}

void MapControlEnv::NoFix()
{
    tagLocationInfo info;
    info.nState = 2;
    loc.SetLocationInfo(info);
}

bool MapControlEnv::AnimatesFor(uint32_t ms)
{
    if (!CMapCore::m_Animation.IsRunning())
        return false;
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
