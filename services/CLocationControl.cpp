/*
 * Turns the phone's fix and the compass reading into the marker of the own position and reports
 * when that marker enters or leaves the screen. Init sets up the source and the compass and
 * registers the control; timer messages then drive the source, while the layer callbacks pull
 * their data through the registered pointer. BuildMarker chooses a direction, compares the fix
 * with the last drawn record and replaces that record when the difference is large enough.
 * BuildPopupMarker reads the same record, so the popup follows the marker as drawn and not the
 * newest fix.
 */
#include "CLocationControl.h"

#include <stdlib.h>

#include "CLocationData.h"
#include "LocationMarker.h"
#include "CMapCore.h"
#include "CMapResMan.h"
#include "CMapStatus.h"
#include "CServiceMapView.h"
#include "CSysConfigMan.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "CVZGL.h"
#include "VNumeric.h"

std::atomic<CLocationControl*> CLocationControl::m_pInstance(nullptr);

namespace {
const double kZero = 2.220446049250313e-16;  // 2^-52: map coordinates are never that small
const int kPopupLayer = 21;
const int kMinHalfSize = 15;

// The fixed look of the own position.
void FillOwnMarker(tagLocationDrawParam& m, const tagLocationInfo& info, float direction)
{
    m.x = VTruncToInt32(info.x);
    m.y = VTruncToInt32(info.y);
    m.z = 0;
    m.fHeading = direction;
    m.fAccuracy = (float)info.nRadius;
    m.strLabel = "Location";
    static const int32_t styles[4] = {26, 27, 28, 29};
    SetMarkerLook(m, "Loc", styles, 500);
}

// A direction of -1 stands for none, so gaining or losing one counts as a turn. Two known
// directions must differ by more than 5 after truncation: 10 to 15.9 is no turn, 10 to 16 is one.
bool DirectionChanged(float before, float after)
{
    int a = VTruncToInt32(before), b = VTruncToInt32(after);
    if (a == -1 && b == -1)
        return false;
    if (a < 0 || b < 0)
        return true;
    return abs(a - b) > 5;
}
}  // namespace

CLocationControl::CLocationControl() : m_bCompassEnable(0), m_nVisible(0), m_pMapView(nullptr)
{
    m_lastDrawn.x = m_lastDrawn.y = 0;
    m_current.x = m_current.y = 0;
}

CLocationControl::~CLocationControl()
{
    // Clears the pointer only while it still names this control; one initialised later stays
    // registered.
    CLocationControl* self = this;
    m_pInstance.compare_exchange_strong(self, nullptr);
}

int CLocationControl::Init()
{
    m_appLocation.Initialize();
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pSysConfigMan)
        m_appLocation.SetLocationMode(g->m_pSysConfigMan->GetLocationType());
    // The enabled word is not touched here and starts at 0, so no reading passes in or out until
    // the compass is enabled.
    m_compass.Init();
    m_pInstance.store(this);
    if (!g || !g->m_pVWnd)
        return 0;
    return g->m_pVWnd->SetTimer(TIMER_ID, TIMER_PERIOD);
}

int CLocationControl::UnInit()
{
    m_appLocation.UnInitialize();
    m_compass.UnInit();
    // Set without posting a message; afterwards only a change to another value is posted.
    m_nVisible.store(1);
    return 1;
}

int CLocationControl::MsgProc(unsigned int message, unsigned int wParam, int32_t lParam)
{
    if (message == MSG_TIMER) {
        if (wParam == TIMER_ID)
            m_appLocation.LocationProc();
        return 0;
    }
    m_appLocation.NetMsgProc(message, wParam, lParam);
    return 0;
}

int CLocationControl::GetLocationMode() { return m_appLocation.GetLocationMode(); }
int CLocationControl::SetLocationMode(int mode) { return m_appLocation.SetLocationMode(mode); }
int CLocationControl::ResetGPSMode() { return m_appLocation.ResetGPSMode(); }
void CLocationControl::ResetLastLocInfo() { m_appLocation.ResetLastLocInfo(); }

tagLocationInfo CLocationControl::GetLocationInfo()
{
    tagLocationInfo info = m_appLocation.GetLocationInfo();
    // Either coordinate at zero is enough to void the fix; the marker builders then add no marker.
    if ((info.x > -kZero && info.x < kZero) || (info.y > -kZero && info.y < kZero))
        info.nState = CAppLocation::NO_FIX_STATE;
    CVMutexHold hold(m_appLocation.RecordLock());
    m_current = info;
    return info;
}

int CLocationControl::IsCompassEnable() { return m_bCompassEnable.load(); }

int CLocationControl::EnableCompass(int on)
{
    int result;
    {
        CVMutexHold hold(m_appLocation.RecordLock());
        result = on ? m_compass.Init() : m_compass.UnInit();
    }
    m_bCompassEnable.store(on);
    return result;
}

int CLocationControl::SetCompassInfo(tag_CompassInfo& info)
{
    if (!m_bCompassEnable.load()) {
        info.bOn = 0;
        return 1;
    }
    CVMutexHold hold(m_appLocation.RecordLock());
    m_compass.SetCompassInfo(info);
    return 1;
}

int CLocationControl::SetCompassInfo(int on, int heading, uint32_t tick)
{
    // The enabled word goes first because the overload called below tests it. With on 0 that call
    // stores nothing: the old reading stays in m_compass, hidden by the same test in
    // GetCompassInfo.
    m_bCompassEnable.store(on ? 1 : 0);
    tag_CompassInfo info;
    info.bOn = on ? 1 : 0;
    info.nHeading = heading;
    info.nTick = (int32_t)tick;
    return SetCompassInfo(info);
}

int CLocationControl::GetCompassInfo(tag_CompassInfo& info)
{
    if (!m_bCompassEnable.load()) {
        info.bOn = 0;
        return 1;
    }
    CVMutexHold hold(m_appLocation.RecordLock());
    m_compass.GetCompassInfo(info);
    return 1;
}

int CLocationControl::IsHaveCompassSensor() { return m_compass.IsHaveCompassSensor(); }

void CLocationControl::UpdateSensorStatus(int visible)
{
    // The exchange compares and stores in one step, so two threads bringing the same new value
    // post one message between them. The word starts at 0, so a first call with 0 posts nothing.
    if (m_nVisible.exchange(visible) == visible)
        return;
    CVMainGlobalMan* g = GetGlobalMan();
    if (g && g->m_pVWnd)
        g->m_pVWnd->PostMessage(EMSGTYPE_UI, UI_VISIBILITY, (unsigned int)visible, 0);
}

int CLocationControl::IsValidLocationInfo(CLocationParamArray& markers, CMapStatus& status)
{
    int n = markers.GetSize();
    if (n == 0)
        return 0;
    CVMainGlobalMan* g = GetGlobalMan();
    CMapResMan* res = g ? g->m_pMapResMan : nullptr;
    CVRect screen(status.rcScreen);
    screen.NormalizeRect();
    int inside = 0;
    for (int i = 0; i < n; ++i) {
        const tagLocationDrawParam& m = markers[i];
        int32_t dx = VWrapSub(m.x, status.ptCenter.x);
        int32_t dy = VWrapSub(m.y, status.ptCenter.y);
        int32_t sx = 0, sy = 0, ex = 0, ey = 0;
        // The accuracy radius in pixels comes from projecting the position and a second point
        // shifted along x by the accuracy; r is the distance between their screen x values.
        if (!CVZGL::World2Screen(dx, dy, 0, sx, sy) ||
            !CVZGL::World2Screen(VWrapAdd(dx, VTruncToInt32(m.fAccuracy)), dy, 0, ex, ey))
            continue;
        int64_t r = (int64_t)ex - sx;
        if (r < 0)
            r = -r;
        // A circle of 15 pixels or less may be smaller than the icon, so the icon's longer side
        // becomes r, with 15 as the minimum. With r = 8 and an icon of 40 x 52, r becomes 52 and
        // the box 104 pixels wide; an icon of 10 x 12 gives 15.
        if (r <= kMinHalfSize && m.nNormalStyle != 0 && res) {
            if (tagMapDisIconStyle* icon = res->GetPointDrawParam(m.nNormalStyle)) {
                // The icon's own size, also before any layer has drawn (and so decoded) it.
                uint32_t w = 0, h = 0;
                res->GetIconSize(icon, w, h);
                r = kMinHalfSize;
                if ((int64_t)w > r)
                    r = w;
                if ((int64_t)h > r)
                    r = h;
            }
        }
        // The edges are summed in 64 bits and clamped, so a far-off position cannot wrap round
        // onto the screen.
        auto clamp = [](int64_t v) -> int32_t {
            return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : (int32_t)v);
        };
        CVRect box(clamp(sx - r), clamp(sy - r), clamp(sx + r), clamp(sy + r));
        box.NormalizeRect();
        if (CVRect::IsIntersect(&box, &screen))
            ++inside;
    }
    return inside == n ? 1 : 0;
}

int CLocationControl::GetLocationInfoCallBack(CLocationParamArray& markers, uint32_t&)
{
    CLocationControl* self = m_pInstance.load();
    return self ? self->BuildMarker(markers) : 0;
}

int CLocationControl::GetPopLocationInfoCallBack(CLocationParamArray& markers, uint32_t&)
{
    CLocationControl* self = m_pInstance.load();
    return self ? self->BuildPopupMarker(markers) : 0;
}

// Returning 1 without a marker empties the layer when there is no fix; 0 tells the layer to keep
// what it has, although the array was filled for the visibility test.
int CLocationControl::BuildMarker(CLocationParamArray& markers)
{
    tagLocationInfo info = GetLocationInfo();
    if (info.nKind == 1 || info.nState != CAppLocation::FIX_STATE)
        return 1;
    float direction = -1;
    // The direction of movement counts only above speed 10; below that the compass heading is
    // used, and without a compass reading the direction stays -1.
    if (info.fSpeed > 10.0f) {
        direction = info.fDirection;
    } else {
        tag_CompassInfo compass;
        GetCompassInfo(compass);
        if (compass.bOn)
            direction = (float)compass.nHeading;
    }
    // Written back so that m_lastDrawn keeps the direction as drawn, which is what the next call
    // compares with.
    info.fDirection = direction;

    tagLocationInfo last;
    {
        CVMutexHold hold(m_appLocation.RecordLock());
        last = m_lastDrawn;
    }
    // The comparison is with the last drawn record, not the previous fix, so small steps add up:
    // moves of 0.4 along x truncate to 0 twice, and the third, at 1.2, counts as moved.
    bool moved = VTruncToInt32(last.x - info.x) != 0 || VTruncToInt32(last.y - info.y) != 0 ||
                 last.nRadius != info.nRadius;
    bool turned = DirectionChanged(last.fDirection, direction);

    tagLocationDrawParam marker;
    FillOwnMarker(marker, info, direction);
    markers.Add(marker);

    CMapStatus status = CMapCore::GetMapStatus();
    // Done before the early return, because moving the map can change the visibility while the
    // phone stands still.
    UpdateSensorStatus(IsValidLocationInfo(markers, status));
    if (!moved && !turned)
        return 0;
    // This runs on the loader thread under the own-position layer's data lock. Asking whether the
    // popup layer is shown would take the map view's list lock, the reverse of the hit tests' order
    // (list lock, then a layer's data lock); a reload mark takes no lock, and the loader leaves a
    // hidden layer's mark for when it is shown again.
    if (CServiceMapView* view = m_pMapView.load())
        view->UpdataLayers(kPopupLayer);
    CVMutexHold hold(m_appLocation.RecordLock());
    m_lastDrawn = info;
    return 1;
}

int CLocationControl::BuildPopupMarker(CLocationParamArray& markers)
{
    // The current fix only decides whether there is a marker; its position comes from m_lastDrawn
    // below.
    tagLocationInfo info = GetLocationInfo();
    if (info.nKind == 1 || info.nState != CAppLocation::FIX_STATE)
        return 1;
    tagLocationInfo last;
    {
        CVMutexHold hold(m_appLocation.RecordLock());
        last = m_lastDrawn;
    }
    tagLocationDrawParam marker;
    FillOwnMarker(marker, last, -1);
    markers.Add(marker);
    return 1;
}
