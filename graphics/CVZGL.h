// CVZGL: the engine's one wrapper around the GL fixed-function pipeline, and the one place where
// screen pixels and map-plane coordinates are converted into each other.
//
// The viewport, projection and modelview of the current map view are class-wide. They are written
// on the GL thread (surface size changes, view updates) and on the map loader thread, and read by
// conversions on the Java, GL and loader threads. Every writer replaces the whole set and every
// conversion works on a copy taken under one short lock, so no conversion can mix a new modelview
// with an old viewport or read a matrix half written.
//
// Screen coordinates: integer pixels, origin top-left, y downward. World coordinates: the map plane
// at z = 0. Integers come from floats by rounding halves away from zero.
#ifndef GRAPHICS_CVZGL_H
#define GRAPHICS_CVZGL_H

#include <stdint.h>

#include "CVRect.h"

class CVZGL {
public:
    typedef void (*RenderCallback)();

    // The class-wide view state, as one consistent copy.
    struct ViewState {
        int m_viewport[4];
        float m_projection[16];
        float m_modelview[16];
        int m_nNear;
        int m_nFar;
        int m_nMid;
        float m_fScale;
        uint32_t m_nProjection;  // counts the projections set; 0 before the first
        float m_fNearClip;       // the frustum's near clip distance (may lie nearer than m_nNear)
        float m_fFarCut;         // the far clip distance drawn now: m_nFar, or nearer (SetFarCut)
    };

    CVZGL();
    virtual ~CVZGL();

    // GL state for a new surface (clear colour, scissor test, flat shading, clockwise front faces).
    static void VZGLInit(CVZGL* wrapper);
    // Viewport, scissor and perspective projection for a surface of width x height; 0 sizes are ignored.
    static void VZGLResize(int width, int height, int nearPlane, int farPlane, int mid);
    // Opens a frame (clear, base transform) and calls the render callback. Null wrapper: nothing.
    static void RenderThread(void* wrapper);
    static void VGZLUnInit(CVZGL* wrapper);

    void VZGLSetRender(RenderCallback callback);
    void VZGLPause();
    void VZGLResume();
    int IsPaused() const { return m_nPaused; }

    // Stores the modelview T*S1*Rx(overlook)*Rz(rotation)*S2(scale); angles in degrees.
    static void SaveMatrix(float overlook, float rotation, float scale);
    static void Enter2D();
    static void Exit2D();
    static float Get2DScale(_VPoint& point, float overlook);

    static int World2Screen(int32_t x, int32_t y, int32_t z, int32_t& screenX, int32_t& screenY);
    static int World2ScreenEx(_VPoint* out, const _VPoint3* in, int count, const _VPoint3& reference);
    static int World2ScreenExF(_VPoint* out, const _VPointF3* in, int count, const _VPoint3& reference);
    static int Screen2World(int32_t screenX, int32_t screenY, int32_t& x, int32_t& y);
    static int Screen2WorldEx(_VPoint3* out, const _VPoint* in, int count, const _VPoint3& reference);
    static int Screen2WorldExD(_VDPoint3* out, const _VPoint* in, int count, const _VPoint3& reference);
    static int Screen2WorldExF(_VPointF3* out, const _VPoint* in, int count, const _VPoint3& reference);
    // The ground that is drawn under screen points, for the view bound: as Screen2WorldEx where a
    // point's ground lies no farther than the far plane; where it lies beyond, or where the ray
    // passes above the horizon, the ground point of the same screen column at the far distance
    // (where the drawn map ends). 0 when a column shows no drawn ground at all.
    static int Screen2WorldExFar(_VPoint3* out, const _VPoint* in, int count, const _VPoint3& reference);
    // The same for a far clip at farCut instead of the one drawn now, for choosing a cut.
    static int Screen2WorldExFar(_VPoint3* out, const _VPoint* in, int count, const _VPoint3& reference,
                                 float farCut);
    // Moves the far clip of the projection to farCut (clamped between the near clip and the
    // host's far distance); the GL thread draws with it from the next frame on. The map view
    // uses it for tilted views whose ground up to the host's far distance covers more tiles
    // than one tile query holds.
    static void SetFarCut(float farCut);

    // A consistent copy of the class-wide state.
    static ViewState GetViewState();
    // Forgets the class-wide state (all zero, as before the first resize); for tests.
    static void ResetViewState();

    // Rounds halves away from zero, in double precision, clamped to the 32-bit range.
    static int32_t Round(float v);

    RenderCallback m_pfnRender;
    int m_nPaused;
    int m_nScreenBitDepth;
};

#endif
