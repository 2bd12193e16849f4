/*
 * Turns UI messages into calls on the map control for touches, pinches, keys, compass readings,
 * zoom and layer switches. Separate messages are tied together by the gesture state in the globals
 * below: a press clears the drag points, moves pan from point to point, a lift ends the drag, and
 * a fling continues from the start of the last pan step. The pinch base level is taken when first
 * needed and dropped at the lift. Route and scale handlers also consult the UI model, and each
 * handler copes with a missing peer. Without a map control the answer is 0.
 */
#include "UIWndProc.h"

#include <math.h>

#include "AppUiPeers.h"
#include "CLocationControl.h"
#include "CMapControlFace.h"
#include "CSearchControl.h"
#include "CSysConfigMan.h"
#include "CUiFunManager.h"
#include "CVMainGlobalMan.h"
#include "CVWnd.h"
#include "VTime.h"

namespace {

// Marks an unset point. IsPoint needs both coordinates to be -1, so (-1, 5) still counts as a
// point.
const CVPoint kNoPoint(-1, -1);

int g_bDown = 0;
CVPoint g_dwon = kNoPoint;
CVPoint g_up = kNoPoint;
CVPoint g_move = kNoPoint;
CVPoint g_flingfrom = kNoPoint;
// Level at which the current pinch began; -1 means not taken yet, which PinchBase tests by exact
// comparison.
float g_level = -1.0f;

bool IsPoint(const CVPoint& p)
{
    return !(p.x == -1 && p.y == -1);
}

float ClampLevel(float level)
{
    if (level < 3.0f)
        return 3.0f;
    if (level > 19.0f)
        return 19.0f;
    return level;
}

// Takes 64 bits so that a sum outside the int32_t range is clamped before it is narrowed.
int32_t ClampCoord(int64_t v)
{
    const int64_t limit = 20037508;
    return (int32_t)(v < -limit ? -limit : v > limit ? limit : v);
}

void MoveToLevel(CMapControlFace& map, float level, unsigned long ms)
{
    tagViewState view = map.GetViewState();
    view.fLevel = level;
    map.MoveToView(view, ms);
}

void ShowAndReload(CMapControlFace& map, int type, int show)
{
    map.ShowLayers(type, show);
    map.UpdataLayers(type);
}

float PinchBase(CMapControlFace& map)
{
    if (g_level == -1.0f)
        g_level = map.GetLevel();
    return g_level;
}

int32_t TwoFinger(CMapControlFace& map, unsigned int w, int32_t l)
{
    switch (w) {
    case 1: {
        // The remainder keeps the sign of l: 365 turns by 5 and -5 by -5, while 350 stays 350 and
        // is ignored along with other steps beyond 19 degrees. Unlike the level, rotation adds to
        // the current value, not to a base.
        int r = l % 360;
        if (r <= 19 && r >= -19)
            map.SetRotate(map.GetRotate() + (float)r);
        break;
    }
    case 2:
        MoveToLevel(map, ClampLevel(PinchBase(map) + (float)(l / 10000.0)), 1000);
        break;
    case 3:
        map.SetLevel(ClampLevel(PinchBase(map) + (float)(l / 10000.0)));
        break;
    case 4:
        map.SetLevel(ClampLevel(PinchBase(map) - 1.0f));
        break;
    default:
        break;
    }
    return 0;
}

// w and l each pack a screen point. The centre moves by the world distance from the second point
// back to the first while the level rises by one: with view.x 1000, m1.x 100 and m2.x 300, the new
// x is 800. If either point has no world position the view stays as it is.
int32_t DoubleTap(CMapControlFace& map, uint32_t w, uint32_t l)
{
    float level = ClampLevel(PinchBase(map) + 1.0f);
    _VPoint m1, m2;
    if (!map.ScreenToWorld(UnpackScreenPoint(w), m1) || !map.ScreenToWorld(UnpackScreenPoint(l), m2))
        return 0;
    tagViewState view = map.GetViewState();
    view.x = ClampCoord((int64_t)view.x - ((int64_t)m2.x - m1.x));
    view.y = ClampCoord((int64_t)view.y - ((int64_t)m2.y - m1.y));
    view.fLevel = level;
    map.MoveToView(view, 300);
    return 0;
}

int32_t Keys(CMapControlFace& map, unsigned int key)
{
    CVMainGlobalMan* g = GetGlobalMan();
    _VRect rect = {0, 0, 0, 0};
    if (g && g->m_pVWnd)
        g->m_pVWnd->GetWindowRect(&rect);
    // With no window the rectangle stays zero and the centre is (0, 0), yet a drag still spans 50
    // pixels. In an 800 by 600 window key 0x10 drags from (400, 300) to (450, 300).
    int32_t cx = (rect.right - rect.left) / 2, cy = (rect.bottom - rect.top) / 2;
    CVPoint c(cx, cy), right(cx + 50, cy), down(cx, cy + 50);
    switch (key) {
    case 0x10: map.SetMapMode(0, 0); map.MoveTo(c, right, 0); break;
    case 0x11: map.SetMapMode(0, 0); map.MoveTo(c, down, 0); break;
    case 0x12: map.SetMapMode(0, 0); map.MoveTo(right, c, 0); break;
    case 0x13: map.SetMapMode(0, 0); map.MoveTo(down, c, 0); break;
    case 'A': map.SetRotate(map.GetRotate() - 5); break;
    case 'D': map.SetRotate(map.GetRotate() + 5); break;
    case 'S': map.SetOverlook(map.GetOverlook() - 5); break;
    case 'W': map.SetOverlook(map.GetOverlook() + 5); break;
    default: break;
    }
    return 0;
}

// Layers 10 and 11 show the route without and with traffic, so showing one hides the other. l = 3
// leaves visibility alone but still reloads both; an unknown l returns before the reload.
int32_t RouteLayers(CMapControlFace& map, int32_t l)
{
    CSysInfoNAV* nav = g_pUiFunManager ? g_pUiFunManager->GetSysManager()->GetNAV() : nullptr;
    CSysConfigMan* cfg = AppUiPeers().pConfig;
    switch (l) {
    case 1:
        if (!nav || nav->m_nOption != 1) {
            map.ShowLayers(10, 1);
            map.ShowLayers(11, 0);
        } else {
            // Starts at 0 so that a missing configuration selects the plain layer. A setting other
            // than 0 or 1 leaves visibility unchanged.
            int traffic = 0;
            if (cfg)
                cfg->GetRTTrafficOpen(traffic);
            if (traffic == 0) {
                map.ShowLayers(10, 1);
                map.ShowLayers(11, 0);
            } else if (traffic == 1) {
                map.ShowLayers(11, 1);
                map.ShowLayers(10, 0);
            }
        }
        break;
    case 2:
        map.ShowLayers(11, 1);
        map.ShowLayers(10, 0);
        break;
    case 3:
        break;
    case -1:
        map.ShowLayers(10, 0);
        map.ShowLayers(11, 0);
        break;
    default:
        return 0;
    }
    map.UpdataLayers(10);
    map.UpdataLayers(11);
    return 0;
}

int32_t LayerSwitch(CMapControlFace& map, int32_t w, int32_t l)
{
    CSysConfigMan* cfg = AppUiPeers().pConfig;
    switch (w) {
    case 10:
        if (l == 1) {
            if (map.LayersIsShow(4))
                map.UpdataLayers(4);
            if (map.LayersIsShow(5))
                map.UpdataLayers(5);
        }
        return 0;
    case 11:
        if (cfg)
            cfg->SetFavorOpen(l);
        // l = 2 reloads layer 13 without changing its visibility; the configuration receives l
        // whatever its value.
        if (l == 1 || l == 0)
            map.ShowLayers(13, l);
        if (l >= 0 && l <= 2)
            map.UpdataLayers(13);
        return 0;
    case 12:
        if (cfg)
            cfg->SetFLSOpen(l);
        if (l == 0) {
            map.ShowLayers(8, 0);
            // The layer is emptied as well as hidden before the reload below.
            map.ClearLayer(8);
        } else {
            map.ShowLayers(8, 1);
        }
        map.UpdataLayers(8);
        return 0;
    case 13:
        if (cfg)
            cfg->SetHotKeyOpen(l);
        ShowAndReload(map, 12, l != 0);
        ShowAndReload(map, 14, l != 0);
        return 0;
    case 14:
        ShowAndReload(map, 7, l != 0);
        return 0;
    case 15:
        return RouteLayers(map, l);
    case -1:
        map.ClearUserLayer();
        if (cfg)
            cfg->SetHotKeyOpen(0);
        return 0;
    case -2:
        return map.GetClearUserLayerState();
    default:
        return 0;
    }
}

// Gives -1 while there is no UI model, which Zoom takes as nothing to do.
float SwitchScale(int kind)
{
    return g_pUiFunManager ? g_pUiFunManager->GetSysManager()->GetMap()->GetSwitchScale(kind) : -1.0f;
}

int32_t Zoom(CMapControlFace& map, unsigned int w, int step)
{
    if (w == 0xFFFFFFFFu) {
        float level = SwitchScale(step > 0 ? 1 : 0);
        if (level < 0)
            return 0;
        MoveToLevel(map, ClampLevel(level), 1000);
        return 0;
    }
    // Steps start from the nearest whole level: zooming in from 12.4 goes to 13 and from 12.6 to
    // 14.
    int rounded = (int)(map.GetLevel() + 0.5f);
    MoveToLevel(map, ClampLevel((float)(rounded + step)), 300);
    return 0;
}

int32_t TouchUp(CMapControlFace& map, unsigned int w, uint32_t l)
{
    // The next pinch must take a fresh base level. g_flingfrom is kept on purpose of message 34,
    // which can still use it after the lift.
    g_level = -1.0f;
    g_bDown = 0;
    g_up = UnpackScreenPoint(l);
    if (w == 1) {
        // While layer 17 is shown a click goes to the distance command instead of the vector hit
        // test, unless the compass takes it first. The answer 2 tells the caller that a point was
        // handed on.
        if (!map.LayersIsShow(17))
            return map.ClickOnVector(g_up);
        if (map.ClickOnCompass(g_up))
            return 0;
        _VPoint geo;
        if (!map.ScrPtToGeoPoint(g_up, geo))
            return 0;
        map.DistanceCommand(7, &geo);
        return 2;
    }
    if (w == 2)
        map.ClickOverVector(g_up);
    return 0;
}

// The location control gets each reading, but the map turns only in mode 2 and not during an
// animation.
int32_t Compass(CMapControlFace& map, unsigned int w, int32_t l)
{
    CLocationControl* loc = AppUiPeers().pLoc;
    if (!loc)
        return 0;
    loc->SetCompassInfo(w == 1, l, V_GetTickCount() % 4);
    if (map.GetMapMode() != 2 || map.IsAnimating())
        return 0;
    int heading = l;
    tagLocationInfo info = loc->GetLocationInfo();
    // Above speed 10 in state 3 the direction of movement replaces the compass: with a compass
    // value of 45 and fDirection 90 the map turns to 90.
    if (info.nState == 3 && info.fSpeed > 10.0f)
        heading = (int)info.fDirection;
    map.SetRotate((float)heading);
    return 0;
}

} // namespace

// x is the low half and y the high half, both signed so that points left of or above the origin
// survive: 0xFFFF0010 gives (16, -1).
CVPoint UnpackScreenPoint(uint32_t value)
{
    return CVPoint((int16_t)(value & 0xFFFF), (int16_t)(value >> 16));
}

void ResetGestureState()
{
    g_bDown = 0;
    g_dwon = g_up = g_move = g_flingfrom = kNoPoint;
    g_level = -1.0f;
}

int32_t MapControllerProc(void*, unsigned int message, unsigned int w, uint32_t l)
{
    CMapControlFace* mapPtr = AppUiPeers().pMap;
    if (!mapPtr)
        return 0;
    CMapControlFace& map = *mapPtr;
    tagViewState view = map.GetViewState();
    // Checked before the message is handled, so a turn or tilt caused by this message is noticed
    // at the next one. Showing layer 18 makes the test fail afterwards, which keeps 518 from being
    // posted on each message.
    if ((fabsf(view.fRotation) > 1e-6f || fabsf(view.fOverlook) > 1e-6f) && !map.LayersIsShow(18)) {
        ShowAndReload(map, 18, 1);
        PostUIMessage(518, 0, 0);
    }
    switch (message) {
    case 4:
        g_bDown = 1;
        g_dwon = UnpackScreenPoint(l);
        g_move = g_flingfrom = kNoPoint;
        map.ClickOverVector(g_dwon);
        return 0;
    case 3: {
        CVPoint p = UnpackScreenPoint(l);
        // The first move after a press only records its point. Moves at x = 10, 15 and 22 pan from
        // 10 to 15 and from 15 to 22, leaving 15 as the fling's start.
        if (g_bDown == 1 && IsPoint(g_move)) {
            map.MoveTo(g_move, p, 0);
            g_flingfrom = g_move;
        }
        g_move = p;
        return 0;
    }
    case 5:
        return TouchUp(map, w, l);
    case 34:
        if (IsPoint(g_flingfrom))
            map.MoveTo(g_flingfrom, UnpackScreenPoint(l), w);
        return 0;
    case 81:
        map.MoveTo(UnpackScreenPoint(w), UnpackScreenPoint(l), 0);
        return 0;
    case 509:
        return Compass(map, w, (int32_t)l);
    case 4096:
        return Zoom(map, w, +1);
    case 4097:
        return Zoom(map, w, -1);
    case 4101:
        // The signed casts let LayerSwitch match its cases -1 and -2.
        return LayerSwitch(map, (int32_t)w, (int32_t)l);
    case 4106:
        // The results of commands 1 to 4 are dropped; those of 5 and 6 go back to the caller.
        if (w >= 1 && w <= 4) {
            map.DistanceCommand((int)w, nullptr);
            return 0;
        }
        if (w == 5 || w == 6)
            return map.DistanceCommand((int)w, nullptr);
        return 0;
    case 4109:
        return map.SetMapMode((signed char)w, (int32_t)l);
    case 4111:
        map.ResetOpenGLRes();
        return 0;
    case 4112:
        map.SetMapTo2D();
        return 0;
    case 4113:
        return map.GetMapMode();
    case 4118: {
        CSearchControl* search = AppUiPeers().pSearch;
        if (search) {
            // 20, 31 and 14 are the codes under which CUiFunManager fetches car, foot and bus-plan
            // results.
            if (w == 20)
                search->SetRouteKind(0);
            else if (w == 31)
                search->SetRouteKind(1);
            else if (w == 14)
                search->SetRouteKind(3);
        }
        return 0;
    }
    case 8193:
        return TwoFinger(map, w, (int32_t)l);
    case 8195:
        return DoubleTap(map, w, l);
    case 1:
        return Keys(map, w);
    default:
        return 0;
    }
}
