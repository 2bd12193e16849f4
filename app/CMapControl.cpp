#include "CMapControl.h"

#include <math.h>

#include "CMapUtil.h"
#include "CSearchControl.h"
#include "CUILayerControl.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CVZGL.h"
#include "VNumeric.h"

CSearchControl* CMapControl::m_pSearch = nullptr;
CLocationControl* CMapControl::m_pLoc = nullptr;
CUILayerControl* CMapControl::m_pUILayerControl = nullptr;

namespace {

const unsigned int kMsgLevel = 505;
const unsigned int kMsgMode = 513;
const uint32_t kTimerCity = 1007;
const unsigned int kTimerCityPeriod = 2000;

// Told to Java last; touched only by Draw on the GL thread.
int g_lastModeTold = -1;
float g_lastNoticeLevel = -1.0f;

struct OverlayLayer {
    ELAYERTYPE type;
    ELAYEROBJALIGNMENT alignment;
    EEXTENSIONUPDATATYPE update;
    unsigned long interval;
    bool clickable;
};

// In the order they are added; each starts hidden.
const OverlayLayer kOverlays[] = {
    {LAYER_POI_BKG, LAYER_ALIGN_BOTTOM, (EEXTENSIONUPDATATYPE)(UPDATA_CHANGED | UPDATA_SETTLED), 500, true},
    {LAYER_BUS_LINE, LAYER_ALIGN_CENTER, UPDATA_NONE, 0, true},
    {LAYER_ROUTE, LAYER_ALIGN_CENTER, UPDATA_NONE, 0, true},
    {LAYER_FAV_POI, LAYER_ALIGN_CENTER, UPDATA_NONE, 0, true},
    {LAYER_POI, LAYER_ALIGN_BOTTOM, UPDATA_NONE, 0, true},
    {LAYER_FOCUS_RGC, LAYER_ALIGN_BOTTOM, UPDATA_NONE, 0, true},
    {LAYER_CAL_DIS, LAYER_ALIGN_CENTER, UPDATA_NONE, 0, false},
};

const ELAYERTYPE kUserLayers[] = {LAYER_POI_BKG, LAYER_POI, LAYER_BUS_LINE, LAYER_ROUTE,
                                  LAYER_ITS_ROUTE, LAYER_FOCUS_RGC, LAYER_POPUP};

// The search-side data callbacks come with the search control; until then the layers load nothing.
PFN_DATASETCALLBACK OverlayCallBack(ELAYERTYPE type)
{
    return type == LAYER_CAL_DIS ? &CCalDisMan::GetCalDisVectorDataCallBack : nullptr;
}

} // namespace

CMapControl::CMapControl() : m_bInit(0), m_nMode(0), m_nPendingMode(0)
{
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->SetTimer(kTimerCity, kTimerCityPeriod);
}

CMapControl::~CMapControl() {}

int CMapControl::Init(CMapStatus status, int mode, const tagMapCoreCallBacks* callBacks)
{
    m_nPendingMode = mode;
    m_bInit = CMapCore::Init(status, callBacks);
    InitExtensionLayer();
    CMapCore::InitPopupLayer();
    return m_bInit;
}

int CMapControl::UnInit()
{
    m_bInit = 0;
    return CMapCore::UnInit();
}

int CMapControl::InitExtensionLayer()
{
    int all = 1;
    for (const OverlayLayer& o : kOverlays) {
        int ok;
        PFN_DATASETCALLBACK cb = OverlayCallBack(o.type);
        int below = o.type == LAYER_ROUTE ? GetLayerPos(LAYER_LOCATION) : -1;
        if (below >= 0)
            ok = InsertLayerAt(below, o.type, LAYER_DRAW_VECTOR, o.alignment, cb, o.update, o.interval) != -1;
        else
            ok = AddLayer(o.type, LAYER_DRAW_VECTOR, o.alignment, cb, o.update, o.interval) != 0;
        if (!ok) {
            all = 0;
            continue;
        }
        SetLayersClickable(o.type, o.clickable ? 1 : 0);
        CMapCore::ShowLayers(o.type, 0);
    }
    return all;
}

void CMapControl::Draw()
{
    if (!m_bInit)
        return;
    CMapCore::Draw();
    PostLevelUpdateMsgToUI(1);
    PostMapModeUpdateMsgToUI();
}

void CMapControl::PostLevelUpdateMsgToUI(int flag)
{
    float level = GetLevel();
    PostUIMessage(kMsgLevel, (unsigned int)VTruncToUInt32(level), 3);
    bool notice = false;
    unsigned int w = 0, l = 0;
    if (level >= 19.0f) {
        if (level != g_lastNoticeLevel) {
            g_lastNoticeLevel = level;
            notice = true;
            w = 1;
            l = flag == 1 ? 1 : 0;
        }
    } else if (level <= 3.0f) {
        if (level != g_lastNoticeLevel) {
            g_lastNoticeLevel = level;
            notice = true;
            w = 2;
            l = flag == 1 ? 2 : 0;
        }
    } else if (g_lastNoticeLevel != 0.0f) {
        g_lastNoticeLevel = 0.0f;
        notice = true;
    }
    if (notice && !m_Animation.IsRunning())
        PostUIMessage(kMsgLevel, w, (int32_t)l);
}

void CMapControl::PostMapModeUpdateMsgToUI()
{
    if (m_nMode == g_lastModeTold)
        return;
    g_lastModeTold = m_nMode;
    PostUIMessage(kMsgMode, (unsigned int)m_nMode, 0);
}

void CMapControl::SetRotate(float rotation)
{
    if (rotation < 0)
        rotation += 360.0f;
    if (rotation >= 360.0f)
        rotation -= 360.0f;
    CMapCore::SetRotate(rotation);
}

void CMapControl::SetOverlook(float overlook)
{
    if (overlook >= -45.0f && overlook <= 0.0f)
        CMapCore::SetOverlook(overlook);
}

tagViewState CMapControl::GetViewState()
{
    CMapStatus s = GetMapStatus();
    tagViewState v;
    v.fLevel = s.fLevel;
    v.fRotation = s.fRotation;
    v.fOverlook = s.fOverlook;
    v.x = s.ptCenter.x;
    v.y = s.ptCenter.y;
    return v;
}

void CMapControl::MoveToView(tagViewState& view, unsigned long ms)
{
    CMapStatus s = GetMapStatus();
    s.fLevel = view.fLevel;
    s.fRotation = view.fRotation;
    s.fOverlook = view.fOverlook;
    s.ptCenter.x = view.x;
    s.ptCenter.y = view.y;
    MoveTo(s, ms);
    view.fLevel = s.fLevel;
}

void CMapControl::MoveTo(CMapStatus& status, unsigned long ms)
{
    if (status.fLevel > 20.0f)
        status.fLevel = 20.0f;
    if (status.fLevel < 3.0f)
        status.fLevel = 3.0f;
    CMapCore::MoveTo(status, ms);
}

void CMapControl::MoveTo(CVPoint from, CVPoint to, unsigned long time)
{
    CMapCore::MoveTo(from, to, time, 1000);
}

void CMapControl::MoveToScrPt(CVPoint point)
{
    _VPoint world;
    if (ScreenToWorld(point, world))
        CMapCore::MoveTo(world);
}

int CMapControl::ScreenToWorld(CVPoint screen, _VPoint& world)
{
    return CVZGL::Screen2World(screen.x, screen.y, world.x, world.y);
}

int CMapControl::ScrPtToGeoPoint(CVPoint screen, _VPoint& geo)
{
    CVPoint out;
    if (!CMapUtil::ScrPtToGeoPoint(screen, out))
        return 0;
    geo.x = out.x;
    geo.y = out.y;
    return 1;
}

float CMapControl::GetZoomToBound(CVRect rect)
{
    if (rect.right == rect.left || rect.bottom == rect.top)
        return 18.0f;
    return CMapCore::GetZoomToBound(rect);
}

void CMapControl::ShowLayers(int type, int show)
{
    if (type == LAYER_SATELLITE) {
        ShowMapSatellite(show);
        return;
    }
    if ((type == LAYER_ROUTE || type == LAYER_ITS_ROUTE) && show == 1)
        CMapCore::ShowLayers(LAYER_BUS_LINE, 0);
    if (type == LAYER_BUS_LINE && show == 1) {
        CMapCore::ShowLayers(LAYER_ROUTE, 0);
        CMapCore::ShowLayers(LAYER_ITS_ROUTE, 0);
    }
    CMapCore::ShowLayers((ELAYERTYPE)type, show);
}

void CMapControl::ClearUserLayer()
{
    for (ELAYERTYPE t : kUserLayers)
        CMapCore::ShowLayers(t, 0);
    for (ELAYERTYPE t : kUserLayers)
        CMapCore::ClearLayer(t);
}

int CMapControl::GetClearUserLayerState()
{
    for (ELAYERTYPE t : kUserLayers)
        if (CMapCore::LayersIsShow(t))
            return 1;
    return 0;
}

int CMapControl::ClickOverVector(CVPoint point)
{
    return m_pUILayerControl ? m_pUILayerControl->ClickPopupProc(point) : 0;
}

int CMapControl::ClickOnVector(CVPoint point)
{
    if (ClickOverVector(point) || ClickOnCompass(point))
        return 0;
    return 0;
}

int CMapControl::ClickOnCompass(CVPoint)
{
    return 0;
}

int CMapControl::SetMapMode(int mode, int)
{
    if (mode == m_nMode) {
        m_nPendingMode = 0;
        return m_nMode;
    }
    if (mode == MAPMODE_FREE) {
        m_nMode = MAPMODE_FREE;
        return 0;
    }
    return m_nMode;
}

void CMapControl::SetMapTo2D()
{
    float overlook = GetOverlook();
    float rotation = GetRotate();
    if (fabsf(overlook) < 1e-6f && fabsf(rotation) < 1e-6f)
        return;
    if (m_nMode == MAPMODE_HEADING)
        SetMapMode(MAPMODE_FOLLOW, 0);
    float r = fabsf(rotation) < fabsf(rotation - 360.0f) ? fabsf(rotation) : fabsf(rotation - 360.0f);
    float o = fabsf(overlook) < fabsf(overlook - 360.0f) ? fabsf(overlook) : fabsf(overlook - 360.0f);
    if (o < 1.0f)
        SetOverlook(0);
    if (r < 1.0f)
        SetRotate(0);
    if (r >= 1.0f || o >= 1.0f) {
        CMapStatus s = GetMapStatus();
        s.fRotation = 0;
        s.fOverlook = 0;
        MoveTo(s, 1000);
    }
}

void CMapControl::DelMapSatelliteCache(int force)
{
    if (force == 1)
        OnCommand(501, nullptr, nullptr);
}

int CMapControl::SaveScreenBitmap(CVString& path)
{
    SaveScreenToLocal(path);
    return 1;
}

int CMapControl::OnCommand(int, void*, void**)
{
    return -1;
}

int CMapControl::MsgProc(unsigned int, unsigned int, int32_t)
{
    return m_bInit ? -1 : 0;
}
