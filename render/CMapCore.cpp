/*
 * Runs the map view: keeps the view status, the ordered layer list and the loader thread, and
 * draws the frame. Setters write m_mapStatus; UpdataMapBound works out the ground under the screen
 * and publishes both as m_mapRenderStatus, the copy that the loader hands to each layer's Req and
 * Draw to each layer's Draw. Init fills the list and starts the loader paused, and SetLoaderStates
 * releases it. Changes to the list after Init hold the loader, draw and list locks together, so a
 * walk needs just one of them. Methods that hold a lock call others that take it again, so the
 * locks must be re-entrant.
 */
#include "CMapCore.h"

#include <GLES/gl.h>
#include <math.h>
#include <string.h>

#include <algorithm>

#include "CMapResMan.h"
#include "CMapUtil.h"
#include "CVMainGlobalMan.h"
#include "MapDataWords.h"
#include "CVMem.h"
#include "CVWnd.h"
#include "CVZGL.h"
#include "ImageConvert.h"
#include "Textrue.h"
#include "VNumeric.h"
#include "VTime.h"
#include "ZVIDGrids.h"
#include "android/log.h"

namespace {

const int32_t kMercatorLimit = 20037508;
const unsigned int kMsgBusy = 39;
const unsigned int kMsgScreenShot = 4000;
const uint32_t kIdleReportMs = 2000;
// Longest pause between two loader cycles; WakeLoader cuts it short.
const uint32_t kLoaderSleepMs = 100;

// Clamps before narrowing: where long has 64 bits, a value beyond int32_t would otherwise wrap in
// the cast and land on the far side of the map.
int32_t ClampCoord(long v)
{
    if (v > kMercatorLimit)
        return kMercatorLimit;
    if (v < -kMercatorLimit)
        return -kMercatorLimit;
    return (int32_t)v;
}

float ClampLevel(float level)
{
    if (!(level < 20.0f))
        level = 20.0f;  // NaN too
    if (level < 3.0f)
        level = 3.0f;
    return level;
}

// Tilt is zero or negative: 0 looks straight down and -45 is the strongest tilt a caller of
// SetOverlook gets. So 10 becomes 0 and -60 becomes -45.
float ClampOverlook(float overlook)
{
    if (overlook < -45.0f)
        return -45.0f;
    if (overlook > 0.0f)
        return 0.0f;
    return overlook;
}

bool IsPopupType(int type)
{
    return type == LAYER_POPUP || type == LAYER_SHARED_POPUP || type == LAYER_LOCATION_POPUP;
}

// Halvings until a length fits a limit; a negative limit (a screen of 20 px or less) counts as 0,
// which every length reaches.
int HalvingsToFit(uint32_t length, int32_t limit)
{
    // The clamp comes before the cast, because a negative limit cast to unsigned would be huge and
    // every length would seem to fit at once. The loop ends after at most 32 steps, as the length
    // reaches 0.
    const uint32_t fit = limit < 0 ? 0u : (uint32_t)limit;
    int n = 0;
    while (length > fit) {
        length >>= 1;
        ++n;
    }
    return n;
}

// Pairs an image of the resource pack with the static that holds its GL texture name; 0 there
// means not made yet.
struct DefaultTextrue {
    const char* name;
    std::atomic<uint32_t>* texture;
};

// The resource-pack images of the road and tile-background textures, in the order they are made.
const char* const kDefaultTextrueFiles[5] = {"background_grid.png", "roadhat.png", "road.png", "roadhalo.png",
                                             "roadhalohat.png"};

// A pack without them draws every road untextured and every missing tile blank, frame after frame,
// with nothing to say why: each absent file is reported once, when the view starts.
void ReportMissingDefaultTextrues()
{
    CVMainGlobalMan* global = GetGlobalMan();
    CMapResMan* res = global ? global->m_pMapResMan : nullptr;
    if (!res)
        return;  // no resources at all: nothing the pack could be blamed for
    for (const char* file : kDefaultTextrueFiles) {
        if (res->GetResPackFile().GetFileLength(CVString(file)) > 0)
            continue;
        __android_log_print(ANDROID_LOG_ERROR, "mapengine",
                            "the resource pack has no %s: roads or the tile background draw untextured", file);
    }
}

}  // namespace

// The status being edited by setters and the animation's owner; its ptBound may be older than its
// other fields until UpdataMapBound runs.
CMapStatus CMapCore::m_mapStatus;
// The last status whose bound could be worked out. Fields and bound belong together here, which is
// why loading and drawing use this copy and not m_mapStatus.
CMapStatus CMapCore::m_mapRenderStatus;
CAnimation CMapCore::m_Animation;
// The projection the published bound was made with; 0 means it came from FlatBound or that there
// is none yet.
uint32_t CMapCore::m_nBoundProjection = 0;
std::atomic<uint32_t> CMapCore::m_iBackGroudMipmapTextrue{0};
std::atomic<uint32_t> CMapCore::m_iRoadHatMipmapDefaultTextrue{0};
std::atomic<uint32_t> CMapCore::m_iRoadMipmapDefaultTextrue{0};
std::atomic<uint32_t> CMapCore::m_iRoadHaloMipmapDefaultTextrue{0};
std::atomic<uint32_t> CMapCore::m_iRoadHaloHatMipmapDefaultTextrue{0};

// Guards the static statuses, the bound's projection and the pending screenshot path. Being a
// function-local static, the mutex is created once, on first use, whichever thread comes first and
// whatever the order of static initialisation.
CVMutex& CMapCore::StatusLock()
{
    static CVMutex* lock = [] {
        static CVMutex m;
        m.Create();
        return &m;
    }();
    return *lock;
}

// Without a global object or a window the message is dropped, so callers need no check of their
// own.
void CMapCore::PostUIMessage(unsigned int message, unsigned int wParam, int32_t lParam)
{
    CVMainGlobalMan* global = GetGlobalMan();
    if (global && global->m_pVWnd)
        global->m_pVWnd->PostMessage(EMSGTYPE_UI, message, wParam, lParam);
}

// Waits for the running loader cycle, the running frame and any list reader. Code that needs more
// than one of these locks must take them in this order, loader, draw, list, or two threads can
// block each other.
CMapCore::StructureHold::StructureHold(CMapCore& core) : m_core(core)
{
    m_core.m_loaderLock.Lock();
    m_core.m_drawLock.Lock();
    m_core.m_listLock.Lock();
}

CMapCore::StructureHold::~StructureHold()
{
    m_core.m_listLock.Unlock();
    m_core.m_drawLock.Unlock();
    m_core.m_loaderLock.Unlock();
}

CMapCore::CMapCore()
    : m_layerList(10), m_bRun(0), m_bPaused(1), m_nRenderStatus(1), m_nReportedBusy(0), m_nReloadMarks{},
      m_nIdleTick(0), m_bIdleTimer(false), m_bLoaderRunning(false), m_bWake(false), m_bStartViewOwed(false)
{
    // With all callbacks null, an Init without a callback table hands null to the layers rather
    // than stray pointers.
    memset(&m_callBacks, 0, sizeof m_callBacks);
    m_drawLock.Create();
    m_loaderLock.Create();
    m_listLock.Create();
    m_iBackGroudMipmapTextrue = 0;
    m_iRoadHatMipmapDefaultTextrue = 0;
    m_iRoadMipmapDefaultTextrue = 0;
    m_iRoadHaloMipmapDefaultTextrue = 0;
    m_iRoadHaloHatMipmapDefaultTextrue = 0;
    CVMutexHold hold(StatusLock());
    // The status is static and outlives a core, so a new core starts from the defaults, not from
    // the last view of the one before.
    m_mapStatus = CMapStatus();
}

CMapCore::~CMapCore()
{
    // The loader walks the layers: it ends before any of them goes.
    StopLoader();
    // The animation is static too and was given this core in Init; it gets null before the members
    // go.
    m_Animation.InitAnimation(nullptr);
    {
        StructureHold hold(*this);
        m_layerList.RemoveAll();
    }
    // Extension layers are the ones this class allocates. They are freed after the list has
    // dropped its raw pointers to them; the built-in layers are members and go by themselves.
    for (int i = 0; i < m_arrExtension.GetSize(); ++i)
        VDelete(m_arrExtension[i]);
    m_arrExtension.SetSize(0);
}

// ---- Status ------------------------------------------------------------------------------------

void CMapCore::MoveTo(_VPoint center)
{
    CVMutexHold hold(StatusLock());
    m_Animation.StopAnimation();
    m_mapStatus.ptCenter.x = ClampCoord(center.x);
    m_mapStatus.ptCenter.y = ClampCoord(center.y);
}

// Unlike the setters, this leaves a running animation alone and clamps just the centre. Level,
// rotation and tilt are stored as given, so the caller keeps them in range.
void CMapCore::ChangeStatus(long x, long y, float level, float rotation, float overlook)
{
    CVMutexHold hold(StatusLock());
    m_mapStatus.ptCenter.x = ClampCoord(x);
    m_mapStatus.ptCenter.y = ClampCoord(y);
    m_mapStatus.fLevel = level;
    m_mapStatus.fRotation = rotation;
    m_mapStatus.fOverlook = overlook;
}

// The single-field setters stop the animation first; the getters read one field.
void CMapCore::SetField(float CMapStatus::*field, float value)
{
    // Does not touch the bound: the next loader cycle or frame notices the changed view in
    // UpdataMapBound and publishes it.
    CVMutexHold hold(StatusLock());
    m_Animation.StopAnimation();
    m_mapStatus.*field = value;
}

float CMapCore::GetField(float CMapStatus::*field)
{
    CVMutexHold hold(StatusLock());
    return m_mapStatus.*field;
}

void CMapCore::SetLevel(float level) { SetField(&CMapStatus::fLevel, ClampLevel(level)); }
float CMapCore::GetLevel() { return GetField(&CMapStatus::fLevel); }
void CMapCore::SetRotate(float rotation) { SetField(&CMapStatus::fRotation, rotation); }
float CMapCore::GetRotate() { return GetField(&CMapStatus::fRotation); }
void CMapCore::SetOverlook(float overlook) { SetField(&CMapStatus::fOverlook, ClampOverlook(overlook)); }
float CMapCore::GetOverlook() { return GetField(&CMapStatus::fOverlook); }

CMapStatus CMapCore::GetMapStatus()
{
    CVMutexHold hold(StatusLock());
    return m_mapStatus;
}

CMapStatus CMapCore::GetRenderStatus()
{
    CVMutexHold hold(StatusLock());
    return m_mapRenderStatus;
}

// The corners run round the screen: left bottom, left top, right top, right bottom. They date from
// the last UpdataMapBound, so right after a setter they may still describe the previous view.
tagQuadrangle CMapCore::GetMapBound()
{
    CVMutexHold hold(StatusLock());
    tagQuadrangle q;
    for (int i = 0; i < 4; ++i)
        q.pt[i] = m_mapStatus.ptBound[i];
    return q;
}

CVPoint CMapCore::GetCenterGeoPt()
{
    CVMutexHold hold(StatusLock());
    return CVPoint(m_mapStatus.ptCenter.x, m_mapStatus.ptCenter.y);
}

// Map units per screen pixel: 1 at level 18, 8 at level 15, 0.25 at level 20.
float CMapCore::GetZoomUnits()
{
    return (float)pow(2.0, (double)(18.0f - GetLevel()));
}

// Finds the closest level at which the rectangle fits the screen less 20 pixels, ignoring rotation
// and tilt. A rectangle without width or height gives the current level.
float CMapCore::GetZoomToBound(CVRect r)
{
    if (r.left == r.right || r.top == r.bottom)
        return GetLevel();
    const uint32_t dx = (uint32_t)r.Width();
    const uint32_t dy = (uint32_t)r.Height();
    CVRect screen;
    {
        CVMutexHold hold(StatusLock());
        screen = m_mapStatus.rcScreen;
    }
    // At level 20 a pixel covers a quarter unit, so this is the length visible there, and each
    // halving stands for one level down. A screen 720 wide gives 175; a width of 4000 needs five
    // halvings (to 125), so level 15, where it takes 500 pixels. The axis that needs more halvings
    // decides.
    const int32_t wl = (screen.Width() - 20) / 4;
    const int32_t hl = (screen.Height() - 20) / 4;
    const int nx = HalvingsToFit(dx, wl);
    const int ny = HalvingsToFit(dy, hl);
    float level = 20.0f - (float)(nx > ny ? nx : ny);
    if (level > 19.0f)
        level = 19.0f;
    if (level < 3.0f)
        level = 3.0f;
    return level;
}

// The bound is brought up to date at once here, not left to the next cycle or frame.
void CMapCore::SetScreenSize(CVRect& screen)
{
    {
        CVMutexHold hold(StatusLock());
        m_mapStatus.rcScreen = screen;
    }
    UpdataMapBound();
}

// Drags the map so that the ground under p1 comes to lie under p2; a nonzero speed then starts an
// animation from the same two points. If either point has no ground position, the centre stays,
// but the running animation has already been stopped.
void CMapCore::MoveTo(CVPoint p1, CVPoint p2, unsigned long speed, unsigned long duration)
{
    m_Animation.StopAnimation();
    CVPoint w1, w2;
    if (!CVZGL::Screen2World(p1.x, p1.y, w1.x, w1.y) || !CVZGL::Screen2World(p2.x, p2.y, w2.x, w2.y))
        return;
    {
        CVMutexHold hold(StatusLock());
        // The centre moves against the drag: with w1.x at 1000 and w2.x at 1300 it goes down by
        // 300. The sum is done in long and clamped afterwards.
        m_mapStatus.ptCenter.x = ClampCoord((long)m_mapStatus.ptCenter.x - ((long)w2.x - (long)w1.x));
        m_mapStatus.ptCenter.y = ClampCoord((long)m_mapStatus.ptCenter.y - ((long)w2.y - (long)w1.y));
    }
    if (speed != 0)
        m_Animation.StartAnimation(w1, w2, speed, duration);
}

void CMapCore::MoveTo(CMapStatus& target, unsigned long duration)
{
    m_Animation.StartAnimation(target, duration);
}

void CMapCore::UpdataMapBound()
{
    // Called from the loader, the GL thread and SetScreenSize. The lock stays held to the end, so
    // the matrix saved below, the conversions that use it and the published result all belong to
    // one view. On failure nothing is published and the last good render status stays in use.
    CVMutexHold hold(StatusLock());
    CMapStatus& s = m_mapStatus;
    // The projection takes part: a bound worked out before the surface had one is redone as soon
    // as it has, even when the status itself did not change.
    const CVZGL::ViewState gl = CVZGL::GetViewState();
    if (s.SameView(m_mapRenderStatus) && m_nBoundProjection == gl.m_nProjection)
        return;
    const CVRect& r = s.rcScreen;
    // Screen y grows downwards, so r.bottom is the lower edge. The order is left bottom, left top,
    // right bottom, right top; the copy into ptBound swaps the last two so that the corners go
    // round the outline.
    const _VPoint screen[4] = {{r.left, r.bottom}, {r.left, r.top}, {r.right, r.bottom}, {r.right, r.top}};
    _VPoint3 world[4];
    if (gl.m_viewport[2] > 0 && gl.m_viewport[3] > 0) {
        // Must come before FarCut and the conversion: neither is handed a rotation or scale for
        // the projection, so they depend on the matrix set here. The scale is the inverse of the
        // units per pixel, 1/4 at level 16.
        CVZGL::SaveMatrix(s.fOverlook, s.fRotation, 1.0f / (float)pow(2.0, (double)(18.0f - s.fLevel)));
        // A tilted view sees the ground up to the far plane (or the horizon): its top corners
        // are where the far plane cuts the screen's sides, never a point behind the eye.
        const float farCut = FarCut(s, screen, gl);
        if (!CVZGL::Screen2WorldExFar(world, screen, 4, s.ptCenter, farCut))
            return;
        CVZGL::SetFarCut(farCut);
    } else if (!FlatBound(s, screen, world)) {
        return;
    }
    s.ptBound[0] = CVPoint(world[0].x, world[0].y);
    s.ptBound[1] = CVPoint(world[1].x, world[1].y);
    s.ptBound[2] = CVPoint(world[3].x, world[3].y);
    s.ptBound[3] = CVPoint(world[2].x, world[2].y);
    // Both are written only after the corners succeeded; a failed attempt therefore still differs
    // from the current view and is tried again on the next call.
    m_mapRenderStatus = s;
    m_nBoundProjection = gl.m_nProjection;
}

// The far clip of a view: the host's far distance, unless the ground up to it needs more tiles
// than one tile query holds (at 256 pixels a tile, a view tilted by 20 degrees sees some 160 tiles
// up to 12.5 times the centre's distance). The tiles beyond the query's cut would never be asked
// for and the top rows would show bare clear colour; so the ground ends nearer, at the farthest
// distance whose tiles all fit, and sky shows above it. Perspective packs the far ground into few
// rows: halving the far distance costs some twenty rows at the top of the screen.
float CMapCore::FarCut(const CMapStatus& s, const _VPoint* screen, const CVZGL::ViewState& gl)
{
    const float hostFar = (float)gl.m_nFar;
    // An untilted view, or one with no room between the middle and far distance, has nothing to
    // shorten. The negated test also sends a NaN tilt this way.
    if (!(s.fOverlook < 0.0f) || gl.m_nMid <= 0 || hostFar <= (float)gl.m_nMid)
        return hostFar;
    // Tiles exist for whole levels, so the level is rounded: 15.6 asks for level 16 tiles. A
    // negative or NaN level becomes 0.
    const unsigned short level = (unsigned short)(s.fLevel >= 0.0f ? s.fLevel + 0.5f : 0.0f);
    // The grid's enumeration is cut at the query's limit (it then gives more keys than that):
    // the whole bounding rectangle must fit, as the data engine enumerates it.
    auto fits = [&](float farCut) {
        _VPoint3 w[4];
        // A failed conversion counts as fitting, so it does not shorten the view; UpdataMapBound
        // makes its own conversion and handles failure there.
        if (!CVZGL::Screen2WorldExFar(w, screen, 4, s.ptCenter, farCut))
            return true;
        CVRect bound(w[0].x, w[0].y, w[0].x, w[0].y);
        for (int i = 1; i < 4; ++i) {
            bound.left = std::min(bound.left, (int32_t)w[i].x);
            bound.right = std::max(bound.right, (int32_t)w[i].x);
            bound.bottom = std::min(bound.bottom, (int32_t)w[i].y);
            bound.top = std::max(bound.top, (int32_t)w[i].y);
        }
        CZVDBIDArray keys;
        return !CZVMDID_Query(level, &bound, keys, 0) || keys.GetSize() <= kViewTiles;
    };
    if (fits(hostFar))
        return hostFar;
    // Bisection that keeps lo at a distance that fits and hi at one that does not; the test above
    // settled hi and the next one settles lo. If even the middle distance holds too many tiles, it
    // is used as it is, since nothing nearer is tried.
    float lo = (float)gl.m_nMid, hi = hostFar;
    if (!fits(lo))
        return lo;
    // Twelve halvings are enough: a span of 11500 shrinks to about 3 units. Returning lo, not the
    // midpoint, gives a distance that was tested.
    for (int i = 0; i < 12 && hi - lo > 1.0f; ++i) {
        const float m = (lo + hi) * 0.5f;
        (fits(m) ? lo : hi) = m;
    }
    return lo;
}

// Before the GL surface has a projection the view still has a screen, a level, a rotation and a
// centre: the ground under the screen looking straight down, so that the layers can ask for
// their data before the first frame. Exact for an untilted view; a tilted one is redone with the
// projection once the surface has one.
bool CMapCore::FlatBound(const CMapStatus& s, const _VPoint* screen, _VPoint3* world)
{
    const CVRect& r = s.rcScreen;
    // The level test is written so that NaN fails too. The caller then publishes nothing, and
    // layers keep the earlier status.
    if (r.right <= r.left || r.bottom <= r.top || !(s.fLevel >= 3.0f && s.fLevel <= 20.0f))
        return false;
    const double units = pow(2.0, 18.0 - (double)s.fLevel);
    const double turn = (double)s.fRotation * 3.14159265358979 / 180.0;
    const double c = cos(turn), sn = sin(turn);
    const double mx = ((double)r.left + r.right) / 2, my = ((double)r.top + r.bottom) / 2;
    for (int i = 0; i < 4; ++i) {
        // The offset from the screen's middle in map units, with y flipped because the ground's y
        // grows upwards. At level 16 (4 units a pixel), a 720 by 1280 screen and centre (1000,
        // 2000), the left bottom corner gets -1440 and -2560, so (-440, -560) when unrotated.
        const double dx = (screen[i].x - mx) * units, dy = (my - screen[i].y) * units;
        world[i].x = ClampCoord((long)llround(s.ptCenter.x + dx * c + dy * sn));
        world[i].y = ClampCoord((long)llround(s.ptCenter.y - dx * sn + dy * c));
        world[i].z = 0;
    }
    return true;
}

// ---- Loader thread -----------------------------------------------------------------------------

void CMapCore::SetLoaderStates(int release)
{
    // Pausing does not interrupt a cycle that is under way; the loader looks at the flag when it
    // starts the next one. Releasing also wakes it, so the first load need not wait out the sleep.
    m_bPaused = release == 0 ? 1 : 0;
    if (release)
        WakeLoader();
}

// Runs once per Init, at the first cycle whose bound was made with a real projection. It gives
// layers that load only when the view settles their first load; of the built-in ones that is the
// label layer.
void CMapCore::GiveStartViewRest()
{
    if (!m_bStartViewOwed)
        return;
    {
        CVMutexHold hold(StatusLock());
        // Still owed: the next cycle asks again.
        if (m_nBoundProjection == 0)
            return;
    }
    m_bStartViewOwed = false;
    // The loader lock, held by the cycle that calls this, keeps the list as it is.
    for (VPOSITION pos = m_layerList.GetHeadPosition(); pos;) {
        CBaseLayer* layer = m_layerList.GetNext(pos);
        // A layer that already has a reload reason keeps it, so a forced reload is not downgraded.
        if ((layer->m_nUpdataFlags & UPDATA_SETTLED) && !(layer->m_nUpdataFlags & UPDATA_CHANGED) &&
            layer->m_nReloadReason == 0) {
            // This load stands for the rest the loader's first sight of the view began to time.
            layer->m_nReloadTime = 0;
            layer->m_nReloadReason = UPDATA_SETTLED;
        }
    }
}

void CMapCore::WakeLoader()
{
    // The flag is set under the lock, so a wake that arrives while the loader is still working is
    // kept and ends its next sleep at once.
    std::lock_guard<std::mutex> hold(m_wakeLock);
    m_bWake = true;
    m_wake.notify_all();
}

void CMapCore::LoaderSleep()
{
    std::unique_lock<std::mutex> hold(m_wakeLock);
    // The predicate guards against spurious wakeups. Several wakes during one cycle merge into
    // one, as the flag is cleared once.
    m_wake.wait_for(hold, std::chrono::milliseconds(kLoaderSleepMs), [this] { return m_bWake; });
    m_bWake = false;
}

int CMapCore::GetLoaderStates()
{
    return m_bPaused ? 0 : 1;
}

// A status of 0 silences ReportBusy until a nonzero one is set. The loader holds the same lock for
// a whole cycle, so this call can wait for a load; the message goes out after the lock is
// released.
void CMapCore::SetRenderStatus(int status)
{
    {
        CVMutexHold hold(m_loaderLock);
        m_nRenderStatus = status;
        SetReportedBusy(status);
    }
    PostUIMessage(kMsgBusy, (unsigned int)status, 0);
}

// Tells the UI at once that work is coming and records it, so ReportBusy does not repeat the
// message and later sends the matching idle one.
void CMapCore::MarkBusy()
{
    PostUIMessage(kMsgBusy, 1, 0);
    SetReportedBusy(1);
}

// Returns 1 when the loader thread has started, 0 when one already exists or it could not be
// created. The first check also keeps the built-in layers from being added to the list twice.
int CMapCore::Init(CMapStatus status, const tagMapCoreCallBacks* callBacks)
{
    if (m_loaderThread.GetHandle())
        return 0;
    ReportMissingDefaultTextrues();
    if (callBacks)
        m_callBacks = *callBacks;
    {
        CVMutexHold hold(StatusLock());
        m_mapStatus = status;
    }
    // True for a view tilted or rotated by more than a millionth of a degree; the compass is shown
    // from the start only then.
    const bool turned = !(status.fOverlook >= -0.000001f && status.fOverlook <= 0.000001f) ||
                        !(status.fRotation >= -0.000001f && status.fRotation <= 0.000001f);
    // The table's order is the list's order, and so the order of loading and drawing: the grid
    // comes first, the compass last.
    const struct {
        CBaseLayer* layer;
        ELAYERTYPE type;
        int flags;
        uint32_t interval;
        bool shown;
        bool clickable;
    } builtIn[] = {
        {&m_gridLayer, LAYER_MAP, UPDATA_CHANGED, 0, true, false},
        {&m_trafficLayer, LAYER_TRAFFIC, UPDATA_CHANGED | UPDATA_INTERVAL, 180000, false, false},
        {&m_poiMarkLayer, LAYER_LABEL, UPDATA_SETTLED, 500, true, true},
        {&m_trafficEventLayer, LAYER_TRAFFIC_EVENT, UPDATA_CHANGED | UPDATA_INTERVAL, 180000, false, true},
        {&m_itsRouteLayer, LAYER_ITS_ROUTE, UPDATA_INTERVAL, 180000, false, true},
        {&m_locationLayer, LAYER_LOCATION, UPDATA_INTERVAL, 1000, true, true},
        {&m_sharedLocationLayer, LAYER_SHARED_LOCATION, UPDATA_CHANGED, 0, true, false},
        {&m_compassLayer, LAYER_COMPASS, UPDATA_NONE, 0, turned, true},
    };
    {
        CVMutexHold hold(m_listLock);
        m_gridLayer.SetLayerType(LAYER_MAP, LAYER_ALIGN_CENTER);
        m_poiMarkLayer.SetLayerType(LAYER_LABEL, LAYER_ALIGN_CENTER);
        m_itsRouteLayer.SetDataCallBackFunc(m_callBacks.pfnItsRouteData);
        m_locationLayer.SetDataCallBackFunc(m_callBacks.pfnLocationData);
        m_sharedLocationLayer.SetDataCallBackFunc(m_callBacks.pfnSharedLocationData);
        m_locationLayer.SetValidLocationFunc(m_callBacks.pfnIsValidLocationInfo);
        m_sharedLocationLayer.SetValidLocationFunc(m_callBacks.pfnIsValidLocationInfo);
        m_compassLayer.SetDataCallBackFunc(m_callBacks.pfnCompassData);
        for (const auto& b : builtIn) {
            // The grid and label layers keep the type their own SetLayerType gave them.
            if (b.layer != &m_gridLayer && b.layer != &m_poiMarkLayer)
                b.layer->SetLayerType(b.type, LAYER_ALIGN_CENTER);
            b.layer->SetDataUpdataType((EEXTENSIONUPDATATYPE)b.flags, b.interval);
            b.layer->m_bShow = b.shown ? 1 : 0;
            b.layer->m_bClickable = b.clickable ? 1 : 0;
            m_layerList.AddTail(b.layer);
        }
    }
    // The list, callbacks and flags must be complete before the thread is created, since the
    // loader reads them at once. m_bRun in particular has to be 1, because 0 tells the loader to
    // end.
    m_Animation.InitAnimation(this);
    m_bStartViewOwed = true;
    m_bRun = 1;
    m_bPaused = 1;
    m_bLoaderRunning = m_loaderThread.CreateThread(LoadDataThread, this) != 0;
    if (m_bLoaderRunning)
        pthread_setname_np(m_loaderThread.GetHandle()->hThread, "VLoader");
    return m_bLoaderRunning ? 1 : 0;
}

void CMapCore::InitPopupLayer()
{
    // Call once and after Init: it reads the callbacks Init stored, and a second call would add
    // the same layers again. Coming later, the popups follow the built-in layers in the list and
    // are drawn after them.
    StructureHold hold(*this);
    CPopupLayer* popups[3] = {&m_popupLayer, &m_sharedPopupLayer, &m_locationPopupLayer};
    const ELAYERTYPE types[3] = {LAYER_POPUP, LAYER_SHARED_POPUP, LAYER_LOCATION_POPUP};
    const PFN_POPUPCALLBACK callbacks[3] = {m_callBacks.pfnPopupData, m_callBacks.pfnSharedPopupData,
                                            m_callBacks.pfnLocationPopupData};
    for (int i = 0; i < 3; ++i) {
        popups[i]->SetLayerType(types[i], LAYER_ALIGN_CENTER);
        popups[i]->SetDataUpdataType(UPDATA_NONE, 0);
        popups[i]->m_bShow = 0;
        popups[i]->m_bClickable = 1;
        popups[i]->SetDataCallBackFunc(callbacks[i]);
        popups[i]->SetHitResultsFunc(m_callBacks.pfnCopyHitResults);
        m_layerList.AddTail(popups[i]);
    }
    m_locationPopupLayer.SetLocDataCallBackFunc(m_callBacks.pfnPopupLocation);
    CPopupLayer::SetImageMapFunc(m_callBacks.pfnGetPopupImageMap);
}

void CMapCore::StopLoader()
{
    // Without a running thread nobody would answer the request below, and the wait would not end.
    if (!m_bLoaderRunning)
        return;
    // Handshake: 0 asks the loader to end, and the loader sets it back to 1 as its answer. The
    // caller must not hold the loader lock, which the loader needs to finish its cycle, and must
    // not be the loader thread itself.
    m_bRun = 0;
    WakeLoader();
    while (m_bRun == 0)
        V_Sleep(10);
    m_loaderThread.Join();
    m_bLoaderRunning = false;
}

int CMapCore::UnInit()
{
    StopLoader();
    return 1;
}

// Turns the marks of UpdataLayers into forced reloads; runs on the loader under its lock. The bit
// of type 0 means every layer in the list.
void CMapCore::ApplyReloadMarks()
{
    uint64_t marks[4];
    // Reading and clearing is one step, so a mark set meanwhile is either taken now or left whole
    // for the next cycle.
    for (int w = 0; w < 4; ++w)
        marks[w] = m_nReloadMarks[w].exchange(0);
    if (marks[0] & 1u) {
        for (VPOSITION pos = m_layerList.GetHeadPosition(); pos;)
            m_layerList.GetNext(pos)->m_nReloadReason = UPDATA_FORCE;
        return;
    }
    for (int type = 1; type < 256; ++type) {
        // Type 70, for instance, is bit 6 of word 1. A mark for a type not in the list is simply
        // used up.
        if (!(marks[type / 64] & (1ull << (type % 64))))
            continue;
        CBaseLayer* layer = nullptr;
        if (FindLayer((ELAYERTYPE)type, &layer) >= 0)
            layer->m_nReloadReason = UPDATA_FORCE;
    }
}

// Reports changes only. Busy goes out at once; idle waits until no cycle has been busy for over
// two seconds, so short gaps between loads do not make the UI flicker.
void CMapCore::ReportBusy(int busy)
{
    busy = busy ? 1 : 0;
    // Reached as well when a cycle is busy while busy is already reported: this restarts the idle
    // wait from zero.
    if (busy == m_nReportedBusy || m_nRenderStatus == 0) {
        m_bIdleTimer = false;
        return;
    }
    if (busy) {
        PostUIMessage(kMsgBusy, 1, 0);
        m_bIdleTimer = false;
        SetReportedBusy(1);
        return;
    }
    const uint32_t now = V_GetTickCount();
    if (!m_bIdleTimer) {
        m_bIdleTimer = true;
        m_nIdleTick = now;
    } else if (now - m_nIdleTick > kIdleReportMs) {
        PostUIMessage(kMsgBusy, 0, 0);
        SetReportedBusy(0);
    }
}

uint32_t CMapCore::LoadDataThread(void* arg)
{
    CVMemThreadKind loader(VMEM_THREAD_LOADER);
    CMapCore* core = (CMapCore*)arg;
    for (;;) {
        // Looked at between cycles only, so a stop lets the running cycle finish. Setting 1 is the
        // answer StopLoader waits for, and the core is not used after it.
        if (core->m_bRun == 0) {
            core->m_bRun = 1;
            return 0;
        }
        int busy = 0;
        {
            // Layers' data callbacks post (route notices, the sensor status); Java may call back
            // into the engine, so those messages leave once the loader lock is let go.
            CVPostLater later;
            core->m_loaderLock.Lock();
            // While paused, reload marks stay stored and are applied in the first cycle after
            // release. The lock is let go before the sleep, or list changes would wait for it.
            if (core->m_bPaused) {
                core->m_loaderLock.Unlock();
                core->LoaderSleep();
                continue;
            }
            core->ApplyReloadMarks();
            // Order matters: GiveStartViewRest looks at the projection this call records, and the
            // status copied below must be the one just published.
            core->UpdataMapBound();
            core->GiveStartViewRest();
            CMapStatus status = GetRenderStatus();
            for (VPOSITION pos = core->m_layerList.GetHeadPosition(); pos;)
                busy |= core->m_layerList.GetNext(pos)->Req(status);
            core->m_loaderLock.Unlock();
        }
        core->ReportBusy(busy);
        core->LoaderSleep();
    }
}

// ---- Frame -------------------------------------------------------------------------------------

void CMapCore::LoadDefaultTextrues()
{
    const DefaultTextrue defaults[5] = {{kDefaultTextrueFiles[0], &m_iBackGroudMipmapTextrue},
                                        {kDefaultTextrueFiles[1], &m_iRoadHatMipmapDefaultTextrue},
                                        {kDefaultTextrueFiles[2], &m_iRoadMipmapDefaultTextrue},
                                        {kDefaultTextrueFiles[3], &m_iRoadHaloMipmapDefaultTextrue},
                                        {kDefaultTextrueFiles[4], &m_iRoadHaloHatMipmapDefaultTextrue}};
    // Needs the GL context and so runs from Draw. A texture that could not be loaded stays 0 and
    // is tried again next frame; ResetOpenGLRes relies on the same rule to have them all rebuilt.
    for (const DefaultTextrue& d : defaults) {
        if (*d.texture != 0)
            continue;
        tagMapDisIconStyle icon;
        icon.strName = d.name;
        if (!RenderLoadIconImage(&icon))
            continue;
        // Created under a local name and stored last, so another thread sees either 0 or a
        // finished texture.
        unsigned int name = 0;
        CreateMipMapTextrue(name, icon.nTexWidth, icon.nTexHeight, icon.nBits, (char*)icon.pPixels);
        RenderFreeIconImage(&icon);
        *d.texture = name;
    }
}

void CMapCore::DrawLayers(CMapStatus& status, bool screenshot)
{
    for (VPOSITION pos = m_layerList.GetHeadPosition(); pos;) {
        CBaseLayer* layer = m_layerList.GetNext(pos);
        // Positions and popups of the shared kind are left out of saved pictures.
        if (screenshot && (layer->m_nType == LAYER_SHARED_LOCATION || layer->m_nType == LAYER_SHARED_POPUP))
            continue;
        // A layer may change the matrix freely; the next one starts again from the view's tilt and
        // rotation.
        glPushMatrix();
        layer->Draw(status);
        glPopMatrix();
    }
}

int CMapCore::SaveScreenShot(CVString& path)
{
    // Must run on the GL thread after the layers are drawn, as it reads the framebuffer of the
    // current frame. Returns 0 for an empty or oversized screen or when memory is short, else the
    // result of the PNG writer.
    const CVRect screen = GetMapStatus().rcScreen;
    const int32_t w = screen.Width();
    const int32_t h = screen.Height();
    if (w <= 0 || h <= 0 || w > V_IMAGE_MAX_SIDE || h > V_IMAGE_MAX_SIDE)
        return 0;
    // Four bytes a pixel, computed in size_t so that two large sides cannot overflow an int. RGBA
    // rows also meet GL's default 4-byte row alignment, so there is no padding.
    char* pixels = (char*)CVMem::Allocate((size_t)w * (size_t)h * 4);
    if (!pixels)
        return 0;
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    const int saved = SaveBufferBmp2Png(pixels, w, h, 32, path);
    CVMem::Deallocate(pixels);
    return saved;
}

// One frame on the GL thread. Under the draw lock the animation first moves the status, then the
// bound is published and copied, so all layers draw the same view even if a setter runs meanwhile.
void CMapCore::Draw()
{
    LoadDefaultTextrues();
    // The start view's labels wait for the projection this frame may be the first to have; a
    // paused loader is left to its sleep.
    if (m_bStartViewOwed && !m_bPaused && CVZGL::GetViewState().m_nProjection != 0)
        WakeLoader();
    CVString path;
    // Stays -1 when no picture was asked for; a failed one gives 0 and is still posted.
    int saved = -1;
    {
        CVMutexHold hold(m_drawLock);
        m_Animation.Run();
        UpdataMapBound();
        CMapStatus status = GetRenderStatus();
        // GL applies the last call to the ground first: the map is turned about its vertical axis
        // and then tilted. Swapping the lines would tilt about an axis that turns with the map.
        glRotatef(status.fOverlook, 1.0f, 0.0f, 0.0f);
        glRotatef(status.fRotation, 0.0f, 0.0f, 1.0f);
        {
            CVMutexHold statusHold(StatusLock());
            // Taken and emptied in one step, so each request gives one picture and a new one set
            // during the frame waits for the next.
            path = m_strScreenShotPath;
            m_strScreenShotPath.Empty();
        }
        DrawLayers(status, !path.IsEmpty());
        if (!path.IsEmpty())
            saved = SaveScreenShot(path);
    }
    // Posted after the draw lock is released, so a receiver may call back into the map.
    if (saved >= 0)
        PostUIMessage(kMsgScreenShot, 0, saved);
}

void CMapCore::SaveScreenToLocal(CVString& path)
{
    // Only records the request, which the next Draw carries out. A second call before that frame
    // replaces the first, and an empty path cancels it.
    CVMutexHold hold(StatusLock());
    m_strScreenShotPath = path;
}

// ---- Layer list --------------------------------------------------------------------------------

int CMapCore::FindLayer(ELAYERTYPE type, CBaseLayer** layer)
{
    // Gives the index of the first layer of the type, counting from 0, or -1, leaving *layer
    // untouched then. Asked for LAYER_FREE, it finds the first reusable slot.
    CVMutexHold hold(m_listLock);
    int index = 0;
    for (VPOSITION pos = m_layerList.GetHeadPosition(); pos; ++index) {
        CBaseLayer* l = m_layerList.GetNext(pos);
        if (l->m_nType == (uint8_t)type) {
            if (layer)
                *layer = l;
            return index;
        }
    }
    return -1;
}

// The list lock is released on return. A caller that uses the layer holds that lock itself, so the
// layer cannot be changed or taken out meanwhile.
CBaseLayer* CMapCore::GetLayer(ELAYERTYPE type)
{
    CBaseLayer* layer = nullptr;
    return FindLayer(type, &layer) >= 0 ? layer : nullptr;
}

int CMapCore::GetLayerPos(ELAYERTYPE type)
{
    return FindLayer(type, nullptr);
}

int CMapCore::LayersIsShow(ELAYERTYPE type)
{
    CVMutexHold hold(m_listLock);
    CBaseLayer* layer = GetLayer(type);
    return layer ? layer->m_bShow.load() : 0;
}

void CMapCore::ShowLayers(ELAYERTYPE type, int show)
{
    {
        CVMutexHold hold(m_listLock);
        CBaseLayer* layer = GetLayer(type);
        if (!layer)
            return;
        // Showing the traffic layer also raises this global flag; hiding it does not lower the
        // flag.
        if (type == LAYER_TRAFFIC && show)
            g_bItsSwitchToShow = 1;
        layer->m_bShow = show;
    }
    MarkBusy();
}

void CMapCore::SetLayersClickable(ELAYERTYPE type, int clickable)
{
    CVMutexHold hold(m_listLock);
    if (CBaseLayer* layer = GetLayer(type))
        layer->m_bClickable = clickable;
}

void CMapCore::SetFocus(ELAYERTYPE type, unsigned long id, int focus, CLayerObjID* result)
{
    CVMutexHold hold(m_listLock);
    if (CBaseLayer* layer = GetLayer(type))
        layer->SetFocus(id, focus, result);
}

void CMapCore::UpdataLayers(ELAYERTYPE type)
{
    // Takes no lock and so does not wait for a load. The mark takes effect at the start of the
    // next unpaused loader cycle; types outside 0 to 255 are ignored.
    const unsigned t = (unsigned)type;
    if (t < 256)
        m_nReloadMarks[t / 64].fetch_or(1ull << (t % 64));
}

void CMapCore::ClearLayer(ELAYERTYPE type)
{
    {
        // Buffers are released here, so loader and frame must both be out of the layers.
        // LAYER_FREE stands for all of them.
        StructureHold hold(*this);
        if (type == LAYER_FREE) {
            for (VPOSITION pos = m_layerList.GetHeadPosition(); pos;)
                m_layerList.GetNext(pos)->ClearLayer();
        } else {
            CBaseLayer* layer = GetLayer(type);
            if (!layer)
                return;
            layer->ClearLayer();
        }
    }
    MarkBusy();
}

// Tells by address whether a layer is one of the allocated extension layers; built-in, attached
// and null layers give null.
CExtensionLayer* CMapCore::FindExtension(CBaseLayer* layer)
{
    for (int i = 0; i < m_arrExtension.GetSize(); ++i)
        if (m_arrExtension[i] == layer)
            return m_arrExtension[i];
    return nullptr;
}

// The array owns the layer until the core is destroyed. RemoveLayer does not free it but leaves it
// for reuse.
CExtensionLayer* CMapCore::NewExtension()
{
    CExtensionLayer* layer = VNewArray<CExtensionLayer>(1);
    if (layer)
        m_arrExtension.Add(layer);
    return layer;
}

void CMapCore::ConfigureExtension(CExtensionLayer* layer, ELAYERTYPE type, ELAYERDRAWTYPE drawType,
                                  ELAYEROBJALIGNMENT alignment, PFN_DATASETCALLBACK callback,
                                  EEXTENSIONUPDATATYPE flags, unsigned long interval)
{
    // Setting the type makes a reused slot findable, so this has to run before MoveLayerTo looks
    // it up.
    layer->SetLayerType(type, alignment);
    layer->SetDataCallBackFunc(callback);
    layer->SetDataUpdataType(flags, interval);
    layer->m_nDrawType = (uint8_t)drawType;
}

int CMapCore::AddLayer(ELAYERTYPE type, ELAYERDRAWTYPE drawType, ELAYEROBJALIGNMENT alignment,
                       PFN_DATASETCALLBACK callback, EEXTENSIONUPDATATYPE flags, unsigned long interval)
{
    StructureHold hold(*this);
    // Types are unique in the list, since lookups stop at the first match.
    if (type == LAYER_FREE || GetLayer(type))
        return 0;
    // A slot left by RemoveLayer is used before anything is allocated. It still sits at its old
    // position, so it is moved to the end, where a new layer would go; if that fails it becomes
    // free again.
    if (CExtensionLayer* slot = FindExtension(GetLayer(LAYER_FREE))) {
        ConfigureExtension(slot, type, drawType, alignment, callback, flags, interval);
        if (MoveLayerTo(type, -1) < 0) {
            slot->SetLayerType(LAYER_FREE, LAYER_ALIGN_CENTER);
            return 0;
        }
        slot->m_bShow = 1;
        return 1;
    }
    CExtensionLayer* layer = NewExtension();
    if (!layer)
        return 0;
    ConfigureExtension(layer, type, drawType, alignment, callback, flags, interval);
    m_layerList.AddTail(layer);
    layer->m_bShow = 1;
    return 1;
}

int CMapCore::InsertLayerAt(int pos, ELAYERTYPE type, ELAYERDRAWTYPE drawType, ELAYEROBJALIGNMENT alignment,
                            PFN_DATASETCALLBACK callback, EEXTENSIONUPDATATYPE flags, unsigned long interval)
{
    StructureHold hold(*this);
    if (type == LAYER_FREE || GetLayer(type))
        return -1;
    if (CExtensionLayer* slot = FindExtension(GetLayer(LAYER_FREE))) {
        ConfigureExtension(slot, type, drawType, alignment, callback, flags, interval);
        const int at = MoveLayerTo(type, pos);
        if (at < 0) {
            slot->SetLayerType(LAYER_FREE, LAYER_ALIGN_CENTER);
            return -1;
        }
        slot->m_bShow = 1;
        return at;
    }
    if (pos < 0)
        return -1;
    CExtensionLayer* layer = NewExtension();
    if (!layer)
        return -1;
    ConfigureExtension(layer, type, drawType, alignment, callback, flags, interval);
    // Negative positions were refused above; one past the end appends. With 8 entries, position 20
    // therefore returns 8, while 3 puts the layer before the present fourth entry and returns 3.
    // Free slots count as entries.
    layer->m_bShow = 1;
    if (pos >= m_layerList.GetCount()) {
        m_layerList.AddTail(layer);
        return m_layerList.GetCount() - 1;
    }
    m_layerList.InsertBefore(m_layerList.FindIndex(pos), layer);
    return pos;
}

int CMapCore::RemoveLayer(ELAYERTYPE type)
{
    if (type <= 9)
        return -1;
    StructureHold hold(*this);
    CBaseLayer* layer = nullptr;
    const int pos = FindLayer(type, &layer);
    // Only an extension layer becomes a free slot: a slot is later reused as one.
    if (pos < 0 || !FindExtension(layer))
        return -1;
    // The emptied layer stays in the list as a hidden slot, so the positions of the others do not
    // shift.
    layer->m_bShow = 0;
    layer->ClearLayer();
    layer->SetLayerType(LAYER_FREE, LAYER_ALIGN_CENTER);
    return pos;
}

int CMapCore::MoveLayerTo(ELAYERTYPE type, int pos)
{
    const int current = GetLayerPos(type);
    if (current < 0)
        return -1;
    StructureHold hold(*this);
    const int count = m_layerList.GetCount();
    // Out of range means the end of the list; AddLayer passes -1 for that.
    if (pos < 0 || pos >= count)
        pos = count - 1;
    if (pos == current)
        return pos;
    VPOSITION node = m_layerList.FindIndex(current);
    // Fetched before the removal, which shifts the indices behind it.
    VPOSITION target = m_layerList.FindIndex(pos);
    CBaseLayer* layer = m_layerList.GetAt(node);
    m_layerList.RemoveAt(node);
    // In A B C D, moving A to 2 inserts it after C and gives B C A D; moving D to 1 inserts it
    // before B and gives A D B C. Either way the layer ends at pos.
    if (pos > current)
        m_layerList.InsertAfter(target, layer);
    else
        m_layerList.InsertBefore(target, layer);
    return pos;
}

void CMapCore::ShowMapSatellite(int on)
{
    StructureHold hold(*this);
    const ELAYERTYPE gridFrom = on ? LAYER_MAP : LAYER_SATELLITE;
    const ELAYERTYPE gridTo = on ? LAYER_SATELLITE : LAYER_MAP;
    const ELAYERTYPE labelFrom = on ? LAYER_LABEL : LAYER_SATELLITE_LABEL;
    const ELAYERTYPE labelTo = on ? LAYER_SATELLITE_LABEL : LAYER_LABEL;
    // Switches both layers or neither. It does nothing when the mode is already on or when another
    // layer holds a target type, which would break the uniqueness of types.
    if (m_gridLayer.m_nType != gridFrom || GetLayer(gridTo) || m_poiMarkLayer.m_nType != labelFrom ||
        GetLayer(labelTo))
        return;
    m_gridLayer.SetLayerType(gridTo, (ELAYEROBJALIGNMENT)m_gridLayer.m_nAlignment);
    m_poiMarkLayer.SetLayerType(labelTo, (ELAYEROBJALIGNMENT)m_poiMarkLayer.m_nAlignment);
    // The data belongs to the old mode: it is dropped, and the reload forced, since the view
    // itself has not changed.
    m_gridLayer.ClearLayer();
    m_poiMarkLayer.ClearLayer();
    m_gridLayer.m_nReloadReason = UPDATA_FORCE;
    m_poiMarkLayer.m_nReloadReason = UPDATA_FORCE;
}

void CMapCore::ResetOpenGLRes()
{
    StructureHold hold(*this);
    for (VPOSITION pos = m_layerList.GetHeadPosition(); pos;) {
        CBaseLayer* layer = m_layerList.GetNext(pos);
        if (layer->m_nType == LAYER_MAP || layer->m_nType == LAYER_SATELLITE) {
            layer->ClearLayer();
            layer->m_nReloadReason = UPDATA_FORCE;
        }
        layer->ResetGLRes();
    }
    // The names are forgotten, not deleted; LoadDefaultTextrues makes new textures on the next
    // frame.
    m_iBackGroudMipmapTextrue = 0;
    m_iRoadHatMipmapDefaultTextrue = 0;
    m_iRoadMipmapDefaultTextrue = 0;
    m_iRoadHaloMipmapDefaultTextrue = 0;
    m_iRoadHaloHatMipmapDefaultTextrue = 0;
    if (CVMainGlobalMan* global = GetGlobalMan())
        global->m_arrValues.SetSize(0);
}

int CMapCore::AttachLayer(CBaseLayer* layer)
{
    if (!layer)
        return 0;
    StructureHold hold(*this);
    // A layer may be in the list once. The list does not own it: the caller keeps it alive and
    // calls DetachLayer before destroying it.
    if (m_layerList.Find(layer))
        return 0;
    return m_layerList.AddTail(layer) ? 1 : 0;
}

void CMapCore::DetachLayer(CBaseLayer* layer)
{
    // When this returns, no loader cycle or frame is still using the layer, because all three
    // locks had to be free.
    StructureHold hold(*this);
    if (VPOSITION pos = m_layerList.Find(layer))
        m_layerList.RemoveAt(pos);
}

// ---- Hit tests ---------------------------------------------------------------------------------

int CMapCore::GetNearlyObjID(ELAYERTYPE type, CVPoint& point, CLayerObjID& result, int radius)
{
    CVPoint geo;
    if (!CMapUtil::ScrPtToGeoPoint(point, geo))
        return 0;
    // Turns the radius from pixels into map units: 20 pixels at level 15 become 160.
    const unsigned long metres = VTruncToUInt32((double)(GetZoomUnits() * (float)radius));
    // A popup's click callback may change the layer list: the popup layers are members that live
    // as long as the map view, so they are asked outside the list lock.
    if (IsPopupType(type)) {
        CBaseLayer* layer = GetLayer(type);
        return layer ? layer->GetNearlyObjID(result, point, metres) : 0;
    }
    CVMutexHold hold(m_listLock);
    if (type != LAYER_FREE) {
        CBaseLayer* layer = GetLayer(type);
        return layer ? layer->GetNearlyObjID(result, geo, metres) : 0;
    }
    uint32_t best = UINT32_MAX;
    int found = 0;
    for (VPOSITION pos = m_layerList.GetHeadPosition(); pos;) {
        CBaseLayer* layer = m_layerList.GetNext(pos);
        // Popups read the point as a screen point: they answer only a test of their own type.
        if (IsPopupType(layer->m_nType))
            continue;
        CLayerObjID hit;
        // A tie goes to the later layer, which is drawn after the other. result is written only on
        // a hit, so it is unchanged when 0 is returned.
        if (layer->GetNearlyObjID(hit, geo, metres) && hit.m_nDistance <= best) {
            best = hit.m_nDistance;
            result = hit;
            found = 1;
        }
    }
    return found;
}

int CMapCore::GetNearlyObjID(ELAYERTYPE type, CVPoint& point, CVArray<CLayerObjID, CLayerObjID&>& results,
                             int radius)
{
    CVPoint geo;
    if (!CMapUtil::ScrPtToGeoPoint(point, geo))
        return 0;
    const unsigned long metres = VTruncToUInt32((double)(GetZoomUnits() * (float)radius));
    if (IsPopupType(type)) {
        CBaseLayer* layer = GetLayer(type);
        // Entries already in the array count as a hit, so callers pass an empty one.
        return layer && (layer->GetNearlyObjID(results, point, metres) || results.GetSize() > 0) ? 1 : 0;
    }
    CVMutexHold hold(m_listLock);
    if (type != LAYER_FREE) {
        CBaseLayer* layer = GetLayer(type);
        return layer && (layer->GetNearlyObjID(results, geo, metres) || results.GetSize() > 0) ? 1 : 0;
    }
    // Gathers the hits of all layers in list order, without choosing the nearest.
    for (VPOSITION pos = m_layerList.GetHeadPosition(); pos;) {
        CBaseLayer* layer = m_layerList.GetNext(pos);
        if (!IsPopupType(layer->m_nType))
            layer->GetNearlyObjID(results, geo, metres);
    }
    return results.GetSize() > 0 ? 1 : 0;
}
