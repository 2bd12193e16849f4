/*
 * Holds the single view of the map (viewport, projection, modelview) and uses it to turn world
 * points into screen pixels and back. VZGLResize sets the projection in GL and keeps a matching
 * copy, SaveMatrix stores the modelview, and RenderThread reloads the kept projection before it
 * calls the drawing callback. A conversion takes a copy through GetViewState, runs the ZGL helpers
 * on it and flips y, because GL counts rows upward. VZGLResize has to come before SaveMatrix,
 * which takes its base scale and eye distance from this state; until the first resize
 * m_nProjection is 0.
 */
#include "CVZGL.h"

#include <GLES/gl.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <mutex>

#include "ZGLMatrix.h"

namespace {

// The class-wide state. A plain mutex rather than the engine's polling lock: it is held only for
// a copy of ~150 bytes, on paths that run for every converted point.
std::mutex g_viewLock;
CVZGL::ViewState g_view;  // zero until first written

constexpr float kPi = 3.1415927f;

void Identity(float* m) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

bool ProjectToScreen(const CVZGL::ViewState& s, float x, float y, float z, _VPoint* out) {
    float wx, wy, wz;
    if (!ZGLProjectf(x, y, z, s.m_modelview, s.m_projection, s.m_viewport, &wx, &wy, &wz)) return false;
    out->x = CVZGL::Round(wx);
    // GL's window y grows upward from the bottom edge, so it is subtracted from the viewport
    // height: on a screen 800 high, wy = 790 becomes row 10. On failure *out is left as it was.
    out->y = CVZGL::Round(static_cast<float>(s.m_viewport[3]) - wy);
    return true;
}

// The depth terms of the frustum for a near and a far clip distance.
void SetDepthRange(CVZGL::ViewState& s, float n, float f) {
    // These two terms (column-major) are where the far distance enters the matrix, so changing it
    // moves no point on the screen. With n = 100 and f = 300 they are -400 / 200 = -2 and -60000 /
    // 200 = -300. f must differ from n, which callers ensure by their choice of f.
    s.m_projection[10] = -(f + n) / (f - n);
    s.m_projection[14] = (n * -2.0f * f) / (f - n);
    s.m_fFarCut = f;
}

bool UnprojectScreen(const CVZGL::ViewState& s, const _VPoint& p, float* ox, float* oy, float* oz) {
    const float winX = static_cast<float>(p.x);
    const float winY = static_cast<float>(s.m_viewport[3]) - static_cast<float>(p.y);
    return ZGLUnProjectf(winX, winY, s.m_modelview, s.m_projection, s.m_viewport, ox, oy, oz) != 0;
}

}  // namespace

CVZGL::CVZGL() : m_pfnRender(nullptr), m_nPaused(1), m_nScreenBitDepth(0) {}

CVZGL::~CVZGL() {}

int32_t CVZGL::Round(float v) {
    // The half is added in double, where a float plus 0.5 stays exact, and the cast then
    // truncates: 2.5 gives 3, -2.5 gives -3, -2.4 gives -2. The limits are tested before the cast
    // because converting an out-of-range double to int is undefined.
    double d = v < 0 ? static_cast<double>(v) - 0.5 : static_cast<double>(v) + 0.5;
    if (!(d > -2147483648.0)) return INT32_MIN;  // also NaN
    if (d >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(d);
}

void CVZGL::VZGLInit(CVZGL*) {
    glClearColor(0.87f, 0.84f, 0.84f, 1.0f);
    // With the scissor test on, glClear is confined to the scissor box too, so VZGLResize must
    // keep that box equal to the surface.
    glEnable(GL_SCISSOR_TEST);
    glShadeModel(GL_FLAT);
    glFrontFace(GL_CW);
}

void CVZGL::VZGLResize(int width, int height, int nearPlane, int farPlane, int mid) {
    if (width == 0 || height == 0) return;
    // The extents at the near plane equal the surface in pixels, so one unit there is one pixel.
    // At distance mid it shrinks to near / mid pixels, which the base scale mid / near undoes: one
    // map unit in an untilted view at scale 1 is one pixel.
    float left = static_cast<float>(width) * -0.5f;
    float bottom = static_cast<float>(height) * -0.5f;
    float n = static_cast<float>(nearPlane);
    const float f = static_cast<float>(farPlane);
    // At the steepest tilt (-45 degrees) the ground under the bottom row lies
    // mid * near / (near + height / 2) from the eye, nearer than the near plane on a tall screen:
    // the bottom of the map would be cut off. The clip plane then comes nearer, with the
    // frustum's extents scaled alike, so that every point keeps its pixel; only the depth range
    // grows. The host's near distance still sets the scale (m_fScale).
    if (mid > 0 && nearPlane > 0) {
        // With near = 400, mid = 600 and height = 800 this is 600 * 400 / 800 = 300, so the clip
        // plane moves to 270 and k is 0.675. A width of 480 then gives left = -162, and 2 * 270 /
        // 324 equals the former 2 * 400 / 480.
        const double ground = static_cast<double>(mid) * nearPlane / (nearPlane + height / 2.0);
        const float clip = static_cast<float>(ground * 0.9);
        if (clip < n && clip > 0.0f) {
            const float k = clip / n;
            left *= k;
            bottom *= k;
            n = clip;
        }
    }
    const float right = -left;
    const float top = -bottom;

    // GetViewState takes the lock itself and the mutex is not recursive, so this call has to stay
    // ahead of the guard below.
    ViewState s = GetViewState();
    s.m_nFar = farPlane;
    s.m_nNear = nearPlane;
    s.m_nMid = mid;
    s.m_fScale = static_cast<float>(static_cast<double>(mid) / static_cast<double>(nearPlane));

    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustumf(left, right, bottom, top, n, f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScissor(0, 0, width, height);

    s.m_viewport[0] = 0;
    s.m_viewport[1] = 0;
    s.m_viewport[2] = width;
    s.m_viewport[3] = height;
    // Rebuilds by hand the column-major matrix glFrustumf has just made, so that conversions need
    // no GL context. Both must use the same left, bottom, n and f, or touches would miss what is
    // drawn. Using the full f also drops an earlier SetFarCut.
    memset(s.m_projection, 0, sizeof s.m_projection);
    s.m_projection[0] = (n + n) / (right - left);
    s.m_projection[5] = (n + n) / (top - bottom);
    s.m_projection[8] = (right + left) / (right - left);
    s.m_projection[9] = (top + bottom) / (top - bottom);
    s.m_projection[11] = -1.0f;
    SetDepthRange(s, n, f);
    s.m_fNearClip = n;

    std::lock_guard<std::mutex> guard(g_viewLock);
    // The modelview may have been replaced by the loader thread meanwhile: keep the newer one.
    memcpy(s.m_modelview, g_view.m_modelview, sizeof s.m_modelview);
    // The counter skips 0 when it wraps, since 0 is read as "no projection yet" by RenderThread
    // and SetFarCut.
    s.m_nProjection = g_view.m_nProjection + 1;
    if (s.m_nProjection == 0) s.m_nProjection = 1;
    g_view = s;
}

void CVZGL::RenderThread(void* wrapper) {
    if (!wrapper) return;
    CVZGL* gl = static_cast<CVZGL*>(wrapper);
    const ViewState s = GetViewState();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The far clip may have moved since the last frame (SetFarCut, loader thread).
    if (s.m_nProjection != 0) {
        // Guarded by the counter because before the first resize the stored matrix is all zero and
        // would collapse the drawing.
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(s.m_projection);
        glMatrixMode(GL_MODELVIEW);
    }
    glLoadIdentity();
    // The same translation and scale as ts in SaveMatrix. The callback has to add tilt, rotation
    // and scale in SaveMatrix's order for the drawing to agree with the conversions.
    glTranslatef(0.0f, 0.0f, -static_cast<float>(s.m_nMid));
    glScalef(s.m_fScale, s.m_fScale, s.m_fScale);
    if (gl->m_pfnRender) gl->m_pfnRender();
}

void CVZGL::VGZLUnInit(CVZGL*) {}

void CVZGL::VZGLSetRender(RenderCallback callback) { m_pfnRender = callback; }

// Records the flag for IsPaused; RenderThread does not consult it, so holding back frames is up to
// the caller.
void CVZGL::VZGLPause() { m_nPaused = 1; }

void CVZGL::VZGLResume() { m_nPaused = 0; }

void CVZGL::SaveMatrix(float overlook, float rotation, float scale) {
    // The base scale and mid come from the last resize. After a resize with another near or mid,
    // call this again, because VZGLResize keeps the old modelview.
    ViewState s = GetViewState();
    float ts[16], rx[16], rz[16], s2[16], p1[16], p2[16], result[16];
    Identity(ts);
    ts[0] = ts[5] = ts[10] = s.m_fScale;
    ts[14] = -static_cast<float>(s.m_nMid);

    // A negative overlook tips the top of the map away from the eye: at -45 degrees the point (0,
    // 1, 0) goes to about (0, 0.707, -0.707).
    const float ax = overlook * kPi / 180.0f;
    const float cx = static_cast<float>(cos(static_cast<double>(ax)));
    const float sx = static_cast<float>(sin(static_cast<double>(ax)));
    Identity(rx);
    rx[5] = cx;
    rx[10] = cx;
    rx[6] = sx;
    rx[9] = -sx;

    const float az = rotation * kPi / 180.0f;
    const float cz = static_cast<float>(cos(static_cast<double>(az)));
    const float sz = static_cast<float>(sin(static_cast<double>(az)));
    Identity(rz);
    rz[0] = cz;
    rz[5] = cz;
    rz[1] = sz;
    rz[4] = -sz;

    Identity(s2);
    s2[0] = s2[5] = s2[10] = scale;

    // Multiplied from the right, so a point is scaled first, then turned about the vertical, then
    // tilted, and last moved away from the eye. Swapping the turn and the tilt would make the map
    // rotate about a slanted axis.
    MultiplyMatrices4by4OpenGL_FLOAT(p1, rz, s2);
    MultiplyMatrices4by4OpenGL_FLOAT(p2, rx, p1);
    MultiplyMatrices4by4OpenGL_FLOAT(result, ts, p2);

    // Writes the modelview alone, so a projection set meanwhile by a resize survives.
    std::lock_guard<std::mutex> guard(g_viewLock);
    memcpy(g_view.m_modelview, result, sizeof result);
}

void CVZGL::Enter2D() {
    const ViewState s = GetViewState();
    // Needs the modelview as the current matrix mode, as RenderThread leaves it, and an Exit2D to
    // match. In between, one unit is one pixel, with the origin at the middle of the screen.
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -static_cast<float>(s.m_nMid));
    glScalef(s.m_fScale, s.m_fScale, s.m_fScale);
}

void CVZGL::Exit2D() { glPopMatrix(); }

float CVZGL::Get2DScale(_VPoint& point, float overlook) {
    const double o = overlook;
    if (o > -0.00001 && o < 0.00001) return 1.0f;
    const ViewState s = GetViewState();
    // Rows below the middle lie nearer on a tilted map and get a larger scale. With height 800,
    // mid 600, overlook -45 and y = 500, dy is 100 and the tangent 1, giving (200 + 600) / 600 =
    // 1.33; the middle row gives 1.
    const int dy = point.y - s.m_viewport[3] / 2;
    const float angle = overlook * -kPi / 180.0f;
    const double t = tan(static_cast<double>(angle));
    const float numerator = static_cast<float>(2.0 * dy * t + s.m_nMid);
    return numerator / static_cast<float>(s.m_nMid);
}

int CVZGL::World2Screen(int32_t x, int32_t y, int32_t z, int32_t& screenX, int32_t& screenY) {
    const ViewState s = GetViewState();
    _VPoint p;
    if (!ProjectToScreen(s, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), &p)) return 0;
    screenX = p.x;
    screenY = p.y;
    return 1;
}

int CVZGL::World2ScreenEx(_VPoint* out, const _VPoint3* in, int count, const _VPoint3& reference) {
    if (count <= 0) return 1;
    if (!out || !in) return 0;
    const ViewState s = GetViewState();
    for (int i = 0; i < count; ++i) {
        // Differences in integers (wrapping like the phone's 32-bit arithmetic), then to float.
        const float dx = static_cast<float>(VWrapSub(in[i].x, reference.x));
        const float dy = static_cast<float>(VWrapSub(in[i].y, reference.y));
        const float dz = static_cast<float>(VWrapSub(in[i].z, reference.z));
        // Stops at the first point that fails; the entries before it are already written.
        if (!ProjectToScreen(s, dx, dy, dz, &out[i])) return 0;
    }
    return 1;
}

int CVZGL::World2ScreenExF(_VPoint* out, const _VPointF3* in, int count, const _VPoint3& reference) {
    if (count <= 0) return 1;
    if (!out || !in) return 0;
    const ViewState s = GetViewState();
    for (int i = 0; i < count; ++i) {
        const float dx = in[i].x - static_cast<float>(reference.x);
        const float dy = in[i].y - static_cast<float>(reference.y);
        const float dz = in[i].z - static_cast<float>(reference.z);
        if (!ProjectToScreen(s, dx, dy, dz, &out[i])) return 0;
    }
    return 1;
}

int CVZGL::Screen2World(int32_t screenX, int32_t screenY, int32_t& x, int32_t& y) {
    const ViewState s = GetViewState();
    float ox, oy, oz;
    if (!UnprojectScreen(s, _VPoint{screenX, screenY}, &ox, &oy, &oz)) return 0;
    x = Round(ox);
    y = Round(oy);
    return 1;
}

namespace {

// The three array unprojections differ only in how they store the single-precision sums.
template <class Out, class Store>
int UnprojectArray(Out* out, const _VPoint* in, int count, const _VPoint3& reference, Store store) {
    if (count <= 0) return 1;
    if (!out || !in) return 0;
    // One copy serves the whole array, so the points all belong to the same view even if another
    // thread changes it meanwhile.
    const CVZGL::ViewState s = CVZGL::GetViewState();
    for (int i = 0; i < count; ++i) {
        float ox, oy, oz;
        if (!UnprojectScreen(s, in[i], &ox, &oy, &oz)) return 0;
        store(out[i], static_cast<float>(reference.x) + ox, static_cast<float>(reference.y) + oy,
              static_cast<float>(reference.z) + oz);
    }
    return 1;
}

}  // namespace

int CVZGL::Screen2WorldEx(_VPoint3* out, const _VPoint* in, int count, const _VPoint3& reference) {
    return UnprojectArray(out, in, count, reference, [](_VPoint3& o, float x, float y, float z) {
        o = _VPoint3{Round(x), Round(y), Round(z)};
    });
}

int CVZGL::Screen2WorldExD(_VDPoint3* out, const _VPoint* in, int count, const _VPoint3& reference) {
    return UnprojectArray(out, in, count, reference,
                          [](_VDPoint3& o, float x, float y, float z) { o = _VDPoint3{x, y, z}; });
}

int CVZGL::Screen2WorldExF(_VPointF3* out, const _VPoint* in, int count, const _VPoint3& reference) {
    return UnprojectArray(out, in, count, reference,
                          [](_VPointF3& o, float x, float y, float z) { o = _VPointF3{x, y, z}; });
}

int CVZGL::Screen2WorldExFar(_VPoint3* out, const _VPoint* in, int count, const _VPoint3& reference) {
    return Screen2WorldExFar(out, in, count, reference, GetViewState().m_fFarCut);
}

void CVZGL::SetFarCut(float farCut) {
    // Read and write happen under one lock, so a resize in between cannot be overwritten with old
    // values.
    std::lock_guard<std::mutex> guard(g_viewLock);
    if (g_view.m_nProjection == 0) return;
    // The lower bound keeps the far plane off the near one, where the depth terms divide by zero.
    // With a near clip of 270 and a far distance of 2000, a cut of 100 becomes 540 and one of 5000
    // becomes 2000.
    const float f = std::min(std::max(farCut, g_view.m_fNearClip * 2.0f), static_cast<float>(g_view.m_nFar));
    SetDepthRange(g_view, g_view.m_fNearClip, f);
}

int CVZGL::Screen2WorldExFar(_VPoint3* out, const _VPoint* in, int count, const _VPoint3& reference,
                             float farCut) {
    if (count <= 0) return 1;
    if (!out || !in) return 0;
    ViewState s = GetViewState();
    // Changes the local copy alone, with the same clamp as SetFarCut, so trying out a cut does not
    // affect the drawing.
    if (s.m_nProjection != 0 && farCut != s.m_fFarCut)
        SetDepthRange(s, s.m_fNearClip,
                      std::min(std::max(farCut, s.m_fNearClip * 2.0f), static_cast<float>(s.m_nFar)));
    for (int i = 0; i < count; ++i) {
        float ox, oy, oz;
        bool drawn = UnprojectScreen(s, in[i], &ox, &oy, &oz);
        if (drawn) {
            // Nearer than the near plane still counts: that ground lies inside the screen's rays.
            float wx = 0, wy = 0, wz = 2.0f;
            ZGLProjectf(ox, oy, oz, s.m_modelview, s.m_projection, s.m_viewport, &wx, &wy, &wz);
            drawn = wz <= 1.0f;
        }
        if (!drawn) {
            float winY;
            // Window depth 1 is the far plane: this looks up where the pixel's column meets the
            // ground at that depth and reports the row in winY, counted upward from the bottom.
            if (!ZGLUnProjectColumnf(static_cast<float>(in[i].x), 1.0f, s.m_modelview, s.m_projection,
                                     s.m_viewport, &ox, &oy, &oz, &winY))
                return 0;
            // Cut below the screen: the whole column lies beyond the far plane.
            if (winY < static_cast<float>(s.m_viewport[1]) - 0.5f) return 0;
        }
        out[i] = _VPoint3{Round(static_cast<float>(reference.x) + ox), Round(static_cast<float>(reference.y) + oy),
                          Round(static_cast<float>(reference.z) + oz)};
    }
    return 1;
}

CVZGL::ViewState CVZGL::GetViewState() {
    std::lock_guard<std::mutex> guard(g_viewLock);
    return g_view;
}

void CVZGL::ResetViewState() {
    std::lock_guard<std::mutex> guard(g_viewLock);
    memset(&g_view, 0, sizeof g_view);
}
