#include "ZorqaMapMain.h"

#include "AppUiPeers.h"
#include "CAppMan.h"
#include "CSysOSAPI.h"
#include "CUiFunManager.h"
#include "CVCMMap.h"
#include "CVMainGlobalMan.h"
#include "CVMem.h"
#include "CVWnd.h"
#include "CVZGL.h"
#include "FramePacing.h"
#include "Textrue.h"
#include "UIWndProc.h"
#include "VJavaCall.h"
#include "VTime.h"

std::atomic<int> g_gpsrun{0};
uint32_t stTime = 0;
uint32_t endTime = 0;

namespace {

// GL-thread frames between their check of g_gpsrun and the end of their drawing.
std::atomic<int> g_framesInside{0};

const float kDefaultLevel = 4.0f;
const int32_t kDefaultCentreX = 11754962;
const int32_t kDefaultCentreY = 4638515;

void ReleaseAppMan(CAppMan* app)
{
    VDelete(app);
}

// A second start: the previous instance's application manager, window and router go (the window's
// timer thread is joined by its destructor); the global record and the GL wrapper stay.
void ReleasePreviousInstance(CVMainGlobalMan* g)
{
    if (g->m_pAppMan) {
        VDelete(g->m_pAppMan);  // clears the slots that point into it
    }
    if (g->m_pVWnd) {
        CVWnd* old = g->m_pVWnd;
        g->m_pVWnd = nullptr;
        VDelete(old);
    }
    if (g_pUiFunManager) {
        CUiFunManager* old = g_pUiFunManager;
        g_pUiFunManager = nullptr;
        VDelete(old);
    }
}

} // namespace

int InitInstance(int width, int height)
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g)
        ReleasePreviousInstance(g);
    else if (!InitGlobalData())
        return 0;
    g = GetGlobalMan();
    if (!g)
        return 0;
    if (g->m_pCMMap) {
        CVString module = CSysOSAPI::GetModuleFileName();
        g->m_pCMMap->InitVCMMap(module.GetBuffer());
    }

    g_pUiFunManager = VNew<CUiFunManager>();

    CVWnd* wnd = VNew<CVWnd>();
    wnd->CreateVWindow(wnd, &CAppMan::EngineMsgProc, &UIWndProc, 0, nullptr);
    CVSize size(width, height);
    wnd->SetVWindowParam(size);
    g->m_pVWnd = wnd;
    wnd->GetVDC();

    CAppMan* app = VNew<CAppMan>();
    g->m_pfnReleaseAppMan = &ReleaseAppMan;
    if (!g->m_pZGL) {
        // Made once and kept: the GL thread may be inside a frame of it while a restart runs.
        g->m_pZGL = new CVZGL;
        g->m_pZGL->VZGLSetRender(&GZLRender);
    }
    // The Java side renders label texts into pixels; the texture is made from them here, on the
    // GL thread that asked. Without a creator no label text ever gets a texture.
    JNI_SetCreateTextrue(static_cast<PFN_VCreateTextrue>(&CreateTextrue));

    app->InitAppMan();

    CSysConfigMan& cfg = app->m_sysConfigMan;
    int first = 0;
    cfg.GetFirstStart(first);
    if (first == 1) {
        cfg.SetMapCacheAutoUpdate(1);
        int on = 1;
        app->m_mapControl.OnCommand(300, &on, nullptr);
    }
    wnd->PostMessage(EMSGTYPE_UI, 33, 0, 0);

    CMapStatus status;
    status.fLevel = kDefaultLevel;
    status.fRotation = 0;
    status.fOverlook = 0;
    status.ptCenter.x = kDefaultCentreX;
    status.ptCenter.y = kDefaultCentreY;
    app->InitMapControl(status, 1, 1);

    int favourites = 0;
    cfg.GetFavorOpen(favourites);
    app->m_mapControl.ShowLayers(13, favourites ? 1 : 0);
    app->m_mapControl.UpdataLayers(13);
    cfg.SetRTTrafficOpen(0);
    cfg.SetSateLayerOpen(0);
    int shared = 0;
    cfg.GetFLSOpen(shared);
    app->m_mapControl.ShowLayers(8, shared ? 1 : 0);

    app->EstablishConnection(0);
    g->m_pZGL->VZGLResume();
    app->m_mapControl.SetLoaderStates(1);
    return 1;
}

int InitZorqaMap(int width, int height)
{
    if (!InitInstance(width, height))
        return 0;
    g_gpsrun.store(1);
    CVMainGlobalMan* g = GetGlobalMan();
    CVWnd* wnd = g->m_pVWnd;
    wnd->PostMessage(EMSGTYPE_UI, 33, 1, 0);

    CMapControl& map = g->m_pAppMan->m_mapControl;
    int interval = 1000;
    map.OnCommand(215, &interval, nullptr);
    int blocking = 1;
    int imported = 0;
    void* out = &imported;
    // A refused command (no offline packages in this build) imported nothing either; Java waits
    // for the outcome all the same.
    if (map.OnCommand(210, &blocking, &out) <= 0)
        wnd->PostMessage(EMSGTYPE_UI, 65289, 6, 0);
    return 1;
}

int ZorqaMapShutDown()
{
    g_gpsrun.store(0);
    while (g_framesInside.load() > 0)
        V_Sleep(1);
    CVMainGlobalMan* g = GetGlobalMan();
    if (!g)
        return 0;
    if (g->m_pAppMan)
        g->m_pAppMan->UnInitAppMan();
    if (g->m_pVWnd) {
        g->m_pVWnd->StopTimerThread();
        g->m_pVWnd->PostMessage(EMSGTYPE_UI, 6, 0, 0);
    }
    return 1;
}

void GZLRender()
{
    g_framesInside.fetch_add(1);
    if (!g_gpsrun.load()) {
        g_framesInside.fetch_sub(1);
        return;
    }
    stTime = FrameTick();
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pAppMan)
        g->m_pAppMan->m_mapControl.Draw();
    endTime = FrameTick();
    g_framesInside.fetch_sub(1);
    uint32_t pad = FramePadding(stTime, endTime);
    if (pad)
        FrameSleep(pad);
}
