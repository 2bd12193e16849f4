/*
 * Puts the app's behaviour on top of CMapCore: overlay layers, taps, the follow and heading modes,
 * and the notices to Java. Init registers the control, brings up the core and adds the overlays;
 * until it succeeds, Draw, MsgProc and MoveToLoc do nothing. Timer ticks reach MsgProc, which
 * recentres the map, retries a pending mode or looks up the city. Taps go through ClickOnVector,
 * which leaves its findings in m_touched, m_focus and m_touchedList under m_hitLock, and the
 * getters hand out copies.
 */
#include "CMapControl.h"

#include <math.h>

#include "AppUiPeers.h"
#include "CLocationControl.h"
#include "CLogEngine.h"
#include "CMapUtil.h"
#include "CSearchControl.h"
#include "CSysConfigMan.h"
#include "CSysInfo.h"
#include "CSysOSAPI.h"
#include "CUILayerControl.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CVZGL.h"
#include "MapCoord.h"
#include "VNumeric.h"
#include "VTime.h"

CSearchControl* CMapControl::m_pSearch = nullptr;
CLocationControl* CMapControl::m_pLoc = nullptr;
CUILayerControl* CMapControl::m_pUILayerControl = nullptr;
// Centre and level of the last city query that was accepted; a centre of (0, 0) means that none
// has been noted yet.
_VPoint CMapControl::m_LastCenter = {0, 0};
int CMapControl::m_nLastLevel = 0;
std::atomic<CMapControl*> CMapControl::m_pInstance{nullptr};

namespace {

const unsigned int kMsgTimer = 8;
const unsigned int kMsgLevel = 505;
const unsigned int kMsgMode = 513;
const unsigned int kMsgModeRestored = 4100;
const uint32_t kTimerLocation = 1000;
const uint32_t kTimerCity = 1007;
const unsigned int kTimerCityPeriod = 2000;
const int kValidFix = 3;
const int kLocationOff = 1;
// 365 days of 86,400 seconds.
const uint32_t kSatelliteCacheLife = 31536000;  // seconds
const int kCityJump = 15000;                    // map units
const int kCityHalfSquare = 500;
const int kCompassDrawStyle = 19;
const int kAreaPickDrawStyle = 5;
const int kCompassUseEvent = 148;

// Told to Java last; touched only by Draw on the GL thread.
int g_lastModeTold = -1;
// Holds the level last reported at or beyond a zoom limit, or 0 while the level lies between the
// limits. The start value -1 equals neither, so the first Draw sends a notice wherever the level
// is.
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

// What ClearUserLayer hides and empties. The favourites and the distance layer are not in the list
// and so survive it.
const ELAYERTYPE kUserLayers[] = {LAYER_POI_BKG, LAYER_POI, LAYER_BUS_LINE, LAYER_ROUTE,
                                  LAYER_ITS_ROUTE, LAYER_FOCUS_RGC, LAYER_POPUP};

// The data callback of an overlay layer; null where its builder is not there (the layer then
// loads nothing).
PFN_DATASETCALLBACK OverlayCallBack(ELAYERTYPE type)
{
    switch (type) {
    case LAYER_POI_BKG:
        return &CSearchControl::GetPoiBkgVectorDataCallBack;
    case LAYER_BUS_LINE:
        return &CSearchControl::GetBusLineVectorDataCallBack;
    case LAYER_ROUTE:
        return &CSearchControl::GetRouteVectorDataCallBack;
    case LAYER_FAV_POI:
        return &CSearchControl::GetFavsPoiVectorDataCallBack;
    case LAYER_POI:
        return &CSearchControl::GetPoiVectorDataCallBack;
    case LAYER_FOCUS_RGC:
        return &CSearchControl::GetFocusRGCVectorDataCallBack;
    case LAYER_CAL_DIS:
        return &CCalDisMan::GetCalDisVectorDataCallBack;
    default:
        return nullptr;
    }
}

int NearlyRadius()
{
    CVMainGlobalMan* g = GetGlobalMan();
    return g && g->m_pSysInfo ? g->m_pSysInfo->GetNearlyRadius() : CSysOSAPI::GetNearlyRadius();
}

void Brief(const CLayerObjID& o, tagHitBrief& out)
{
    out.nLayerType = o.m_nLayerType;
    out.nAlignment = o.m_nAlignment;
    out.nIconHeight = o.m_nIconHeight;
}

bool SameId(const CLayerObjID& a, const CLayerObjID& b)
{
    // The bound covers an id that fills its buffer without a terminator. Two empty ids count as
    // the same.
    return strncmp(a.m_element.m_attr.m_szID, b.m_element.m_attr.m_szID, Attribute::ID_SIZE) == 0;
}

} // namespace

CMapControl::CMapControl() : m_bInit(0), m_nMode(0), m_nPendingMode(0)
{
    m_hitLock.Create();
    m_calDis.SetOwner(this);
    m_LastCenter.x = m_LastCenter.y = 0;
    m_nLastLevel = 0;
    // These pointers are static, so constructing a control resets them for the whole class. They
    // have to be set after construction, and m_pUILayerControl before Init, which attaches it to
    // this control.
    m_pSearch = nullptr;
    m_pLoc = nullptr;
    m_pUILayerControl = nullptr;
    CVMainGlobalMan* g = GetGlobalMan();
    // City ticks may arrive before Init has run; MsgProc drops them while m_bInit is 0.
    if (g && g->m_pVWnd)
        g->m_pVWnd->SetTimer(kTimerCity, kTimerCityPeriod);
}

CMapControl::~CMapControl()
{
    // The loader reads the distance tool and the hit results: it stops before they go.
    UnInit();
    // The exchange needs a variable it may overwrite on failure, which this cannot be. If another
    // control has registered since, its entry stays.
    CMapControl* self = this;
    m_pInstance.compare_exchange_strong(self, nullptr);
    CCalDisMan::Unregister(&m_calDis);
}

int CMapControl::Init(CMapStatus status, int mode, const tagMapCoreCallBacks* callBacks)
{
    tagMapCoreCallBacks cb;
    memset(&cb, 0, sizeof cb);
    if (callBacks)
        cb = *callBacks;
    if (!cb.pfnCompassData)
        cb.pfnCompassData = &CUILayerControl::GetCompassDrawDataCallBack;
    if (!cb.pfnPopupData)
        cb.pfnPopupData = &CUILayerControl::GetPopupDrawDataCallBack;
    if (!cb.pfnSharedPopupData)
        cb.pfnSharedPopupData = &CUILayerControl::GetFLSPopupDataCallBack;
    if (!cb.pfnLocationPopupData)
        cb.pfnLocationPopupData = &CUILayerControl::GetLocPopupDataCallBack;
    if (!cb.pfnGetPopupImageMap)
        cb.pfnGetPopupImageMap = &CUILayerControl::GetPopupImageMap;
    if (!cb.pfnCopyHitResults)
        cb.pfnCopyHitResults = &CMapControl::CopyHitResults;
    // Registered before the core starts and the overlays are added, so that the static callbacks
    // find their objects from the first call on instead of answering 0.
    m_pInstance = this;
    CCalDisMan::Register(&m_calDis);
    if (m_pUILayerControl)
        m_pUILayerControl->Attach(this);

    // The starting mode is not applied here, since there may be no position yet. It waits as
    // pending, and the location tick in MsgProc tries it until SetMapMode accepts it or reports
    // location off.
    m_nPendingMode = mode;
    m_bInit = CMapCore::Init(status, &cb);
    InitExtensionLayer();
    CMapCore::InitPopupLayer();
    return m_bInit;
}

int CMapControl::UnInit()
{
    // Cleared first, so that Draw and MsgProc already turn back while the core shuts down.
    m_bInit = 0;
    return CMapCore::UnInit();
}

// Answers 1 only if each overlay was added. A failed one is skipped and the rest are still tried.
int CMapControl::InitExtensionLayer()
{
    int all = 1;
    for (const OverlayLayer& o : kOverlays) {
        int ok;
        PFN_DATASETCALLBACK cb = OverlayCallBack(o.type);
        // The route takes the position of the location layer in the stack. Without a location
        // layer the position is negative, and the route is appended like the others. The two calls
        // report failure differently, InsertLayerAt with -1 and AddLayer with 0.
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

// Sends the truncated level on each call, then a second message only when the level reaches, moves
// beyond or leaves a limit. Going from 18.5 to 19 with flag 1 sends (1, 1); staying at 19 sends
// nothing more; dropping to 18 sends (0, 0) once. At 3 or below the pair is (2, 2).
void CMapControl::PostLevelUpdateMsgToUI(int flag)
{
    float level = GetLevel();
    PostUIMessage(kMsgLevel, VTruncToUInt32(level), 3);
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
    // Read once, so that the mode remembered and the mode posted agree even if m_nMode changes in
    // between.
    const int mode = m_nMode;
    if (mode == g_lastModeTold)
        return;
    g_lastModeTold = mode;
    PostUIMessage(kMsgMode, (unsigned int)mode, 0);
}

void CMapControl::SetRotate(float rotation)
{
    // Brings an angle into 0 to below 360 by one turn at most: -30 becomes 330 and 400 becomes 40.
    // The order matters: a tiny negative such as -0.000001 rounds to 360.0f when the turn is
    // added, and the second test then makes it 0.
    if (rotation < 0)
        rotation += 360.0f;
    if (rotation >= 360.0f)
        rotation -= 360.0f;
    CMapCore::SetRotate(rotation);
}

void CMapControl::SetOverlook(float overlook)
{
    // A tilt outside the range is ignored, not clamped: -50 leaves the map as it was.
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
    // Starts from the current status, so that whatever the view does not carry stays unchanged.
    CMapStatus s = GetMapStatus();
    s.fLevel = view.fLevel;
    s.fRotation = view.fRotation;
    s.fOverlook = view.fOverlook;
    s.ptCenter.x = view.x;
    s.ptCenter.y = view.y;
    MoveTo(s, ms);
    // MoveTo limits the level in s to 3 to 20, and the caller learns the level really used: a
    // request for 21 comes back as 20.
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

void CMapControl::MoveTo(const CComplexPt& shape, int last)
{
    const int parts = shape.GetPartSize();
    if (parts == 0)
        return;
    _VPoint p;
    switch (shape.GetType()) {
    case 0:
    case 1:
        p = shape.GetPartPt(0, 0);
        break;
    case 2:
        if (last) {
            // For the end of a line the last point of the last part counts; if that part is empty
            // the map stays.
            const int n = shape.GetPartContentSize(parts - 1);
            if (n <= 0)
                return;
            p = shape.GetPartPt(parts - 1, n - 1);
        } else {
            p = shape.GetPartPt(0, 0);
        }
        break;
    default:
        // No point of such a shape names a place: the map stays where it is.
        return;
    }
    CMapStatus s = GetMapStatus();
    // Shape points are in hundredths of map units, the centre in whole units: 1,234,567 becomes
    // 12,345.
    s.ptCenter.x = p.x / 100;
    s.ptCenter.y = p.y / 100;
    MoveTo(s, 1000);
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
    // A rectangle without width or height, such as that of a single point, gives no scale to fit,
    // so a fixed level is answered.
    if (rect.right == rect.left || rect.bottom == rect.top)
        return 18.0f;
    return CMapCore::GetZoomToBound(rect);
}

// Upright box around the four corners of the view, which need not be upright themselves on a
// rotated map. The result is in hundredths of map units.
tagMBR CMapControl::GetViewBound()
{
    tagQuadrangle quad = GetMapBound();
    int64_t minX = quad.pt[0].x, maxX = quad.pt[0].x, minY = quad.pt[0].y, maxY = quad.pt[0].y;
    for (const _VPoint& p : quad.pt) {
        minX = p.x < minX ? p.x : minX;
        maxX = p.x > maxX ? p.x : maxX;
        minY = p.y < minY ? p.y : minY;
        maxY = p.y > maxY ? p.y : maxY;
    }
    // Multiplied in double, because a corner at 30,000,000 would overflow 32 bits once taken times
    // 100.
    tagMBR r = {VTruncToInt32((double)minX * 100), VTruncToInt32((double)minY * 100),
                VTruncToInt32((double)maxX * 100), VTruncToInt32((double)maxY * 100)};
    return r;
}

// Measures metres per pixel at the world origin: it projects the origin to the screen, takes a
// second point 10 pixels beside it and divides their distance by 10, so 50 m apart gives 5. On
// failure it answers 0 and leaves both outputs untouched.
int CMapControl::GetScaleData(double& metres, int& level)
{
    int32_t sx = 0, sy = 0;
    if (!CVZGL::World2Screen(0, 0, 0, sx, sy))
        return 0;
    CVPoint a;
    if (!CMapUtil::ScrPtToGeoPoint(CVPoint(sx, sy), a))
        return 0;
    CVPoint b;
    // On an unrotated map the step goes towards x = 0, to the right from a negative x and
    // otherwise to the left.
    if (!CMapUtil::ScrPtToGeoPoint(CVPoint(a.x < 0 ? sx + 10 : sx - 10, sy), b))
        return 0;
    _VDPoint da = {(double)a.x, (double)a.y}, db = {(double)b.x, (double)b.y};
    metres = getDistanceByMC(da, db) / 10.0;
    level = (int)floorf(GetLevel());
    return 1;
}

void CMapControl::ShowLayers(int type, int show)
{
    if (type == LAYER_SATELLITE) {
        ShowMapSatellite(show);
        return;
    }
    // Bus line and route exclude each other: showing one hides the other. Hiding one does not
    // bring the other back, and the hiding goes straight to CMapCore so that it does not come
    // through these rules again.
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

// Answers 1 while at least one user layer is shown, that is, while there is something to clear.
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

// Answers 1 if the tap was used up by the compass, which then turns the map flat and north up. A
// hidden compass layer takes no taps.
int CMapControl::ClickOnCompass(CVPoint point)
{
    if (!CMapCore::LayersIsShow(LAYER_COMPASS))
        return 0;
    CLayerObjID hit;
    if (!GetNearlyObjID(LAYER_COMPASS, point, hit, NearlyRadius()) ||
        hit.m_element.m_attr.m_nDrawStyle != kCompassDrawStyle)
        return 0;
    if (CLogEngine* log = AppUiPeers().pLog)
        log->AddUserLogObj(kCompassUseEvent);
    SetMapTo2D();
    return 1;
}

// Offers the tap to the popup and the compass first, and answers 0 if either takes it. Then it
// gathers search results and background places; several of them form a list for the caller to
// choose from, otherwise the one nearest object of the free pick decides. An answer of 1 means
// that there is something to act on, to be read through GetTouchedObject or GetTouchedList.
int CMapControl::ClickOnVector(CVPoint point)
{
    if (ClickOverVector(point) || ClickOnCompass(point))
        return 0;
    const int radius = NearlyRadius();
    CVArray<CLayerObjID, CLayerObjID&> results, background, list;
    GetNearlyObjID(LAYER_POI, point, results, radius);
    GetNearlyObjID(LAYER_POI_BKG, point, background, radius);
    for (int i = 0; i < results.GetSize(); ++i)
        list.Add(results[i]);
    // Search results come first, and a background place is added only if no result has its id:
    // results A, B and background B, C give A, B, C.
    for (int i = 0; i < background.GetSize(); ++i) {
        bool listed = false;
        for (int j = 0; j < results.GetSize() && !listed; ++j)
            listed = SameId(background[i], results[j]);
        if (!listed)
            list.Add(background[i]);
    }
    // With several candidates the first one stands as both touched object and focus record; no
    // layer gets the focus yet.
    if (list.GetSize() > 1) {
        CVMutexHold hold(m_hitLock);
        m_touchedList.RemoveAll();
        for (int i = 0; i < list.GetSize(); ++i)
            m_touchedList.Add(list[i]);
        m_touched = list[0];
        m_focus = m_touched;
        return 1;
    }
    {
        // Also replaces the list of an earlier tap when nothing was found. The block ends the hold
        // before GetNearlyObjID and before GetFocusRecord, which takes the same lock.
        CVMutexHold hold(m_hitLock);
        m_touchedList.RemoveAll();
        for (int i = 0; i < list.GetSize(); ++i)
            m_touchedList.Add(list[i]);
    }

    CLayerObjID hit;
    if (!GetNearlyObjID(LAYER_FREE, point, hit, radius) || hit.m_element.m_attr.m_nDrawStyle == kAreaPickDrawStyle)
        return 0;
    // Begins as a copy of the previous record; only the layer type, the icon height and, for
    // labels, the alignment are replaced.
    CLayerObjID focus = GetFocusRecord();
    focus.m_nLayerType = hit.m_nLayerType;
    focus.m_nIconHeight = 0;
    int result = 0;
    int focusLayer = -1;
    // Going through uint32_t keeps a negative index from being sign-extended where unsigned long
    // has 64 bits: -1 becomes 4,294,967,295.
    unsigned long index = (unsigned long)(uint32_t)hit.m_element.m_attr.m_nIndex;
    bool withRecord = true;
    switch (hit.m_nLayerType) {
    case LAYER_LABEL:
    case LAYER_SATELLITE_LABEL:
        focus.m_nAlignment = hit.m_nAlignment;
        focus.m_nIconHeight = hit.m_nIconHeight;
        // A label without an id is stored as touched below, but the answer is 0.
        result = hit.m_element.m_attr.m_szID[0] != 0 ? 1 : 0;
        break;
    case LAYER_TRAFFIC_EVENT:
    case LAYER_POI:
    case LAYER_FAV_POI:
        focusLayer = hit.m_nLayerType;
        result = 1;
        break;
    case LAYER_BUS_LINE:
        focusLayer = LAYER_BUS_LINE;
        withRecord = false;
        result = 1;
        break;
    case LAYER_FOCUS_RGC:
        focusLayer = LAYER_FOCUS_RGC;
        index = 0;
        result = 1;
        break;
    case LAYER_LOCATION:
    case LAYER_ROUTE:
    case LAYER_ITS_ROUTE:
    case LAYER_POI_BKG:
        result = 1;
        break;
    default:
        result = 0;
        break;
    }
    // Called without m_hitLock, since the core does its own work here; the results are stored
    // afterwards.
    if (focusLayer >= 0)
        CMapCore::SetFocus((ELAYERTYPE)focusLayer, index, 1, withRecord ? &focus : nullptr);
    // Both records change under one hold, so CopyHitResults gets a pair from the same tap.
    CVMutexHold hold(m_hitLock);
    m_touched = hit;
    m_focus = focus;
    return result;
}

CLayerObjID CMapControl::GetTouchedObject()
{
    CVMutexHold hold(m_hitLock);
    return m_touched;
}

CLayerObjID CMapControl::GetFocusRecord()
{
    CVMutexHold hold(m_hitLock);
    return m_focus;
}

CVArray<CLayerObjID, CLayerObjID&> CMapControl::GetTouchedList()
{
    CVArray<CLayerObjID, CLayerObjID&> out;
    CVMutexHold hold(m_hitLock);
    for (int i = 0; i < m_touchedList.GetSize(); ++i)
        out.Add(m_touchedList[i]);
    return out;
}

int CMapControl::CopyHitResults(tagHitBrief& click, tagHitBrief& stored)
{
    // Static because the core calls it as a plain function pointer. Without a registered control
    // both outputs stay untouched.
    CMapControl* c = m_pInstance;
    if (!c)
        return 0;
    CVMutexHold hold(c->m_hitLock);
    Brief(c->m_touched, click);
    Brief(c->m_focus, stored);
    return 1;
}

int CMapControl::MoveToLoc()
{
    if (!m_bInit || !m_pLoc)
        return 0;
    tagLocationInfo info = m_pLoc->GetLocationInfo();
    if (info.nState != kValidFix)
        return 0;
    _VPoint p = {VTruncToInt32(info.x), VTruncToInt32(info.y)};
    CMapCore::MoveTo(p);
    return 1;
}

// Answers the mode now in force, or 3 when location is off and 4 when there is no valid fix. Those
// two can come up only when leaving the free map; the mode then stays free, and MsgProc uses the
// answer to drop or keep the pending mode.
int CMapControl::SetMapMode(int mode, int animate)
{
    const int current = m_nMode;
    if (mode == current) {
        m_nPendingMode = 0;
        return current;
    }
    // Steps from free to follow, and from then on back and forth between follow and heading.
    if (mode == MAPMODE_NEXT) {
        if (current == MAPMODE_FREE || current == MAPMODE_HEADING)
            mode = MAPMODE_FOLLOW;
        else if (current == MAPMODE_FOLLOW)
            mode = MAPMODE_HEADING;
        else
            return current;
    }
    if (mode == MAPMODE_FREE) {
        m_nMode = MAPMODE_FREE;
        return MAPMODE_FREE;
    }
    if (mode != MAPMODE_FOLLOW && mode != MAPMODE_HEADING)
        return current;

    // Without a location control this keeps its default state of 2, which is not a valid fix.
    tagLocationInfo info;
    if (m_pLoc)
        info = m_pLoc->GetLocationInfo();
    const bool valid = m_pLoc && info.nState == kValidFix;
    if (mode == MAPMODE_FOLLOW) {
        if (current == MAPMODE_FREE) {
            if (!m_pLoc || m_pLoc->GetLocationMode() == kLocationOff)
                return 3;
            if (!valid)
                return 4;
            m_nPendingMode = 0;
            m_nMode = MAPMODE_FOLLOW;
            // A map at level 10 or below is brought to 14 when following starts. Without animation
            // the centre is not moved here; the next location tick does that through MoveToLoc.
            const bool closer = GetZoomLevel() <= 10;
            if (animate == 1) {
                CMapStatus s = GetMapStatus();
                s.ptCenter.x = VTruncToInt32(info.x);
                s.ptCenter.y = VTruncToInt32(info.y);
                if (closer)
                    s.fLevel = 14;
                MoveTo(s, 1000);
            } else if (closer) {
                SetLevel(14);
            }
            return MAPMODE_FOLLOW;
        }
        m_nMode = MAPMODE_FOLLOW;
        if (animate == 1) {
            CMapStatus s = GetMapStatus();
            s.fOverlook = 0;
            // Coming back from heading the map turns north up, unless a valid fix has a speed
            // above 10; then it keeps its rotation.
            if (!(valid && info.fSpeed > 10.0f))
                s.fRotation = 0;
            MoveTo(s, 1000);
        }
        return MAPMODE_FOLLOW;
    }

    // From the free map the heading mode needs the position as the follow mode does; location
    // off is said as such, so that a pending heading mode is dropped instead of tried for ever.
    if (current == MAPMODE_FREE && (!m_pLoc || m_pLoc->GetLocationMode() == kLocationOff))
        return 3;
    if (current == MAPMODE_FREE && !valid)
        return 4;
    m_nMode = MAPMODE_HEADING;
    m_nPendingMode = 0;
    float heading = 0;
    // Above a speed of 10 the direction of travel is used, below that the compass, and north if
    // the compass has no reading.
    if (m_pLoc && info.fSpeed > 10.0f) {
        heading = info.fDirection;
    } else if (m_pLoc) {
        tagCompassInfo compass;
        m_pLoc->GetCompassInfo(compass);
        heading = compass.bOn ? (float)compass.nHeading : 0.0f;
    }
    if (animate != 1) {
        SetRotate(heading);
    } else {
        CMapStatus s = GetMapStatus();
        s.fRotation = heading;
        // Only a flat map is tilted; a tilt already there is kept.
        if (s.fOverlook == 0.0f)
            s.fOverlook = -45.0f;
        MoveTo(s, 1000);
    }
    return MAPMODE_HEADING;
}

void CMapControl::SetMapTo2D()
{
    float overlook = GetOverlook();
    float rotation = GetRotate();
    if (fabsf(overlook) < 1e-6f && fabsf(rotation) < 1e-6f)
        return;
    // Heading mode is left first, because it stands for a turned map. Passing 0 for animate keeps
    // that call from moving the map, which is done below.
    if (m_nMode == MAPMODE_HEADING)
        SetMapMode(MAPMODE_FOLLOW, 0);
    // Distance to the nearest full turn: a rotation of 359.6 gives 0.4 and is set to 0 at once,
    // while 350 gives 10 and is animated. A tilt of -30 stays the smaller value and becomes 30
    // through fabsf.
    float r = rotation < fabsf(rotation - 360.0f) ? rotation : fabsf(rotation - 360.0f);
    float o = overlook < fabsf(overlook - 360.0f) ? overlook : fabsf(overlook - 360.0f);
    r = fabsf(r);
    o = fabsf(o);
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

int CMapControl::AskCurrentCity(const CVPoint& centre, int level)
{
    if (!m_pSearch)
        return 0;
    // A square of 1,000 map units around the centre: x = 12,000 asks for 11,500 to 12,500. Working
    // in double keeps the edges from overflowing.
    _VDPoint low = {(double)centre.x - kCityHalfSquare, (double)centre.y - kCityHalfSquare};
    _VDPoint high = {(double)centre.x + kCityHalfSquare, (double)centre.y + kCityHalfSquare};
    return m_pSearch->UpdateCurrentCity(low, high, level);
}

void CMapControl::UpdateCity()
{
    CVPoint c = GetCenterGeoPt();
    const int level = (int)GetLevel();
    // The first tick only notes the centre. m_nLastLevel is still 0, so at level 12, for example,
    // the next tick sees a changed level and asks even if the map has not moved.
    if (m_LastCenter.x == 0 && m_LastCenter.y == 0) {
        m_LastCenter.x = c.x;
        m_LastCenter.y = c.y;
        return;
    }
    // Widened to 64 bits, as the difference of two 32-bit coordinates may not fit 32 bits. Each
    // axis is tested alone: a move of 15,000 does not ask yet, 15,001 does.
    const int64_t dx = (int64_t)c.x - m_LastCenter.x, dy = (int64_t)c.y - m_LastCenter.y;
    if (dx <= kCityJump && dx >= -kCityJump && dy <= kCityJump && dy >= -kCityJump && level == m_nLastLevel)
        return;
    // If the query is not accepted the old centre and level stay, so the next tick tries again.
    if (!AskCurrentCity(c, level))
        return;
    m_LastCenter.x = c.x;
    m_LastCenter.y = c.y;
    m_nLastLevel = level;
}

void CMapControl::DelMapSatelliteCache(int force)
{
    if (force == 1) {
        OnCommand(501, nullptr, nullptr);
        return;
    }
    CVMainGlobalMan* g = GetGlobalMan();
    CSysConfigMan* cfg = g ? g->m_pSysConfigMan : nullptr;
    if (!cfg)
        return;
    const uint32_t now = V_GetTimeSecs();
    uint32_t last = 0;
    cfg->GetClrSateCacheTime(last);
    // No time stored yet: the period starts now and nothing is deleted.
    if (last == 0) {
        cfg->SetClrSateCacheTime(now);
        return;
    }
    // The new time is stored only when the command reports success; after a failure the next call
    // tries again.
    if (now - last > kSatelliteCacheLife && OnCommand(501, nullptr, nullptr) > 0)
        cfg->SetClrSateCacheTime(now);
}

int CMapControl::SaveScreenBitmap(CVString& path)
{
    SaveScreenToLocal(path);
    return 1;
}

int CMapControl::GetMapCacheSize()
{
    int size = 0;
    void* out = &size;
    // The cache size is the command's own answer, and a negative one counts as 0.
    const int answer = OnCommand(301, &size, &out);
    return answer > 0 ? answer : 0;
}

CVString CMapControl::GetMapCacheSizeToString()
{
    GetMapCacheSize();
    return CVString();
}

int CMapControl::SetFocus(int layerType, int index, int focus, int extra)
{
    if (extra) {
        // Works on a copy, so m_hitLock is not held during the core call.
        CLayerObjID record = GetFocusRecord();
        CMapCore::SetFocus((ELAYERTYPE)layerType, (unsigned long)(uint32_t)index, focus, &record);
    } else {
        CMapCore::SetFocus((ELAYERTYPE)layerType, (unsigned long)(uint32_t)index, focus, nullptr);
    }
    return 1;
}

int CMapControl::OnCommand(unsigned int command, unsigned int wParam, int32_t)
{
    if (command != 102)
        return 0;
    int city = (int)wParam;
    return m_query.OnCommand(102, &city, nullptr);
}

// Answers 0 before Init and -1 afterwards, also for ticks it has handled.
int CMapControl::MsgProc(unsigned int message, unsigned int wParam, int32_t)
{
    if (!m_bInit)
        return 0;
    if (message != kMsgTimer)
        return -1;
    if (wParam == kTimerLocation) {
        const int mode = m_nMode;
        if (mode == MAPMODE_FOLLOW || mode == MAPMODE_HEADING) {
            // A running animation is left to finish; the next tick recentres the map.
            if (!m_Animation.IsRunning())
                MoveToLoc();
        } else if (mode == MAPMODE_FREE &&
                   (m_nPendingMode == MAPMODE_FOLLOW || m_nPendingMode == MAPMODE_HEADING)) {
            const int pending = m_nPendingMode;
            // An answer of 4, no valid fix yet, matches neither branch below, so the mode stays
            // pending and is tried again on the next tick.
            const int got = SetMapMode(pending, 1);
            if (got == pending) {
                m_nPendingMode = 0;
                PostUIMessage(kMsgModeRestored, 1, 0);
            } else if (got == 3) {
                m_nPendingMode = 0;
                PostUIMessage(kMsgModeRestored, 0, 0);
            }
        }
    } else if (wParam == kTimerCity) {
        // During an animation the centre is only passing through, so no city is asked for.
        if (!m_Animation.IsRunning())
            UpdateCity();
    }
    return -1;
}
